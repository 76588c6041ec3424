// Editing the actions the program stores (behind buttons, timers, queries, parser steps,
// element events, script lines) and choosing an action from the catalogue. Outside the
// script window an action is edited as a one-line script; inside it, in the action
// window. The windows belong to the scripts subsystem (CommandsHosts).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qen {

// One action of the catalogue as the picker shows it.
struct ActionCatalogItem {
  std::string caption;  // group code (3 letters), 2 more, then the shown text
  std::string name;
  int16_t paramCount = 0;
  bool hidden = false;
};

// One line of a script: its type (1 an action line) and text.
struct ScriptLineText {
  int16_t type = 1;
  std::string text;
  std::string props;
};

// An action split into its name and parameters (ActionString: char 8, "ACT", name, then
// char 8 before each parameter).
struct ActionParts {
  std::string name;
  std::array<std::string, 5> params;
};
ActionParts ParseActionText(const std::string& text);
std::string BuildActionText(const ActionParts& action);

// The icon of an action's group by its caption's code.
std::string ActionTypeIconKey(const std::string& caption);

// The chosen action's name ("script" for a script); the current name when cancelled. An
// empty filter is replaced ("no_var", "for" or "only_var").
std::string PickAction(const std::string& currentName, std::string& filter);

// The edited action; the action window's cancel mark (ActionEditCancel) tells a cancel.
std::string EditAction(const std::string& actionText, int32_t formId, std::string& filter, const std::string& options);
const std::string& ActionEditCancel();

}  // namespace qen
