// Folder (root) elements: type word, [property string], colour, icon, id, name, serial,
// record count r, sub-folder count s, parent id, table-sheet id, s sub-folder ids, r
// record ids. The store's query code reads this layout too. An entry with its high bit set
// is a record that left the list (marked in place); the file keeps such entries until the
// list is next written whole.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/filed_lists.h"
#include "app/engine/record_operations.h"
#include "store/include/vaultrin.h"

namespace qen {

namespace {

// The first entry from i on that is marked as removed (its high bit set: no record id is
// negative), n when none: sixteen entries or'ed at a time, as most lists hold few marks.
size_t NextMarkedEntry(const int32_t* ids, size_t i, size_t n) {
  while (i + 16 <= n) {
    int32_t any = 0;
    for (size_t k = 0; k < 16; ++k) any |= ids[i + k];
    if (any < 0) break;
    i += 16;
  }
  while (i < n && ids[i] >= 0) ++i;
  return i;
}

// Entries of a stored list marked as removed leave the list; their places in it go to
// `marks`. The file keeps a list's marks from one session to the next (until they reach an
// eighth of it), so every reading closes them up: the stretches between marks move down
// whole.
void DropMarkedEntries(std::vector<int32_t>& ids, std::vector<int32_t>& marks) {
  marks.clear();
  const size_t n = ids.size();
  size_t at = NextMarkedEntry(ids.data(), 0, n);
  size_t kept = at;
  while (at < n) {
    marks.push_back(static_cast<int32_t>(at));
    const size_t from = at + 1;
    at = NextMarkedEntry(ids.data(), from, n);
    if (at > from) std::memmove(ids.data() + kept, ids.data() + from, (at - from) * sizeof(int32_t));
    kept += at - from;
  }
  ids.resize(kept);
}

}  // namespace

void Engine::neTransferRoot(bool reading, RootRecord& folder, bool idsSkipped, bool recordIdsApart) {
  ElementTransfer& t = Transfer;
  if (reading) LastReadRootMarks.clear();
  t.SetTransferDirection(reading);
  if (!reading || LastElementType >= kFolderTypeWord) {
    t.TransferString(folder.props);
  } else {
    folder.props.clear();
  }
  int32_t recordCount = static_cast<int32_t>(folder.recordIds.size());
  int32_t subCount = static_cast<int32_t>(folder.subFolderIds.size());
  t.TransferInt32(folder.color);
  t.TransferString(folder.icon);
  t.TransferInt32(folder.id);
  t.TransferString(folder.name);
  t.TransferInt32(folder.serial);
  t.TransferInt32(recordCount);
  t.TransferInt32(subCount);
  t.TransferInt32(folder.parentId);
  t.TransferInt32(folder.sheetId);
  if (subCount > kMaxSubFolders || subCount < 0) {
    ShowMessageBox("ERROR: Incorrect number of subroots in the root: " + std::to_string(folder.id) + " - " +
                       std::to_string(recordCount) + " - " + std::to_string(subCount) + " - " +
                       std::to_string(folder.parentId),kMbOk);
    subCount = 0;
  }
  if (recordCount > kMaxFolderRecords || recordCount < 0) {
    recordCount = 0;
    ShowMessageBox("ERROR: Incorrect number of records in the root: " + std::to_string(folder.id), kMbOk);
  }
  if (idsSkipped) return;
  if (reading) {
    // Counts the element cannot hold are damage, not lists.
    if (static_cast<int64_t>(subCount + recordCount) * 4 > t.BytesLeft()) {
      t.MarkDamaged();
      subCount = recordCount = 0;
    }
    folder.subFolderIds.assign(static_cast<size_t>(subCount), 0);
  }
  t.TransferBytes(folder.subFolderIds.data(), subCount * 4);
  for (int32_t i = 0; i < subCount; ++i) {
    if (folder.subFolderIds[i] < 4) {
      ShowMessageBox(DamagedNotice("SubRoot has incorret ID: " + std::to_string(folder.subFolderIds[i])), kMbOk);
      // Writing changes nothing of the folder (neWriteRoot relies on it): the list is written.
      if (reading) folder.subFolderIds.resize(static_cast<size_t>(i));
      break;
    }
  }
  if (reading) {
    // Read a piece at a time into room reserved for all of them: a million entries are not
    // first set to zero only to be overwritten.
    std::vector<int32_t>& ids = folder.recordIds.Refill();
    if (recordCount > 0 && int64_t{t.BytesLeft()} >= int64_t{4} * recordCount) {
      if (ids.capacity() < static_cast<size_t>(recordCount)) {
        std::vector<int32_t> room = LargeIdRoom::Take(static_cast<size_t>(recordCount));
        if (room.capacity() > 0) ids.swap(room);
      }
      ids.reserve(static_cast<size_t>(recordCount));
      std::array<int32_t, 4096> piece;
      for (int32_t done = 0; done < recordCount;) {
        const int32_t n = std::min<int32_t>(recordCount - done, static_cast<int32_t>(piece.size()));
        t.TransferBytes(piece.data(), n * 4);
        ids.insert(ids.end(), piece.begin(), piece.begin() + n);
        done += n;
      }
    } else {
      // A list longer than the element reads as zeros and marks the transfer damaged.
      ids.assign(static_cast<size_t>(std::max(recordCount, 0)), 0);
      t.TransferBytes(ids.data(), recordCount * 4);
    }
    DropMarkedEntries(ids, LastReadRootMarks);
    // How far the list rises is learnt now, while its entries have just passed through the
    // processor's cache: a removal or a move of a selection finds its entries there by
    // halving, and would otherwise take a pass over the whole list from memory first.
    (void)folder.recordIds.RisingFront();
  } else if (!recordIdsApart) {
    // Writing only reads the bytes: a list shared with the cache stays shared.
    t.TransferBytes(const_cast<int32_t*>(folder.recordIds.data()), recordCount * 4);
  }
}

// The stand-in for a folder that cannot be read. It draws no serial number from the head:
// showing a damaged folder must not change the database.
void Engine::DefaultRootFor(int32_t id, RootRecord& folder) {
  const int32_t serial = HeadData.nextFolderSerial;
  neInitRoot(folder, CurrentUserIndex);
  HeadData.nextFolderSerial = serial;
  folder.id = id;
  folder.state = 2;
}

bool Engine::ReadLongRootList(int32_t id, RootRecord& folder) {
  // (Shorter lists are read whole with the element, and may come from the cache. The top
  // folder's head reads with no parent, which its element need not hold.)
  if (id == kTopFolderId) return false;
  const uint32_t changesBefore = ffProGetChangeCount();
  RootRecord head;
  int32_t count = 0;
  if (!neLoadRootHead(id, head, &count) || count < kLongRootList) return false;
  // The record ids follow the type word, the properties, colour, icon, id, name and serial
  // (each text after its length), the two counts, parent and sheet, and the sub-folder ids.
  const int64_t listAt = 44 + static_cast<int64_t>(head.props.size() + head.icon.size() + head.name.size()) +
                         4 * static_cast<int64_t>(head.subFolderIds.size());
  const int64_t total = listAt + int64_t{4} * count;
  if (total > std::numeric_limits<int32_t>::max()) return false;
  std::vector<int32_t> ids = LargeIdRoom::Take(static_cast<size_t>(count));
  ids.reserve(static_cast<size_t>(count));
  // A window at a time, each read straight from the file into a buffer that stays in the
  // processor's cache: no copy of the whole element in between.
  std::vector<int32_t> window(16384);
  int32_t signs = 0;  // the high bits of every entry or'ed: whether any is marked
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min<int32_t>(count - done, static_cast<int32_t>(window.size()));
    const int32_t offset = static_cast<int32_t>(listAt + int64_t{4} * done), capacity = 4 * n;
    int32_t got = 0, whole = 0;
    if (ffReadElRange(&id, &offset, window.data(), &capacity, &got, &whole) == 0 || got != capacity ||
        whole != total)
      return false;
    for (int32_t k = 0; k < n; ++k) signs |= window[static_cast<size_t>(k)];
    ids.insert(ids.end(), window.begin(), window.begin() + n);
    done += n;
  }
  // Each window was read under the lock on its own: a change between them (a client of the
  // serving copy) may have mixed two lists. The general read then reads the element whole.
  if (ffProGetChangeCount() != changesBefore) return false;
  LastElementType = kFolderTypeWord;
  LastReadOk = 1;
  head.recordIds = SharedIdList(std::move(ids));
  folder = std::move(head);
  // Marked entries are looked for in the windows while they are in the processor's cache,
  // not by another pass over the whole list.
  if (signs < 0)
    DropMarkedEntries(folder.recordIds.Edit(), LastReadRootMarks);
  else
    LastReadRootMarks.clear();
  (void)folder.recordIds.RisingFront();  // as the general read learns it
  return true;
}

