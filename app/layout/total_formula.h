// The stored formula of a total printed in a layout: a group's or the whole print's sum of
// a field.
#pragma once

#include <cstdint>
#include <string>

namespace qen {

// The formula value of `function`(field, sum) ("grouptotal", "printtotal") over the field
// of the form. Its source names the field between bars, as the formula editor writes it
// ("grouptotal(|Amount|, |sum|)"), so that the editor shows the field and not its id; a
// field whose name cannot stand between bars is written by its id. Empty when the formula
// does not compile.
std::string TotalFormula(const std::string& function, int32_t formId, int32_t fieldId);

}  // namespace qen
