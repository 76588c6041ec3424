// ExecuteQuery: the records of a folder (and its sub-folders) that satisfy a rule set.
//
// Two roads give the same records: for more than 10 candidates whose condition has a
// part the store can decide, the store runs that part (StoreQueryText) and the engine
// tests the store's matches against the whole condition when something was left out;
// otherwise every record is tested here. Results are bounded by kMaxQueryResults on both
// roads and a cut result is reported to the user.
//
// StoreQueryText, S = the bytes 05 07 06 after every value:
//   folder ids joined by blanks, " " S | form id S | group count S |
//   per group: mode S entry count S, per entry: left field S left text S left kind S
//   right field S right text S right kind S sub-group S operator S compare mode S | " "

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/engine/record_walks.h"
#include "platform/codepage/codepage.h"
#include "store/include/vaultrin.h"

namespace qen {

namespace query_execution {

const std::string kS = "\x05\x07\x06";

std::map<int32_t, bool>& Running() {
  static std::map<int32_t, bool> running;
  return running;
}
bool stopFlag = false;

void ReportCut() {
  ShowMessageBox(FillPlaceholder(txtGetBytes(1226), static_cast<double>(QueryResultLimit())), kMbWarning);
}

// Whether a value can stand in the store's query text: the text has no escape, so a value
// holding the separator would shift every value after it, and a zero byte would end the
// text.
bool FitsQueryText(const std::string& value) {
  return value.find(kS) == std::string::npos && value.find('\0') == std::string::npos;
}

// A copy in which every plain condition the store cannot decide, or whose constants the
// query text cannot carry, counts as true (the engine tests the store's matches again).
ConditionTree Relaxed(const ConditionTree& tree, bool& relaxedSome) {
  ConditionTree copy = tree;
  relaxedSome = false;
  for (int g = 0; g < copy.groupCount; ++g)
    for (ConditionEntry& e : copy.groups[static_cast<size_t>(g)].entries)
      if (e.subGroup == 0 && !e.alwaysTrue && !e.alwaysFalse &&
          (!e.storeReady || !FitsQueryText(e.text[0]) || !FitsQueryText(e.text[1]))) {
        e.alwaysTrue = 1;
        relaxedSome = true;
      }
  FoldConditionGroups(copy);
  return copy;
}

bool AlwaysTrue(const ConditionTree& tree) {
  if (tree.groupCount < 1 || tree.groups.empty()) return true;
  const auto& entries = tree.groups[0].entries;
  return entries.empty() || (entries.front().alwaysTrue != 0 && entries.front().subGroup == 0);
}

// A folder as the query needs it: the length of its record list and its sub-folders, as
// the folder load gives them (the folder open in the program or the folder cache first,
// the user's rights applied). Otherwise only the folder's head is read: its list (4 MB
// for a folder of a million records) is the store's to read, and the whole folder
// where the head alone does not tell (a share, marks not yet written, a damaged head).
// The list may still hold entries marked removed, which only weighs in the choice of road.
struct QueryFolder {
  int32_t id = -1;  // as loaded
  int64_t records = 0;
  std::vector<int32_t> subFolderIds;
};

QueryFolder LoadQueryFolder(int32_t id) {
  Engine& e = Eng();
  QueryFolder out;
  const bool inMemory = !e.ImportSourceOpen && (id == e.RootNow.id || e.RootCacheIndex.Get(id) >= 0);
  RootRecord folder;
  int32_t count = 0;
  if (id > 0 && !inMemory && e.NetMode != 2 && e.RootMarks.count(id) == 0 && e.neLoadRootHead(id, folder, &count)) {
    out.id = folder.id;
    if (e.GetFolderAccess(folder, -1, 0) >= 1) {
      out.records = count;
      out.subFolderIds = std::move(folder.subFolderIds);
    }
    return out;
  }
  e.neLoadRoot(id, folder, false, false);
  out.id = folder.id;
  out.records = static_cast<int64_t>(folder.recordIds.size());
  out.subFolderIds = std::move(folder.subFolderIds);
  return out;
}

// The folder and, with sub-folders, every folder under it once, depth first in the order
// of their lists (the record walk's order): their ids for the store's query text, and the
// length of their record lists together.
int64_t QueryFolders(int32_t folderId, bool withSubFolders, std::string& ids) {
  QueryFolder start = LoadQueryFolder(folderId);
  int64_t candidates = start.records;
  ids = std::to_string(folderId);
  if (!withSubFolders || start.id == -1) return candidates;
  std::set<int32_t> entered{folderId};
  // Each open folder's sub-folders and the place of the next one to enter.
  std::vector<std::pair<std::vector<int32_t>, size_t>> path;
  path.emplace_back(std::move(start.subFolderIds), 0);
  while (!path.empty()) {
    if (path.back().second == path.back().first.size()) {
      path.pop_back();
      continue;
    }
    const int32_t id = path.back().first[path.back().second++];
    if (!entered.insert(id).second) continue;  // listed twice, or a circle
    QueryFolder sub = LoadQueryFolder(id);
    if (sub.id == -1) break;
    ids += " " + std::to_string(sub.id);
    candidates += sub.records;
    path.emplace_back(std::move(sub.subFolderIds), 0);
  }
  return candidates;
}

}  // namespace query_execution

int32_t& QueryResultLimit() {
  static int32_t limit = kMaxQueryResults;
  return limit;
}

void StopQuery() { query_execution::stopFlag = true; }

bool IsDuplicateValue(std::string& distinctText, const DbRecord& record, int32_t fieldId) {
  if (fieldId <= 0) return false;
  const std::string key = "\x08" + FieldValueText(record, fieldId, false, false, std::string()) + "\x08";
  if (distinctText.find(key) != std::string::npos) return true;
  distinctText += key;
  return false;
}

std::string BuildStoreQueryText(const ConditionTree& tree, const std::string& folderIds, int32_t formId) {
  using query_execution::kS;
  std::string t = folderIds + " " + kS + std::to_string(formId) + kS + std::to_string(tree.groupCount) + kS;
  for (int g = 0; g < tree.groupCount; ++g) {
    const ConditionGroup& group = tree.groups[static_cast<size_t>(g)];
    t += std::to_string(group.mode) + kS + std::to_string(group.entries.size()) + kS;
    for (const ConditionEntry& e : group.entries) {
      if (e.subGroup == 0 && (e.alwaysTrue || e.alwaysFalse)) {
        // A decided entry: "" contains "" is true for every record, its negation false.
        t += "0" + kS + kS + "2" + kS + "0" + kS + kS + "2" + kS + "0" + kS + (e.alwaysTrue ? "4" : "-4") + kS + "2" + kS;
        continue;
      }
      for (int s = 0; s < 2; ++s)
        t += std::to_string(e.fieldId[s]) + kS + e.text[s] + kS + std::to_string(e.kind[s]) + kS;
      t += std::to_string(e.subGroup) + kS + std::to_string(e.op) + kS + std::to_string(e.compareMode) + kS;
    }
  }
  return t + " ";
}

bool ExecuteQuery(int32_t folderId, bool withSubFolders, int32_t ruleSetId, int32_t contextRecord,
                  const std::vector<std::string>& answers, QueryRun& result, const FormulaVariables* variables,
                  bool silent, bool ask, int32_t distinctField) {
  using namespace query_execution;
  Engine& e = Eng();
  result = QueryRun{};
  result.ids.reserve(11);
  const int16_t rsIndex = FindRuleSetIndex(ruleSetId);
  if (rsIndex < 0) return false;  // no rule set: nothing to search by
  const RuleSet& rs = e.RuleSets[static_cast<size_t>(rsIndex)];
  if (Running()[ruleSetId]) {
    ShowMessageBox(FillPlaceholder(txtGetBytes(600, 1), rs.name), kMbWarning);
    stopFlag = true;
    return false;
  }
  Running()[ruleSetId] = true;
  auto finish = [&](bool ok) {
    if (!silent && Hosts().setProgress) Hosts().setProgress(200, std::string());
    Running()[ruleSetId] = false;
    stopFlag = false;
    return ok;
  };

  ConditionTree tree = CompileRuleSet(rs, contextRecord, answers, ask, variables);
  result.questionAsked = tree.questionAsked;
  if (tree.failed) return finish(false);

  // Candidates and the folder list of the store, from the folders' heads.
  std::string folderIds;
  const int64_t candidates = QueryFolders(folderId, withSubFolders, folderIds);

  std::string distinctText;
  bool storeRoad = false;
  bool relaxedSome = false;
  ConditionTree relaxed;
  if (candidates > 10) {
    relaxed = Relaxed(tree, relaxedSome);
    storeRoad = !AlwaysTrue(relaxed);
  }

  if (storeRoad) {
    // The store does not know the user: records the user may not see are left out here,
    // as the walk of the one-by-one road leaves them out (all of them asked at once).
    // Without a login every record may be seen, whatever its type; with one, the types of
    // the matches come from the store's own reading of them, not from a second walk over
    // them and their part of the layout table.
    const int32_t user = e.CurrentUserIndex;
    const bool typesWeigh = user >= 0;
    const bool fullRights =
        user < 0 || (user < e.userCount && user < static_cast<int32_t>(e.Users.size()) && e.UserGroupLevel(user) == 3);
    // Duplicates are dropped here for a derived field, and for a user who may not see every
    // record: the store would keep the first record of a value even when the user may not
    // see it, and the value would go from the results with the records the user may see.
    const bool dropHere =
        distinctField > 0 && (!fullRights || IsDerivedField(tree.formIndex, distinctField) == 1);
    const int32_t storeDistinct = dropHere ? 0 : distinctField;
    const int32_t formId = tree.formIndex >= 0 ? e.FormTable[static_cast<size_t>(tree.formIndex) + 1].id : rs.formId;
    const std::string text = BuildStoreQueryText(relaxed, folderIds, formId);
    const int32_t capacity = std::clamp(QueryResultLimit(), 1, kMaxQueryResults) + 1;
    const bool exact = !relaxedSome && !dropHere;
    // The matches are read again only to test what the store left out and for the rights
    // a user without full rights has over each: otherwise the store keeps no copies of them.
    const int32_t keepMatches = !exact || !fullRights ? 1 : 0;
    // Room for as many as the store may give, left unwritten: only the part the store fills
    // takes memory (zeroed, the two took 1.6 MB at every query).
    const std::unique_ptr<int32_t[]> found(new int32_t[static_cast<size_t>(capacity)]);
    const std::unique_ptr<int32_t[]> order(new int32_t[static_cast<size_t>(capacity)]);
    const std::unique_ptr<int32_t[]> typesFound(typesWeigh ? new int32_t[static_cast<size_t>(capacity)] : nullptr);
    int32_t count = -1, flags = 0;
    const int32_t page = platform::codepage::Current().Number();
    ffSetQueryCodePage(&page);
    const int32_t ran = ffQueryTyped(text.c_str(), found.get(), &count, &storeDistinct, "0;0;0", order.get(), &capacity,
                                     &flags, typesFound.get(), &keepMatches);
    // A refused text or skipped folders would lose records: test one by one instead.
    if (ran == 1 && !(flags & (FF_QUERY_BAD_TEXT | FF_QUERY_FOLDERS_SKIPPED))) {
      result.usedStore = true;
      count = std::clamp(count, 0, capacity);
      const std::vector<int32_t> ids(found.get(), found.get() + count);
      std::vector<int32_t> types;
      if (typesWeigh) {
        types.assign(typesFound.get(), typesFound.get() + count);
        neTakeNotedTypes(ids, types, true);
      }
      const std::vector<int16_t> levels = e.GetRecordsAccess(ids, types, false, -1);
      for (int32_t k = 0; k < count; ++k) {
        const int32_t id = ids[static_cast<size_t>(k)];
        if (levels[static_cast<size_t>(k)] < 1) continue;
        if (!exact) {
          DbRecord record;
          e.neLoadYqRec(id, record, true);
          const bool holds = EvaluateCondition(record, tree, variables);
          // A condition that ran this query again was refused, as on the one-by-one road:
          // the run ends there, before each further match asks it once more.
          if (stopFlag) return finish(false);
          if (!holds) continue;
          if (IsDuplicateValue(distinctText, record, distinctField)) continue;
        }
        if (static_cast<int32_t>(result.ids.size()) >= QueryResultLimit()) {
          result.truncated = true;
          break;
        }
        result.ids.push_back(id);
      }
      if (flags & FF_QUERY_TRUNCATED) result.truncated = true;
      if (result.truncated) ReportCut();
      return finish(true);
    }
  }

  // One by one.
  RecordIterator it;
  int32_t startId = folderId;
  IterNextRecord(it, startId, withSubFolders);
  int64_t visited = 0;
  for (;;) {
    startId = 0;
    if (!silent && Hosts().setProgress)
      Hosts().setProgress(static_cast<int32_t>((visited % 1000) / 10),
                          std::to_string(visited) + " - " + it.folder.name);
    const DbRecord record = IterNextRecord(it, startId, withSubFolders);
    if (record.id == -1) break;
    ++visited;
    if (EvaluateCondition(record, tree, variables) && !IsDuplicateValue(distinctText, record, distinctField)) {
      if (static_cast<int32_t>(result.ids.size()) >= QueryResultLimit()) {
        result.truncated = true;
        ReportCut();
        break;
      }
      if (result.ids.size() + 50 > result.ids.capacity()) result.ids.reserve(result.ids.size() + 100);
      result.ids.push_back(record.id);
    }
    if (stopFlag) return finish(false);
  }
  return finish(true);
}

}  // namespace qen