bool Engine::ReadRootElement(int32_t id, RootRecord& folder, bool idsSkipped) {
  bool good = false;
  if (!idsSkipped && !ImportSourceOpen && NetMode != 2 && ReadLongRootList(id, folder)) {
    good = true;
  } else {
    good = ReadRootWhole(id, folder, idsSkipped);
  }
  return FinishRootRead(id, folder, idsSkipped, good);
}

bool Engine::ReadRootWhole(int32_t id, RootRecord& folder, bool idsSkipped) {
  ffReadElBegin(&id, &LastReadOk);
  bool good = LastReadOk != 0;
  if (good) {
    Transfer.BeginRead();
    ffIn4(&LastElementType);
    // Anything but a folder element (a placeholder never saved, an id of another kind)
    // would be read as garbage counts and lists.
    good = LastElementType == kFolderTypeWord || LastElementType == kOldFolderTypeWord;
    if (good) {
      // Skipped lists are not read: the folder then carries none.
      folder.subFolderIds.clear();
      folder.recordIds.clear();
      neTransferRoot(true, folder, idsSkipped);
      good = !Transfer.Damaged();
    }
    ffReadElEnd();
  }
  return good;
}

bool Engine::FinishRootRead(int32_t id, RootRecord& folder, bool idsSkipped, bool good) {
  // What the file's list holds of marked entries, for the removals that follow and the
  // closing up (the own file's only: a client's folders are the serving copy's).
  if (good && !idsSkipped && !ImportSourceOpen && NetMode != 2) {
    if (LastReadRootMarks.empty())
      RootMarks.erase(id);
    else
      RootMarks[id] = LastReadRootMarks;
  }
  if (!good) {
    // Shown with the defaults and never written back in this state.
    DefaultRootFor(id, folder);
    const std::string why = RemoteReadFailure();
    if (NetMode == 2 && why.empty() && LastReadOk == 0) {
      // The serving copy answered, with nothing: it does not give a folder the user may
      // not see. Nothing is damaged, and the stand-in grants nothing.
      folder.props.clear();
      ParSet(folder.props, "!c", "1");
      return false;
    }
    if (!why.empty())
      ShowMessageBox("Folder " + std::to_string(id) + " could not be read from the serving copy. " + why, kMbOk);
    else
      ShowMessageBox(DamagedNotice("ERROR: Database Root with ID:" + std::to_string(id) + " is damaged"), kMbOk);
    return false;
  }
  folder.state = 0;
  return true;
}

