// The form host: element values in controls and the controls' events turned into field
// changes, button doings, relation changes and image commands.
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/commands/dialog_protocol.h"
#include "app/core/control_helpers.h"
#include "app/core/fonts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/engine/relations.h"
#include "app/core/conversions/number_text.h"
#include "app/commands/launchers.h"
#include "app/commands/progress.h"
#include "app/runforms/form_host.h"
#include "app/runforms/form_widgets.h"
#include "app/runforms/runform_hosts.h"
#include "app/sheets/sheet_defaults.h"
#include "app/sheets/sheet_grid.h"
#include "app/sheets/sheet_groups.h"
#include "app/sheets/sheet_records.h"
#include "controls/image/glimmet.h"
#include "controls/picturehelper/wkq_super_ocx.h"
#include "platform/ui/action_button.h"
#include "platform/ui/colour.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/record_grid.h"

namespace qen::runforms {

namespace form_host_values_detail {

constexpr int kPasswordClipboardMs = 30000;

// Where the pointer was last released over any related-records grid of any window, in
// the grid's own twips. A double click and Enter test the area there, so Enter after a
// release outside the rows brings the grid's menu rather than a record.
QPointF& RelGridMouse() {
  static QPointF position;
  return position;
}

int Num(const FormElement& el, const char* key) { return static_cast<int>(ccTextToNumber(ParGet(el.props, key))); }

std::string Trimmed(const std::string& s) { return TrimBlanks(s); }

// The picture that a picture field's value names, read from the store (never from a
// temporary copy, so that a replaced picture always shows its new pixels).
QImage StoredPicture(const std::string& value) {
  const std::vector<uint8_t> bytes = Eng().neReadFileValueBytes(value);
  QImage image;
  if (!bytes.empty()) image.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
  return image;
}

}  // namespace form_host_values_detail

using namespace form_host_values_detail;

void FormHost::FillComboList(int elementIndex, int16_t sortMode, const std::string& baseValue) {
  const FormElement* el = ElementAt(elementIndex);
  auto* combo = static_cast<ui::ComboBox*>(KindControl(kElCombo, placed_[static_cast<size_t>(elementIndex)].control));
  if (!el || !combo) return;
  QScopedValueRollback<bool> muted(SuppressChangeEvents(), true);
  combo->Clear();
  for (const ComboEntry& entry : ComboEntries(ParGet(el->props, "liststr"), sortMode, baseValue,
                                              ParGetNum(el->props, "canedit") == 1, txtGetBytes(2650))) {
    combo->AddItem(ControlText(combo, entry.text), entry.itemData);
  }
}

void FormHost::frShowElValue(int32_t elementId, bool refreshLinkedButtons) {
  if (!record_) return;
  const int i = ElementIndexOf(elementId);
  const FormElement* elp = ElementAt(i);
  if (!elp || i >= static_cast<int>(placed_.size()) || placed_[static_cast<size_t>(i)].kind < 0) return;
  const FormElement& el = *elp;
  QWidget* w = KindControl(placed_[static_cast<size_t>(i)].kind, placed_[static_cast<size_t>(i)].control);
  if (!w) return;
  QScopedValueRollback<bool> muted(SuppressChangeEvents(), true);
  const std::string stored = GetRecordField(*record_, el.id);
  switch (el.kind) {
    case kElPicture: {
      // A value that names no stored file shows no picture; the record keeps it.
      auto* g = static_cast<glimmet::Glimmet*>(w);
      g->setPicture(stored.empty() ? QImage() : StoredPicture(stored));
      break;
    }
    case kElText: {
      auto* t = static_cast<ui::TextBox*>(w);
      t->setText(ControlText(t, FieldValueText(*record_, el.id, false, false, std::string())));
      break;
    }
    case kElMultiLine: {
      auto* m = static_cast<QPlainTextEdit*>(w);
      m->setPlainText(ControlText(m, FieldValueText(*record_, el.id, false, false, std::string())));
      break;
    }
    case kElButton: {
      auto* b = static_cast<ButtonElement*>(w);
      const int doing = Num(el, "doing");
      std::string caption;
      if (doing == 0 || doing == 1 || doing == 2 || doing == 5) {
        caption = stored.empty() ? txtGetBytes(1062) : stored;
      } else if (doing == 3) {
        const double n = ccTextToNumber(stored);
        const bool linked = n >= 1 && n <= 2147483647.0 && Eng().neIsRecordElement(static_cast<int32_t>(n));
        caption = linked ? FieldValueText(*record_, el.id, false, false, std::string()) : txtGetBytes(1062);
        if (refreshLinkedButtons) {
          const UserForm* form = Form();
          for (const FormElement& other : form->elements) {
            if (other.kind == kElButton && ParGetNum(other.props, "rel2_rel") == el.id) {
              frShowElValue(other.id, false);
              PropagateFieldChange(this, *record_, other.id, false);
            }
          }
        }
      } else if (doing == 4) {
        // A button tied to a related-records grid shows the grid's current row, which the
        // grid puts on it; only one tied to another element shows its own field.
        const int32_t related = static_cast<int32_t>(ccTextToNumber(ParGet(el.props, "rel2_rel")));
        const int at = ElementIndexOf(related);
        const FormElement* target = at >= 0 ? ElementAt(at) : nullptr;
        if (related == 0 || !target || target->kind == kElRelatedGrid) break;
        caption = FieldValueText(*record_, el.id, false, false, std::string());
      } else if (doing == 6) {
        caption = FieldValueText(*record_, el.id, false, false, std::string());
      } else {
        break;
      }
      b->setCaption(ControlText(b, caption));
      break;
    }
    case kElCombo: {
      auto* c = static_cast<ui::ComboBox*>(w);
      const int32_t base = ParGetNum(el.props, "base_on");
      if (base > 0) FillComboList(i, 2, GetRecordField(*record_, base));
      const QString value = ControlText(c, Trimmed(stored));
      int found = -1;
      for (int k = 0; k < c->ListCount(); ++k) {
        if (c->ItemData(k) == 1) continue;
        if (c->List(k).trimmed() == value) {
          found = k;
          break;
        }
      }
      if (found < 0 && base <= 0) {
        c->AddItem(ControlText(c, stored));
        found = c->ListCount() - 1;
      } else if (found < 0) {
        found = c->ListCount() > 0 ? 0 : -1;
      }
      c->setListIndex(found);
      break;
    }
    case kElCheck:
      static_cast<ui::CheckBox*>(w)->setValue(stored == "1" ? 1 : 0);
      break;
    case kElList: {
      auto* l = static_cast<ui::ListBox*>(w);
      const std::vector<std::string> parts = SplitListText(stored);
      for (int k = 0; k < l->ListCount(); ++k) {
        const std::string text = ControlBytes(l, l->List(k));
        l->setSelected(k, !stored.empty() && std::find(parts.begin(), parts.end(), text) != parts.end());
      }
      break;
    }
    case kElRelatedGrid:
      FillRelatedGrid(i);
      break;
    default:
      break;
  }
}

// ---- Related-records grids

std::string RelatedGridSheet(const FormElement& element) {
  const int32_t related = ParGetNum(element.props, "rel_rectype");
  if (!ParGet(element.props, "ts_form_id").empty()) return element.props;
  // An element that holds no sheet yet shows the default look of its related form, with
  // whatever columns it names (the form's main field when none).
  std::string sheet = element.props;
  std::string defaults;
  std::string name = element.name;
  tsSetDefaults(defaults, related, 0, 1, name);
  tsCopySheetProps(sheet, defaults, false);
  tsCopySheetProps(sheet, element.props, false);
  if (ParGetNum(element.props, "ts_col_n") <= 0) {
    const UserForm* form = FindUserForm(related);
    ParSet(sheet, "ts_col_n", "1");
    ParSet(sheet, "ts_col_id0", std::to_string(form != nullptr ? form->mainFieldId : -2));
  }
  for (int32_t c = 0; c < ParGetNum(sheet, "ts_col_n"); ++c) {
    const std::string id = ParGet(sheet, "ts_col_id" + std::to_string(c));
    if (!ParGet(sheet, "ts_col_colb" + id).empty()) continue;
    const std::string width = ParGet(sheet, "ts_col_width" + id);
    tsSetColumnDefaults(sheet, ParGetNum(sheet, "ts_col_id" + std::to_string(c)));
    if (ParGetNum(element.props, "ts_col_width" + id) > 0) ParSet(sheet, "ts_col_width" + id, width);
  }
  return sheet;
}

void FormHost::FillRelatedGrid(int elementIndex) {
  const FormElement* el = ElementAt(elementIndex);
  const int control = placed_[static_cast<size_t>(elementIndex)].control;
  auto* grid = static_cast<ui::RecordGrid*>(KindControl(kElRelatedGrid, control));
  if (!el || !grid || !record_) return;
  const int32_t slot = ParGetNum(el->props, "link_id");
  std::vector<int32_t> ids;
  if (RelationFieldId(slot) != 0) {
    ids = neGetRelatedIdsSorted(*record_, ParGetNum(el->props, "rel_rectype"), ParGet(el->props, "ts_sort"), slot);
  }
  // The rows through the grid's sheet (grouped when it groups); cells are filled as they
  // come into view.
  if (grid->Tag.isEmpty()) tsSet(*grid, RelatedGridSheet(*el));
  tsFillGridInOrder(*grid, ids, static_cast<int32_t>(ids.size()), true);
  // The first record row becomes current (a group row never does).
  for (int p = 0; p < grid->rowCount() && !ids.empty(); ++p) {
    if (grid->rowType(p) != ui::RowType::Record) continue;
    grid->setCurrentRow(p);
    grid->selectRange(p, p);
    break;
  }
  frSetRelButtTexts(el->id, control);
}

void FormHost::frSetRelButtTexts(int32_t gridElementId, int controlIndex) {
  const UserForm* form = Form();
  auto* grid = static_cast<ui::RecordGrid*>(KindControl(kElRelatedGrid, controlIndex));
  if (!form || !grid) return;
  for (int i = 0; i < static_cast<int>(form->elements.size()); ++i) {
    const FormElement& el = form->elements[static_cast<size_t>(i)];
    if (el.kind != kElButton || Num(el, "doing") != 4 || ccTextToNumber(ParGet(el.props, "rel2_rel")) != gridElementId)
      continue;
    auto* button = static_cast<ButtonElement*>(KindControl(kElButton, placed_[static_cast<size_t>(i)].control));
    if (!button) continue;
    const int row = grid->currentRow();
    const int32_t id = row >= 0 && grid->rowType(row) == ui::RowType::Record ? grid->rowRecordId(row) : 0;
    QString caption;
    if (id > 0 && Eng().neIsRecordElement(id)) {
      DbRecord scratch;
      Eng().neLoadYqRec(id, scratch, false);
      caption = ControlText(button, FieldValueText(scratch, ParGetNum(el.props, "rel2_field"), false, false, std::string()));
    }
    button->setCaption(caption);
  }
}

void FormHost::RefreshRelGrids(const DbRecord& record) {
  if (!record_ || record.id != record_->id) return;
  if (&record != record_) *record_ = record;
  for (int i : elementOf_[kElRelatedGrid]) FillRelatedGrid(i);
}

bool FormHost::AddRelatedRecords(int controlIndex, const std::vector<int32_t>& ids, bool force) {
  const int i = ElementOfControl(kElRelatedGrid, controlIndex);
  const FormElement* el = ElementAt(i);
  if (!el || !record_ || ids.empty()) return false;
  if (!force && !frCanEditEl(*record_, *el, true)) return false;
  if (!neSetRelation(this, true, *record_, ids, el->id)) return false;
  RunOnChange(el->id);
  return true;
}

bool FormHost::PickAndAddRelatedRecords(int controlIndex, bool force) {
  const FormElement* el = ElementAt(ElementOfControl(kElRelatedGrid, controlIndex));
  if (!el || !record_ || !FormHosts().pickRecords) return false;
  // A grid the user may not change offers no picker at all (and says nothing); an action
  // that forces the adding is not held back by the grid's rules. The picker may make the
  // record to link, and takes its options from the element.
  if (!force && !frCanEditEl(*record_, *el, true)) return false;
  const std::vector<int32_t> ids =
      FormHosts().pickRecords(0, ParGetNum(el->props, "rel_root"), ParGetNum(el->props, "rel_rectype"), true, true, el->props);
  return AddRelatedRecords(controlIndex, ids, force);
}

bool FormHost::RemoveSelectedRelatedRecords(int controlIndex) {
  const int i = ElementOfControl(kElRelatedGrid, controlIndex);
  const FormElement* el = ElementAt(i);
  auto* grid = static_cast<ui::RecordGrid*>(KindControl(kElRelatedGrid, controlIndex));
  if (!el || !grid || !record_ || !frCanEditEl(*record_, *el, true)) return false;
  std::vector<int32_t> ids;
  for (const auto& [first, last] : grid->selectionRanges())
    for (int r = first; r <= last; ++r)
      if (const int32_t id = grid->rowRecordId(r)) ids.push_back(id);
  if (ids.empty() && grid->currentRow() >= 0) ids.push_back(grid->rowRecordId(grid->currentRow()));
  if (ids.empty()) return false;
  if (!neSetRelation(this, false, *record_, ids, el->id)) return false;
  RunOnChange(el->id);
  return true;
}

bool FormHost::TransferRelatedRecords(int fromControl, int toControl) {
  const FormElement* from = ElementAt(ElementOfControl(kElRelatedGrid, fromControl));
  const FormElement* to = ElementAt(ElementOfControl(kElRelatedGrid, toControl));
  auto* grid = static_cast<ui::RecordGrid*>(KindControl(kElRelatedGrid, fromControl));
  if (!from || !to || !grid || !record_ || from == to || !frCanEditEl(*record_, *from, true)) return false;
  std::vector<int32_t> ids;
  for (const auto& [first, last] : grid->selectionRanges())
    for (int r = first; r <= last; ++r)
      if (const int32_t id = grid->rowRecordId(r)) ids.push_back(id);
  if (ids.empty()) return false;
  // Two grids of one relation set show the same links: there is nothing to move.
  if (ParGetNum(from->props, "link_id") == ParGetNum(to->props, "link_id")) {
    ShowMessageBox(txtGetBytes(1457, 0), kMbWarning);
    return false;
  }
  // Add first: when the target refuses, the links stay in the source set.
  if (!neSetRelation(this, true, *record_, ids, to->id)) return false;
  const bool removed = neSetRelation(this, false, *record_, ids, from->id);
  if (removed) RunOnChange(from->id);
  RunOnChange(to->id);
  return removed;
}

void FormHost::OpenRelGridRecord(int controlIndex) {
  auto* grid = static_cast<ui::RecordGrid*>(KindControl(kElRelatedGrid, controlIndex));
  const FormElement* el = ElementAt(ElementOfControl(kElRelatedGrid, controlIndex));
  if (!grid || !el || !record_) return;
  if (RunOnEvent(el->id, 3)) return;
  if (grid->hitTest(RelGridMouse().x(), RelGridMouse().y()).area != ui::RecordGrid::AreaCells) {
    RunRelRecordsMenu(controlIndex, QStringLiteral("mr"), false);
    return;
  }
  const int row = grid->currentRow();
  const int32_t id = row >= 0 ? grid->rowRecordId(row) : 0;
  if (id <= 0) return;
  // What a double click does by default: 0 shows the record in the main window, 2 opens
  // the grid's records in the record window on the current one, anything else nothing.
  const int32_t use = static_cast<int32_t>(std::lround(ccTextToNumber(ParGet(el->props, "onevent_use3"))));
  if (use == 0) {
    if (FormHosts().showRecordInMainWindow) FormHosts().showRecordInMainWindow(id);
  } else if (use == 2) {
    std::vector<int32_t> all;
    for (int r = 0; r < grid->rowCount(); ++r)
      if (const int32_t rid = grid->rowRecordId(r); rid > 0 && Eng().neIsRecordElement(rid)) all.push_back(rid);
    if (FormHosts().openRecordWindow) FormHosts().openRecordWindow(this, all, id);
  }
}

void FormHost::GridKey(int index, int key) {
  if (key == Qt::Key_Delete) {
    RemoveSelectedRelatedRecords(index);
  } else if (key == Qt::Key_Insert) {
    PickAndAddRelatedRecords(index, false);
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    auto* grid = static_cast<ui::RecordGrid*>(KindControl(kElRelatedGrid, index));
    if (!grid) return;
    // A current row that is a record acts as a double click; without one (an empty grid,
    // a group row) the grid's menu comes.
    const int row = grid->currentRow();
    if (row >= 0 && grid->rowRecordId(row) > 0) OpenRelGridRecord(index);
    else RunRelRecordsMenu(index, QStringLiteral("mr"), false);
  }
}

// ---- Storing values from controls

bool FormHost::CheckRecordEditable() { return record_ && Eng().CheckCanEditRecord(*record_, true); }

bool FormHost::StoreFromControl(int elementIndex, const std::string& value, bool propagate) {
  const FormElement* el = ElementAt(elementIndex);
  if (!el || !record_) return false;
  if (SetFieldValue(*record_, el->id, value, !propagate)) return true;
  // Refused: the control shows the stored value again, and no on-change runs.
  frShowElValue(el->id, false);
  pendingTag_[static_cast<size_t>(elementIndex)].clear();
  return false;
}

void FormHost::RunOnChange(int32_t elementId) {
  if (FormHosts().runElementOnChange && record_) FormHosts().runElementOnChange(*this, *record_, elementId);
}

bool FormHost::RunOnEvent(int32_t elementId, int event) {
  if (!record_) return false;
  if (FormHosts().runElementOnEvent) return FormHosts().runElementOnEvent(*this, *record_, elementId, event);
  const FormElement* el = ElementAt(ElementIndexOf(elementId));
  if (!el) return false;
  const double use = ccTextToNumber(ParGet(el->props, "onevent_use" + std::to_string(event)));
  return use == 1 || use == -1;
}

void FormHost::TextChanged(int index) {
  if (SuppressChangeEvents() || formIndex_ < 0 || !record_) return;
  auto* t = static_cast<ui::TextBox*>(KindControl(kElText, index));
  const int i = ElementOfControl(kElText, index);
  const FormElement* el = ElementAt(i);
  if (!t || !el) return;
  if (!CheckRecordEditable()) {
    t->setReadOnly(true);
    return;
  }
  if (t->isReadOnly()) return;
  const std::string typed = ControlBytes(t, t->text());
  ShowAsKept(t, typed);
  const int type = Num(*el, "ttype");
  std::string value = typed;
  QPalette pal = t->palette();
  if (type == 2 || type == 5) {
    if (TrimBlanks(typed).empty()) {
      value.clear();
      // Emptied as if typed: the change comes back here with the empty text.
      if (!typed.empty()) t->setText(QString());
    } else {
      FilterNumericKey(*t, false, -1e100, 1e100);
      value = ControlBytes(t, t->text());
    }
  } else if (type == 3 || type == 4) {
    value = type == 3 ? DateEntryText(typed) : TimeEntryText(typed);
    pal.setColor(QPalette::Text, value.empty() && !TrimBlanks(typed).empty() ? QColor(255, 0, 0) : ui::toQColor(el->foreColor));
    t->setPalette(pal);
  }
  if (!StoreFromControl(i, value, false)) return;
  pendingTag_[static_cast<size_t>(i)] = "1";
}

void FormHost::TextFocusIn(int index) {
  if (SuppressChangeEvents() || formIndex_ < 0 || !record_) return;
  auto* t = static_cast<ui::TextBox*>(KindControl(kElText, index));
  const int i = ElementOfControl(kElText, index);
  const FormElement* el = ElementAt(i);
  if (!t || !el) return;
  const std::string stored = GetRecordField(*record_, el->id);
  if (!neIsFormulaValue(stored)) {
    QScopedValueRollback<bool> muted(SuppressChangeEvents(), true);
    std::string edit = FieldValueText(*record_, el->id, false, true, std::string());
    // A date shown in another form than the stored one is edited in the short date form.
    if (Num(*el, "ttype") == 3 && t->text() != ControlText(t, edit)) edit = DateEditText(edit);
    t->setText(ControlText(t, edit));
  }
  // A date can be typed in more than one form; the status bar says which.
  if (!t->isReadOnly() && Num(*el, "ttype") == 3) ShowStatusTip(2);
  t->selectAll();
  pendingTag_[static_cast<size_t>(i)].clear();
}

void FormHost::TextFocusOut(int index) {
  if (SuppressChangeEvents() || formIndex_ < 0 || !record_) return;
  auto* t = static_cast<ui::TextBox*>(KindControl(kElText, index));
  const int i = ElementOfControl(kElText, index);
  const FormElement* el = ElementAt(i);
  if (!t || !el) return;
  {
    QScopedValueRollback<bool> muted(SuppressChangeEvents(), true);
    t->setText(ControlText(t, FieldValueText(*record_, el->id, false, false, std::string())));
  }
  if (record_->id != -1 && pendingTag_[static_cast<size_t>(i)] == "1") {
    pendingTag_[static_cast<size_t>(i)].clear();
    PropagateFieldChange(this, *record_, el->id, false);
    RunOnChange(el->id);
  }
}

void FormHost::MemoChanged(int index) {
  if (SuppressChangeEvents() || formIndex_ < 0 || !record_) return;
  auto* m = static_cast<QPlainTextEdit*>(KindControl(kElMultiLine, index));
  const int i = ElementOfControl(kElMultiLine, index);
  if (!m || i < 0 || m->isReadOnly()) return;
  QString text = m->toPlainText();
  const int limit = m->property("MaxLength").toInt();
  if (limit > 0 && text.size() > limit) {
    // Typing stops at the limit: of what the edit put in, only what fits stays. Text that
    // was longer before (stored before the limit was lowered, or put in by the program)
    // keeps every character; it may shrink but not grow.
    const QPoint edit = m->property("EditAt").toPoint();
    const int size = static_cast<int>(text.size());
    const int position = std::clamp(edit.x(), 0, size);
    const int added = std::clamp(edit.y(), 0, size - position);
    const int excess = std::min(added, size - std::max(limit, size - added));
    if (excess > 0) {
      text.remove(position + added - excess, excess);
      QScopedValueRollback<bool> muted(SuppressChangeEvents(), true);
      QTextCursor cursor(m->document());
      cursor.setPosition(position + added - excess);
      cursor.setPosition(position + added, QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
      m->setTextCursor(cursor);
    }
  }
  const std::string typed = ControlBytes(m, text);
  ShowAsKept(m, typed);
  if (StoreFromControl(i, typed, false)) pendingTag_[static_cast<size_t>(i)] = "1";
}

void FormHost::ShowAsKept(QWidget* control, const std::string& typed) {
  // Letters the character set cannot hold were told and became "?": the control shows what
  // is stored, so the next key neither tells them again nor stores a text unlike the shown.
  const QString kept = ControlText(control, typed);
  QScopedValueRollback<bool> muted(SuppressChangeEvents(), true);
  if (auto* t = qobject_cast<QLineEdit*>(control)) {
    if (kept == t->text()) return;
    const int cursor = t->cursorPosition();
    t->setText(kept);
    t->setCursorPosition(std::min(cursor, static_cast<int>(kept.size())));
  } else if (auto* m = qobject_cast<QPlainTextEdit*>(control)) {
    if (kept == m->toPlainText()) return;
    const int cursor = m->textCursor().position();
    m->setPlainText(kept);
    QTextCursor c = m->textCursor();
    c.setPosition(std::min(cursor, static_cast<int>(kept.size())));
    m->setTextCursor(c);
  }
}

void FormHost::MemoFocusOut(int index) {
  if (SuppressChangeEvents() || !record_) return;
  const int i = ElementOfControl(kElMultiLine, index);
  const FormElement* el = ElementAt(i);
  auto* m = static_cast<QPlainTextEdit*>(KindControl(kElMultiLine, index));
  if (!el || !m || record_->id == -1 || pendingTag_[static_cast<size_t>(i)] != "1") return;
  // The spell check's windows move the focus; a commit they cause meanwhile waits for this one.
  static bool spellCheckBusy = false;
  if (spellCheckBusy) return;
  if (ccTextToNumber(ParGet(el->props, "tspellcheck")) == 1 && FormHosts().checkSpell) {
    QScopedValueRollback<bool> busy(spellCheckBusy, true);
    FormHosts().checkSpell(m);  // corrections are stored through the change handler
  }
  pendingTag_[static_cast<size_t>(i)].clear();
  PropagateFieldChange(this, *record_, el->id, false);
  RunOnChange(el->id);
}

void FormHost::CommitPendingEdits() {
  // A record that is not stored has nothing to commit; its marks stay.
  if (!record_ || formIndex_ < 0 || record_->id == -1) return;
  for (size_t i = 0; i < pendingTag_.size(); ++i) {
    if (pendingTag_[i] != "1") continue;
    const FormElement* el = ElementAt(static_cast<int>(i));
    if (!el) continue;
    pendingTag_[i].clear();
    PropagateFieldChange(this, *record_, el->id, false);
    RunOnChange(el->id);
  }
}

void FormHost::ComboChosen(int index) {
  if (SuppressChangeEvents() || !record_) return;
  auto* c = static_cast<ui::ComboBox*>(KindControl(kElCombo, index));
  const int i = ElementOfControl(kElCombo, index);
  const FormElement* el = ElementAt(i);
  if (!c || !el || c->ListIndex() < 0) return;
  if (c->ItemData(c->ListIndex()) == 1) {
    // The list-editing entry.
    if (FormHosts().editListItems && FormHosts().editListItems(formIndex_, el->id)) frSetEl(i);
    frShowElValue(el->id, false);
    return;
  }
  if (StoreFromControl(i, ControlBytes(c, c->List(c->ListIndex())), true)) RunOnChange(el->id);
}

void FormHost::CheckClicked(int index) {
  if (SuppressChangeEvents() || !record_) return;
  auto* c = static_cast<ui::CheckBox*>(KindControl(kElCheck, index));
  const int i = ElementOfControl(kElCheck, index);
  const FormElement* el = ElementAt(i);
  if (!c || !el) return;
  if (StoreFromControl(i, c->Value() == 1 ? "1" : "", true)) RunOnChange(el->id);
}

void FormHost::ListChanged(int index) {
  if (SuppressChangeEvents() || !record_) return;
  auto* l = static_cast<ui::ListBox*>(KindControl(kElList, index));
  const int i = ElementOfControl(kElList, index);
  const FormElement* el = ElementAt(i);
  if (!l || !el) return;
  std::string value;
  for (int k = 0; k < l->ListCount(); ++k) {
    if (!l->Selected(k)) continue;
    if (!value.empty()) value += "\r\n";
    value += ControlBytes(l, l->List(k));
  }
  const std::string before = GetRecordField(*record_, el->id);
  if (value == before) return;
  if (StoreFromControl(i, value, true)) RunOnChange(el->id);
}

// ---- Text field value editors

void FormHost::EditTextElValue(int controlIndex, bool openEditor) {
  const int i = ElementOfControl(kElText, controlIndex);
  const FormElement* el = ElementAt(i);
  auto* t = static_cast<ui::TextBox*>(KindControl(kElText, controlIndex));
  if (!el || !t || !record_ || !CheckRecordEditable()) return;
  if (!frCanEditEl(*record_, *el, true) && !openEditor) return;
  const int type = Num(*el, "ttype");
  if (type == 2 && mainWindow_ && ccTextToNumber(ParGet(el->props, "matheldisable")) != 1 && FormHosts().editFormula) {
    if (auto value = FormHosts().editFormula(GetRecordField(*record_, el->id), formIndex_, el->id)) {
      // Only an error that stood before the edit is lifted (formulas calculated again with
      // the new one). An error that storing the new formula raised has had its one warning
      // and stays on the strip: lifting it would calculate the formula again and warn twice.
      const bool earlierError = Hosts().formulaErrorShown && Hosts().formulaErrorShown();
      SetFieldValue(*record_, el->id, *value);
      frShowElValue(el->id, false);
      if (earlierError && FormHosts().clearFormulaError) FormHosts().clearFormulaError();
    }
  } else if ((type == 0 || type == 1 || type == 4) && openEditor && FormHosts().askFieldText) {
    // The typed answer takes the road of typed text: checked and stored on commit.
    const std::string prompt = FillPlaceholder(txtGetBytes(512), el->name);
    const std::string shown = FieldValueText(*record_, el->id, false, false, std::string());
    if (auto value = FormHosts().askFieldText(prompt, shown, type == 1)) {
      t->setText(ControlText(t, *value));
    }
  } else if (type == 3 && FormHosts().askDate) {
    t->deselect();
    if (auto value = FormHosts().askDate(GetRecordField(*record_, el->id))) {
      if (SetFieldValue(*record_, el->id, *value)) {
        {
          QScopedValueRollback<bool> muted(SuppressChangeEvents(), true);
          t->setText(ControlText(t, FieldValueText(*record_, el->id, false, false, std::string())));
        }
        // The chosen date is edited as if typed, so that the commit below runs the
        // element's on-change action.
        TextFocusIn(controlIndex);
        TextChanged(controlIndex);
      }
    }
  } else if (type == 1 && !openEditor) {
    // The password goes to the clipboard marked as secret, never shown.
    auto* data = new QMimeData;
    data->setText(ControlText(t, FieldValueText(*record_, el->id, false, false, std::string())));
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    const QString secret = data->text();
    QGuiApplication::clipboard()->setMimeData(data);
    // Taken off the clipboard again after half a minute, unless something else is there.
    QTimer::singleShot(kPasswordClipboardMs, QGuiApplication::instance(), [secret] {
      if (QGuiApplication::clipboard()->text() == secret) QGuiApplication::clipboard()->clear();
    });
  }
  if (record_->id != -1 && pendingTag_[static_cast<size_t>(i)] == "1") {
    pendingTag_[static_cast<size_t>(i)].clear();
    PropagateFieldChange(this, *record_, el->id, false);
    RunOnChange(el->id);
  }
  RunOnEvent(el->id, 3);
}

void FormHost::OpenElementEditor(int32_t elementId) {
  const int i = ElementIndexOf(elementId);
  const FormElement* el = ElementAt(i);
  if (!el || !record_ || i >= static_cast<int>(placed_.size())) return;
  const Placed where = placed_[static_cast<size_t>(i)];
  QWidget* control = where.kind < 0 ? nullptr : KindControl(where.kind, where.control);
  if (control == nullptr) return;
  SafeSetFocus(control);
  switch (el->kind) {
    case kElButton:
      // The button's value is changed (asked for, or its record or folder picked), not
      // followed: the editor of a button is the one its change command opens.
      ChangeButtElValue(i);
      break;
    case kElRelatedGrid:
      PickAndAddRelatedRecords(where.control, true);
      break;
    case kElPicture:
      // The editor an action opens is not held back by the element's own edit rule.
      ImageCommand(el->id, "change", QString(), true);
      break;
    case kElText:
      EditTextElValue(where.control, true);
      break;
    default:
      break;
  }
}

// ---- Buttons, action buttons, action texts

void FormHost::HandleButtElClick(int controlIndex, int mouseButton) {
  const int i = ElementOfControl(kElButton, controlIndex);
  const FormElement* el = ElementAt(i);
  if (!el || !record_) return;
  // Only the left and the right button have an element event; the middle one opens the menu.
  if ((mouseButton == 1 || mouseButton == 2) && RunOnEvent(el->id, mouseButton)) return;
  RunRelRecordsMenu(i, QStringLiteral("butt"), mouseButton == 1);
  if (mouseButton != 1) return;
  if (mnuButt_->item(0)->Visible() && mnuButt_->item(0)->Enabled()) {
    RunButtElDoing(i, ccTextToNumber(ParGet(el->props, "onevent_use1")) != 0);
  } else if (mnuButt_->item(3)->Visible() && mnuButt_->item(3)->Enabled()) {
    RunButtElCommand(3, i);
  }
}

void FormHost::HandleButtElKey(int controlIndex, int key) {
  // While the please-wait bar is up, or with no database, a key on a button does nothing.
  if (Progress().ProgressShown || Eng().NoDatabaseOpen) return;
  const int i = ElementOfControl(kElButton, controlIndex);
  const FormElement* el = ElementAt(i);
  if (!el || !record_) return;
  RunRelRecordsMenu(i, QStringLiteral("butt"), true);
  const auto ready = [this](int k) { return mnuButt_->item(k)->Visible() && mnuButt_->item(k)->Enabled(); };
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
    if (ready(0)) {
      RunButtElCommand(0, i);
      return;
    }
    key = Qt::Key_E;
  }
  if (key == Qt::Key_E && ready(3)) RunButtElCommand(3, i);
  else if (key == Qt::Key_C && ready(1)) RunButtElCommand(1, i);
  else if (key == Qt::Key_D && ready(4)) RunButtElCommand(4, i);
}

void FormHost::RunButtElDoing(int elementIndex, bool separateWindow) {
  const FormElement* el = ElementAt(elementIndex);
  if (!el || !record_) return;
  const int doing = Num(*el, "doing");
  const std::string value = GetRecordField(*record_, el->id);
  // Field values are never handed to the program's command hook: a value is data.
  switch (doing) {
    case 0:
    case 1:
    case 2: {
      const QString link = SafeLinkForButton(doing, value);
      if (link.isEmpty()) {
        if (!value.empty()) ShowMessageBox(txtGet(1062, 1), kMbWarning);
        return;
      }
      if (FormHosts().openLink) FormHosts().openLink(link);
      else QDesktopServices::openUrl(QUrl(link));
      break;
    }
    case 3: {
      const double n = ccTextToNumber(value);
      if (n < 1 || n > 2147483647.0) return;
      const int32_t id = static_cast<int32_t>(std::nearbyint(n));
      if (!Eng().neIsRecordElement(id)) return;
      if (!mainWindow_ || separateWindow) {
        if (FormHosts().openRecordWindow) FormHosts().openRecordWindow(this, {id}, id);
      } else if (FormHosts().showRecordInMainWindow) {
        FormHosts().showRecordInMainWindow(id);
      }
      break;
    }
    case 6: {
      const double n = ccTextToNumber(value);
      if (n >= 1 && n <= 2147483647.0 && FormHosts().showFolder) FormHosts().showFolder(static_cast<int32_t>(n));
      break;
    }
    default:
      break;
  }
}

void FormHost::RunActionElement(int32_t elementId, const std::string& typed) {
  const FormElement* el = ElementAt(ElementIndexOf(elementId));
  if (!el || !record_ || !FormHosts().runActionString) return;
  const bool preset = el->kind == kElActionText && FormHosts().presetInput;
  if (preset) FormHosts().presetInput({typed});
  FormHosts().runActionString(ParGet(el->props, "action"), *record_, this);
  // An answer the action did not take answers no later question.
  if (preset) FormHosts().presetInput({});
}

// ---- Control events

void FormHost::HookControl(QWidget* control, int kind, int index) {
  control->installEventFilter(this);
  control->setProperty("elKind", kind);
  control->setProperty("elIndex", index);
  switch (kind) {
    case kElText: {
      auto* t = static_cast<ui::TextBox*>(control);
      t->onChange = [this, index] { TextChanged(index); };
      break;
    }
    case kElActionText: {
      auto* t = static_cast<ui::TextBox*>(control);
      connect(t, &QLineEdit::returnPressed, this, [this, t, index] {
        const FormElement* el = ElementAt(ElementOfControl(kElActionText, index));
        if (!el) return;
        // What was typed answers the action's first question; the box is emptied for the
        // next entry and has the keyboard again once the action is done.
        const std::string typed = ControlBytes(t, t->text());
        QPointer<ui::TextBox> box(t);
        t->clear();
        RunActionElement(el->id, typed);
        if (box && box->isVisible() && box->isEnabled()) box->setFocus(Qt::OtherFocusReason);
      });
      break;
    }
    case kElMultiLine: {
      auto* m = static_cast<QPlainTextEdit*>(control);
      // Where the last edit put its characters, for the length limit (the document tells
      // this before the text's change is announced).
      connect(m->document(), &QTextDocument::contentsChange, m, [m](int position, int, int added) {
        m->setProperty("EditAt", QPoint(position, added));
      });
      connect(m, &QPlainTextEdit::textChanged, this, [this, index] { MemoChanged(index); });
      break;
    }
    case kElCombo:
      static_cast<ui::ComboBox*>(control)->onClick = [this, index] { ComboChosen(index); };
      break;
    case kElCheck:
      static_cast<ui::CheckBox*>(control)->onClick = [this, index] { CheckClicked(index); };
      break;
    case kElList:
      connect(static_cast<ui::ListBox*>(control), &QListWidget::itemSelectionChanged, this, [this, index] { ListChanged(index); });
      break;
    case kElActionButton:
      connect(static_cast<ui::ActionButton*>(control), &QAbstractButton::clicked, this, [this, index] {
        const FormElement* el = ElementAt(ElementOfControl(kElActionButton, index));
        if (el && !SuppressChangeEvents()) RunActionElement(el->id, std::string());
      });
      break;
    case kElRelatedGrid: {
      auto* g = static_cast<ui::RecordGrid*>(control);
      connect(g, &ui::RecordGrid::rowChanging, this, [g](int position, bool* cancel) {
        if (position >= 0 && g->rowType(position) != ui::RowType::Record) *cancel = true;
      });
      connect(g, &ui::RecordGrid::keyDown, this, [this, index](int key, int) {
        if (key == 45) GridKey(index, Qt::Key_Insert);
        else if (key == 46) GridKey(index, Qt::Key_Delete);
        else if (key == 13) GridKey(index, Qt::Key_Return);
      });
      connect(g, &ui::RecordGrid::rowChanged, this, [this, index](int) {
        // UpdateRelGridSelection: the buttons following the grid, then its event 1.
        const FormElement* el = ElementAt(ElementOfControl(kElRelatedGrid, index));
        if (!el || SuppressChangeEvents()) return;
        frSetRelButtTexts(el->id, index);
        RunOnEvent(el->id, 1);
      });
      connect(g, &ui::RecordGrid::mouseUp, this, [](int, int, double x, double y) {
        RelGridMouse() = QPointF(std::round(x), std::round(y));
      });
      // On a row or where no row is: the element's double-click action, else the record
      // or, away from the rows, the grid's menu, where the user adds links.
      connect(g, &QAbstractItemView::doubleClicked, this, [this, index](const QModelIndex&) { OpenRelGridRecord(index); });
      connect(g, &ui::RecordGrid::doubleClickedOutsideRows, this, [this, index] { OpenRelGridRecord(index); });
      break;
    }
    case kElPicture: {
      auto* g = static_cast<glimmet::Glimmet*>(control);
      connect(g, &glimmet::Glimmet::DblClick, this, [this, index] {
        const FormElement* el = ElementAt(ElementOfControl(kElPicture, index));
        // Without an action of its own a double click does what a right click does: the
        // right click's action, else the picture's menu at the pointer.
        if (el && !RunOnEvent(el->id, 3) && !RunOnEvent(el->id, 2)) ImageMenu(index, QCursor::pos());
      });
      // Enter opens the menu at the picture's corner; no action is asked.
      connect(g, &glimmet::Glimmet::KeyPress, this, [this, index](int key) {
        if (key == 13) ImageMenu(index);
      });
      break;
    }
    default:
      break;
  }
}

bool FormHost::eventFilter(QObject* watched, QEvent* event) {
  const QVariant kindValue = watched->property("elKind");
  if (!kindValue.isValid()) return QWidget::eventFilter(watched, event);
  const int kind = kindValue.toInt();
  const int index = watched->property("elIndex").toInt();
  switch (event->type()) {
    case QEvent::FocusIn:
      if (kind == kElText) TextFocusIn(index);
      break;
    case QEvent::FocusOut:
      if (kind == kElText) TextFocusOut(index);
      if (kind == kElMultiLine) MemoFocusOut(index);
      break;
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (kind == kElText && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        EditTextElValue(index, false);
        return true;
      }
      if (kind == kElButton) {
        buttonKey_ = key;
        return true;
      }
      if (kind == kElCombo && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        const FormElement* el = ElementAt(ElementOfControl(kElCombo, index));
        if (el && ParGetNum(el->props, "canedit") == 1) NewComboValue(index);
        return true;
      }
      break;
    }
    case QEvent::KeyRelease: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Only a key that went down on a button acts when it comes up.
      if (kind == kElButton && !static_cast<QKeyEvent*>(event)->isAutoRepeat() && key == buttonKey_) {
        buttonKey_ = 0;
        HandleButtElKey(index, key);
        return true;
      }
      break;
    }
    case QEvent::MouseButtonDblClick:
      if (kind == kElText) EditTextElValue(index, false);
      break;
    case QEvent::MouseButtonRelease:
      if (kind == kElButton) {
        auto* me = static_cast<QMouseEvent*>(event);
        const int button = me->button() == Qt::LeftButton ? 1 : me->button() == Qt::RightButton ? 2 : 4;
        HandleButtElClick(index, button);
      }
      break;
    case QEvent::ContextMenu:
      if (kind == kElPicture) {
        const FormElement* el = ElementAt(ElementOfControl(kElPicture, index));
        const auto* request = static_cast<QContextMenuEvent*>(event);
        const std::optional<QPoint> at =
            request->reason() == QContextMenuEvent::Mouse ? std::optional<QPoint>(request->globalPos()) : std::nullopt;
        if (el && !RunOnEvent(el->id, 2)) ImageMenu(index, at);
        return true;
      }
      if (kind == kElRelatedGrid) {
        const FormElement* el = ElementAt(ElementOfControl(kElRelatedGrid, index));
        if (el && !RunOnEvent(el->id, 2)) RunRelRecordsMenu(index, QStringLiteral("mr"), false);
        return true;
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qen::runforms
