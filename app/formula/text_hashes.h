// The two keys of a variable, computed from its lower-cased, trimmed name. Formulas name
// variables by the 13-digit key; variable stores keep both. Both keys are stored in
// databases, so every step (including the number texts they pass through) is fixed.
#pragma once

#include <string>
#include <string_view>

namespace qen {

// Always 13 characters.
std::string ccHashText13(std::string_view text);
// A decimal text.
std::string ccBlockHashText(std::string_view text);

}  // namespace qen
