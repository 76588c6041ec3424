// The commands and dialogs the engine asks for: the password question, the no-database
// view, simple action texts and help topics.
#pragma once

#include <optional>
#include <string>

namespace qen {

// AskText: a modal one-line question. The entry, or nullopt when cancelled. In password
// mode the entry is not echoed.
std::optional<std::string> AskText(const std::string& prompt, const std::string& defaultText, bool password);

// MakeSimpleActionText: the action with three empty parameters.
std::string MakeSimpleActionText(const std::string& action);

// The engine side of the no-database view: nothing open, nobody logged in.
void ShowNoDbView();

void RegisterCommandsEngineHosts();

}  // namespace qen
