// Editing the actions the program stores (behind buttons, timers, queries, parser steps,
// element events, script lines) and choosing an action from the action catalogue.
// Outside the script window an action is edited as a one-line script; inside it, in the
// action window. The windows belong to the scripts subsystem (CommandsHosts).
#pragma once

#include <cstdint>
#include <string>

namespace qen {

struct VarNameLists;

// The chosen action's name ("script" for a script); the current name when cancelled. An
// empty filter is replaced ("no_var", "for" or "only_var").
std::string PickAction(const std::string& currentName, std::string& filter);

// The edited action; the action window's cancel mark (ActionEditCancel) tells a cancel.
// In the action window's road the variable names it offers are rebuilt from the
// database's global variables, unless the options contain "skip_vl3_set".
std::string EditAction(const std::string& actionText, int32_t formId, std::string& filter, const std::string& options);
// The script window's way in: its own variable names are offered instead.
std::string EditActionWithVarLists(const std::string& actionText, const VarNameLists& lists, int32_t formId,
                                   std::string& filter);
// The variable names the action window and the editors it opens offer.
VarNameLists& ActionVarNameLists();
// The variable names the object-properties dialog prepares before it opens the
// text-formula editor on a folder's HTML text; the editor offers them while that dialog
// is shown on a folder (CHosts().optionsFolderShown).
VarNameLists& OptionsVarNameLists();
const std::string& ActionEditCancel();

}  // namespace qen
