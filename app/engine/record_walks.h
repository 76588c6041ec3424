// Walks over the records of a folder (optionally with all folders below it) and over the
// folders of a subtree, one step per call, through the engine's folder and record caches,
// so that a caller can stop at any time.
//
// Both walks enter every folder at most once and climb back the way they came down, so
// a damaged tree (a folder listed twice, sub-folders or parents in a circle) still ends.
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "app/engine/engine_types.h"

namespace qen {

// Records of the walk read from the store many at a time, in the order the walk takes them:
// bytes as the store holds them (after the type word), valid while the store reports no
// change since they were read.
struct RecordsAhead {
  std::vector<int32_t> ids;
  std::vector<int32_t> lengths, types;
  std::vector<size_t> at;  // of each record's bytes in `bytes`
  std::vector<uint8_t> bytes;
  size_t next = 0;  // the entry the walk takes next
  uint32_t changes = 0;
  // Records the next read takes: grows while the reads are used up, and falls back to one
  // when the store changed since (a walk that changes each record it passes).
  size_t want = 16;
};

// The state of one record walk, owned by the caller; record walks may be nested.
struct RecordIterator {
  RootRecord folder;          // the folder being walked
  int32_t recordIndex = -3;   // -1: the folder's records are used up; -3: the walk ended
  int16_t subIndex = 0;       // next position in the folder's sub-folder list
  int32_t startId = 0;
  bool withSubFolders = false;
  std::vector<std::pair<int32_t, int16_t>> path;  // the folders above, with their positions
  std::set<int32_t> entered;
  RecordsAhead ahead;
  // Ids a folder lists that are no record in the file (record id, folder id), as met.
  std::vector<std::pair<int32_t, int32_t>> missing;
};

// With start != 0: prepares the walk and returns an empty record (id 0). With start 0:
// the next record the logged-in user may see, each folder's records from the last entry
// of its list to the first, then its sub-folders depth first; a record with id -1 at the
// end. A skipped record sets start to 0. The records are read from the store ahead of the
// walk, many per read in file order; a change to the store in between makes the walk read
// them again, so each record is returned as the store holds it when it is returned.
DbRecord IterNextRecord(RecordIterator& it, int32_t& start, bool withSubFolders);

// With start != 0 loads the start folder into WalkFolder(); with 0 the next folder,
// depth first, each before its sub-folders; after the last WalkFolder().id is -1. One
// folder walk at a time: starting another ends the first.
void WalkNextFolder(int32_t start);
RootRecord& WalkFolder();

void ResizeRecordFields(DbRecord& record, int32_t count);
void ResizeRootRecordIds(RootRecord& folder, int32_t count);
// Sets the folder's record count and writes the folder at once.
void SetRootRecordCount(RootRecord& folder, int32_t count);

}  // namespace qen
