// The commands the engine calls upward: the password question, the no-database view,
// simple action texts, help topics and the progress display.
#pragma once

#include <string>

namespace qen {

// MakeSimpleActionText: the action with three empty parameters.
std::string MakeSimpleActionText(const std::string& action);

void RegisterCommandsEngineHosts();

}  // namespace qen