bool Engine::neReadRoot(int32_t id, RootRecord& folder) {
  if (!ReadRootElement(id, folder, false)) return false;
  if (id == kTopFolderId) folder.parentId = -1;
  return true;
}

bool Engine::neWriteRoot(int32_t id, const RootRecord& folder) {
  if (id < 1 || folder.state != 0) return false;
  OwnStoreChange change;
  if (ffUpdateElBegin() == 0) return false;
  int32_t typeWord = kFolderTypeWord;
  ffOut4(&typeWord);
  // The writing direction of the transfer reads the folder only: no copy of a list that may
  // hold a million ids (fresh memory for it cost more than writing it). The record ids go to
  // the store from the list itself, which writes them from there where it rewrites the list
  // in place.
  neTransferRoot(false, const_cast<RootRecord&>(folder), false, true);
  const size_t ids = folder.recordIds.size();
  const int32_t idBytes = ids <= static_cast<size_t>(kMaxFolderRecords) ? static_cast<int32_t>(ids * 4) : 0;  // as counted
  // A list that lost entries keeps its place and size in the file: giving up the old place
  // then costs one move rather than a move per piece at the file's end.
  const bool written = ffUpdateElEndKeepingSizeWith(&id, folder.recordIds.data(), &idBytes) != 0;
  change.Done(written, id);
  if (!written) return false;
  if (!ImportSourceOpen) RootMarks.erase(id);  // written whole: no marked entries
  return true;
}

