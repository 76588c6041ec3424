// The formula texts of the open database as the formula editor and the text templates
// see them: the value fields of a form and the global variable names, and the code text of
// a stored formula value.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/formula/formula_form.h"

namespace qen {

// What the formula editor reads of the open database: the value fields of a form and the
// global variables. Windows that also recalculate records add to it.
class DatabaseFormulaServices : public FormulaEditorServices {
 public:
  std::vector<std::pair<int32_t, std::string>> ValueFields(int formIndex) override;
  std::vector<std::string> VariableNames() override;
};

// The code text of a formula value, with the names of the form's fields turned into their
// references: what a "[%...]" reference of a text template holds. The value itself is no
// text: its compiled part holds bytes of every kind and would not survive in a template
// (nor in the action string that carries it). A value that does not convert gives its
// source text.
std::string FormulaCodeText(const std::string& value, int formIndex);

}  // namespace qen
