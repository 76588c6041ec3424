// The form element picker and the column choosers of a form's table view and of a table
// sheet, over the list picker.
#pragma once

#include <cstdint>
#include <string>

namespace qen {

struct FormElement;
struct UserForm;

// Whether an element passes a filter word (the code selects the word when not -1).
std::string ElementFilterWord(const std::string& word, int16_t code);
bool ElementPassesFilter(const UserForm& form, const FormElement& element, const std::string& filter);

// One element of a form; "table" is the form's column chooser (its result is 0). A
// cancel gives the current id; nothing to list sets the cancel flag "2".
int32_t PickFormElement(int32_t formId, int32_t currentId, const std::string& caption, const std::string& label,
                        const std::string& filterWord, int16_t filterCode);
// The columns of a table sheet; gInputCtlCancel tells a cancel.
std::string PickTableSheetColumn(const std::string& sheet);

}  // namespace qen