void Engine::neLoadRoot(int32_t id, RootRecord& folder, bool idsSkipped, bool fresh) {
  if (id <= 0) {
    TraceLog(2, "Trying to read root with ID<=0");
    DefaultRootFor(id, folder);
    return;
  }
  const bool fromMemory = !fresh && !ImportSourceOpen;
  if (fromMemory && id == RootNow.id) {
    folder = RootNow;
    return;
  }
  // A fresh load wants the folder as the file holds it, which the cached copy is while the
  // file has not changed it since it was known to be (a client's folders are the serving
  // copy's).
  const bool ownFile = !ImportSourceOpen && NetMode != 2;
  const bool asFiled = fresh && !idsSkipped && ownFile && IsListFiled(id);
  const int32_t slot = fromMemory || asFiled ? RootCacheIndex.Get(id) : -1;
  if (slot >= 0 && slot < static_cast<int32_t>(RootCache.size())) {
    folder = RootCache[static_cast<size_t>(slot)];
  } else {
    // Taken before the read: a change from elsewhere while it ran leaves the copy unknown.
    const uint32_t stand = FiledListsStand();
    if (!ReadRootElement(id, folder, idsSkipped)) return;
    if (!idsSkipped && !ImportSourceOpen) neCacheRoot(folder, false);
    if (!idsSkipped && ownFile && RootCacheIndex.Get(id) >= 0) NoteListFiled(id, stand);
  }
  folder.state = 0;
  if (GetFolderAccess(folder, -1, 0) < 1) {
    folder.recordIds.clear();
    folder.subFolderIds.clear();
    folder.state = 1;
  }
  if (id == kTopFolderId) folder.parentId = -1;
  if (fresh && !ImportSourceOpen && id == RootNow.id) RootNow = folder;
}

namespace {

// Where the record count and the lists lie in a folder element of the current layout.
struct RootPlace {
  int32_t countAt = 0;   // element position of the record count
  int64_t listsAt = 0;   // of the first sub-folder id
};

RootPlace PlaceOf(const RootRecord& head) {
  RootPlace p;
  p.countAt = static_cast<int32_t>(4 + 4 + head.props.size() + 4 + 4 + head.icon.size() + 4 + 4 + head.name.size() + 4);
  p.listsAt = int64_t{p.countAt} + 16;
  return p;
}

// Everything but the record ids is the same.
bool SameHead(const RootRecord& before, const RootRecord& after) {
  return before.icon == after.icon && before.color == after.color && before.id == after.id &&
         before.name == after.name && before.props == after.props && before.serial == after.serial &&
         before.parentId == after.parentId && before.sheetId == after.sheetId &&
         before.subFolderIds == after.subFolderIds;
}

// Everything but the record ids is as stored, and the record ids of `before` begin those of
// `after`: a change that only files more records.
bool OnlyRecordsAdded(const RootRecord& before, const RootRecord& after) {
  return before.recordIds.size() < after.recordIds.size() && SameHead(before, after) &&
         std::equal(before.recordIds.begin(), before.recordIds.end(), after.recordIds.begin());
}

// Everything but the record ids is as stored, and the record ids of `after` are those of
// `before` less some, in the same order: a change that only takes records out. at: the
// places in `before` of the entries that left, ascending; ids: theirs. Gives up (false)
// past `most` entries gone.
bool OnlyRecordsRemoved(const RootRecord& before, const RootRecord& after, size_t most, std::vector<int32_t>& at,
                        std::vector<int32_t>& ids) {
  at.clear();
  ids.clear();
  const std::vector<int32_t>& b = before.recordIds;
  const std::vector<int32_t>& a = after.recordIds;
  if (a.size() >= b.size() || b.size() - a.size() > most || !SameHead(before, after)) return false;
  // The stretches the two lists share are passed over a block at a time (a list of a
  // million entries that lost a few hundred is mostly such stretches).
  constexpr size_t kBlock = 64;
  size_t i = 0, j = 0;
  while (i < b.size()) {
    while (j + kBlock <= a.size() && i + kBlock <= b.size() &&
           std::memcmp(b.data() + i, a.data() + j, kBlock * sizeof(int32_t)) == 0) {
      i += kBlock;
      j += kBlock;
    }
    const size_t stop = std::min(b.size(), i + kBlock);
    for (; i < stop; ++i) {
      if (j < a.size() && b[i] == a[j]) {
        ++j;
        continue;
      }
      if (at.size() == b.size() - a.size()) return false;  // after holds an id before does not
      at.push_back(static_cast<int32_t>(i));
      ids.push_back(b[i]);
    }
  }
  return j == a.size();
}

}  // namespace

