// Program-wide state the editor windows share: the action or script being edited, the
// variable names offered to the text-formula editor while a script is edited, and the
// clipboard of script lines (shared by every script window, kept while the program runs).
#pragma once

#include <vector>

#include "app/scripts/action_text.h"
#include "app/scripts/script_text.h"
#include "app/scripts/variables.h"

namespace qen {

ActionRecord& CurrentActionRecord();
VarNameLists& EditorVarNameLists();
std::vector<ScriptLine>& LineClipboard();

}  // namespace qen
