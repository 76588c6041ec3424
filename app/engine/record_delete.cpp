// Deleting records for good, with the stored files they refer to, and removing single
// attachments.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/field_changes.h"
#include "app/engine/filed_lists.h"
#include "app/engine/id_marks.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/engine/relations.h"
#include "app/core/conversions/number_text.h"
#include "store/include/vaultrin.h"

namespace qen {

int32_t StoredFileIdOf(const std::string& value) {
  if (value.find("file_id") == std::string::npos) return 0;
  const std::string text = ParGet(value, "file_id");
  if (!ParFound) return 0;
  const double n = ccTextToNumber(text);
  if (n < 1 || n > 2147483647.0) return 0;
  const int32_t id = static_cast<int32_t>(n);
  return Eng().neIsFileElement(id) ? id : 0;
}

void RemoveRecordIdFromFolder(RootRecord& folder, int32_t recordId) {
  const std::vector<int32_t>& ids = folder.recordIds;
  for (size_t k = ids.size(); k-- > 0;) {
    if (ids[k] == recordId) {
      folder.recordIds.erase(folder.recordIds.begin() + static_cast<std::ptrdiff_t>(k));
      return;
    }
  }
}

bool attDelete(std::string& attachments, int16_t n) {
  Engine& e = Eng();
  const int32_t count = ParGetNum(attachments, "filen");
  if (count <= 0) {
    ShowMessageBox("Error! 12attDelete, FileN=0", kMbWarning);
    return false;
  }
  if (n < 0 || n >= count) return false;
  const std::string key = "file" + std::to_string(n);
  const int32_t fileId = ParGetNum(attachments, key + "id");
  // An attachment whose stored file is already gone is simply taken off the list; one
  // whose file cannot be deleted stays on it, so that it is never lost without a trace.
  if (fileId > 0 && e.neIsFileElement(fileId) && !DeleteStoredElement(fileId, true)) {
    ShowMessageBox(FillPlaceholder(EngineText(3930, 0), static_cast<double>(fileId)), kMbCritical);
    return false;
  }
  static const char* const kKeys[] = {"id", "addedfrom", "size", "modified"};
  for (int32_t k = n; k <= count - 2; ++k) {
    for (const char* part : kKeys) {
      ParSet(attachments, "file" + std::to_string(k) + part, ParGet(attachments, "file" + std::to_string(k + 1) + part));
    }
  }
  ParSet(attachments, "filen", std::to_string(count - 1));
  return true;
}

bool DeleteRecordPermanently(RootRecord& folder, int32_t recordId) {
  Engine& e = Eng();
  if (!e.neIsRecordElement(recordId)) return false;
  if (e.GetRecordAccess(recordId, true, -1) != 3) return false;
  DbRecord record;
  e.neLoadYqRec(recordId, record, true);

  // The record element goes first: should that fail, the record stays whole and listed.
  if (!DeleteStoredElement(recordId, false)) {
    ShowMessageBox(FillPlaceholder(EngineText(3930, 1), static_cast<double>(recordId)), kMbCritical);
    return false;
  }
  RemoveRecordIdFromFolder(folder, recordId);
  if (e.RecordNow.id == recordId) e.RecordNow.id = -1;

  // Then its stored files; one that cannot be deleted is reported (it only takes space).
  for (size_t i = 0; i < record.fieldIds.size(); ++i) {
    if (record.fieldIds[i] == -10) continue;
    const int32_t fileId = StoredFileIdOf(record.values[i]);
    if (fileId > 0 && !DeleteStoredElement(fileId, true)) {
      ShowMessageBox(FillPlaceholder(EngineText(3930, 0), static_cast<double>(fileId)), kMbCritical);
    }
  }
  std::string attachments = GetRecordField(record, -10);
  for (int32_t n = ParGetNum(attachments, "filen") - 1; n >= 0; --n) attDelete(attachments, static_cast<int16_t>(n));

  // The records it was related to no longer list it: in every slot, so that no pair is
  // left behind that names a record that is gone.
  for (int32_t slot = 0; slot <= kMaxRelationSlot; ++slot) {
    for (int32_t relatedId : neGetRelatedIds(record, -1, slot, false)) {
      if (relatedId == recordId) continue;
      // Taken before it is read: a connected copy then reads what the serving copy holds.
      if (!BeginRecordChange(std::to_string(relatedId))) continue;
      DbRecord related;
      e.neLoadYqRec(relatedId, related, false);
      neRemoveLinkPair(related, recordId, slot);
      const DbRecord source = related;
      e.neSaveYqRec(nullptr, source, related);  // writes the change, or lets go of the hold
    }
  }
  return true;
}

void KeepFirstOccurrences(std::vector<int32_t>& ids, std::vector<uint8_t>* alongside) {
  IdMarks seen(ids);
  size_t w = 0;
  for (size_t k = 0; k < ids.size(); ++k) {
    if (!seen.Mark(ids[k])) continue;
    if (alongside) (*alongside)[w] = (*alongside)[k];
    ids[w++] = ids[k];
  }
  ids.resize(w);
  if (alongside) alongside->resize(w);
}

std::vector<int32_t> StoredFilesOf(const DbRecord& record) {
  std::vector<int32_t> files;
  for (size_t i = 0; i < record.fieldIds.size(); ++i) {
    if (record.fieldIds[i] == -10) continue;
    const int32_t fileId = StoredFileIdOf(record.values[i]);
    if (fileId > 0) files.push_back(fileId);
  }
  const std::string attachments = GetRecordField(record, -10);
  const int32_t n = ParGetNum(attachments, "filen");
  for (int32_t k = n - 1; k >= 0; --k) {
    const int32_t fileId = ParGetNum(attachments, "file" + std::to_string(k) + "id");
    if (fileId > 0 && Eng().neIsFileElement(fileId)) files.push_back(fileId);
  }
  return files;
}

namespace record_delete {

// Whether the bytes hold "file_id" (a stored file's key in a field value). The key's
// underscore is rare in values, so it is looked for first.
bool NamesFileId(const char* p, size_t n) {
  static constexpr std::string_view kBefore = "file", kAfter = "id";
  const char* const end = p + n;
  for (const char* at = p + std::min(n, kBefore.size()); at < end;) {
    const char* u = static_cast<const char*>(std::memchr(at, '_', static_cast<size_t>(end - at)));
    if (u == nullptr || static_cast<size_t>(end - u) < 1 + kAfter.size()) return false;
    if (std::memcmp(u - kBefore.size(), kBefore.data(), kBefore.size()) == 0 &&
        std::memcmp(u + 1, kAfter.data(), kAfter.size()) == 0)
      return true;
    at = u + 1;
  }
  return false;
}

// A packed record (as the store keeps it, without its type word): id, form id, folder id and
// an Int16 field count, then the field ids, the ends of the values and the values.
constexpr size_t kPackedFixed = 14;
int32_t PackedInt32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}
int16_t PackedFieldCount(const uint8_t* p) { return static_cast<int16_t>(uint16_t{p[12]} | uint16_t{p[13]} << 8); }

// Whether a packed record may refer to stored files or related records: it has an attachment list or a relation field, or a
// value names a file_id. Bytes that do not hold a whole record count as may.
bool MayReferToOthers(const uint8_t* p, size_t n) {
  if (n < kPackedFixed) return true;
  const int16_t count = PackedFieldCount(p);
  if (count < 0) return true;
  const size_t values = kPackedFixed + 8 * static_cast<size_t>(count);
  if (values > n) return true;
  static const int32_t kHighest = RelationFieldId(0), kLowest = RelationFieldId(kMaxRelationSlot);
  for (int16_t k = 0; k < count; ++k) {
    const int32_t field = PackedInt32(p + kPackedFixed + 4 * static_cast<size_t>(k));
    if (field == -10 || (field <= kHighest && field >= kLowest)) return true;
  }
  return NamesFileId(reinterpret_cast<const char*>(p) + values, n - values);
}

// Whether a packed record may hold rights of its own: it has a rights field, or its bytes do not read as a whole record (which the
// record read then takes as damaged, with other rights).
bool MayHoldOwnRights(const uint8_t* p, size_t n) {
  if (n < kPackedFixed) return true;
  const int16_t count = PackedFieldCount(p);
  if (count <= 0 || count > kMaxRecordFields) return false;  // read as a record without fields
  const size_t values = kPackedFixed + 8 * static_cast<size_t>(count);
  if (values > n) return true;
  int64_t start = 0;
  for (size_t k = 0; k < static_cast<size_t>(count); ++k) {
    if (PackedInt32(p + kPackedFixed + 4 * k) == kAccessFieldId) return true;
    const int32_t end = PackedInt32(p + kPackedFixed + 4 * static_cast<size_t>(count) + 4 * k);
    if (end < start || static_cast<size_t>(end) > n - values) return true;
    start = end;
  }
  return false;
}

// Which of a batch's ids the store removed. A batch that removed them all (the common
// case) needs no answer per id: over a folder of a million records that answer was 4 MB
// held while the store wrote the batch.
class Removed {
 public:
  Removed() = default;
  explicit Removed(std::vector<int32_t> results) : all_(false), results_(std::move(results)) {}
  bool operator[](size_t k) const { return all_ || results_[k] == 1; }