bool Engine::neLoadRootHead(int32_t id, RootRecord& folder, int32_t* recordCount) {
  *recordCount = 0;
  if (id < 1) return false;
  std::vector<uint8_t> buf;
  int32_t capacity = 4096;
  for (int round = 0; round < 2; ++round) {
    buf.assign(static_cast<size_t>(capacity), 0);
    int32_t got = 0, total = 0;
    if (ffReadElStart(&id, buf.data(), &capacity, &got, &total) == 0) return false;
    size_t at = 0;
    bool fits = true;
    const auto int32 = [&](int32_t& v) {
      if (at + 4 > static_cast<size_t>(got)) return fits = false;
      std::memcpy(&v, buf.data() + at, 4);
      at += 4;
      return true;
    };
    const auto text = [&](std::string& v) {
      int32_t n = 0;
      if (!int32(n)) return false;
      if (n < 0 || n > kMaxStoredString) return false;
      if (at + static_cast<size_t>(n) > static_cast<size_t>(got)) return fits = false;
      v.assign(reinterpret_cast<const char*>(buf.data() + at), static_cast<size_t>(n));
      at += static_cast<size_t>(n);
      return true;
    };
    int32_t type = 0, count = 0, subs = 0;
    RootRecord f;
    const bool read = int32(type) && type == kFolderTypeWord && text(f.props) && int32(f.color) && text(f.icon) &&
                      int32(f.id) && text(f.name) && int32(f.serial) && int32(count) && int32(subs) &&
                      int32(f.parentId) && int32(f.sheetId);
    if (read && subs >= 0 && subs <= kMaxSubFolders && count >= 0 && count <= kMaxFolderRecords) {
      f.subFolderIds.assign(static_cast<size_t>(subs), 0);
      if (subs > 0 && at + 4 * static_cast<size_t>(subs) > static_cast<size_t>(got)) {
        fits = false;
      } else {
        if (subs > 0) std::memcpy(f.subFolderIds.data(), buf.data() + at, 4 * static_cast<size_t>(subs));
        at += 4 * static_cast<size_t>(subs);
        // Only an element that holds exactly its lists, and sub-folder ids that are sound.
        if (int64_t{total} != static_cast<int64_t>(at) + int64_t{4} * count) return false;
        if (std::any_of(f.subFolderIds.begin(), f.subFolderIds.end(), [](int32_t s) { return s < 4; })) return false;
        f.state = 0;
        if (id == kTopFolderId) f.parentId = -1;
        folder = std::move(f);
        *recordCount = count;
        return true;
      }
    }
    // A start too short for the texts is read once more, as long as the element needs.
    if (fits || got >= total) return false;
    capacity = std::min<int32_t>(total, kMaxStoredString);
  }
  return false;
}

bool Engine::neAppendRootRecordIds(const RootRecord& head, int32_t oldCount, const int32_t* ids, int32_t n) {
  int32_t id = head.id;
  if (id < 1 || n < 0 || oldCount < 0) return false;
  if (n == 0) return true;
  // Past the most a list holds (counting entries marked as removed), the folder is written
  // whole, which closes the list up.
  if (int64_t{oldCount} + n > kMaxFolderRecords) return false;
  const RootPlace place = PlaceOf(head);
  const int64_t expected = place.listsAt + 4 * static_cast<int64_t>(head.subFolderIds.size()) + int64_t{4} * oldCount;
  if (expected > std::numeric_limits<int32_t>::max() - int64_t{4} * n) return false;
  // The ids first, past the count that still says how many belong to the list; then the
  // count, one small rewrite in place. The store checks the element's length against what
  // the head and the old count make, so a folder changed since it was read is not touched.
  const int32_t length = static_cast<int32_t>(expected), bytes = 4 * n, four = 4;
  const int32_t count = oldCount + n;
  OwnStoreChange change;
  const bool appended = ffAppendElPatched(&id, &length, ids, &bytes, &place.countAt, &count, &oldCount, &four) != 0;
  change.Done(appended, id);
  return appended;
}

