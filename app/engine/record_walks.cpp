#include "app/engine/record_walks.h"

#include <algorithm>

#include "app/engine/engine.h"
#include "app/engine/record_operations.h"
#include "store/include/vaultrin.h"

namespace qen {

namespace record_walks {

struct FolderWalkState {
  RootRecord folder;
  int16_t subIndex = 0;
  int32_t startId = 0;
  std::vector<std::pair<int32_t, int16_t>> path;
  std::set<int32_t> entered;
};

FolderWalkState& FolderWalk() {
  static FolderWalkState state;
  return state;
}

// Moves `folder` to the next folder of the subtree not entered yet: a sub-folder from
// position `subIndex` on, or, when there is none, back up the path. False at the end.
// stopAtAny: stop at every folder entered (folder walk); otherwise only at folders that
// hold records (record walk).
bool NextFolder(RootRecord& folder, int16_t& subIndex, std::vector<std::pair<int32_t, int16_t>>& path,
                std::set<int32_t>& entered, bool stopAtAny) {
  Engine& e = Eng();
  for (;;) {
    while (subIndex >= 0 && subIndex < static_cast<int32_t>(folder.subFolderIds.size())) {
      const int32_t id = folder.subFolderIds[static_cast<size_t>(subIndex)];
      ++subIndex;
      if (!entered.insert(id).second) continue;  // listed twice, or a circle
      path.emplace_back(folder.id, subIndex);
      e.neLoadRoot(id, folder, false, false);
      subIndex = 0;
      if (stopAtAny || !folder.recordIds.empty()) return true;
    }
    if (path.empty()) return false;
    const auto [parentId, position] = path.back();
    path.pop_back();
    e.neLoadRoot(parentId, folder, false, false);
    subIndex = position;
  }
}

// Records read ahead per store call, and the bytes a call may take at most.
constexpr size_t kAheadRecords = 4096;
constexpr size_t kAheadFirstBytes = size_t{1} << 20;
constexpr size_t kAheadMaxBytes = size_t{64} << 20;

// Reads ahead the records the walk takes from position `index` of the folder's list down.
void ReadAhead(RecordsAhead& a, const RootRecord& folder, int32_t index) {
  const size_t n = std::min<size_t>(a.want, static_cast<size_t>(index) + 1);
  a.ids.resize(n);
  for (size_t k = 0; k < n; ++k) a.ids[k] = folder.recordIds[static_cast<size_t>(index) - k];
  a.lengths.assign(n, -1);
  a.types.assign(n, 0);
  a.at.assign(n, 0);
  a.next = 0;
  a.changes = ffProGetChangeCount();
  if (a.bytes.size() < kAheadFirstBytes) a.bytes.resize(kAheadFirstBytes);
  const int32_t count = static_cast<int32_t>(n);
  for (;;) {
    const int32_t capacity = static_cast<int32_t>(a.bytes.size());
    int32_t done = 0;
    // The walk reads each record once: the slots read for them are not kept.
    if (ffReadElsToArrWalk(a.ids.data(), &count, a.bytes.data(), &capacity, a.lengths.data(), a.types.data(),
                           &done) != 1) {
      done = 0;
    } else if (done == 0 && a.bytes.size() < kAheadMaxBytes) {
      a.bytes.resize(std::min(a.bytes.size() * 4, kAheadMaxBytes));  // the first record did not fit
      continue;
    }
    // What was not answered is read alone when the walk comes to it.
    a.ids.resize(static_cast<size_t>(std::max(done, 0)));
    break;
  }
  size_t at = 0;
  for (size_t k = 0; k < a.ids.size(); ++k) {
    a.at[k] = at;
    at += a.lengths[k] > 0 ? static_cast<size_t>(a.lengths[k]) : 0;
  }
}

// The user's level over one record of the given type word, as GetRecordsAccess gives it
// (which asks RecordAccessLevel for each), without its lists for one record.
int16_t RecordLevel(Engine& e, int32_t id, int32_t type) {
  const int32_t user = e.CurrentUserIndex;
  if (user < 0) return 3;  // nobody logged in: every rights test passes
  if (user >= e.userCount || user >= static_cast<int32_t>(e.Users.size()))
    return e.GetRecordsAccess({id}, {type}, false, -1)[0];  // it says that the user is unknown
  return e.RecordAccessLevel(id, user, id > 1 && type == kRecordTypeWord, e.neGetRecordLockHolder(id));
}

// The record `id` at position `index` of the folder's list from what was read ahead, when
// it is a record there that the user may see (level); false when it is to be read alone:
// not read, not a record, damaged (the single read reports it), or the store changed. A
// record held in memory with news the store may not have (the record being shown, the
// engine's cache) is taken from there, its type from what was read ahead.
bool TakeAhead(RecordIterator& it, int32_t index, int32_t id, DbRecord& record, int16_t* level) {
  Engine& e = Eng();
  if (e.ImportSourceOpen || e.NetMode == 2 || !e.StoreOpen) return false;
  RecordsAhead& a = it.ahead;
  const bool changed = a.changes != ffProGetChangeCount();
  if (a.next >= a.ids.size() || a.ids[a.next] != id || changed) {
    a.want = changed && !a.ids.empty() ? 1 : std::min(kAheadRecords, a.want * 4);
    ReadAhead(a, it.folder, index);
  }
  if (a.next >= a.ids.size() || a.ids[a.next] != id) return false;
  const size_t k = a.next++;
  if (a.types[k] != kRecordTypeWord || a.lengths[k] < 0) return false;
  *level = RecordLevel(e, id, a.types[k]);
  if (*level < 1) return true;
  if (id == e.RecordNow.id || e.CacheIndex.Get(id) != -1) {
    e.neLoadYqRec(id, record, false);
    return true;
  }
  if (!StoredRecordFromBytes(id, a.types[k], a.bytes.data() + a.at[k], static_cast<size_t>(a.lengths[k]), record))
    return false;
  record.changed = false;
  e.LastRecordDamaged = false;
  return true;
}

}  // namespace record_walks

using namespace record_walks;

DbRecord IterNextRecord(RecordIterator& it, int32_t& start, bool withSubFolders) {
  Engine& e = Eng();
  DbRecord record;
  Engine::neInitRecord(record);
  if (start != 0) {
    it = RecordIterator{};
    it.withSubFolders = withSubFolders;
    it.startId = start;
    e.neLoadRoot(start, it.folder, false, false);
    it.entered.insert(start);
    it.recordIndex = static_cast<int32_t>(it.folder.recordIds.size()) - 1;
    return record;
  }
  for (;;) {
    if (it.recordIndex == -1) {
      if (it.withSubFolders && NextFolder(it.folder, it.subIndex, it.path, it.entered, false)) {
        it.recordIndex = static_cast<int32_t>(it.folder.recordIds.size()) - 1;
      } else {
        it.recordIndex = -3;
      }
    }
    if (it.recordIndex < 0 || it.recordIndex >= static_cast<int32_t>(it.folder.recordIds.size())) {
      it.recordIndex = -3;
      record.id = -1;
      return record;
    }
    const int32_t index = it.recordIndex;
    const int32_t id = it.folder.recordIds[static_cast<size_t>(index)];
    --it.recordIndex;
    int16_t level = 0;
    if (TakeAhead(it, index, id, record, &level)) {
      if (level >= 1) return record;
      Engine::neInitRecord(record);
    } else if (e.GetRecordAccess(id, false, -1) >= 1) {
      e.neLoadYqRec(id, record, false);
      return record;
    } else if (!neIsRecordElementUnnoted(id)) {
      it.missing.emplace_back(id, it.folder.id);  // listed, but no record in the file
    }
    start = 0;
  }
}

void WalkNextFolder(int32_t start) {
  FolderWalkState& w = FolderWalk();
  if (start != 0) {
    w = FolderWalkState{};
    w.startId = start;
    Eng().neLoadRoot(start, w.folder, false, false);
    w.entered.insert(start);
    return;
  }
  if (w.folder.id == -1) return;
  if (!NextFolder(w.folder, w.subIndex, w.path, w.entered, true)) w.folder.id = -1;
}

RootRecord& WalkFolder() { return FolderWalk().folder; }

void ResizeRecordFields(DbRecord& record, int32_t count) {
  const auto n = static_cast<size_t>(std::clamp(count, 0, kMaxRecordFields));
  record.fieldIds.resize(n);
  record.values.resize(n);
}

void ResizeRootRecordIds(RootRecord& folder, int32_t count) {
  folder.recordIds.resize(static_cast<size_t>(std::clamp(count, 0, kMaxFolderRecords)));
}

void SetRootRecordCount(RootRecord& folder, int32_t count) {
  ResizeRootRecordIds(folder, count);
  Eng().neSaveRoot(folder.id, folder);
}

}  // namespace qen
