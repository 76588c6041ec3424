// What the commands answer for the engine without a window: simple action texts, help
// topics (opened with the desktop's program) and the progress display's timing; and for
// the scripts, the FTP transfers of the network side. The
// password question, the no-database view and the rule editor are windows;
// RegisterCommandsWindowHosts (commands_window_hosts.h) answers those.
#pragma once

#include <optional>
#include <string>

namespace qen {

// MakeSimpleActionText: the action with three empty parameters.
std::string MakeSimpleActionText(const std::string& action);

void RegisterCommandsEngineHosts();

// A one-line question through the input dialog, for callers that want a cancel as
// nullopt: the entry, or nullopt when cancelled (password mode masks the entry). A window:
// it is defined with the commands' windows (commands_window_hosts.cpp).
std::optional<std::string> AskText(const std::string& prompt, const std::string& defaultText, bool password);

}  // namespace qen
