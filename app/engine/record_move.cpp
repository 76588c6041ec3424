// Moving records between folders: the folders' record lists and each record's own folder
// id are kept in step.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/core/messages.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"

namespace qen {
namespace record_move {

void EndProgress() {
  if (Hosts().setProgress) Hosts().setProgress(200, std::string());
}

}  // namespace record_move

void SortCurrentFolderRecords(const std::string& sortText, bool progress) {
  Engine& e = Eng();
  // The list as it stands (shared, not copied): the sort reads records and may reload the
  // shown folder.
  const SharedIdList ids = e.RootNow.recordIds;
  if (ids.size() < 2) return;
  std::vector<int32_t> order;
  neSortRecords(ids, sortText, order, progress, nullptr);
  if (order.size() == ids.size()) {
    std::vector<int32_t> sorted;
    sorted.reserve(ids.size());
    for (int32_t k : order) {
      if (k >= 0 && static_cast<size_t>(k) < ids.size()) sorted.push_back(ids[static_cast<size_t>(k)]);
    }
    // Only a whole permutation replaces the list: no id may be lost or doubled.
    if (sorted.size() == ids.size()) e.RootNow.recordIds = std::move(sorted);
  }
  if (progress) record_move::EndProgress();
}

int32_t FindRecordInFolder(int32_t recordId, const RootRecord& folder) {
  for (size_t i = 0; i < folder.recordIds.size(); ++i)
    if (folder.recordIds[i] == recordId) return static_cast<int32_t>(i);
  return -1;
}

namespace record_move {
bool MoveRecordsNow(const std::vector<int32_t>& ids, int32_t sourceId, int32_t targetId, int32_t userIndex);
}  // namespace record_move

// Both lists and every moved record reach the device together, at the end.
bool MoveRecords(const std::vector<int32_t>& ids, int32_t sourceId, int32_t targetId, int32_t userIndex) {
  StoreOperation operation;
  const bool ok = record_move::MoveRecordsNow(ids, sourceId, targetId, userIndex);
  const bool durable = operation.End();
  // A connected copy's view follows the serving copy's notice instead.
  if (ok && durable && Eng().NetMode != 2 && Hosts().folderListsChanged)
    Hosts().folderListsChanged(ids, sourceId, targetId);
  return ok && durable;
}

bool record_move::MoveRecordsNow(const std::vector<int32_t>& ids, int32_t sourceId, int32_t targetId,
                                 int32_t userIndex) {
  Engine& e = Eng();
  if (sourceId == targetId) return false;
  RootRecord target, source;
  e.neLoadRoot(targetId, target, false, true);
  e.neLoadRoot(sourceId, source, false, true);
  // Unreadable folders come back with defaults that are never written.
  if (target.state == 2 || source.state == 2) return false;
  if (e.GetFolderAccess(target, userIndex, 2) < 2 || e.GetFolderAccess(source, userIndex, 2) < 2) {
    ActionAccessDenied = true;
    EndProgress();
    return false;
  }
  const int32_t n = static_cast<int32_t>(ids.size());
  if (!CheckCanAddRecords(target, n, true, false)) return false;

  // Match every id to an entry of the source's list: the first unmatched entry of that id
  // from the previous match on, wrapping once; an entry is matched at most once, so both
  // lists change by n. The entries of the ids are found in one pass over the list.
  const bool warn = userIndex == -1 || userIndex == e.CurrentUserIndex;
  const size_t count = source.recordIds.size();
  std::vector<int32_t> taken;  // the places of the matched entries
  taken.reserve(ids.size());
  std::unordered_map<int32_t, std::vector<size_t>> entries;  // id -> its unmatched places, ascending
  entries.reserve(ids.size());
  for (int32_t id : ids) entries.emplace(id, std::vector<size_t>());
  // The ids moved, by value: an entry of a large folder's list that is none of them is passed
  // over without a look-up.
  int32_t most = 0;
  for (int32_t id : ids) most = std::max(most, id);
  std::vector<bool> moving(static_cast<size_t>(most) + 1, false);
  for (int32_t id : ids)
    if (id >= 0) moving[static_cast<size_t>(id)] = true;
  for (size_t k = 0; k < count; ++k) {
    const int32_t listed = source.recordIds[k];
    if (listed < 0 || listed > most || !moving[static_cast<size_t>(listed)]) continue;
    const auto it = entries.find(listed);
    if (it != entries.end()) it->second.push_back(k);
  }
  // The rights over all of them at once (one store call for the types, not one per id, and
  // none without a login, where the types weigh nothing); an id found short is asked again
  // alone where the walk meets it, for its message.
  const bool typesWeigh = e.CurrentUserIndex >= 0 || userIndex != -1;
  const std::vector<int16_t> levels = e.GetRecordsAccess(
      ids, typesWeigh ? neGetElementTypesUnnoted(ids) : std::vector<int32_t>{}, false, userIndex, int16_t{2});
  size_t from = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t id = ids[static_cast<size_t>(i)];
    if (levels[static_cast<size_t>(i)] < 2 && e.GetRecordAccess(id, warn, userIndex) < 2) {
      ActionAccessDenied = true;
      EndProgress();
      return false;
    }
    std::vector<size_t>& places = entries[id];
    if (places.empty()) {
      EndProgress();
      return false;
    }
    auto at = std::lower_bound(places.begin(), places.end(), from);
    if (at == places.end()) at = places.begin();
    const size_t found = *at;
    places.erase(at);
    taken.push_back(static_cast<int32_t>(found));
    from = found + 1;
  }
  // A client copy has the serving copy move the records; nothing changes here until its
  // notice arrives.
  if (e.NetMode == 2) {
    std::vector<std::string> fields = {"move_recs", std::to_string(n), std::to_string(source.id),
                                       std::to_string(target.id)};
    for (int32_t id : ids) fields.push_back(std::to_string(id));
    EndProgress();
    return RequestServerAction(fields);
  }

