// Filling the list and combo controls of dialogs with forms, fields and record scopes:
// the shown text is the name, the item's data the id, and the given id is selected
// (which runs the control's click handler, as a user's choice does).
#pragma once

#include <cstdint>

namespace qen {

namespace ui {
class ComboBox;
class ListBox;
}  // namespace ui

void FillFormCombo(ui::ComboBox& list, int32_t formId, bool keep);
void FillFormCombo(ui::ListBox& list, int32_t formId, bool keep);
// With keep set the form's fields come before the items already listed. (The combo-box
// form is the table-sheet dialogs' FillFieldCombo.)
void FillFieldCombo(ui::ListBox& list, int32_t formId, bool valueOnly, bool keep, int32_t selectedId, bool numbersOnly);
void FillRecordScopeList(ui::ComboBox& list);

}  // namespace qen