bool Engine::neSaveRoot(int32_t id, const RootRecord& folder) {
  // A folder shown with defaults or emptied for lack of access is never written back.
  if (id < 1 || folder.state != 0) return true;
  // A folder that only gained records (as the file holds it, by the cache) adds their ids
  // to its element instead of writing its whole list again; one that only lost records
  // marks their entries.
  const int32_t cachedAt = RootCacheIndex.Get(folder.id);
  int32_t filed = -1, listed = -1;
  bool inPlace = false;  // the cache's copy holds this very list, not the list as filed
  std::vector<int32_t> removedAt, removedIds;
  if (NetMode != 2 && !ImportSourceOpen && id == folder.id && cachedAt >= 0 &&
      cachedAt < static_cast<int32_t>(RootCache.size()) && RootCache[static_cast<size_t>(cachedAt)].state == 0) {
    const RootRecord& before = RootCache[static_cast<size_t>(cachedAt)];
    const auto marks = RootMarks.find(id);
    const size_t marked = marks == RootMarks.end() ? 0 : marks->second.size();
    RootRemoval& noted = LastRootRemoval;
    // A batch delete that took the entries out of the very list the cache held left the
    // cache holding the list after too: the list as filed is known from the note alone.
    inPlace = noted.inPlace && noted.id == id && noted.after.SharesWith(folder.recordIds) &&
              before.recordIds.SharesWith(folder.recordIds);
    const size_t listedBefore = inPlace ? noted.beforeSize : before.recordIds.size();
    // Physical entries: those listed and those marked. The list is closed up instead once
    // an eighth of it would be marks.
    const size_t stored = listedBefore + marked;
    if (!inPlace && OnlyRecordsAdded(before, folder)) {
      filed = static_cast<int32_t>(before.recordIds.size());
      listed = static_cast<int32_t>(stored);
    } else if (stored / 8 > marked) {
      // The places the batch delete noted, while both lists are the very ones it saw; else
      // the places found by comparing the lists.
      if (noted.id == id && noted.after.SharesWith(folder.recordIds) &&
          (inPlace || noted.before.SharesWith(before.recordIds)) && noted.at.size() <= stored / 8 - marked &&
          SameHead(before, folder)) {
        removedAt = std::move(noted.at);
        removedIds = std::move(noted.ids);
        listed = static_cast<int32_t>(listedBefore);
      } else if (!inPlace && OnlyRecordsRemoved(before, folder, stored / 8 - marked, removedAt, removedIds)) {
        listed = static_cast<int32_t>(before.recordIds.size());
      }
    }
  }
  // A note is for the save that follows its removal only (and holds two lists till then).
  LastRootRemoval = RootRemoval{};
  const uint32_t stand = FiledListsStand();
  // (A cache that holds this very list after a removal in place is not as filed: it is
  // written all the same.)
  if (!neCacheRoot(folder, !inPlace)) return true;
  bool ok = true;
  if (NetMode == 2) {
    if (Hosts().netSendChange) {
      const char sep = 8;
      Hosts().netSendChange(std::string("root_changed") + sep + std::to_string(id) + sep + folder.name + sep +
                                std::to_string(folder.color) + sep + folder.icon,
                            false);
    }
  } else if (!(filed >= 0 && neAppendRootRecordIds(folder, listed, folder.recordIds.data() + filed,
                                                    static_cast<int32_t>(folder.recordIds.size()) - filed)) &&
             !(!removedAt.empty() && neMarkRootRecordIds(folder, listed, removedAt, removedIds)) &&
             !neWriteRoot(id, folder)) {
    // The cache must not claim what the file does not hold: the next save tries again.
    RootCacheIndex.Set(folder.id, -1);
    ShowMessageBox(FillPlaceholder(EngineText(3903), folder.name), kMbCritical);
    ok = false;
  } else if (NetMode != 2 && !ImportSourceOpen && id == folder.id && RootCacheIndex.Get(id) >= 0) {
    NoteListFiled(id, stand);  // the list saved is the one cached
  }
  if (id == RootNow.id && !ImportSourceOpen) {
    RootNow = folder;
    if (Hosts().updateFolderMenus) Hosts().updateFolderMenus();
  }
  return ok;
}

void Engine::neTakeOutOfRootList(RootRecord& folder, std::vector<int32_t> at) {
  if (at.empty()) return;
  if (!folder.recordIds.Shared()) {
    folder.recordIds.ErasePlaces(at);
    return;
  }
  RootRemoval note;
  note.id = folder.id;
  note.ids.reserve(at.size());
  for (int32_t p : at) note.ids.push_back(folder.recordIds[static_cast<size_t>(p)]);
  note.beforeSize = folder.recordIds.size();
  // The folder cache's copy (and the open folder's) share the list as filed. When no one
  // else holds it, the entries are taken out in place and those copies get the list after
  // as well: a million entries are not copied into fresh memory (4 MB, and the time to
  // fault it in), and the save marks them from the note all the same. The cache's copy is
  // not known as filed until then.
  std::vector<SharedIdList*> holders;
  const int32_t cachedAt = RootCacheIndex.Get(folder.id);
  if (cachedAt >= 0 && cachedAt < static_cast<int32_t>(RootCache.size()))
    holders.push_back(&RootCache[static_cast<size_t>(cachedAt)].recordIds);
  if (RootNow.id == folder.id) holders.push_back(&RootNow.recordIds);
  std::erase_if(holders,
                [&](const SharedIdList* h) { return h == &folder.recordIds || !h->SharesWith(folder.recordIds); });
  for (SharedIdList* h : holders) *h = SharedIdList();
  note.inPlace = !folder.recordIds.Shared();
  if (note.inPlace) {
    folder.recordIds.ErasePlaces(at);
    for (SharedIdList* h : holders) *h = folder.recordIds;
    ForgetListFiled(folder.id);
  } else {
    note.before = folder.recordIds;
    for (SharedIdList* h : holders) *h = note.before;  // as they held it
    folder.recordIds.ErasePlaces(at);
  }
  note.after = folder.recordIds;
  note.at = std::move(at);
  LastRootRemoval = std::move(note);
}

