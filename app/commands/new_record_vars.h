// A user form shown as a dialog over script variables: an unsaved record of the form is
// filled from the variables named after its elements (prefix + element name), edited in
// the form's record window, and on OK its values go back into the same variables. The
// prefix variable itself says "1" for OK and "" for a cancel. Nothing is stored in the
// database.
#pragma once

#include <cstdint>
#include <string>

namespace qen {

class VarStore;

void NewRecordFromVars(int32_t formId, const std::string& prefix, VarStore& variables, const std::string& caption);

}  // namespace qen
