// The commands the engine calls upward: the password question, the no-database view,
// simple action texts, help topics and the progress display.
#pragma once

#include <optional>
#include <string>

namespace qen {

// MakeSimpleActionText: the action with three empty parameters.
std::string MakeSimpleActionText(const std::string& action);

void RegisterCommandsEngineHosts();

// A one-line question through the input dialog, for callers that want a cancel as
// nullopt: the entry, or nullopt when cancelled (password mode masks the entry).
std::optional<std::string> AskText(const std::string& prompt, const std::string& defaultText, bool password);

}  // namespace qen
