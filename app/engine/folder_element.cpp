// Folder (root) elements: type word, [property string], colour, icon, id, name, serial,
// record count r, sub-folder count s, parent id, table-sheet id, s sub-folder ids, r
// record ids. The store's query code reads this layout too.
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "store/include/vaultrin.h"

namespace qen {

void Engine::neTransferRoot(bool reading, RootRecord& folder, bool idsSkipped) {
  ElementTransfer& t = Transfer;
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
      ShowMessageBox("SubRoot has incorret ID: " + std::to_string(folder.subFolderIds[i]) + EngineText(535), kMbOk);
      folder.subFolderIds.resize(static_cast<size_t>(i));
      break;
    }
  }
  if (reading) folder.recordIds.assign(static_cast<size_t>(recordCount), 0);
  t.TransferBytes(folder.recordIds.data(), recordCount * 4);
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

bool Engine::ReadRootElement(int32_t id, RootRecord& folder, bool idsSkipped) {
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
  if (!good) {
    // Shown with the defaults and never written back in this state.
    DefaultRootFor(id, folder);
    ShowMessageBox("ERROR: Database Root with ID:" + std::to_string(id) + "is damaged", kMbOk);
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
  RootRecord copy = folder;
  if (ffUpdateElBegin() == 0) return false;
  int32_t typeWord = kFolderTypeWord;
  ffOut4(&typeWord);
  neTransferRoot(false, copy, false);
  return ffUpdateElEnd(&id) != 0;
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
  const int32_t slot = fromMemory ? RootCacheIndex.Get(id) : -1;
  if (slot >= 0 && slot < static_cast<int32_t>(RootCache.size())) {
    folder = RootCache[static_cast<size_t>(slot)];
  } else {
    if (!ReadRootElement(id, folder, idsSkipped)) return;
    if (!idsSkipped && !ImportSourceOpen) neCacheRoot(folder, false);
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

bool Engine::neSaveRoot(int32_t id, const RootRecord& folder) {
  // A folder shown with defaults or emptied for lack of access is never written back.
  if (id < 1 || folder.state != 0) return true;
  if (!neCacheRoot(folder, true)) return true;
  bool ok = true;
  if (NetMode == 2) {
    if (Hosts().netSendChange) {
      const char sep = 8;
      Hosts().netSendChange(std::string("root_changed") + sep + std::to_string(id) + sep + folder.name + sep +
                                std::to_string(folder.color) + sep + folder.icon,
                            false);
    }
  } else if (!neWriteRoot(id, folder)) {
    // The cache must not claim what the file does not hold: the next save tries again.
    RootCacheIndex.Set(folder.id, -1);
    ShowMessageBox(FillPlaceholder(EngineText(3903), folder.name), kMbCritical);
    ok = false;
  }
  if (id == RootNow.id && !ImportSourceOpen) {
    RootNow = folder;
    if (Hosts().updateFolderMenus) Hosts().updateFolderMenus();
  }
  return ok;
}

bool Engine::neCacheRoot(const RootRecord& folder, bool compare) {
  if (folder.id < 1) return true;
  const int32_t slot = RootCacheIndex.Get(folder.id);
  if (slot < 0 || slot >= static_cast<int32_t>(RootCache.size())) {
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
