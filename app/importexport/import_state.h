// The state of one import from another database: the id maps from source ids to the ids
// the copies got in the open database, the sizes of the open database's tables before
// the import (objects at or after them were added by it), and the memory of formula
// conversions. One import runs at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/core/id_lists.h"

namespace qen {

// An id map that also knows whether anything was stored in it and keeps its pairs in the
// order they were stored (the record fixing walks them).
struct ImportIdMap {
  IdMap map;
  std::vector<std::pair<int32_t, int32_t>> pairs;
  bool used = false;

  void Clear() {
    map.Clear();
    pairs.clear();
    used = false;
  }
  void Set(int32_t from, int32_t to) {
    map.Set(from, to);
    pairs.emplace_back(from, to);
    used = true;
  }
  // -1 when absent.
  int32_t Get(int32_t from) const { return map.Get(from); }
};

struct ImportBaselineCounts {
  int32_t queries = 0;
  int32_t forms = 0;
  int32_t parsers = 0;
  int32_t timers = 0;
  int32_t userFunctions = 0;
  int32_t layoutAreas = 0;
  int32_t ruleSets = 0;
  bool toolbarMark = false;
};

struct ImportState {
  ImportIdMap forms;
  ImportIdMap folders;
  ImportIdMap records;
  ImportBaselineCounts baseline;
  // Formula conversion memory: "|" + formula + "|" of formulas that came back unchanged,
  // and the pairs of those that changed.
  std::string unconverted;
  std::vector<std::pair<std::string, std::string>> converted;
  // Ids a map did not hold, met while fixing references (logged once each).
  int32_t unmapped = 0;
  // Of those, the ones that named something (an id above 0) while references were last
  // fixed, by kind: they are told to the user.
  int32_t lostRecords = 0, lostFolders = 0, lostForms = 0;
  // Pairs of the record and folder maps at the start whose references were fixed already
  // (the maps keep them, for the report): a later fixing in the same import starts after them.
  size_t recordsFixed = 0, foldersFixed = 0;
  // Records stored at a time, each batch filed whole or not at all (0: the usual size). Kept
  // from one import to the next.
  int32_t batchRecords = 0;
};

ImportState& TheImport();

// Empties the three maps and the conversion memory and records the table sizes of the
// open database: the start of an import.
void BeginImport();

// After the references were fixed: what the import added so far counts as the open
// database's own, so that a later fixing in the same import touches only what comes after.
void MarkReferencesFixed();

}  // namespace qen
