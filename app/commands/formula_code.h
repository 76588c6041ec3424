// The formula texts of the open database as the formula editor and the text templates
// see them: the value fields of a form and the global variable names, and the code text of
// a stored formula value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/formula/formula_form.h"

namespace qen {

// What the formula editor reads of the open database (the value fields of a form and the
// global variables) and the program's pickers for its arguments. Windows that also
// recalculate records add to it.
class DatabaseFormulaServices : public FormulaEditorServices {
 public:
  std::vector<std::pair<int32_t, std::string>> ValueFields(int formIndex) override;
  std::vector<std::string> VariableNames() override;
  // Folder and record arguments are chosen in the program's folder and record picker.
  std::optional<int32_t> PickFolder(int32_t currentFolderId) override;
  std::optional<int32_t> PickRecord(int32_t currentRecordId) override;
  // A variable is named in the program's name prompt with its variables menu, so that a
  // name no global variable has yet (a script's own) can be given too.
  std::optional<std::string> PickVariable() override;
};

// The code text of a formula value, with the names of the form's fields turned into their
// references: what a "[%...]" reference of a text template holds. The value itself is no
// text: its compiled part holds bytes of every kind and would not survive in a template
// (nor in the action string that carries it). A value that does not convert gives its
// source text.
std::string FormulaCodeText(const std::string& value, int formIndex);

}  // namespace qen
