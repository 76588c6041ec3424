#include "app/engine/import_batch.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "app/core/messages.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/record_operations.h"
#include "store/include/vaultrin.h"

namespace qen {

namespace import_batch_detail {

// Head block words 12 to 15: the mark, the folder, the first id of the batch, its size.
constexpr int32_t kMarkWord = 12;
constexpr int32_t kMarkWords = 4;
constexpr int32_t kMark = 0x42544D49;  // "IMTB"

bool WriteMark(int32_t folder, int32_t first, int32_t count) {
  const int32_t words[kMarkWords] = {folder ? kMark : 0, folder, first, count};
  return ffWriteHeadWords(&kMarkWord, &kMarkWords, words) != 0;
}

// Removes the elements (records of no folder) and forgets what the engine cached of them.
bool RemoveElements(const std::vector<int32_t>& ids) {
  if (ids.empty()) return true;
  Engine& e = Eng();
  const int32_t n = static_cast<int32_t>(ids.size());
  const bool gone = ffDeleteElsFreeOrder(ids.data(), &n, nullptr, nullptr) != 0;
  for (int32_t id : ids) {
    e.CacheIndex.Set(id, -1);
    e.ElementTypeCache.Set(id, -1);
  }
  return gone;
}

}  // namespace import_batch_detail

using namespace import_batch_detail;

ImportBatches::~ImportBatches() { Finish(); }

void ImportBatches::Finish() {
  Engine& e = Eng();
  if (std::find(filed_.begin(), filed_.end(), e.RootNow.id) != filed_.end()) {
    e.neLoadRoot(e.RootNow.id, e.RootNow, false, true);
    if (Hosts().updateFolderMenus) Hosts().updateFolderMenus();
  }
  filed_.clear();
  if (!marked_) return;
  marked_ = false;
  // A mark left behind names records the folder lists: the next opening only clears it.
  (void)WriteMark(0, 0, 0);
}

bool RecordElementBatch::Add(const DbRecord& record) {
  const size_t start = bytes_.size();
  if (start > static_cast<size_t>(INT32_MAX)) return false;
  // The type word, then the record's bytes, whose first four name its own id.
  const uint32_t type = static_cast<uint32_t>(kRecordTypeWord);
  const uint8_t word[4] = {static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type >> 16),
                           static_cast<uint8_t>(type >> 24)};
  bytes_.insert(bytes_.end(), word, word + 4);
  if (!AppendRecordData(bytes_, record) || bytes_.size() - start > static_cast<size_t>(INT32_MAX)) {
    bytes_.resize(start);
    return false;
  }
  lengths_.push_back(static_cast<int32_t>(bytes_.size() - start));
  return true;
}

void RecordElementBatch::Clear() {
  bytes_.clear();
  lengths_.clear();
}

bool RecordElementBatch::Create(std::vector<int32_t>& ids) {
  const size_t n = size();
  ids.assign(n, 0);
  if (n == 0) return true;
  if (n > static_cast<size_t>(INT32_MAX)) {
    Clear();
    return false;
  }
  const int32_t count = static_cast<int32_t>(n), idOffset = 4;
  // New ids: no cache holds anything under them, and records made in bulk are read from
  // the file when first needed.
  const bool all = ffCreateEls(bytes_.data(), lengths_.data(), &count, &idOffset, ids.data()) == 1;
  Clear();
  if (bytes_.capacity() > (size_t{64} << 20)) std::vector<uint8_t>().swap(bytes_);  // unusually large records
  for (int32_t& id : ids)
    if (id < 0) id = 0;
  return all;
}

bool ImportBatches::Mark(const RootRecord& folder, size_t count) {
  // A connected copy does not write the file; the serving copy files what it is sent.
  if (Eng().NetMode == 2) return true;
  int32_t first = 0;
  if (ffProGetElN(&first) == 0 || !WriteMark(folder.id, first, static_cast<int32_t>(count))) return false;
  marked_ = true;
  return true;
}

bool ImportBatches::Store(RootRecord& folder, std::vector<DbRecord>& records) {
  Engine& e = Eng();
  if (records.empty()) return true;
  if (records.size() > static_cast<size_t>(INT32_MAX) || !Mark(folder, records.size())) {
    for (DbRecord& r : records) r.id = 0;
    return false;
  }
  const bool all = e.neCreateRecordElements(records);
  std::vector<int32_t> ids;
  ids.reserve(records.size());
  for (const DbRecord& r : records) ids.push_back(r.id);
  const bool filed = File(folder, ids, all);
  for (size_t i = 0; i < records.size(); ++i) records[i].id = ids[i];
  return filed;
}