 private:
  bool all_ = true;
  std::vector<int32_t> results_;
};

// Removes the ids through the store's batch removal (in the store's order with
// storeOrder); the caches forget each one.
Removed RemoveElements(const std::vector<int32_t>& ids, bool storeOrder = false) {
  Engine& e = Eng();
  if (ids.empty()) return Removed();
  const int32_t n = static_cast<int32_t>(ids.size());
  OwnStoreChange change;
  const int32_t all = storeOrder ? ffDeleteElsFreeOrder(ids.data(), &n, nullptr, nullptr)
                                 : ffDeleteEls(ids.data(), &n, nullptr);
  change.Done(all == 1, ids.data(), ids.size());
  Removed removed;
  if (all != 1) {
    // Some stayed: an id counts as removed once no element starts there any more. When the
    // store cannot even say that, none counts as removed, so that none leaves its list.
    std::vector<int32_t> types(ids.size(), 0), starts(ids.size(), 1);
    if (ffProGetElTypes(ids.data(), &n, types.data(), starts.data()) != 1) std::fill(starts.begin(), starts.end(), 1);
    for (size_t k = 0; k < ids.size(); ++k) starts[k] = starts[k] == 0 && ids[k] >= 0 ? 1 : 0;
    removed = Removed(std::move(starts));
  }
  // An absent id already reads as -1: only ids the maps hold are written (each new key
  // costs an insertion into a sorted bucket). Many ids: one pass over each map's pairs
  // against marks by id, rather than two lookups per id.
  constexpr size_t kLookupsUpTo = 256;
  if (ids.size() <= kLookupsUpTo) {
    for (int32_t id : ids) {
      if (e.CacheIndex.Get(id) != -1) e.CacheIndex.Set(id, -1);
      if (e.ElementTypeCache.Get(id) != -1) e.ElementTypeCache.Set(id, -1);
    }
    return removed;
  }
  const IdMarks listed = IdMarks::Of(ids);
  const auto held = [&](int32_t key) { return listed.Has(key); };
  e.CacheIndex.SetWhere(held, -1);
  e.ElementTypeCache.SetWhere(held, -1);
  return removed;
}

}  // namespace record_delete