bool Engine::neMarkRootRecordIds(const RootRecord& head, int32_t listedBefore, const std::vector<int32_t>& removedAt,
                                 const std::vector<int32_t>& removedIds) {
  int32_t id = head.id;
  if (id < 1 || listedBefore < 0 || removedAt.empty() || removedAt.size() != removedIds.size()) return false;
  std::vector<int32_t>& marks = RootMarks[id];
  // The places in the stored list: the n-th entry listed is the n-th one not marked.
  std::vector<int32_t> at(removedAt.size());
  size_t j = 0;
  for (size_t k = 0; k < removedAt.size(); ++k) {
    while (j < marks.size() && marks[j] <= removedAt[k] + static_cast<int32_t>(j)) ++j;
    at[k] = removedAt[k] + static_cast<int32_t>(j);
  }
  const int64_t stored = int64_t{listedBefore} + static_cast<int64_t>(marks.size());
  if (stored > std::numeric_limits<int32_t>::max()) return false;
  const bool marked = neMarkStoredRootEntries(head, static_cast<int32_t>(stored), at, removedIds);
  if (!marked && RootMarkCount(id) == 0) RootMarks.erase(id);
  return marked;
}

bool Engine::neMarkStoredRootEntries(const RootRecord& head, int32_t stored, const std::vector<int32_t>& places,
                                     const std::vector<int32_t>& ids) {
  int32_t id = head.id;
  if (id < 1 || stored < 0 || places.empty() || places.size() != ids.size()) return false;
  const RootPlace place = PlaceOf(head);
  const int64_t listAt = place.listsAt + 4 * static_cast<int64_t>(head.subFolderIds.size());
  const int64_t length = listAt + 4 * int64_t{stored};
  if (length > std::numeric_limits<int32_t>::max()) return false;
  const int32_t length32 = static_cast<int32_t>(length), listAt32 = static_cast<int32_t>(listAt);
  const int32_t count = static_cast<int32_t>(places.size());
  OwnStoreChange change;
  const bool marked = ffMarkEntries(&id, &length32, &listAt32, &count, places.data(), ids.data()) != 0;
  change.Done(marked, id);
  if (!marked) return false;
  // Known marks of a folder read in this session take the new ones in; a folder never read
  // has none known, which says that its list may hold some.
  if (const auto known = RootMarks.find(id); known != RootMarks.end()) {
    std::vector<int32_t> merged(known->second.size() + places.size());
    std::merge(known->second.begin(), known->second.end(), places.begin(), places.end(), merged.begin());
    known->second = std::move(merged);
  }
  return true;
}

