// Record elements, the record cache and the saving of records.
//
// Element layout (type word 0x30000003): Int32 id, Int32 form id, Int32 folder id, Int16
// field count n, n Int32 field ids, n Int32 end offsets (e(i) = total length of values
// 0 .. i), then the values back to back. The store's query and sort code reads this
// layout too. The cache keeps each record in the same bytes (without the type word).
#include <algorithm>
#include <cstring>
#include <limits>

#include "app/core/id_lists.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/text_helpers.h"
#include "app/core/text_lookup.h"
#include "app/engine/engine.h"
#include "app/engine/engine_utils.h"
#include "app/engine/import_batch.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/field_changes.h"
#include "app/engine/filed_lists.h"
#include "app/engine/record_operations.h"
#include "store/include/vaultrin.h"

namespace qen {

namespace record_element {

constexpr size_t kFixedBytes = 14;  // id, form id, folder id, field count
constexpr int32_t kCacheGrowth = 8192;
constexpr char kNoticeSeparator = 8;

int32_t Get32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                              (uint32_t{p[3]} << 24));
}

std::string Notice(const char* kind, int32_t id) {
  return std::string(kind) + kNoticeSeparator + std::to_string(id) + kNoticeSeparator + "False";
}

// A record that could not be saved stays as it was shown, changed; the user is told why.
void SaveFailed(int32_t id, const std::string& why) {
  ShowMessageBox(FillPlaceholder(EngineText(3903, 1), std::to_string(id)) + (why.empty() ? "" : "\r\n" + why),
                 kMbCritical);
}

}  // namespace record_element

using namespace record_element;

bool AppendRecordData(std::vector<uint8_t>& out, const DbRecord& record) {
  const size_t n = record.fieldIds.size();
  // A record that the layout cannot hold gives no bytes: writing it would lose fields.
  if (n > static_cast<size_t>(kMaxRecordFields) || record.values.size() != n) return false;
  int64_t total = 0;
  for (const std::string& v : record.values) total += static_cast<int64_t>(v.size());
  if (total > std::numeric_limits<int32_t>::max()) return false;
  const size_t size = kFixedBytes + 8 * n + static_cast<size_t>(total);
  if (out.capacity() < out.size() + size) out.reserve(std::max(out.size() + size, 2 * out.capacity()));
  // The room made at once and written through a pointer: zeroing it first costs less than
  // putting the bytes in one small insert at a time.
  const size_t start = out.size();
  out.resize(start + size);
  uint8_t* w = out.data() + start;
  const auto put = [&w](int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    w[0] = static_cast<uint8_t>(u);
    w[1] = static_cast<uint8_t>(u >> 8);
    w[2] = static_cast<uint8_t>(u >> 16);
    w[3] = static_cast<uint8_t>(u >> 24);
    w += 4;
  };
  put(record.id);
  put(record.formId);
  put(record.folderId);
  *w++ = static_cast<uint8_t>(n & 0xFF);
  *w++ = static_cast<uint8_t>((n >> 8) & 0xFF);
  for (int32_t id : record.fieldIds) put(id);
  int32_t end = 0;
  for (const std::string& v : record.values) {
    end += static_cast<int32_t>(v.size());
    put(end);
  }
  for (const std::string& v : record.values) {
    if (!v.empty()) std::memcpy(w, v.data(), v.size());
    w += v.size();
  }
  return true;
}

std::vector<uint8_t> RecordToData(const DbRecord& record) {
  std::vector<uint8_t> out;
  AppendRecordData(out, record);
  return out;
}

bool DataToRecord(const uint8_t* data, size_t size, DbRecord& record) {
  Engine::neInitRecord(record);
  record.fieldIds.clear();
  record.values.clear();
  record.changed = false;
  if (data == nullptr || size < kFixedBytes) return false;
  record.id = Get32(data);
  record.formId = Get32(data + 4);
  record.folderId = Get32(data + 8);
  const auto n = static_cast<int16_t>(uint16_t{data[12]} | uint16_t(data[13] << 8));
  // A count outside the layout's range reads as no fields; the rest is ignored.
  if (n <= 0 || n > kMaxRecordFields) return true;
  const size_t count = static_cast<size_t>(n);
  const size_t valuesAt = kFixedBytes + 8 * count;
  if (valuesAt > size) return false;
  const uint8_t* ids = data + kFixedBytes;
  const uint8_t* ends = ids + 4 * count;
  const size_t available = size - valuesAt;
  size_t start = 0;
  record.fieldIds.resize(count);
  record.values.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const int32_t end = Get32(ends + 4 * i);
    // End offsets never go back and never pass the element's end.
    if (end < 0 || static_cast<size_t>(end) < start || static_cast<size_t>(end) > available) {
      Engine::neInitRecord(record);
      record.fieldIds.clear();
      record.values.clear();
      return false;
    }
    record.fieldIds[i] = Get32(ids + 4 * i);
    record.values[i].assign(reinterpret_cast<const char*>(data + valuesAt + start), static_cast<size_t>(end) - start);
    start = static_cast<size_t>(end);
  }
  return true;
}

