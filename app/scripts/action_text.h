// Stored actions: the ActionString text and its parsed form, the ActionRecord.
//
// An ActionString is byte 8, "ACT" and the action's name, then byte 8 before each of the
// first four parameters. Nothing is escaped: no part may hold byte 8. The reader keeps at
// most five parameters; pieces beyond the fifth belong to a damaged text and are dropped.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace qen {

constexpr int kActionParams = 5;

struct ActionRecord {
  std::string Name;
  std::array<std::string, kActionParams> Params;
};

// True when the text is at least 6 bytes and begins with byte 8 and "ACT" (exact).
bool neIsActionText(const std::string& text);

std::string BuildActionString(const ActionRecord& record);
// Writes name and the first four parameters (fewer are padded with empty slots).
std::string BuildActionString(const std::string& name, const std::vector<std::string>& params);
// The empty record for a text that is not an action. "moverec" gets its old parameter-2
// form converted ("cur" -> "1", "sel" or "" -> "3").
ActionRecord ParseActionString(const std::string& text);

// The dispatcher's entry for callers below the action runner (the engine's backup before
// a file upgrade): runs the action with no record, no window and a fresh variable store.
std::string ExecuteAction(const std::string& name, const std::vector<std::string>& params);

// Fills the engine's host entries served by the action runner.
void RegisterScriptsEngineHosts();

}  // namespace qen