bool ImportBatches::Store(RootRecord& folder, RecordElementBatch& batch, std::vector<int32_t>& ids) {
  const size_t n = batch.size();
  ids.assign(n, 0);
  if (n == 0) return true;
  // The mark, the records and the folder's list are one operation: through the redo log one
  // commit, the records' bytes written once, into new room of the file, and flushed before it.
  StoreOperation operation;
  if (n > static_cast<size_t>(INT32_MAX) || !Mark(folder, n)) {
    batch.Clear();
    return false;
  }
  const bool all = batch.Create(ids);
  const size_t before = folder.recordIds.size();
  const bool filed = File(folder, ids, all);
  if (operation.End()) return filed;
  // The operation did not reach the device (the store said why and takes no more changes):
  // none of its rows counts as imported, and the folder shown does not list them.
  if (folder.recordIds.size() > before) folder.recordIds.resize(before);
  std::fill(ids.begin(), ids.end(), 0);
  return false;
}

bool ImportBatches::File(RootRecord& folder, std::vector<int32_t>& ids, bool all) {
  Engine& e = Eng();
  const size_t before = folder.recordIds.size();
  for (int32_t id : ids)
    if (id > 0) folder.recordIds.push_back(id);
  if (folder.recordIds.size() == before) return all;
  if (e.NetMode != 2 && !e.ImportSourceOpen) {
    // The ids join the end of the list in the file. The folder's copies in memory are
    // dropped (a folder of a million records is not copied for each batch); the one shown
    // is read again when the import ends.
    e.RootCacheIndex.Set(folder.id, -1);
    if (std::find(filed_.begin(), filed_.end(), folder.id) == filed_.end()) filed_.push_back(folder.id);
    const int32_t added = static_cast<int32_t>(folder.recordIds.size() - before);
    if (e.neAppendRootRecordIds(folder, static_cast<int32_t>(before), folder.recordIds.data() + before, added)) return all;
  }
  // A folder whose element is not as its counts say is written whole.
  if (e.neSaveRoot(folder.id, folder)) return all;
  // Records no folder lists could never be found again: they go now (the mark would take
  // them at the next opening otherwise).
  const std::vector<int32_t> stored(folder.recordIds.begin() + static_cast<std::ptrdiff_t>(before), folder.recordIds.end());
  folder.recordIds.resize(before);
  if (e.NetMode != 2) RemoveElements(stored);
  std::fill(ids.begin(), ids.end(), 0);
  return false;
}

void ReserveImportIds(size_t count) {
  if (Eng().NetMode == 2 || count == 0) return;
  const int32_t n = static_cast<int32_t>(std::min<size_t>(count, INT32_MAX));
  (void)ffReserveIds(&n);
}

int32_t UndoInterruptedImportBatch() {
  Engine& e = Eng();
  if (e.NetMode == 2) return 0;
  int32_t words[kMarkWords] = {};
  if (ffReadHeadWords(&kMarkWord, &kMarkWords, words) == 0) return -1;
  if (words[0] != kMark) return 0;
  const int32_t folderId = words[1], first = words[2], count = words[3];
  int32_t next = 0;
  if (ffProGetElN(&next) == 0) return -1;
  RootRecord folder;
  if (folderId < 1 || first < 1 || count < 0 || !e.neReadRoot(folderId, folder)) {
    TraceLog(2, QString("An import was interrupted; its folder %1 could not be read, its records are kept")
                    .arg(folderId));
    return -1;
  }
  const int64_t end = std::min<int64_t>(int64_t{first} + count, next);
  std::unordered_set<int32_t> listed;
  for (int32_t id : folder.recordIds)
    if (id >= first && id < end) listed.insert(id);
  std::vector<int32_t> orphans;
  for (int64_t id = first; id < end; ++id) {
    const int32_t at = static_cast<int32_t>(id);
    // The type word and the record's own id, form and folder.
    uint8_t start[16] = {};
    const int32_t capacity = sizeof start;
    int32_t got = 0, total = 0;
    if (ffReadElStart(&at, start, &capacity, &got, &total) == 0 || got < 16) continue;
    int32_t type = 0, owner = 0;
    std::memcpy(&type, start, 4);
    std::memcpy(&owner, start + 12, 4);
    if (type == kRecordTypeWord && owner == folderId && !listed.count(at)) orphans.push_back(at);
  }
  if (!RemoveElements(orphans)) return -1;
  if (!WriteMark(0, 0, 0)) return -1;
  if (!orphans.empty())
    TraceLog(2, QString("An import was interrupted: %1 records of its last batch, which the folder %2 did not list "
                        "yet, were removed")
                    .arg(orphans.size())
                    .arg(folderId));
  return static_cast<int32_t>(orphans.size());
}

}  // namespace qen
