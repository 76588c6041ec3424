// Record scopes, user-function calls, result windows and the record change permission.
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "app/core/id_lists.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/object_lists.h"
#include "app/engine/queries.h"
#include "app/formula/evaluator.h"
#include "app/scripts/action_families.h"
#include "app/scripts/script_hosts.h"

namespace qen {

namespace action_runner_detail {

// The tests run before the load, so a record the user may not view is never read here. An id that
// is listed twice is added twice.
void AddScopeRecord(int32_t id, std::vector<DbRecord>& records) {
  Engine& e = Eng();
  if (id < 1 || !e.neIsRecordElement(id)) return;
  if (e.GetRecordAccess(id, false, -1) < 1) return;
  DbRecord r;
  e.neLoadYqRec(id, r, false);
  records.push_back(std::move(r));
}


}  // namespace action_runner_detail

// The records returned are freshly loaded copies; even for the current record, only its id is
// taken from the caller's object. A scope outside 0 to 7 gives an empty list.
std::vector<DbRecord> CollectScopeRecords(const std::string& scope, VarStore& variables, const DbRecord& current) {
  using action_runner_detail::AddScopeRecord;
  std::vector<DbRecord> records;
  records.reserve(11);
  const ScriptHosts& h = SHosts();
  const int32_t code = RoundToInt32(ccTextToNumber(scope));
  if (code < 0 || code > 7) return records;
  auto listIds = [&h](int list) {
    return h.resultListIds ? h.resultListIds(list) : std::vector<int32_t>();
  };
  switch (code) {
    case 0:
    case 3:
      if (h.selectedRecordIds)
        for (int32_t id : h.selectedRecordIds()) AddScopeRecord(id, records);
      // Only code 0 falls back to the result list, and also when records were selected but none
      // may be viewed; code 3 then stays empty. The inner call uses code 4, which does not call
      // again, so this goes one level deep.
      if (code == 0 && records.empty() && h.resultListRowCount && h.resultListRowCount(0) > 0)
        return CollectScopeRecords("4", variables, current);
      break;
    case 1:
      if (current.id != -1) AddScopeRecord(current.id, records);
      break;
    case 2: {
      const SharedIdList listed = Eng().RootNow.recordIds;  // shared, not copied
      for (int32_t id : listed) AddScopeRecord(id, records);
      break;
    }
    case 4: {
      // Code 4 picks the list by the kind of the last query window, while codes 6 and 7 name list
      // 0 or list 1 directly.
      const int list = LastQueryWndType() != 0 ? 1 : 0;
      for (int32_t id : listIds(list)) AddScopeRecord(id, records);
      break;
    }
    case 5: {
      // The variable's name follows four characters: "5 - Found" reads the id list held in Found.
      const std::string name = TrimBlanks(scope.size() > 4 ? scope.substr(4) : std::string());
      for (int32_t id : IdListOrEmpty(GetVarValue(variables, name, false, false, false)))
        AddScopeRecord(id, records);
      break;
    }
    case 6:
      for (int32_t id : listIds(0)) AddScopeRecord(id, records);
      break;
    case 7:
      for (int32_t id : listIds(1)) AddScopeRecord(id, records);
      break;
    default: break;
  }
  return records;
}

// Copies the matching records in their given order; changes made to the result do not reach the
// input.
std::vector<DbRecord> FilterRecordsByForm(int32_t formId, const std::vector<DbRecord>& records) {
  std::vector<DbRecord> out;
  for (const DbRecord& r : records)
    if (r.formId == formId) out.push_back(r);
  return out;
}

int32_t ScopeFolderId(const std::string& scope) {
  const Engine& e = Eng();
  // Only code 2 takes the folder's whole list. With no folder shown the answer is 0 as well.
  if (RoundToInt32(ccTextToNumber(scope)) != 2 || e.RootNow.id < 1) return 0;
  return e.RootNow.id;
}

// An empty function means that every record passes. Callers have to test for it, since calling an
// empty std::function throws.
std::function<bool(const DbRecord& record)> ScopeRecordRights() {
  Engine& e = Eng();
  const int32_t user = e.CurrentUserIndex;
  if (user < 0) return {};
  if (user >= e.userCount || user >= static_cast<int32_t>(e.Users.size())) {
    // As for a record at a time: the unknown user is told of, and sees nothing.
    return [](const DbRecord& r) { return Eng().GetRecordAccess(r.id, false, -1) >= 1; };
  }
  if (e.UserGroupLevel(user) == 3) return {};
  // The user is fixed when the function is made, so after a change of user it has to be requested
  // again. The folders list lives inside the closure and is passed on every call, so what the
  // level lookup stores there lasts from one record to the next.
  return [user, folders = std::vector<std::pair<int32_t, int16_t>>()](const DbRecord& r) mutable {
    return Eng().RecordAccessLevelOf(r, user, folders) >= 1;
  };
}

// The argument for parameter i is args[first + i], where first counts from 0: with first = 1,
// parameter 0 takes args[1] and parameter 4 is already past the five places. Values are expanded
// with the caller's variables but stored in the function's own store.
void BindUserFunctionArgs(VarStore& functionVars, VarStore& callerVars, int32_t index, int first,
                          const ActionParams& args, DbRecord& record) {
  const Engine& e = Eng();
  if (index < 0 || index >= static_cast<int32_t>(e.UserFunctionTable.size())) return;
  const std::string& props = e.UserFunctionTable[static_cast<size_t>(index)].props;
  const int32_t n = ParGetNum(props, "parn");
  for (int32_t i = 0; i < n && i < 64; ++i) {
    const std::string name = ParGet(props, "parname" + std::to_string(i));
    // Arguments beyond the action's five places bind as empty texts.
    const size_t at = static_cast<size_t>(first + i);
    const std::string value = at < args.size() ? ExpandParam(args[at], record, callerVars) : std::string();
    SetVarValue(functionVars, name, value, false);
  }
}

// Uses the same positions as BindUserFunctionArgs but shows the arguments as stored, not expanded,
// so no record or variable store is needed.
std::string DescribeUserFunction(int32_t index, int first, const ActionParams& args) {
  const Engine& e = Eng();
  if (index < 0 || index >= static_cast<int32_t>(e.UserFunctionTable.size())) return "Unknown User Function";
  const UserFunctionEntry& f = e.UserFunctionTable[static_cast<size_t>(index)];
  std::string text = f.name + " (";
  const int32_t n = ParGetNum(f.props, "parn");
  for (int32_t i = 0; i < n && i < 64; ++i) {
    const size_t at = static_cast<size_t>(first + i);
    if (i > 0) text += ", ";
    text += "\"" + (at < args.size() ? args[at] : std::string()) + "\"";
  }
  return text + ")";
}

void OpenReportWindow(int32_t templateId, const std::string& kind, const std::string& scope, int modal,
                      VarStore& variables) {
  ScriptRunState& s = ScriptRun();
  // A kind that begins with "rep" opens a report; anything else counts as a summary.
  const std::string k = kind.rfind("rep", 0) == 0 ? "report" : "summary";
  if (s.ResultWindowCount >= 256) return;
  if (!SHosts().openResultWindow) return;
  // Only a window that really opened counts towards the limit of 256.
  if (SHosts().openResultWindow(templateId, k, scope, modal == 1, &variables)) ++s.ResultWindowCount;
}

namespace actions {

void ReleaseWindowRecord(DbRecord& record, void* window) {
  void* main = SHosts().mainWindow ? SHosts().mainWindow() : nullptr;
  if (window == main) return;
  Engine& e = Eng();
  // The id leaves the skip list first, so the save that follows no longer finds it there.
  IdListRemove(e.SkipSaveRecordIds, record.id);
  e.neSaveYqRec(window, record, record);
}

std::string RunActionWithVariables(const std::string& action, int32_t recordId,
                                   std::vector<std::pair<std::string, std::string>>& variables) {
  Engine& e = Eng();
  DbRecord record;
  // Without a positive id the action runs on a default-constructed record.
  if (recordId > 0) e.neLoadYqRec(recordId, record, false);
  VarStore store;
  for (const auto& [name, value] : variables) SetVarValue(store, name, value, false);
  VarStore& global = GlobalVarStore();
  // Clears a cancel left by an earlier action, which would otherwise be read back below as this
  // action's answer.
  SetVarValue(global, "sys:rel_op_cancel", "0", true);
  bool stop = false;
  void* window = SHosts().mainWindow ? SHosts().mainWindow() : nullptr;
  const std::string result = RunActionStringFor(action, record, window, store, stop);
  // Has to come before the second reset, because a cancel set in the global store would already
  // read "0" after it.
  for (auto& [name, value] : variables) value = GetVarValue(store, name, false, false, true);
  // A cancel set by the action in the global store is used for this change only.
  SetVarValue(global, "sys:rel_op_cancel", "0", true);
  return result;
}

}  // namespace actions

}  // namespace qen