int32_t PackedRecordFolder(const uint8_t* p, size_t n) { return n >= 12 ? record_delete::PackedInt32(p + 8) : -1; }

bool PackedRecordMayHoldOwnRights(const uint8_t* p, size_t n) { return record_delete::MayHoldOwnRights(p, n); }

size_t PackedRecordTableBytes(const uint8_t* p, size_t n) {
  if (n < record_delete::kPackedFixed) return record_delete::kPackedFixed;
  const int16_t count = record_delete::PackedFieldCount(p);
  if (count <= 0 || count > kMaxRecordFields) return record_delete::kPackedFixed;
  return record_delete::kPackedFixed + 8 * static_cast<size_t>(count);
}

void neReadListedElements(const std::vector<int32_t>& ids, std::vector<int32_t>& types, std::vector<uint8_t>& refers,
                          std::vector<int32_t>* folders, std::vector<uint8_t>* ownRights) {
  Engine& e = Eng();
  types.assign(ids.size(), 0);
  refers.assign(ids.size(), 1);
  if (folders) folders->assign(ids.size(), -1);
  if (ownRights) ownRights->assign(ids.size(), 1);
  if ((e.NoDatabaseOpen && !e.PreparingWorkMode) || e.ImportSourceOpen) return;
  // The bytes a few thousand elements at a time, into a buffer that stays in the
  // processor's cache between calls (a buffer for tens of thousands was a third slower
  // over a million records), is not cleared (the store writes what is read of it) and
  // grows when a call's elements do not fit.
  constexpr size_t kPerCall = 2048;
  constexpr size_t kMaxPacked = size_t{64} << 20;
  size_t packedSize = std::clamp<size_t>(std::min(ids.size(), kPerCall) * 128, size_t{64} << 10, size_t{8} << 20);
  std::unique_ptr<uint8_t[]> packed(new uint8_t[packedSize]);
  std::vector<int32_t> lengths(std::min(ids.size(), kPerCall));
  size_t k = 0;
  while (k < ids.size() && e.StoreOpen) {
    const int32_t count = static_cast<int32_t>(std::min(kPerCall, ids.size() - k));
    const int32_t capacity = static_cast<int32_t>(packedSize);
    int32_t answered = 0;
    if (ffReadElsToArr(ids.data() + k, &count, packed.get(), &capacity, lengths.data(), types.data() + k, &answered) !=
            1 ||
        answered <= 0)
      break;
    size_t at = 0;
    for (int32_t j = 0; j < answered; ++j) {
      const int32_t length = lengths[static_cast<size_t>(j)];
      const uint8_t* bytes = packed.get() + at;
      if (length >= 0)
        refers[k + static_cast<size_t>(j)] = record_delete::MayReferToOthers(bytes, static_cast<size_t>(length)) ? 1 : 0;
      if (folders && length >= 12)  // id, form id, folder id
        (*folders)[k + static_cast<size_t>(j)] = record_delete::PackedInt32(bytes + 8);
      if (ownRights && length >= 0)
        (*ownRights)[k + static_cast<size_t>(j)] =
            record_delete::MayHoldOwnRights(bytes, static_cast<size_t>(length)) ? 1 : 0;
      at += length > 0 ? static_cast<size_t>(length) : 0;
    }
    k += static_cast<size_t>(answered);
    if (answered < count && packedSize < kMaxPacked) {
      packedSize *= 2;
      packed.reset(new uint8_t[packedSize]);
    }
  }
  // No answer for the rest (the lock refused, no store): each one is asked as alone.
  for (; k < ids.size(); ++k) types[k] = neGetElementTypeUnnoted(ids[k]);
  // What the type map knows wins, as in the single question; ids below 1 are no elements.
  // Over many ids the map is asked only for those it holds, found in one pass over it.
  int32_t top = 0;
  for (int32_t id : ids) top = std::max(top, id);
  constexpr size_t kAskEachUpTo = 4096;
  std::optional<IdMarks> mapped;
  if (ids.size() > kAskEachUpTo && IdMarks::FlatFits(top, ids.size())) {
    mapped.emplace(ids);
    e.ElementTypeCache.ForEach([&](int32_t key, int32_t) {
      if (key > 0 && key <= top) mapped->Mark(key);
    });
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] < 1) {
      types[i] = 0;
      continue;
    }
    if (mapped && !mapped->Has(ids[i])) continue;
    const int32_t cached = e.ElementTypeCache.Get(ids[i]);
    if (cached != -1) types[i] = cached;
  }
  if (ownRights)
    for (size_t i = 0; i < ids.size(); ++i)
      if (types[i] != kRecordTypeWord) (*ownRights)[i] = 1;
}

