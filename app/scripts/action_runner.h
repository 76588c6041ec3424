// Running actions and scripts: the dispatcher ExecuteAction, the entry points
// RunActionString / RunActionStringFor, the script interpreter with its debugger hooks,
// record scopes, user-function calls and result windows.
//
// Everything runs on the user-interface thread. Actions nest (scripts, user functions,
// record events an action triggers, timers firing during a wait); ActionDepth counts the
// actions in progress and refuses a new one beyond 50. The depth is restored on every
// way out of an action, errors included.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/scripts/action_text.h"
#include "app/scripts/script_text.h"
#include "app/scripts/variables.h"

namespace qen {

struct DbRecord;

using ActionParams = std::array<std::string, kActionParams>;

// Program-wide state of the running actions and of the script debugger.
struct ScriptRunState {
  int16_t ActionDepth = 0;
  int32_t ScriptDepth = 0;
  bool ScriptStepMode = false;
  bool LeaveScript = false;
  bool StopAllScripts = false;
  bool ScriptRunEnded = false;
  std::vector<ScriptLine> DebugLines;
  int32_t DebugLineCount = 0;
  int32_t DebugLineOffset = 0;
  int32_t DebugCurrentLine = 0;
  bool DebugStateSaved = false;
  VarStore DebugVarStore;
  int16_t ResultWindowCount = 0;
  std::string ScriptOpText;
  // Set while the program itself (not a stored action) runs an action through the plain
  // ExecuteAction(name, parameters) entry, such as the safety copy before an upgrade: that
  // call is not asked the per-computer question and reports failures to its caller.
  bool ProgramCall = false;
  // Seconds since some start; tests replace it (loop progress after 2 s).
  double (*clock)() = nullptr;
};
ScriptRunState& ScriptRun();
// Empties GlobalVarStore and the run state (a database closes or opens).
void ResetScriptState();

constexpr int kMaxActionDepth = 50;

std::string ExecuteAction(const std::string& name, ActionParams& params, DbRecord& record, void* window,
                          VarStore& variables, bool& debugStop);
std::string RunActionString(const std::string& action, DbRecord& record, void* window);
std::string RunActionStringFor(const std::string& action, DbRecord& record, void* window, VarStore& variables,
                               bool& debugStop);

// ---- Interpreter
void RunScriptText(const std::string& script, DbRecord& record, void* window, VarStore& variables);
void RunScriptLines(std::vector<ScriptLine>& lines, DbRecord& record, void* window, VarStore& variables,
                    int32_t offset);
void SaveScriptDebugState(const std::vector<ScriptLine>& lines, int32_t count, int32_t offset);
// The debugger's stop before an action: 0 when the database's "script_debug_mode" is off
// (the action then runs: a breakpoint never silently skips its action), else the
// debugger window's answer 1..5.
int StartScriptDebugger(VarStore& variables);

// ---- Scopes, user functions, result windows
// The records of a scope code ("0".."7", "5 - name"); records the user may not view are
// left out.
std::vector<DbRecord> CollectScopeRecords(const std::string& scope, VarStore& variables, const DbRecord& current);
std::vector<DbRecord> FilterRecordsByForm(int32_t formId, const std::vector<DbRecord>& records);
// The folder whose whole list a scope code takes (the folder shown), else 0: such a scope
// can be walked through the folder rather than collected.
int32_t ScopeFolderId(const std::string& scope);
// Whether the logged-in user may view a record already read, as CollectScopeRecords
// decides it; absent when every record passes (nobody logged in, full rights).
std::function<bool(const DbRecord& record)> ScopeRecordRights();
void BindUserFunctionArgs(VarStore& functionVars, VarStore& callerVars, int32_t index, int first,
                          const ActionParams& args, DbRecord& record);
std::string DescribeUserFunction(int32_t index, int first, const ActionParams& args);
void OpenReportWindow(int32_t templateId, const std::string& kind, const std::string& scope, int modal,
                      VarStore& variables);

// ---- Shared helpers of the actions
// A parameter expanded as a text formula for the record with the store.
std::string ExpandParam(const std::string& text, DbRecord& record, VarStore& variables);
std::string OptionCode(const std::string& param);

namespace actions {
// Saves and releases the record of a record window (nothing for the main window). The
// right to change records (BeginRecordChange) and field storing (SetFieldValue) are the
// engine's (field_changes.h).
void ReleaseWindowRecord(DbRecord& record, void* window);
// RunActionStringFor with a fresh store holding the given variables; afterwards they
// hold the values the action left ("SYS:rel_op_cancel" is read global-first and the
// global value is reset, so a cancel lasts for one change).
std::string RunActionWithVariables(const std::string& action, int32_t recordId,
                                   std::vector<std::pair<std::string, std::string>>& variables);
}  // namespace actions

}  // namespace qen
