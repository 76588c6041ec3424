// The list picker's field-matching mode: the list of source fields with their targets,
// the target menu, and OK's check of the value kinds.
#include "app/commands/field_matching.h"

#include <QMenu>
#include <QPointer>
#include <QTreeWidgetItem>

#include <algorithm>
#include <memory>
#include <string>

#include "app/commands/list_picker.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine_utils.h"
#include "app/engine/queries.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/tree_view.h"
#include "platform/ui/units.h"

namespace qen {

namespace field_matching_detail {

// Stands in front of the element id in a row's key. FillFieldMatchList builds the key and
// SourcePosition takes the id out again, so both depend on the same form.
const char* const kKeyPrefix = "eeee";

const FormElement* ElementById(const UserForm& form, int32_t id) {
  for (const FormElement& el : ElementsInUse(form))
    if (el.id == id) return &el;
  // An id the form does not hold gives nullptr, which ItemText shows like a field without a
  // target.
  return nullptr;
}

// The source position of a list key ("eeee<id>"), -1 when none.
int SourcePosition(const QString& key) {
  const UserForm& source = FieldMatch().source;
  const int32_t id = NumberAfterPrefix(key.toStdString());
  // The position found among the elements in use also indexes source.elements and the match table,
  // so the elements in use must be the front part of that vector, in the same order.
  for (size_t i = 0; i < ElementsInUse(source).size(); ++i)
    if (source.elements[i].id == id) return static_cast<int>(i);
  return -1;
}

// Element names are bytes in the current code page and have to be decoded before a widget shows
// them.
QString Shown(const std::string& name) { return platform::codepage::Current().ToQString(name); }

// Builds "source -> target" for one row. A field without a target shows the same text as the
// menu's entry 0.
QString ItemText(size_t position) {
  const FieldMatchState& m = FieldMatch();
  const FormElement& el = m.source.elements[position];
  const int32_t target = position < m.table.size() ? m.table[position] : 0;
  const FormElement* t = target != 0 ? ElementById(m.target, target) : nullptr;
  return Shown(el.name) + QStringLiteral(" -> ") + (t ? Shown(t->name) : txtGet(1502, 1));
}

}  // namespace field_matching_detail

using namespace field_matching_detail;

// One state serves every matching: PickFormToFormFields fills it, the picker's methods change its
// table, and the next call overwrites it.
FieldMatchState& FieldMatch() {
  static FieldMatchState state;
  return state;
}

bool SelectFieldForm::FieldMatching() const { return Mode() == QLatin1String("formtoform"); }

void SelectFieldForm::InitFieldMatching() {
  FieldMatchState& m = FieldMatch();
  // Target entries of an earlier run are removed from the top down. Entry 0 stays as the choice of
  // no target; its empty Tag reads as 0, the table's value for unmatched.
  for (int i = mnuF2->UBound(); i >= 1; --i)
    if (mnuF2->exists(i)) mnuF2->Unload(i);
  mnuF2->item(0)->setCaption(txtGet(1502, 1));
  mnuF2->item(0)->Tag.clear();
  // Menu indexes run without gaps while elements that hold no value are skipped, so an index is
  // not an element position. The Tag carries the id instead.
  int next = 1;
  for (const FormElement& el : ElementsInUse(m.target)) {
    if (!neElementHoldsValue(el, true)) continue;
    ui::MenuEntry* item = mnuF2->Load(next++, Shown(el.name));
    item->Tag = QString::number(el.id);
  }
  m.table.assign(m.source.elements.size(), 0);
  if (m.sameForm) {
    // Matching goes by position: the source element at position 2 gets the id of the target
    // element at position 2. The shorter of the two lists ends the loop.
    for (size_t i = 0; i < m.table.size() && i < m.target.elements.size(); ++i) m.table[i] = m.target.elements[i].id;
  }
  lv1->setSelectionMode(QAbstractItemView::SingleSelection);
  FillFieldMatchList();
  Label1->setCaption(txtGet(1800));
  Label1->show();
  if (lv1->topLevelItemCount() > 0) {
    QTreeWidgetItem* first = lv1->topLevelItem(0);
    lv1->setCurrentItem(first);
    first->setSelected(true);
    FieldMatchItemClick(first->data(0, Qt::UserRole).toString());
  }
}

void SelectFieldForm::FillFieldMatchList() {
  const FieldMatchState& m = FieldMatch();
  const bool sorted = lv1->isSortingEnabled();
  // Sorting is off while the rows are built and is applied again at the end if it was on.
  lv1->setSortingEnabled(false);
  lv1->ClearItems();
  lv1->setColumnCount(2);
  lv1->setColumnHidden(1, true);
  for (size_t i = 0; i < ElementsInUse(m.source).size(); ++i) {
    const FormElement& el = m.source.elements[i];
    if (!neElementHoldsValue(el, true)) continue;
    const QString key = QString::fromLatin1(kKeyPrefix) + QString::number(el.id);
    if (!lv1->AddItem(key, ItemText(i), QStringLiteral("dbnext"))) continue;
    // The hidden column keeps the form's own order as text: position 12 becomes "00000012", so
    // that comparing texts gives the same order as comparing numbers.
    lv1->SetSubItem(key, 1, QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')));
  }
  if (sorted) SortCheck_Click();
}

// Moves the menu's check mark to the target of the given row and remembers its index, which
// ShowTargetFieldMenu uses for the default entry.
void SelectFieldForm::FieldMatchItemClick(const QString& key) {
  const int position = SourcePosition(key);
  if (position < 0) return;
  const FieldMatchState& m = FieldMatch();
  const int32_t matched = static_cast<size_t>(position) < m.table.size() ? m.table[static_cast<size_t>(position)] : 0;
  for (int i = mnuF2->LBound(); i <= mnuF2->UBound(); ++i) {
    ui::MenuEntry* item = mnuF2->item(i);
    if (!item) continue;
    const bool marked = item->Tag.toInt() == matched;
    item->setChecked(marked);
    if (marked) markedTarget_ = i;
  }
}

void SelectFieldForm::ShowTargetFieldMenu() {
  QTreeWidgetItem* item = lv1->currentItem();
  const QRect r = item ? lv1->visualItemRect(item) : QRect();
  // The menu opens slightly inside the current row. Without a current row the empty rectangle puts
  // it near the list's top left corner.
  const QPoint at = lv1->viewport()->mapToGlobal(QPoint(r.left() + ui::twipsToPixelsX(300), r.top() + ui::twipsToPixelsY(50)));
  QMenu* menu = mnuF->qmenu();
  if (ui::MenuEntry* marked = mnuF2->item(markedTarget_)) menu->setDefaultAction(marked->action());
  menu->exec(at);
}

// Enters the chosen target for the selected row. With the table {5, 0}, choosing target 5 for the
// second field first clears the old match and ends as {0, 5}.
void SelectFieldForm::ChooseTargetField(int index) {
  ui::MenuEntry* chosen = mnuF2->item(index);
  if (!chosen) return;
  FieldMatchState& m = FieldMatch();
  const int32_t target = chosen->Tag.toInt();
  // One target field takes the value of one source field at most.
  if (target != 0) std::replace(m.table.begin(), m.table.end(), target, 0);
  // The key is read before the list is refilled, because refilling clears the rows and the
  // selection has to be restored from it.
  const QString key = lv1->SelectedKey();
  const int position = SourcePosition(key);
  if (position >= 0 && static_cast<size_t>(position) < m.table.size()) m.table[static_cast<size_t>(position)] = target;
  FillFieldMatchList();
  if (!key.isEmpty()) {
    lv1->setSelectedKey(key);
    if (QTreeWidgetItem* item = lv1->currentItem()) item->setSelected(true);
    FieldMatchItemClick(key);
  }
}

// Tells whether OK may go through. A pair that differs by 2 refuses at once; pairs that differ by
// 1 are collected and put to the user in a single question. Unmatched fields are not compared.
bool SelectFieldForm::FieldMatchOk() {
  const FieldMatchState& m = FieldMatch();
  QString warnings;
  for (size_t i = 0; i < ElementsInUse(m.source).size() && i < m.table.size(); ++i) {
    const FormElement& el = m.source.elements[i];
    if (!neElementHoldsValue(el, true) || m.table[i] == 0) continue;
    const int16_t a = GetFieldValueKind(m.source, el.id, false);
    const int16_t b = GetFieldValueKind(m.target, m.table[i], false);
    const int16_t differ = ValueKindsDiffer(a, b);
    if (differ == 2) {
      ShowMessageBox(FillPlaceholder(txtGet(545, 0), ItemText(i)), kMbWarning);
      return false;
    }
    if (differ == 1) warnings += QStringLiteral("\r\n") + ItemText(i);
  }
  if (warnings.isEmpty()) return true;
  return ShowMessageBox(txtGet(545, 1) + QStringLiteral("\r\n") + warnings, kMbQuestion | kMbYesNo) == kIdYes;
}

void PickFormToFormFields(const UserForm& source, const UserForm& target, bool sameForm) {
  FieldMatchState& m = FieldMatch();
  m.source = source;
  m.target = target;
  m.sameForm = sameForm;
  m.table.assign(source.elements.size(), 0);
  SelectFieldForm* form = &ListPicker();
  std::unique_ptr<SelectFieldForm> own;
  // The shared picker may already be on screen with another list, so a second one is made for this
  // call and goes away with it.
  if (form->isVisible()) {
    own = std::make_unique<SelectFieldForm>();
    form = own.get();
  }
  form->setWindowTitle(txtGet(795));
  // The guard turns null if the form is deleted while it runs; that counts as a cancel, and the
  // form is not touched again.
  QPointer<ProtocolDialog> guard(form);
  ActTextTrigger(guard, QStringLiteral("formtoform"));
  SetListPickerCancel(guard.isNull() ? "1" : form->CancelMark().toStdString());
}

}  // namespace qen
