// Building action texts and running the actions the engine asks for. A small part of the
// action runner: the rest of the catalogue joins it here.
#pragma once

#include <string>
#include <vector>

namespace qen {

// ActionString: byte 8, "ACT" and the name, then byte 8 before each of the first four
// parameters.
std::string BuildActionString(const std::string& name, const std::vector<std::string>& params);

// Runs one action by name; the result text ("" when the action is unknown or refused).
// "backup" (target path, naming mode): copies the open database file to the target; an
// existing target is replaced only after the user agrees (language text 502/1).
std::string ExecuteAction(const std::string& name, const std::vector<std::string>& params);

// Fills the engine's host entries served by the action runner.
void RegisterScriptsEngineHosts();

}  // namespace qen
