// Records that come in from outside (tables, other databases) are stored a batch at a time,
// and each batch is one unit as the user sees it: after a crash, a kill or a power cut the
// folder lists all of a batch's records or none of them, and the file keeps no record of the
// batch that no folder lists.
//
// The store makes each element old or new, not a set of them; so before a batch's records are
// written, a mark in the file's head block names the batch (its folder, the first id its
// records take and how many). The records are written, then the folder's list takes their
// ids (one change that is old or new). When the next opening finds the mark, the records of
// that batch the folder does not list are removed and the mark is cleared: what the user sees
// is the folder before the batch, or after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qen {

// A batch: so many records, or so many bytes of values, whichever comes first. Each costs a
// few flushes to the device whatever its size (a batch held as bytes: its records in the
// file, then one commit); the memory an import takes is bounded by it.
constexpr size_t kImportBatchRecords = 16384;
constexpr size_t kImportBatchBytes = size_t{8} << 20;
// A batch held as its records' bytes only (a table's rows) takes more records: the bytes
// bound it first unless the records are very small.
constexpr size_t kImportByteBatchRecords = 131072;

struct DbRecord;
struct RootRecord;

// New records held as the bytes of their elements, one after another, ready for the store's
// one call that makes a batch of elements: a row's record is made, added and dropped, so a
// batch takes its bytes and little more.
class RecordElementBatch {
 public:
  // Adds the record (its id is the store's to fill in); false, and nothing added, when the
  // layout cannot hold it.
  bool Add(const DbRecord& record);
  size_t size() const { return lengths_.size(); }
  size_t bytes() const { return bytes_.size(); }
  void Clear();
  // Stores the records added, in one store call, and empties the batch: ids[i] is then the
  // new id of record i, or 0 when it was not written. False when not every record was.
  bool Create(std::vector<int32_t>& ids);

 private:
  friend class ImportBatches;
  std::vector<uint8_t> bytes_;
  std::vector<int32_t> lengths_;
};

class ImportBatches {
 public:
  ImportBatches() = default;
  ~ImportBatches();  // clears the mark
  ImportBatches(const ImportBatches&) = delete;
  ImportBatches& operator=(const ImportBatches&) = delete;

  // Stores the records (whole, each with folderId = folder.id) and adds their ids to the end
  // of the folder's list. After it records[i].id is the record's new id, or 0 when it is in
  // no folder and not in the file. False when not every record was filed (a write failed;
  // the user was told by the store or the folder's save).
  bool Store(RootRecord& folder, std::vector<DbRecord>& records);
  // The same for records held as their bytes; ids[i] is then the new id of record i, or 0.
  // The batch is left empty.
  bool Store(RootRecord& folder, RecordElementBatch& batch, std::vector<int32_t>& ids);
  // The last batch is filed: the mark is cleared, and the folder shown is read again when it
  // took records.
  void Finish();

 private:
  bool Mark(const RootRecord& folder, size_t count);
  // Adds the stored records' ids (0: not stored) to the end of the folder's list; `all`:
  // every record was stored. Records no folder can list are removed again and their ids
  // set to 0.
  bool File(RootRecord& folder, std::vector<int32_t>& ids, bool all);
  bool marked_ = false;
  std::vector<int32_t> filed_;  // folders that took records
};

// Before the first batch of an import of `count` records: the store's table of elements makes
// room for them at once rather than growing for each batch (each growth moves the records
// that lie where it grows, the earliest of the import among them). Nothing happens for a
// connected copy; when the room cannot be made, the batches make it as they go.
void ReserveImportIds(size_t count);

// At opening, before records are read: the records an interrupted batch stored but its folder
// does not list are removed and the mark is cleared. The number removed; 0 when there was no
// mark; -1 when the mark stays (it could not be read or cleared, or the folder could not be
// read: then nothing is removed, since a folder that cannot be read may still list them).
int32_t UndoInterruptedImportBatch();

}  // namespace qen
