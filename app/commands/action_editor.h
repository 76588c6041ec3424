// Editing the actions the program stores (behind buttons, timers, queries, parser steps,
// element events, script lines) and choosing an action from the action catalogue.
// Outside the script window an action is edited as a one-line script; inside it, in the
// action window. The windows belong to the scripts subsystem (CommandsHosts).
#pragma once

#include <cstdint>
#include <string>

namespace qen {

// The chosen action's name ("script" for a script); the current name when cancelled. An
// empty filter is replaced ("no_var", "for" or "only_var").
std::string PickAction(const std::string& currentName, std::string& filter);

// The edited action; the action window's cancel mark (ActionEditCancel) tells a cancel.
std::string EditAction(const std::string& actionText, int32_t formId, std::string& filter, const std::string& options);
const std::string& ActionEditCancel();

}  // namespace qen
