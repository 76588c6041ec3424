// The form host: the element pop-up menu of grids and buttons, the button commands and
// the new-entry command of combo boxes.
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QScopedValueRollback>

#include <cmath>
#include <optional>
#include <string>

#include "app/core/control_helpers.h"
#include "app/core/fonts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/runforms/form_host.h"
#include "app/runforms/form_widgets.h"
#include "app/runforms/record_logic.h"
#include "app/runforms/runform_hosts.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/record_grid.h"

namespace qen::runforms {

namespace form_host_menus_detail {

// AskText through the commands subsystem when it is there, else the plain prompt; the
// answer, or nullopt when the user cancelled.
std::optional<std::string> Ask(const std::string& prompt, const std::string& value,
                               const std::string& fileFilter = std::string()) {
  // The file filter reaches only the hook. The plain prompt takes no filter, so without the hook
  // the same question comes with a bare text box.
  if (FormHosts().askText) return FormHosts().askText(prompt, value, fileFilter);
  const auto answer = platform::dialogs::Prompt(QString(), platform::codepage::Q(prompt), platform::codepage::Q(value));
  // Cancelling and answering with nothing stay apart: nullopt here, an empty string below.
  // ChangeButtElValue stores the empty answer but leaves the field alone after a cancel.
  if (!answer) return std::nullopt;
  return platform::codepage::B(*answer);
}

// The caption of "use the value" by the button's doing.
int ValueKindOf(int doing) {
  // The result is the second index into text 801, so doing 6 takes txtGet(801, 3), while doings 0,
  // 4 and 5 share index 0.
  switch (doing) {
    case 1:
    case 2:
      return 1;
    case 3:
      return 2;
    case 6:
      return 3;
    default:
      return 0;
  }
}

}  // namespace form_host_menus_detail

using namespace form_host_menus_detail;

// The click handlers run no command. They only write the choice into the popup's Tag as four
// letters and the item's index, such as "comb3" or "move1", and RunRelRecordsMenu takes such a
// text apart once the popup has closed. A new group of items needs a four-letter prefix too.
void FormHost::MakeElementMenu() {
  if (mnuElPopup_) return;
  mnuElPopup_ = new ui::Menu(QString(), this);
  mnuElPopup_->qmenu()->setObjectName(QStringLiteral("mnuElPopup"));
  mnuCombo_ = new ui::MenuArray(mnuElPopup_, QString());
  // Item 0 comes with the array, which is why Load starts at 1. Items 0 and 1 are hidden once
  // here, and RunRelRecordsMenu sets only items 2 to 5.
  mnuCombo_->item(0)->setVisible(false);
  for (int k = 1; k <= 5; ++k) mnuCombo_->Load(k);
  mnuCombo_->item(1)->setVisible(false);
  for (int k = 0; k <= 5; ++k) mnuCombo_->item(k)->action()->setObjectName(QStringLiteral("mnuCombo(%1)").arg(k));
  mnuCombo_->onClick = [this](int index) { mnuElPopup_->Tag = QStringLiteral("comb%1").arg(index); };
  mnuMrMove_ = mnuElPopup_->addSubMenu(txtGet(1455, 2));
  mnuMrMove_->qmenu()->setObjectName(QStringLiteral("mnuMrMove"));
  mnuMrMove2_ = new ui::MenuArray(mnuMrMove_, QString());
  mnuMrMove2_->item(0)->action()->setObjectName(QStringLiteral("mnuMrMove2(0)"));
  mnuMrMove2_->onClick = [this](int index) { mnuElPopup_->Tag = QStringLiteral("move%1").arg(index); };
  mnuButt_ = new ui::MenuArray(mnuElPopup_, QString());
  for (int k = 1; k <= 4; ++k) mnuButt_->Load(k, k == 2 ? QStringLiteral("-") : QString());
  for (int k = 0; k <= 4; ++k) mnuButt_->item(k)->action()->setObjectName(QStringLiteral("mnuButt(%1)").arg(k));
  mnuButt_->onClick = [this](int index) { mnuElPopup_->Tag = QStringLiteral("butt%1").arg(index); };
}

// The meaning of subject depends on source: for "mr" it is the grid's control index, for "butt"
// the button's element index. With prepareOnly the items are set up but not shown;
// HandleButtElClick and HandleButtElKey then read their visible and enabled states to decide what
// a click or key may do.
QString FormHost::RunRelRecordsMenu(int subject, const QString& source, bool prepareOnly) {
  // This comes before the early returns because the button handlers read mnuButt_ after the call,
  // whatever its outcome.
  MakeElementMenu();
  // The sort entries belong to the record grid's column headings, whose popup is the main
  // window's own; a form's elements never offer them.
  const bool mr = source == "mr", butt = source == "butt";
  if (!record_) return QString();
  // One popup serves grids and buttons and keeps its state between openings, so the items of both
  // are set again each time.
  for (int k = 0; k <= 4; ++k) mnuButt_->item(k)->setVisible(butt);
  mnuCombo_->item(2)->setVisible(mr);
  mnuCombo_->item(3)->setVisible(mr);
  mnuCombo_->item(4)->setVisible(false);
  mnuCombo_->item(5)->setVisible(false);
  mnuMrMove_->setVisible(false);
  int doing = -1;
  const FormElement* element = nullptr;
  if (mr) {
    element = ElementAt(ElementOfControl(kElRelatedGrid, subject));
    auto* grid = static_cast<ui::RecordGrid*>(KindControl(kElRelatedGrid, subject));
    if (!element || !grid) return QString();
    const bool readOnly = !frCanEditEl(*record_, *element, true);
    const int32_t recordForm = ParGetNum(element->props, "rel_rectype");
    const UserForm* related = FindUserForm(recordForm);
    mnuCombo_->item(2)->setEnabled(!readOnly);
    mnuCombo_->item(2)->setCaption(
        FillPlaceholder(txtGet(1455, 0), related ? ControlText(this, related->name) : QString()));
    // Removing and moving need a current row that carries a record id of 1 or more.
    const bool onRecord = grid->currentRow() >= 0 && grid->rowRecordId(grid->currentRow()) >= 1;
    mnuCombo_->item(3)->setEnabled(!readOnly && onRecord);
    mnuCombo_->item(3)->setCaption(txtGet(1455, 1));
    // The move targets are the form's other grids with the same related form. If grids A, B and C
    // share one and the menu opens on A, B becomes item 0 and C item 1.
    int k = 0;
    const UserForm* form = Form();
    for (const FormElement& other : form->elements) {
      if (&other == element || other.kind != kElRelatedGrid || ParGetNum(other.props, "rel_rectype") != recordForm) continue;
      // Items made for an earlier opening are used again; only a missing index is loaded.
      if (!mnuMrMove2_->exists(k)) {
        mnuMrMove2_->Load(k);
        mnuMrMove2_->item(k)->action()->setObjectName(QStringLiteral("mnuMrMove2(%1)").arg(k));
      }
      mnuMrMove2_->item(k)->setCaption(ControlText(this, other.name));
      // The tag holds the element's id, which is turned into a control index only after the user
      // has chosen.
      mnuMrMove2_->item(k)->Tag = QString::number(other.id);
      mnuMrMove2_->item(k)->setVisible(true);
      ++k;
    }
    // Leftovers of a longer list are hidden: with k = 1 after an earlier 3, items 1 and 2 go. Item
    // 0 is left out because with k = 0 the whole submenu is hidden.
    for (int m = std::max(k, 1); m <= mnuMrMove2_->UBound(); ++m)
      if (mnuMrMove2_->exists(m)) mnuMrMove2_->item(m)->setVisible(false);
    mnuMrMove_->setVisible(k > 0);
    mnuMrMove_->setEnabled(mnuCombo_->item(3)->Enabled());
  } else if (butt) {
    element = ElementAt(subject);
    if (!element || element->kind != kElButton) return QString();
    const std::string value = GetRecordField(*record_, element->id);
    doing = static_cast<int>(ccTextToNumber(ParGet(element->props, "doing")));
    const bool readOnly = !frCanEditEl(*record_, *element, true);
    // hasValue allows using and copying the value, stale allows only clearing it, and followsGrid
    // marks a button whose caption comes from elsewhere than its own value.
    bool hasValue = false, stale = false, followsGrid = false;
    const double n = ccTextToNumber(value);
    // The range is tested on the double, because casting a number beyond int32_t would be
    // undefined.
    const bool idLike = n >= 1 && n <= 2147483647.0;
    switch (doing) {
      case 0:
      case 1:
      case 2:
      case 5:
        hasValue = !value.empty();
        break;
      case 3:
        hasValue = idLike && Eng().neIsRecordElement(static_cast<int32_t>(n));
        // A value that names no existing record can still be cleared: with "812" stored and no
        // record 812, using it is off and clearing is on if the element may be edited.
        stale = !value.empty() && !hasValue;
        break;
      case 6:
        hasValue = stale = idLike && Eng().neIsRootElement(static_cast<int32_t>(n));
        break;
      case 4:
        followsGrid = true;
        break;
      default:
        break;
    }
    auto* button = static_cast<ButtonElement*>(KindControl(kElButton, placed_[static_cast<size_t>(subject)].control));
    const QString shown = button ? button->Caption() : QString();
    mnuButt_->item(0)->setEnabled(hasValue);
    // With this item hidden, a left click on a button of doing 5 falls through to item 3 in
    // HandleButtElClick and asks for a new value.
    mnuButt_->item(0)->setVisible(doing != 4 && doing != 5);
    mnuButt_->item(0)->setCaption(txtGet(801, ValueKindOf(doing)));
    // A caption alone is not enough, since frShowElValue puts text 1062 on an empty button;
    // without the hasValue test that text could be copied as if it were the value.
    mnuButt_->item(1)->setEnabled(!shown.isEmpty() && (hasValue || followsGrid));
    mnuButt_->item(1)->setCaption(txtGet(802, 0));
    mnuButt_->item(3)->setEnabled(!readOnly && !followsGrid);
    mnuButt_->item(3)->setCaption(txtGet(802, 1));
    mnuButt_->item(4)->setEnabled(!readOnly && (hasValue || stale));
    mnuButt_->item(4)->setCaption(txtGet(802, 2));
    // This overrides the visibility set at the top: on a read-only element the separator goes
    // together with the change and clear items.
    for (int k = 2; k <= 4; ++k) mnuButt_->item(k)->setVisible(!readOnly);
  }
  if (prepareOnly) return QString();
  const QString tag = ui::popupMenu(*mnuElPopup_);
  // "move12" gives 12. An empty tag gives 0 but matches none of the prefixes below, so nothing
  // runs.
  const int n = tag.mid(4).toInt();
  if (tag.startsWith("move") && mnuMrMove2_->exists(n)) {
    const int32_t target = mnuMrMove2_->item(n)->Tag.toInt();
    const int targetIndex = ElementIndexOf(target);
    // TransferRelatedRecords takes control indexes at both ends, so the target's element index is
    // translated through placed_.
    if (targetIndex >= 0) TransferRelatedRecords(subject, placed_[static_cast<size_t>(targetIndex)].control);
  } else if (tag.startsWith("comb")) {
    if (!CheckRecordEditable()) {
      ShowMessageBox(txtGet(1851, 1), kMbWarning);
    } else if (n == 2) {
      // Adding takes the same road as the Insert key, so the grid's own edit rule is tested again
      // before the picker opens.
      GridKey(subject, Qt::Key_Insert);
    } else if (n == 3) {
      RemoveSelectedRelatedRecords(subject);
    }
  } else if (tag.startsWith("butt")) {
    RunButtElCommand(n, subject);
  }
  return tag;
}

// The codes are the indexes of mnuButt_; 2 is the separator and has no case. Keys come here
// directly as well as menu choices.
void FormHost::RunButtElCommand(int code, int elementIndex) {
  const FormElement* el = ElementAt(elementIndex);
  if (!el || !record_ || el->kind != kElButton) return;
  auto* button = static_cast<ButtonElement*>(KindControl(kElButton, placed_[static_cast<size_t>(elementIndex)].control));
  switch (code) {
    case 0:
      RunButtElDoing(elementIndex, false);
      break;
    case 1:
      if (button) QGuiApplication::clipboard()->setText(button->Caption());
      break;
    case 3:
      ChangeButtElValue(elementIndex);
      break;
    case 4:
      if (!Eng().CheckCanEditRecord(*record_, false)) return;
      // A refused store ends the command, so the caption stays and no on-change action runs.
      if (!SetFieldValue(*record_, el->id, std::string())) return;
      frShowElValue(el->id, true);
      RunOnChange(el->id);
      break;
    default:
      break;
  }
}

// This is reached from the menu, from a click or key, and from OpenElementEditor, which does not
// look at the menu's states. The edit rights are therefore tested here again.
void FormHost::ChangeButtElValue(int elementIndex) {
  const FormElement* el = ElementAt(elementIndex);
  if (!el || !record_ || el->kind != kElButton) return;
  if (!Eng().CheckCanEditRecord(*record_, false) || !frCanEditEl(*record_, *el, true)) return;
  const std::string value = GetRecordField(*record_, el->id);
  const int doing = static_cast<int>(ccTextToNumber(ParGet(el->props, "doing")));
  switch (doing) {
    case 0:
    case 1:
    case 2:
    case 5: {
      const int prompt = doing == 0 ? 580 : doing == 5 ? 499 : 590;
      // A web address or a document may be a file, which a browse button picks.
      const bool link = doing == 1 || doing == 2;
      const std::optional<std::string> answer = Ask(txtGetBytes(prompt), value, link ? "*.*" : std::string());
      if (!answer) {
        frShowElValue(el->id, false);
        return;
      }
      if (SetFieldValue(*record_, el->id, *answer)) {
        frShowElValue(el->id, false);
        RunOnChange(el->id);
      }
      break;
    }
    case 3: {
      if (!FormHosts().pickRecords) return;
      // The picker opens on the record the button names now, with the element's options.
      const double n = ccTextToNumber(value);
      // The number is rounded before it is used as an id, so 12.6 becomes 13. A value that names
      // no record gives 0, and the picker gets no current record.
      const int32_t current =
          n >= 1 && n <= 2147483647.0 && Eng().neIsRecordElement(static_cast<int32_t>(std::nearbyint(n)))
              ? static_cast<int32_t>(std::nearbyint(n))
              : 0;
      const std::vector<int32_t> picked = FormHosts().pickRecords(
          current, ParGetNum(el->props, "rel_root"), ParGetNum(el->props, "rel_rectype"), false, false, el->props);
      if (picked.empty()) return;
      // The field holds one id as text, so of several picked records only the first is stored: 42
      // and 57 give "42".
      if (SetFieldValue(*record_, el->id, std::to_string(picked.front()))) {
        // The true also refreshes the buttons whose rel2_rel names this element, as they depend on
        // the linked record.
        frShowElValue(el->id, true);
        RunOnChange(el->id);
      }
      break;
    }
    case 6: {
      if (!FormHosts().pickFolder) return;
      const int32_t folder = FormHosts().pickFolder(static_cast<int32_t>(ccTextToNumber(value)));
      // Zero or less counts as no choice and leaves the field as it was.
      if (folder <= 0) return;
      if (SetFieldValue(*record_, el->id, std::to_string(folder))) {
        frShowElValue(el->id, true);
        RunOnChange(el->id);
      }
      break;
    }
    default:
      break;
  }
}

// A new entry changes two things: the form's list of choices and this record's value. Enter in the
// combo leads here when the element's canedit is 1.
void FormHost::NewComboValue(int controlIndex) {
  const int i = ElementOfControl(kElCombo, controlIndex);
  const FormElement* el = ElementAt(i);
  auto* combo = static_cast<ui::ComboBox*>(KindControl(kElCombo, controlIndex));
  if (!el || !combo || !record_) return;
  if (!Eng().CheckCanEditRecord(*record_, false)) return;
  const std::optional<std::string> answer = Ask(txtGetBytes(207, 2), std::string());
  if (!answer || answer->empty()) return;
  const QString text = ControlText(combo, *answer);
  // An ordinary entry with the same text ends the command before anything is changed. The
  // list-editing entry carries data 1 and is not compared.
  for (int k = 0; k < combo->ListCount(); ++k)
    if (combo->ItemData(k) == 0 && combo->List(k) == text) return;
  // The new entry joins the form's list in memory (saved with the forms element).
  FormElement& editable = Eng().FormTable[static_cast<size_t>(formIndex_) + 1].elements[static_cast<size_t>(i)];
  ParSet(editable.props, "liststr", ParGet(editable.props, "liststr") + "\r\n" + *answer);
  {
    // Selecting the entry must not reach ComboChosen, which would store the value and run the
    // on-change action a second time beside the last line here.
    QScopedValueRollback<bool> muted(SuppressChangeEvents(), true);
    combo->AddItem(text);
    for (int k = 0; k < combo->ListCount(); ++k) {
      // The entry is looked up by its trimmed text, the way frShowElValue matches a stored value,
      // and the first match is selected.
      if (combo->List(k).trimmed() == text.trimmed()) {
        combo->setListIndex(k);
        break;
      }
    }
  }
  // The on-change action runs only if the record took the value; the entry stays in the list
  // either way.
  if (SetFieldValue(*record_, el->id, *answer)) RunOnChange(el->id);
}

}  // namespace qen::runforms