bool DeleteSelectionForGood(RootRecord& folder, const std::vector<int32_t>& ids) {
  Engine& e = Eng();
  // As one by one, the first id that is no record or that the user may not delete ends the
  // list there (with its message).
  const std::vector<int32_t> types = neGetElementTypesUnnoted(ids);
  const auto records = std::find_if(types.begin(), types.end(), [](int32_t t) { return t != kRecordTypeWord; });
  std::vector<int32_t> taken(ids.begin(), ids.begin() + (records - types.begin()));
  const std::vector<int16_t> levels =
      e.GetRecordsAccess(taken, std::vector<int32_t>(types.begin(), records), true, -1, int16_t{3});
  taken.resize(static_cast<size_t>(std::find_if(levels.begin(), levels.end(), [](int16_t l) { return l != 3; }) -
                                   levels.begin()));
  // The caller's please-wait display hears that the checks are done, before the removals
  // begin: no window event runs inside the store operation.
  if (Hosts().setProgress) Hosts().setProgress(1, std::string());
  StoreOperation operation;  // the removals and the list without them reach the device together
  const size_t done = DeleteRecordsPermanently(folder, taken, false, true);
  const bool listed = e.neSaveRoot(folder.id, folder);
  const bool durable = operation.End();
  return taken.size() == ids.size() && done == taken.size() && listed && durable;
}

