// How the open store file is laid out (elements, their kinds, pieces of split elements)
// and its compaction into a copy that then takes the file's place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qen {

// What a count of the store's element ids found.
struct StoreStatistics {
  int64_t fileSize = 0;
  int32_t lastId = 0;  // the store's next element id
  int32_t elements = 0;
  int32_t records = 0;
  int32_t folders = 0;
  int32_t files = 0;
  int32_t lastPieces = 0;
  int32_t middlePieces = 0;
  bool stopped = false;
};

// The kind of piece at an id, as the layout map colours it.
enum class PieceKind { kFirst, kLast, kMiddle };

// Walks the ids 1 .. N-1 of the open store. `step` is called for every id that is in use,
// with its kind; returning false stops the count (stopped is then set).
StoreStatistics CountStoreElements(const std::function<bool(int32_t id, int32_t lastId, PieceKind kind)>& step);

// The size in units of 1024 bytes cut to one decimal: 1536 bytes "1.5", 1023 "0.9".
std::string KilobyteText(int64_t bytes);
// The verdict's language text sub-number: 2 fragmented, 1 not (also for an empty store).
int FragmentationVerdict(const StoreStatistics& s);
// The report of a count, lines ending in CR LF.
std::string StatisticsReport(const StoreStatistics& s);

// The result of a defragmentation.
enum class DefragResult {
  kDone,          // the file is the compacted copy, and open again
  kNoSpace,       // the file system of the database holds too little free space
  kTargetFailed,  // the copy could not be created
  kStopped,       // stopped through the progress routine
  kCopyFailed,    // an element could not be read or written: the original stays
  kSwapFailed,    // the copy could not take the file's place: the original is open again
};

// Compacts the open store file at `path`: the copy is written beside it (same file system,
// so the final rename is atomic and never crosses file systems), the free space is
// measured there in 64 bits, and the copy replaces the file by one rename once it is
// complete. At every moment the path holds either the whole original or the whole copy;
// on any failure the original is open again. `freeBytes` answers the free space of a folder (a test may
// give its own); empty: the file system's own figure.
DefragResult DefragmentStore(const std::string& path, const std::function<int64_t(const std::string& folder)>& freeBytes = {});

// The language text of a defragmentation's result (empty: none).
std::string DefragResultText(DefragResult result);

}  // namespace qen