bool StoredRecordFromBytes(int32_t id, int32_t typeWord, const uint8_t* data, size_t size, DbRecord& record) {
  // Only record elements are read as records: any other kind would give garbage fields.
  const bool record_element = (static_cast<uint32_t>(typeWord) & 0xF0000000u) == 0x30000000u;
  if (!record_element || data == nullptr || size < 4 || Get32(data) != id) {
    DataToRecord(nullptr, 0, record);
    return false;
  }
  return DataToRecord(data, size, record);
}

std::string RecordToText(const DbRecord& record) {
  const std::vector<uint8_t> data = RecordToData(record);
  return Base64Encode(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

bool TextToRecord(const std::string& text, DbRecord& record) {
  const std::string data = Base64Decode(text);
  return DataToRecord(reinterpret_cast<const uint8_t*>(data.data()), data.size(), record);
}

std::string RemoteReadFailure() {
  if (Eng().NetMode != 2) return std::string();
  std::string why(512, '\0');
  const int32_t capacity = static_cast<int32_t>(why.size());
  const int32_t n = ffnGetReadFailure(why.data(), &capacity);
  why.resize(static_cast<size_t>(std::clamp(n, 0, capacity - 1)));
  return why;
}

void Engine::neInitRecord(DbRecord& record) {
  record.id = 0;
  record.folderId = kTopFolderId;
  record.formId = 0;
  record.fieldIds.clear();
  record.values.clear();
}

bool Engine::neTransferRecord(bool reading, DbRecord& record) {
  Transfer.SetTransferDirection(reading);
  if (reading) {
    const int32_t left = Transfer.BytesLeft();
    std::vector<uint8_t> data(static_cast<size_t>(std::max(left, 0)));
    Transfer.TransferBytes(data.data(), left);
    if (Transfer.Damaged() || !DataToRecord(data.data(), data.size(), record)) {
      Transfer.MarkDamaged();
      return false;
    }
    return true;
  }
  std::vector<uint8_t> data = RecordToData(record);
  if (data.empty()) return false;
  Transfer.TransferBytes(data.data(), static_cast<int32_t>(data.size()));
  return true;
}

void Engine::neLoadYqRec(int32_t id, DbRecord& record, bool noCache) {
  LastRecordDamaged = false;
  const bool fromMemory = !noCache && !ImportSourceOpen;
  if (fromMemory && id == RecordNow.id) {
    record = RecordNow;
    return;
  }
  if (fromMemory && id >= 1) {
    const int32_t slot = CacheIndex.Get(id);
    if (slot >= 0 && slot < recordCacheUsed && RecordCache[static_cast<size_t>(slot)].id == id) {
      const std::vector<uint8_t>& data = RecordCache[static_cast<size_t>(slot)].data;
      DataToRecord(data.data(), data.size(), record);
      return;
    }
  }
  Transfer.BeginRead();
  ffReadElBegin(&id, &LastReadOk);
  bool good = LastReadOk != 0;
  if (good) {
    ffIn4(&LastElementType);
    Transfer.SetTransferDirection(true);
    const int32_t left = Transfer.BytesLeft();
    std::vector<uint8_t> data(static_cast<size_t>(std::max(left, 0)));
    Transfer.TransferBytes(data.data(), left);
    good = !Transfer.Damaged() && StoredRecordFromBytes(id, LastElementType, data.data(), data.size(), record);
    ffReadElEnd();
  }
  if (!good) {
    LastRecordDamaged = true;
    neInitRecord(record);
    record.id = id;
    record.changed = false;
    // A read that failed on its way to the serving copy says so: the record is not damaged.
    const std::string why = RemoteReadFailure();
    if (!why.empty())
      ShowMessageBox("Record " + std::to_string(id) + " could not be read from the serving copy. " + why, kMbOk);
    else
      ShowMessageBox(DamagedNotice("ERROR: Database Rec with ID:" + std::to_string(id) + " is damaged"), kMbOk);
    return;
  }
  // The shown record follows the file, unless it holds changes not written yet (typed, or
  // made by a script): those would be lost to a look at the stored record.
  if (id == RecordNow.id && !RecordNow.changed) RecordNow = record;
  if (!ImportSourceOpen) neCacheRecord(record, false);
  record.changed = false;
}

bool Engine::CommitRecordToCache(const DbRecord& record, std::vector<uint8_t> data, bool compare) {
  const int32_t id = record.id;
  int32_t slot = CacheIndex.Get(id);
  const bool cached = slot >= 0 && slot < recordCacheUsed && RecordCache[static_cast<size_t>(slot)].id == id;
  if (cached) {
    CachedRecord& entry = RecordCache[static_cast<size_t>(slot)];
    if (compare && entry.data == data) return false;
    recordCacheBytes += static_cast<int64_t>(data.size()) - static_cast<int64_t>(entry.data.size());
    entry.data = std::move(data);
  } else if (recordCacheBytes < RecordCacheLimit) {
    if (recordCacheUsed + 10 >= static_cast<int32_t>(RecordCache.size())) {
      RecordCache.resize(RecordCache.size() + kCacheGrowth);
    }
    slot = recordCacheUsed++;
    recordCacheBytes += static_cast<int64_t>(data.size());
    RecordCache[static_cast<size_t>(slot)] = CachedRecord{id, std::move(data)};
    CacheIndex.Set(id, slot);
  } else {
    // Full: the record in the slot after the ring position makes room.
    if (recordCacheUsed == 0) return true;
    recordCacheRing = recordCacheRing + 1 >= recordCacheUsed ? 0 : recordCacheRing + 1;
    slot = recordCacheRing;
    CachedRecord& entry = RecordCache[static_cast<size_t>(slot)];
    if (entry.id >= 1 && CacheIndex.Get(entry.id) == slot) CacheIndex.Set(entry.id, -1);
    recordCacheBytes += static_cast<int64_t>(data.size()) - static_cast<int64_t>(entry.data.size());
    entry = CachedRecord{id, std::move(data)};
    CacheIndex.Set(id, slot);
  }
  // Records that grew while cached could push the total far past the limit: the ring
  // gives up further slots until it is back within twice the limit.
  for (int32_t guard = 0; recordCacheBytes > 2 * RecordCacheLimit && guard < recordCacheUsed; ++guard) {
    recordCacheRing = recordCacheRing + 1 >= recordCacheUsed ? 0 : recordCacheRing + 1;
    if (recordCacheRing == slot) continue;
    CachedRecord& entry = RecordCache[static_cast<size_t>(recordCacheRing)];
    if (entry.id >= 1 && CacheIndex.Get(entry.id) == recordCacheRing) CacheIndex.Set(entry.id, -1);
    recordCacheBytes -= static_cast<int64_t>(entry.data.size());
    entry = CachedRecord{};
  }
  return true;
}

bool Engine::neCacheRecord(const DbRecord& record, bool compare) {
  if (record.id < 1) return true;
  std::vector<uint8_t> data = RecordToData(record);
  if (data.empty()) return true;  // a record the layout cannot hold is never cached
  return CommitRecordToCache(record, std::move(data), compare);
}

bool Engine::neRecordsEqual(const DbRecord& a, const DbRecord& b) {
  return a.id == b.id && a.folderId == b.folderId && a.formId == b.formId && a.fieldIds == b.fieldIds &&
         a.values == b.values;
}

bool Engine::IsRecordCached(int32_t id) const {
  const int32_t slot = CacheIndex.Get(id);
  return id >= 1 && slot >= 0 && slot < recordCacheUsed && RecordCache[static_cast<size_t>(slot)].id == id;
}

void Engine::neForgetCachedRecord(int32_t id) {
  if (!IsRecordCached(id)) return;
  CachedRecord& entry = RecordCache[static_cast<size_t>(CacheIndex.Get(id))];
  recordCacheBytes -= static_cast<int64_t>(entry.data.size());
  entry = CachedRecord{};
  CacheIndex.Set(id, -1);
}

void Engine::neRefreshCachedRecord(int32_t id) {
  const int32_t slot = CacheIndex.Get(id);
  if (id < 1 || slot < 0 || slot >= recordCacheUsed || RecordCache[static_cast<size_t>(slot)].id != id) return;
  DbRecord fresh;
  neLoadYqRec(id, fresh, true);  // the load replaces the cached copy
}

bool Engine::neWriteRecord(const DbRecord& record) {
  if (NetMode == 2) return WriteRecordThroughServingCopy(record);
  std::vector<uint8_t> data = RecordToData(record);
  if (data.empty() || record.id < 1) return false;
  if (!CommitRecordToCache(record, data, true)) return true;  // unchanged: nothing to write
  OwnStoreChange change;
  bool ok = ffUpdateElBegin() != 0;
  int32_t typeWord = kRecordTypeWord;
  ffOut4(&typeWord);
  int32_t n = static_cast<int32_t>(data.size());
  ffOutArr(data.data(), &n);
  int32_t id = record.id;
  ok = ffUpdateElEnd(&id) != 0 && ok;
  change.Done(ok, id);
  // The cache must not claim what the file does not hold: the next save tries again.
  if (!ok) CacheIndex.Set(record.id, -1);
  return ok;
}

namespace record_element {
// A serving copy tells its connected copies that the record was written, with the record:
// the notice lets it go there, so one this copy goes on holding is said to be held again.
void TellRecordWritten(const DbRecord& record, bool stillHeld) {
  Engine& e = Eng();
  if (e.NetMode != 1 || !Hosts().netToAllClients) return;
  Hosts().netToAllClients(0, "DBCH", Notice("rec_changed", record.id) + kNoticeSeparator + RecordToText(record));
  if (stillHeld)
    Hosts().netToAllClients(0, "DBCH", std::string("rec_change_begin") + kNoticeSeparator + std::to_string(record.id));
}
}  // namespace record_element

bool Engine::neWriteChangedRecord(const DbRecord& record) {
  if (!neWriteRecord(record)) return false;
  TellRecordWritten(record, neIsRecordHeldHere(record.id));
  return true;
}

bool Engine::WriteRecordThroughServingCopy(const DbRecord& record) {
  // A connected copy has no file of its own, and the serving copy takes a record only from
  // a copy that holds it: held for this write when not held already. The serving copy lets
  // the record go with the write; a copy that held it before goes on holding it.
  const int32_t id = record.id;
  if (id < 1 || !Hosts().netSaveRecord) return false;
  const bool held = neIsRecordHeldHere(id);
  if (!held && !BeginRecordChange(std::to_string(id))) return false;
  std::string why;
  const bool saved = Hosts().netSaveRecord(id, RecordToText(record), &why) != 0;
  if (saved) neCacheRecord(record, true);
  // Held for this write only: let go either way (the serving copy keeps a record it could
  // not write taken until it hears so).
  if (saved || !held) {
    if (!saved && Hosts().netSendChange) Hosts().netSendChange(Notice("rec_free", id), false);
    IdListRemove(HeldRecordIds, id);
    neRemoveRecordLock(id);
  }
  if (!saved) {
    SaveFailed(id, why);
    return false;
  }
  if (held) BeginRecordChange(std::to_string(id));
  return true;
}

bool Engine::neCreateRecordElement(DbRecord& record) {
  // The record names its own id at the start of its bytes; the store writes the id it
  // gives there, so the whole record goes into the file once, as one piece.
  record.id = 1;
  std::vector<uint8_t> data = RecordToData(record);
  record.id = 0;
  if (data.empty()) return false;
  OwnStoreChange change;
  bool ok = ffCreateElBegin() != 0;
  int32_t typeWord = kRecordTypeWord;
  ffOut4(&typeWord);
  int32_t n = static_cast<int32_t>(data.size());
  ffOutArr(data.data(), &n);
  int32_t id = 0;
  const int32_t idOffset = 4;
  ok = ffCreateElEndStamped(&id, &idOffset) != 0 && ok && id > 0;
  change.Done(ok, id);
  if (!ok) return false;
  record.id = id;
  ElementTypeCache.Set(id, -1);
  // A new record is not put into the record cache, as those made in bulk are not: one shown
  // or changed next is read once from the file and cached then, while a long run of new
  // records (a script, an import) would otherwise fill the cache with records nobody reads
  // (about 250 bytes each, a million of them kept to the cache's limit).
  CacheIndex.Set(id, -1);
  return true;
}

bool Engine::neCreateRecordElements(std::vector<DbRecord>& records) {
  if (records.empty()) return true;
  if (records.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
  // The bytes of a batch, kept from one batch to the next: fresh memory of this size for each
  // would cost a page fault per 4 KB.
  static RecordElementBatch batch;
  batch.Clear();
  for (DbRecord& r : records) {
    r.id = 0;  // the store fills it in
    if (!batch.Add(r)) {
      batch.Clear();
      return false;
    }
  }
  // Records made in bulk are not put into the record cache: each is read from the file
  // when first needed, and the records in use stay cached.
  std::vector<int32_t> ids;
  const bool all = batch.Create(ids);
  for (size_t i = 0; i < records.size(); ++i)
    if (ids[i] > 0) records[i].id = ids[i];
  return all;
}

bool Engine::neSaveYqRec(void* window, const DbRecord& source, DbRecord& record) {
  const int32_t id = record.id;
  if (id < 3 || !IdListHas(HeldRecordIds, id)) return true;
  if (IdListHas(SkipSaveRecordIds, id)) {
    if (id == RecordNow.id) RecordNow = record;
    return true;
  }
  if (!record.changed) {
    IdListRemove(HeldRecordIds, id);
    neRemoveRecordLock(id);
    if (NetMode == 2 && Hosts().netSendChange) Hosts().netSendChange(Notice("rec_free", id), false);
    // The connected copies heard that this copy took the record: they hear it is free again,
    // or they go on showing it as only to be viewed.
    if (NetMode == 1 && Hosts().netToAllClients) Hosts().netToAllClients(0, "DBCH", Notice("rec_free", id));
    return true;
  }
  bool ok = true;
  const std::string notice = Notice("rec_changed", id) + kNoticeSeparator;
  std::string why;
  if (NetMode == 2) {
    // The server writes and says whether it did; this copy keeps what it sent only then.
    // A serving copy that does not answer is trusted as before.
    if (Hosts().netSaveRecord) ok = Hosts().netSaveRecord(id, RecordToText(record), &why) != 0;
    else if (Hosts().netSendChange) Hosts().netSendChange(notice + RecordToText(record), false);
    if (ok) neCacheRecord(record, true);
  } else {
    ok = neWriteRecord(record);
    // Other copies hear of a change only once it is in the file; the record is let go below.
    if (ok) TellRecordWritten(record, false);
  }
  if (!ok) {
    // The record stays changed and held, so that nothing of it is lost.
    SaveFailed(id, why);
    return false;
  }
  IdListRemove(HeldRecordIds, id);
  neRemoveRecordLock(id);
  if (Hosts().updateGridsForRecord) Hosts().updateGridsForRecord(window, source, record);
  record.changed = false;
  if (id == RecordNow.id) RecordNow = record;
  return true;
}

bool Engine::neSaveAll() {
  if (NoDatabaseOpen || NetMode == 2) return true;
  SkipSaveRecordIds.clear();
  StoreOperation operation;  // the folder, the record, the head and the forms reach the device together
  bool ok = neSaveRoot(RootNow.id, RootNow);
  const DbRecord source = RecordNow;
  ok = neSaveYqRec(nullptr, source, RecordNow) && ok;
  ok = SaveHeadAndFormsIfChanged() && ok;
  return operation.End() && ok;
}

bool Engine::SaveHeadAndFormsIfChanged() {
  if (NetMode == 2) return true;
  if (Hosts().saveExpandedFolders) Hosts().saveExpandedFolders(*this);
  // What each element would hold now, against what the file holds: an unchanged
  // database is never rewritten.
  const auto storedBody = [](int32_t id) {
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(Eng().GetElementDataSize(id), 0)) + 16);
    int32_t capacity = static_cast<int32_t>(bytes.size());
    int32_t length = 0;
    if (ffReadElToArrN(&id, bytes.data(), &capacity, &length) == 0) length = 0;
    bytes.resize(static_cast<size_t>(std::max(length, 0)));
    return bytes;
  };
  const auto storedType = [](int32_t id) {
    int32_t type = 0;
    ffProGetElType(&id, &type);
    return type;
  };
  bool ok = true;
  const bool plain = PlainPasswordsFound;
  Transfer.BeginCapture();
  neTransferHead(false);
  std::vector<uint8_t> head = Transfer.EndCapture();
  if (plain || HeadVersion != kHeadTypeWord || storedType(kHeadElementId) != kHeadTypeWord ||
      storedBody(kHeadElementId) != head) {
    ok = neSaveHead();
  }
  // The forms writer asks for the database password when it is not known yet; only a
  // known password lets the comparison run without a question.
  const DatabaseHead& h = HeadData;
  bool formsChanged = plain || (h.hasPassword && h.password.empty()) || storedType(kFormsElementId) != kFormsTypeWord;
  if (!formsChanged) {
    Transfer.BeginCapture();
    neTransferForms(false, true);
    formsChanged = storedBody(kFormsElementId) != Transfer.EndCapture();
  }
  if (formsChanged) ok = neSaveAllFR() && ok;
  if (ok) PlainPasswordsFound = false;
  if (!ok) ShowMessageBox(FillPathPlaceholder(EngineText(3903), GetFileNamePart(HeadData.filePath)), kMbCritical);
  return ok;
}

}  // namespace qen
