#include "app/engine/record_walks.h"

#include <algorithm>

#include "app/engine/engine.h"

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
    const int32_t id = it.folder.recordIds[static_cast<size_t>(it.recordIndex)];
    --it.recordIndex;
    if (e.GetRecordAccess(id, false, -1) >= 1) {
      e.neLoadYqRec(id, record, false);
      return record;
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