bool DeleteRecordsOfUnheldFolder(int32_t folderId, const std::vector<int32_t>& recordIds,
                                 const std::vector<uint8_t>& refers, size_t& removed, bool& listed) {
  Engine& e = Eng();
  removed = 0;
  listed = false;
  // A copy in memory (the open folder, the cache, a removal noted for a save) would no
  // longer be the list as filed.
  if (folderId < 1 || recordIds.empty() || refers.size() != recordIds.size() || e.NetMode == 2 ||
      e.ImportSourceOpen || folderId == e.RootNow.id || e.RootCacheIndex.Get(folderId) >= 0 ||
      e.LastRootRemoval.id == folderId)
    return false;
  RootRecord head;
  int32_t stored = 0;
  if (!e.neLoadRootHead(folderId, head, &stored) || stored < Engine::kLongRootList) return false;
  // Without access the folder is not written, as when it is loaded for the change.
  if (e.GetFolderAccess(head, -1, 0) < 1) return false;
  std::vector<int32_t> places;
  if (!e.neFindListedPlaces(head, stored, recordIds, places)) return false;
  // The folder is given without its list, which the removals then leave as it is.
  removed = DeleteRecordsPermanently(head, recordIds, false, true, &refers);
  std::vector<std::pair<int32_t, int32_t>> gone;  // (stored place, id) of the records that went
  gone.reserve(removed);
  if (removed == recordIds.size()) {
    for (size_t k = 0; k < recordIds.size(); ++k) gone.emplace_back(places[k], recordIds[k]);
  } else if (removed > 0) {
    const std::vector<int32_t> types = neGetElementTypesUnnoted(recordIds);
    for (size_t k = 0; k < recordIds.size(); ++k)
      if (types[k] != kRecordTypeWord) gone.emplace_back(places[k], recordIds[k]);
  }
  if (gone.empty()) {
    listed = true;
    return true;
  }
  std::sort(gone.begin(), gone.end());
  std::vector<int32_t> at, ids;
  for (const auto& [place, id] : gone) {
    at.push_back(place);
    ids.push_back(id);
  }
  listed = e.neMarkStoredRootEntries(head, stored, at, ids);
  if (!listed) {
    // Refused (the list not as it was read) or a write failed: the folder is loaded whole and
    // saved without them, as the general road does.
    RootRecord folder;
    e.neLoadRoot(folderId, folder, false, true);
    if (folder.state == 0) {
      IdMarks unlist(ids);
      for (int32_t id : ids) unlist.Mark(id);
      e.neTakeOutOfRootList(folder, LastEntryPlaces(folder.recordIds, unlist));
      listed = e.neSaveRoot(folderId, folder);
    }
  }
  return true;
}