  // The target lists the records first, then the source lets go of them; a failed write
  // of the source takes the target back, so that no record is listed twice.
  const RootRecord targetBefore = target;
  target.recordIds.insert(target.recordIds.end(), ids.begin(), ids.end());
  if (!e.neSaveRoot(target.id, target)) {
    EndProgress();
    return false;
  }
  // The entries kept close up: in place in a list of the folder's own or one that only the
  // folder cache and the open folder share (they get the list after, and the save marks
  // the entries from the note), else copied once without the matched ones (rather than
  // copied whole and then closed up). A rising front the list knows stays known.
  std::sort(taken.begin(), taken.end());
  e.neTakeOutOfRootList(source, std::move(taken));
  if (!e.neSaveRoot(source.id, source)) {
    e.neSaveRoot(targetBefore.id, targetBefore);
    EndProgress();
    return false;
  }
  // Each record is read, given its new folder and written. One the record cache did not
  // hold before is let go of by it again: a move of thousands of records would otherwise
  // keep a copy of each, which nobody is known to read (the next read finds it in the file).
  bool ok = true;
  for (int32_t id : ids) {
    const bool cached = e.IsRecordCached(id);
    DbRecord record;
    e.neLoadYqRec(id, record, false);
    record.folderId = target.id;
    if (!e.neWriteRecord(record)) {
      ShowMessageBox(FillPlaceholder(EngineText(3903, 1), static_cast<double>(id)), kMbCritical);
      ok = false;
    }
    if (!cached) e.neForgetCachedRecord(id);
    if (e.RecordNow.id == id) e.RecordNow.folderId = target.id;
  }
  if (e.NetMode == 1 && Hosts().netToAllClients) {
    const char sep = 8;
    std::string text = std::string("move_recs") + sep + std::to_string(source.id) + sep + std::to_string(target.id);
    for (int32_t id : ids) text += sep + std::to_string(id);
    Hosts().netToAllClients(0, "DONE", text);
  }
  EndProgress();
  return ok;
}

}  // namespace qen
