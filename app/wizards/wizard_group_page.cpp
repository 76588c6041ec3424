// The group row page of the wizard window: the footer calculations of one group level of
// a table sheet, up to six rows of a field, an operation and a title. Every change is
// written at once into the copy of the sheet text that the table-sheet window handed over
// (gGroupCalcSheet); that window keeps the copy only when the wizard is finished.
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/sheets/sheet_dialog_support.h"
#include "app/sheets/sheet_grid.h"
#include "app/wizards/wizard_form.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/form_controls.h"

namespace qen {

namespace wizard_group_page_detail {

std::string Key(int level, char letter, int row) {
  return "ts_grcalc" + std::to_string(level) + letter + std::to_string(row);
}

}  // namespace wizard_group_page_detail

void WizardForm::BuildGroupPage() {
  GroupFrame = NewPage("GroupFrame");
  static const int kLefts[3] = {240, 2040, 3360};
  static const int kWidths[3] = {1695, 1215, 1695};
  for (int c = 0; c < 3; ++c) {
    auto* heading = new ui::Label(txtGet(882, c), GroupFrame);
    SetTwipsGeometry(heading, kLefts[c], 480, kWidths[c], 255);
  }
  for (int i = 0; i < 6; ++i) {
    const int top = 780 + 420 * i;
    auto* field = new ui::ComboBox(GroupFrame);
    auto* op = new ui::ComboBox(GroupFrame);
    auto* title = new ui::TextBox(GroupFrame);
    SetTwipsGeometry(field, kLefts[0], top, kWidths[0], 315);
    SetTwipsGeometry(op, kLefts[1], top, kWidths[1], 315);
    SetTwipsGeometry(title, kLefts[2], top, kWidths[2], 315);
    GroupFieldCombo[static_cast<size_t>(i)] = field;
    GroupOpCombo[static_cast<size_t>(i)] = op;
    GroupTitleText[static_cast<size_t>(i)] = title;
    using wizard_group_page_detail::Key;
    field->onClick = [this, i, field] {
      if (groupLoading_ || field->ListIndex() < 0) return;
      ParSet(gGroupCalcSheet(), Key(WizardGroupNumber, 'f', i), std::to_string(field->ItemData(field->ListIndex())));
    };
    op->onClick = [this, i, op] {
      if (groupLoading_ || op->ListIndex() < 0) return;
      ParSet(gGroupCalcSheet(), Key(WizardGroupNumber, 'o', i), std::to_string(op->ListIndex()));
    };
    title->onChange = [this, i, title] {
      if (groupLoading_) return;
      ParSet(gGroupCalcSheet(), Key(WizardGroupNumber, 't', i),
             platform::codepage::B(title->text()));
    };
  }
}

void WizardForm::PrepareGroup() {
  using wizard_group_page_detail::Key;
  const std::string& sheet = gGroupCalcSheet();
  const int32_t formId = static_cast<int32_t>(ParGetNum(sheet, "ts_form_id"));
  const int level = WizardGroupNumber;
  for (int i = 0; i < 6; ++i) {
    ui::ComboBox* field = GroupFieldCombo[static_cast<size_t>(i)];
    ui::ComboBox* op = GroupOpCombo[static_cast<size_t>(i)];
    const std::string storedField = ParGet(sheet, Key(level, 'f', i));
    const std::string storedOp = ParGet(sheet, Key(level, 'o', i));
    const std::string storedTitle = ParGet(sheet, Key(level, 't', i));
    groupLoading_ = true;
    field->Clear();
    field->AddItem(QString(), 0);
    if (Eng().FindFormIndex(formId) >= 0) {
      FillFieldCombo(*field, formId, true, true, -1, false);
    }
    // The keep flag inserts the fields ahead of the empty entry: it goes first again.
    for (int k = 0; k < field->ListCount(); ++k) {
      if (field->ItemData(k) == 0 && field->List(k).isEmpty() && k != 0) {
        field->removeItem(k);
        field->InsertItem(0, QString(), 0);
        break;
      }
    }
    const int32_t fieldId = static_cast<int32_t>(ParGetNum(sheet, Key(level, 'f', i)));
    field->setListIndex(-1);
    for (int k = 0; k < field->ListCount(); ++k)
      if (field->ItemData(k) == fieldId && !storedField.empty() && fieldId > 0) field->setListIndex(k);
    op->Clear();
    for (int k = 0; k < 5; ++k) op->AddItem(txtGet(880, k));
    GroupTitleText[static_cast<size_t>(i)]->setText(platform::codepage::Current().ToQString(storedTitle));
    // A stored operation outside the list selects nothing and stays as stored until the
    // user chooses one.
    const int32_t opIndex = storedOp.empty() ? 0 : static_cast<int32_t>(ParGetNum(sheet, Key(level, 'o', i)));
    const bool opValid = opIndex >= 0 && opIndex < 5 && (storedOp.empty() || ParGet(sheet, Key(level, 'o', i)) == std::to_string(opIndex));
    op->setListIndex(opValid ? opIndex : -1);
    groupLoading_ = false;
    if (opValid) ParSet(gGroupCalcSheet(), Key(level, 'o', i), std::to_string(opIndex));
  }
}

}  // namespace qen
