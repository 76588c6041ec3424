// Folder (root) elements: type word, [property string], colour, icon, id, name, serial,
// record count r, sub-folder count s, parent id, table-sheet id, s sub-folder ids, r
// record ids. The store's query code reads this layout too.
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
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
                       std::to_string(folder.parentId),
                   0);
    subCount = 0;
  }
  if (recordCount > kMaxFolderRecords || recordCount < 0) {
    recordCount = 0;
    ShowMessageBox("ERROR: Incorrect number of records in the root: " + std::to_string(folder.id), 0);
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
      ShowMessageBox("SubRoot has incorret ID: " + std::to_string(folder.subFolderIds[i]) + EngineText(535), 0);
      folder.subFolderIds.resize(static_cast<size_t>(i));
      break;
    }
  }
  if (reading) folder.recordIds.assign(static_cast<size_t>(recordCount), 0);
  t.TransferBytes(folder.recordIds.data(), recordCount * 4);
}

bool Engine::neReadRoot(int32_t id, RootRecord& folder) {
  ffReadElBegin(&id, &LastReadOk);
  if (LastReadOk == 0) {
    neInitRoot(folder, CurrentUserIndex);
    folder.id = id;
    folder.state = 2;
    ShowMessageBox("ERROR: Database Root with ID:" + std::to_string(id) + "is damaged", 0);
    return false;
  }
  Transfer.BeginRead();
  ffIn4(&LastElementType);
  neTransferRoot(true, folder, false);
  const bool damaged = Transfer.Damaged();
  ffReadElEnd();
  folder.state = damaged ? 2 : 0;
  if (id == kTopFolderId) folder.parentId = -1;
  return !damaged;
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
