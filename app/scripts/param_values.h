// Action parameter values by type: the chooser that changes one, and the readers of
// element references and folder parameters (declared with the action families).
#pragma once

#include <string>

namespace qen {

// The new value of a parameter of the type; a cancelled chooser gives the value back
// (type 130 gives ""), a type not in the table "".
std::string ChooseActionParamValue(int type, const std::string& value, const std::string& choices,
                                   const std::string& reference);

}  // namespace qen
