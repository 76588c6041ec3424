// Fuzz target: arbitrary bytes as a folder element and a record element of a database,
// loaded and walked by the engine. Input: byte 0 picks the folder's format (even: the
// current one, odd: the older one without a property string), bytes 1-2 (little-endian)
// the length of the folder body, then the folder body (element 3, the top folder), then
// the record body (element 4); both without their type words. The record bytes are also
// unpacked as a cached record. Nothing may crash, read outside the element, or loop.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/engine/engine.h"
#include "app/engine/record_walks.h"
#include "platform/dialogs/dialogs.h"
#include "fuzz/fuzz_store.h"
#include "store/include/vaultrin.h"

using qen::fuzz::WriteElement;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int32_t folderType = (data[0] & 1) != 0 ? qen::kOldFolderTypeWord : qen::kFolderTypeWord;
  size_t folderSize = static_cast<size_t>(data[1]) | (static_cast<size_t>(data[2]) << 8);
  if (folderSize > size - 3) folderSize = size - 3;
  const uint8_t* folder = data + 3;
  const uint8_t* record = folder + folderSize;
  const size_t recordSize = size - 3 - folderSize;

  platform::dialogs::ScriptedAnswers quiet;  // every message box answers at once
  const std::string path = qen::fuzz::StorePath("r.qen");
  std::remove(path.c_str());
  qen::Engine& e = qen::Eng();
  e.CloseStoreFile();
  e.ResetTables();
  e.neResetState();
  e.RootNow = qen::RootRecord{};
  e.RootNow.id = -1;
  e.RecordNow = qen::DbRecord{};
  e.RecordNow.id = -1;
  e.RecordCacheLimit = 4096;  // the ring eviction runs too
  if (ffCreate(path.c_str()) == 0) return 0;
  e.StoreOpen = true;
  e.NoDatabaseOpen = false;
  WriteElement(qen::kHeadTypeWord, nullptr, 0);
  WriteElement(qen::kFormsTypeWord, nullptr, 0);
  WriteElement(folderType, folder, folderSize);
  const int32_t recordId = WriteElement(qen::kRecordTypeWord, record, recordSize);

  qen::DbRecord unpacked;
  qen::DataToRecord(record, recordSize, unpacked);

  qen::RootRecord top;
  e.neLoadRoot(qen::kTopFolderId, top, false, false);
  qen::DbRecord loaded;
  e.neLoadYqRec(recordId, loaded, false);
  if (loaded.FieldCount() > 0) {
    // What was read writes back and reads again the same.
    loaded.id = recordId;
    if (e.neWriteRecord(loaded)) {
      qen::DbRecord again;
      e.neLoadYqRec(recordId, again, true);
      if (!qen::Engine::neRecordsEqual(again, loaded)) __builtin_trap();
    }
  }
  // Walks over whatever the folder lists (ids may name the folder itself, the record, or
  // nothing); both must end.
  qen::RecordIterator it;
  int32_t start = qen::kTopFolderId;
  qen::IterNextRecord(it, start, true);
  for (int steps = 0;; ++steps) {
    start = 0;
    if (qen::IterNextRecord(it, start, true).id == -1) break;
    if (steps > 2000000) __builtin_trap();
  }
  qen::WalkNextFolder(qen::kTopFolderId);
  for (int steps = 0; qen::WalkFolder().id != -1; ++steps) {
    qen::WalkNextFolder(0);
    if (steps > 100000) __builtin_trap();
  }
  if (top.state == 0) e.neSaveRoot(qen::kTopFolderId, top);
  e.CloseStoreFile();
  std::remove(path.c_str());
  return 0;
}