bool Engine::neFindListedPlaces(const RootRecord& head, int32_t stored, const std::vector<int32_t>& ids,
                                std::vector<int32_t>& places) {
  int32_t id = head.id;
  places.assign(ids.size(), -1);
  if (id < 1 || stored < kLongRootList || NetMode == 2 || ImportSourceOpen) return false;
  const int64_t listAt = PlaceOf(head).listsAt + 4 * static_cast<int64_t>(head.subFolderIds.size());
  const int64_t total = listAt + int64_t{4} * stored;
  if (total > std::numeric_limits<int32_t>::max()) return false;
  const uint32_t changesBefore = ffProGetChangeCount();
  // A window of entries around each place looked at: a selection of neighbours is found in
  // one or two windows, ids spread over the list each in its own.
  constexpr int64_t kWindow = 256;
  std::vector<int32_t> window(static_cast<size_t>(kWindow));
  int64_t from = 0, held = 0;  // the window holds entries [from, from + held)
  int64_t seen = 0, marked = 0;
  const auto read = [&](int64_t at) {
    from = std::clamp<int64_t>(at - kWindow / 2, 0, stored - kWindow);
    held = 0;
    const int32_t offset = static_cast<int32_t>(listAt + 4 * from), capacity = static_cast<int32_t>(4 * kWindow);
    int32_t got = 0, whole = 0;
    if (ffReadElRange(&id, &offset, window.data(), &capacity, &got, &whole) == 0 || got != capacity || whole != total)
      return false;
    held = kWindow;
    seen += kWindow;
    for (int32_t v : window) marked += v < 0 ? 1 : 0;
    return true;
  };
  // A marked entry keeps its id under the high bit, and with it its place in the order.
  const auto key = [&](int64_t k) { return static_cast<int64_t>(window[static_cast<size_t>(k - from)] & 0x7FFFFFFF); };
  // The ends of the list, for the first guess.
  if (!read(0)) return false;
  const int64_t first = key(0);
  if (!read(stored - 1)) return false;
  const int64_t last = key(stored - 1);
  std::vector<size_t> order(ids.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ids[a] < ids[b]; });
  int64_t before = -1, beforeId = 0;  // the last place found, and its id
  for (size_t k : order) {
    const int64_t x = ids[k];
    if (x < 1 || (before >= 0 && x == beforeId)) return false;
    // Where a list rising by one from entry to entry would hold it: one window read for
    // each id of a list as its records were made.
    int64_t guess = before >= 0   ? before + (x - beforeId)
                    : last > first ? (x - first) * (stored - 1) / (last - first)
                                   : stored / 2;
    int64_t lo = 0, hi = stored;  // a rising list holds x within [lo, hi)
    int64_t found = -1;
    // Each round leaves out the window it read; every fourth halves what is left.
    for (int round = 0; round < 64 && lo < hi && found < 0; ++round) {
      guess = std::clamp(round % 4 == 3 ? lo + (hi - lo) / 2 : guess, lo, hi - 1);
      if ((guess < from || guess >= from + held) && !read(guess)) return false;
      // Mostly the guess itself (neighbours, a list without gaps); else the window is looked over.
      if (window[static_cast<size_t>(guess - from)] == x) {
        found = guess;
        break;
      }
      for (int64_t j = from; j < from + held; ++j)
        if (window[static_cast<size_t>(j - from)] == x) found = j;
      if (found >= 0) break;
      const int64_t low = key(from), high = key(from + held - 1);
      if (x < low) {
        hi = std::min(hi, from);
        guess = from - 1 - (low - x);
      } else if (x > high) {
        lo = std::max(lo, from + held);
        guess = from + held + (x - high - 1);
      } else {
        return false;  // not where a rising list would hold it
      }
    }
    if (found < 0) return false;
    places[k] = static_cast<int32_t>(found);
    before = found;
    beforeId = x;
  }
  // Each window read under the lock on its own: a change between them may have moved the
  // list (marking checks each entry again all the same).
  if (ffProGetChangeCount() != changesBefore) return false;
  return marked * 8 < seen;
}

bool Engine::neCacheRoot(const RootRecord& folder, bool compare) {
  if (folder.id < 1) return true;
  const int32_t slot = RootCacheIndex.Get(folder.id);
  // A copy put in the cache is not known as filed until its reader or saver says so.
  if (slot < 0 || slot >= static_cast<int32_t>(RootCache.size())) {
    ForgetListFiled(folder.id);
    // A full cache takes no new folders; they are read from the store every time.
    if (static_cast<int>(RootCache.size()) < kRootCacheSlots) {
      RootCache.push_back(folder);
      RootCacheIndex.Set(folder.id, static_cast<int32_t>(RootCache.size()) - 1);
    }
    return true;
  }
  RootRecord& cached = RootCache[static_cast<size_t>(slot)];
  if (compare && neRootsEqual(cached, folder)) return false;
  cached = folder;
  ForgetListFiled(folder.id);
  return true;
}

bool Engine::neRootsEqual(const RootRecord& a, const RootRecord& b) {
  return a.icon == b.icon && a.color == b.color && a.id == b.id && a.name == b.name && a.props == b.props &&
         a.serial == b.serial && a.parentId == b.parentId && a.sheetId == b.sheetId && a.recordIds == b.recordIds &&
         a.subFolderIds == b.subFolderIds;
}

void Engine::neInitRoot(RootRecord& folder, int32_t userIndex) {
  folder = RootRecord{};
  folder.id = 0;
  folder.parentId = kTopFolderId;
  folder.sheetId = -2;
  folder.color = Rgb(240, 240, 240);
  folder.name = EngineText(12, 1);
  folder.icon = "<ico>root";
  const int32_t owner = userIndex >= 0 && userIndex < userCount && userIndex < static_cast<int32_t>(Users.size())
                            ? Users[userIndex].id
                            : 0;
  ParSet(folder.props, "!o", std::to_string(owner));
  folder.serial = HeadData.nextFolderSerial++;
  if (HeadData.nextFolderSerial >= 2147483000) HeadData.nextFolderSerial = 1;
}

}  // namespace qen