size_t DeleteRecordsPermanently(RootRecord& folder, const std::vector<int32_t>& recordIds, bool storeOrder,
                                bool recordsChecked, const std::vector<uint8_t>* refers) {
  Engine& e = Eng();
  // A client copy removes nothing itself: each record goes its own way.
  if (e.NetMode == 2) {
    size_t done = 0;
    const std::vector<int32_t> ids = recordIds;  // each removal changes the folder's list
    for (int32_t id : ids) done += DeleteRecordPermanently(folder, id) ? 1 : 0;
    return done;
  }
  struct Link {
    int32_t related, removed, slot;
  };
  std::vector<Link> links;  // relation pairs that the related records hold
  // Which listed ids are records the user may delete. The types and rights are asked once
  // for the whole list. With the store gone the listed ids cannot be told apart: each is
  // tried, and each that is not removed is reported.
  // An id listed twice is removed once, as the first removal leaves no record for the
  // second to name. recordRefers: whether each record may refer to others, when known.
  // When every candidate is taken as it stands (the common case: a whole list with full
  // rights), the candidates and what was read of them serve as they are, without copies of
  // up to a million entries; recordIds may be the folder's own list, which is changed only
  // after the last use of records below.
  std::vector<int32_t> ownRecords, asked;
  std::vector<uint8_t> ownRefers, askedRefers;
  Engine::StoredRights askedRights;  // read with the types, for a user without full rights
  bool rightsRead = false;
  const std::vector<int32_t>* chosen = &ownRecords;
  const std::vector<uint8_t>* chosenRefers = &ownRefers;
  const bool refersKnown = recordsChecked && refers != nullptr && refers->size() == recordIds.size();
  if (e.StoreOpen) {
    if (!recordsChecked) {
      // The types and what each record may refer to come from one read of their bytes.
      // Their stored rights too, when the rights check would read them again.
      std::vector<int32_t> types;
      std::vector<uint8_t> refersRead;
      Engine::StoredRights read;
      rightsRead = e.RecordsRightsRead(-1, recordIds.size());
      neReadListedElements(recordIds, types, refersRead, rightsRead ? &read.folders : nullptr,
                           rightsRead ? &read.ownRights : nullptr);
      for (size_t k = 0; k < recordIds.size(); ++k) {
        if (types[k] != kRecordTypeWord) continue;
        asked.push_back(recordIds[k]);
        askedRefers.push_back(refersRead[k]);
        if (!rightsRead) continue;
        askedRights.folders.push_back(read.folders[k]);
        askedRights.ownRights.push_back(read.ownRights[k]);
      }
    }
    const std::vector<int32_t>& candidates = recordsChecked ? recordIds : asked;
    const std::vector<uint8_t>* candidateRefers = recordsChecked ? (refersKnown ? refers : nullptr) : &askedRefers;
    const std::vector<int16_t> levels =
        e.GetRecordsAccess(candidates, {}, true, -1, 0, rightsRead ? &askedRights : nullptr);
    IdMarks taken(candidates);
    size_t k = 0;
    while (k < candidates.size() && levels[k] == 3 && taken.Mark(candidates[k])) ++k;
    if (k == candidates.size()) {
      chosen = &candidates;
      if (candidateRefers) chosenRefers = candidateRefers;
    } else {
      // Those taken so far, then the rest that may go (candidates[k] may not).
      ownRecords.assign(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(k));
      if (candidateRefers)
        ownRefers.assign(candidateRefers->begin(), candidateRefers->begin() + static_cast<std::ptrdiff_t>(k));
      for (++k; k < candidates.size(); ++k) {
        if (levels[k] != 3 || !taken.Mark(candidates[k])) continue;
        ownRecords.push_back(candidates[k]);
        if (candidateRefers) ownRefers.push_back((*candidateRefers)[k]);
      }
    }
  } else {
    for (int32_t id : recordIds)
      if (e.GetRecordAccess(id, true, -1) == 3) ownRecords.push_back(id);
    KeepFirstOccurrences(ownRecords);
  }
  const std::vector<int32_t>& records = *chosen;

  // What each record refers to. Most records refer to nothing: their stored bytes, read for
  // many records at a time, say so without making a record; the others are made and
  // looked at.
  std::vector<std::pair<size_t, std::vector<int32_t>>> filesOf;  // (position in records, its stored files)
  const auto lookAt = [&](size_t k) {
    const int32_t id = records[k];
    DbRecord record;
    e.neLoadYqRec(id, record, false);
    std::vector<int32_t> files = StoredFilesOf(record);
    if (!files.empty()) filesOf.emplace_back(k, std::move(files));
    for (int32_t slot = 0; slot <= kMaxRelationSlot; ++slot)
      for (int32_t relatedId : neGetRelatedIds(record, -1, slot, false))
        if (relatedId != id) links.push_back(Link{relatedId, id, slot});
  };
  if (chosenRefers->size() != records.size()) {
    std::vector<int32_t> types;
    neReadListedElements(records, types, ownRefers);
    chosenRefers = &ownRefers;
  }
  const std::vector<uint8_t>& recordRefers = *chosenRefers;
  for (size_t k = 0; k < records.size(); ++k)
    if (recordRefers[k]) lookAt(k);

  // The record elements go first: one that cannot be removed stays whole and listed, and
  // keeps its stored files.
  const record_delete::Removed gone = record_delete::RemoveElements(records, storeOrder);
  // The folder's own list handed over whole (each entry a record taken once): when every
  // record goes the list is let go of without marks of the ids leaving it.
  const bool wholeList = &records == &static_cast<const std::vector<int32_t>&>(folder.recordIds);
  IdMarks unlist(wholeList ? std::vector<int32_t>() : records);  // ids whose last entry leaves the list
  size_t done = 0;
  std::vector<int32_t> files;
  auto withFiles = filesOf.begin();
  for (size_t k = 0; k < records.size(); ++k) {
    const bool hasFiles = withFiles != filesOf.end() && withFiles->first == k;
    const std::vector<int32_t>* itsFiles = hasFiles ? &(withFiles++)->second : nullptr;
    if (!gone[k]) {
      ShowMessageBox(FillPlaceholder(EngineText(3930, 1), static_cast<double>(records[k])), kMbCritical);
      continue;
    }
    ++done;
    if (!wholeList) unlist.Mark(records[k]);
    if (e.RecordNow.id == records[k]) e.RecordNow.id = -1;
    if (itsFiles) files.insert(files.end(), itsFiles->begin(), itsFiles->end());
  }
  // Each removed record loses its last entry in the folder's list, as one removal does. A
  // list that loses every entry (a folder emptied) is let go of, not first copied away from
  // the folder cache that shares it. Else the entries that leave are taken out in place
  // where no one else reads the list (see neTakeOutOfRootList), or the list is copied once
  // without them; a list shared with the cache has their places noted for the folder's
  // save, which then marks them in the file without comparing the lists.
  if (wholeList && done < records.size()) {
    unlist = IdMarks(records);
    for (size_t k = 0; k < records.size(); ++k)
      if (gone[k]) unlist.Mark(records[k]);
  }
  if ((wholeList && done == records.size() && done > 0) || EveryEntryMarkedOnce(folder.recordIds, unlist)) {
    folder.recordIds.clear();
  } else {
    e.neTakeOutOfRootList(folder, LastEntryPlaces(folder.recordIds, unlist));
  }
  // Then their stored files; one that cannot be removed is reported (it only takes space).
  const record_delete::Removed filesGone = record_delete::RemoveElements(files);
  for (size_t k = 0; k < files.size(); ++k) {
    if (!filesGone[k] && e.neIsFileElement(files[k])) {
      ShowMessageBox(FillPlaceholder(EngineText(3930, 0), static_cast<double>(files[k])), kMbCritical);
    }
    e.neAfterFileElementChange(files[k], std::string());
  }
  // The records they were related to, and that stay, no longer list them: each such record
  // is changed and saved once, in every slot, as a single removal leaves it.
  std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> byRelated;  // related -> (removed, slot)
  for (const Link& l : links)
    if (!e.neIsRecordElement(l.removed) && e.neIsRecordElement(l.related))
      byRelated[l.related].emplace_back(l.removed, l.slot);
  for (const auto& [relatedId, pairs] : byRelated) {
    if (!BeginRecordChange(std::to_string(relatedId))) continue;
    DbRecord related;
    e.neLoadYqRec(relatedId, related, false);
    for (const auto& [removedId, slot] : pairs) neRemoveLinkPair(related, removedId, slot);
    const DbRecord source = related;
    e.neSaveYqRec(nullptr, source, related);  // writes the change, or lets go of the hold
  }
  return done;
}

}  // namespace qen
