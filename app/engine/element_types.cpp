// What an element id stands for (type word cache), stored files, and the head's icon and
// picture libraries.
#include <QDateTime>
#include <QRandomGenerator>
#include <QTime>

#include <vector>

#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/engine/database_file_bytes.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/record_operations.h"
#include "store/include/vaultrin.h"

namespace qen {

int32_t Engine::neGetElementType(int32_t id) {
  if (NoDatabaseOpen && !PreparingWorkMode) return 0;
  if (id < 1) return 0;
  // While an import reads its source, the map holds the target's types: the source's
  // are asked of the store and not kept.
  if (ImportSourceOpen) return neGetElementTypeUnnoted(id);
  const int32_t cached = ElementTypeCache.Get(id);
  if (cached != -1) return cached;
  const int32_t type = neGetElementTypeUnnoted(id);
  ElementTypeCache.Set(id, type);
  return type;
}

int32_t neGetElementTypeUnnoted(int32_t id) {
  Engine& e = Eng();
  if (e.NoDatabaseOpen && !e.PreparingWorkMode) return 0;
  if (id < 1) return 0;
  const int32_t cached = e.ImportSourceOpen ? -1 : e.ElementTypeCache.Get(id);
  if (cached != -1) return cached;
  int32_t size = 0, slack = 0, previous = 0, next = 0, address = 0;
  int32_t type = 0;
  if (ffProGetLayoutEl(&id, &size, &slack, &previous, &next, &address) != 0 && address != 0 && previous == 0) {
    if (ffProGetElType(&id, &type) == 0) type = 0;
  }
  return type;
}

std::vector<int32_t> neGetElementTypesUnnoted(const std::vector<int32_t>& ids) {
  Engine& e = Eng();
  std::vector<int32_t> types(ids.size(), 0);
  if (ids.empty() || (e.NoDatabaseOpen && !e.PreparingWorkMode)) return types;
  // The store answers for every id in one call.
  const int32_t n = static_cast<int32_t>(ids.size());
  const bool answered = ffProGetElTypes(ids.data(), &n, types.data(), nullptr) == 1;
  neTakeNotedTypes(ids, types, answered);
  return types;
}

void neTakeNotedTypes(const std::vector<int32_t>& ids, std::vector<int32_t>& types, bool answered) {
  Engine& e = Eng();
  // What the type map knows wins, as in the single question, and ids below 1 are no
  // elements.
  for (size_t i = 0; i < ids.size() && i < types.size(); ++i) {
    if (ids[i] < 1) {
      types[i] = 0;
      continue;
    }
    const int32_t cached = e.ImportSourceOpen ? -1 : e.ElementTypeCache.Get(ids[i]);
    if (cached != -1) {
      types[i] = cached;
    } else if (!answered) {
      // No answer at once (the lock refused, no store): each one is asked as alone.
      types[i] = neGetElementTypeUnnoted(ids[i]);
    }
  }
}

bool Engine::neIsElementOfType(int32_t id, int32_t typeWord) {
  const int32_t type = neGetElementType(id);
  if (typeWord == kFolderTypeWord && type == kOldFolderTypeWord) return true;
  return type == typeWord;
}

bool Engine::neFileElementOp(int16_t operation, const std::string& path, int32_t& id) {
  if (NetMode == 2) {
    // A client hands stored files to the serving copy.
    EngineHosts& hosts = Hosts();
    if (!hosts.netFileOperation) return false;
    if (operation == 3) {
      const int32_t result = hosts.netFileOperation(3, std::string(), id);
      neAfterFileElementChange(id, std::string());
      return result > 0;
    }
    int32_t result = 0;
    for (;;) {
      result = hosts.netFileOperation(operation, path, id);
      if (result >= 0) break;
      if (hosts.setProgress) hosts.setProgress(-result, EngineText(2590, operation == 1 ? 0 : 1));
    }
    if (hosts.setProgress) hosts.setProgress(200, std::string());
    // Only a replace the serving copy took clears the copies on disk: after a refused one the
    // changed copy is all there is of the user's changes.
    if (operation == 2 && result > 0) neAfterFileElementChange(id, path);
    if (result > 0) {
      id = result;
      // The serving copy made a stored file under this id. It is noted as one here: asked
      // now, the serving copy answers "nothing there" (no saved record names the file yet),
      // and that answer, kept, would hide the file for good once a record names it.
      if (operation == 1) ElementTypeCache.Set(id, kFileTypeWord);
      return true;
    }
    return false;
  }
  switch (operation) {
    case 1:
      id = 0;
      // The open database file itself goes in with its last saved changes, or not at all.
      if (!WriteBackIfOpenDatabase(path)) return false;
      ffOutFile(&id, path.c_str());
      if (id > 0) ElementTypeCache.Set(id, -1);
      return id > 0;
    case 2:
      if (!WriteBackIfOpenDatabase(path)) return false;
      // A file the store could not take leaves the element as it was, and the copies of
      // it on disk too: the changed copy may be the only one of the user's changes.
      if (ffUpdateFile(&id, path.c_str()) != 1) return false;
      neAfterFileElementChange(id, path);
      return true;
    case 3:
      DeleteStoreElement(id);
      neAfterFileElementChange(id, std::string());
      return true;
    default:
      return false;
  }
}

void Engine::neAfterFileElementChange(int32_t id, const std::string& path) {
  DeleteElementTempFiles(id, path);
  RemoveOpenAttachment(id);
  CacheIndex.Set(id, -1);
  ElementTypeCache.Set(id, -1);
}

std::vector<uint8_t> Engine::neReadFileValueBytes(const std::string& fileProps) {
  const int32_t id = ParGetNum(fileProps, "file_id");
  if (id <= 0 || !neIsFileElement(id)) return {};
  const int32_t size = GetElementDataSize(id);
  if (size <= 4) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(size - 4));
  int32_t capacity = size - 4;
  int32_t length = 0;
  // The bounded read: a layout that claims more than the element holds never writes
  // past the buffer.
  if (ffReadElToArrN(&id, bytes.data(), &capacity, &length) == 0) return {};
  bytes.resize(static_cast<size_t>(length));
  return bytes;
}

void Engine::neAddIcon(const std::string& path, std::string name) {
  DatabaseHead& h = HeadData;
  if (h.iconCount >= kMaxIcons) {
    ShowMessageBox(EngineText(1011, 1), kMbCritical);
    return;
  }
  if (name.size() < 2) {
    const QTime now = QTime::currentTime();
    name = "<ico>" + std::to_string(now.msecsSinceStartOfDay() / 1000.0);
    for (int i = 0; i < 17; ++i) name += static_cast<char>(32 + QRandomGenerator::global()->bounded(80));
  }
  const int slot = h.iconCount;
  h.iconNames[slot] = name;
  if (neFileElementOp(1, path, h.iconIds[slot])) ++h.iconCount;
  neSaveHead();
}

void Engine::neDeleteIcon(int32_t index) {
  DatabaseHead& h = HeadData;
  if (index < 0 || index >= kIconSlots || index >= h.iconCount) return;
  DeleteStoreElement(h.iconIds[index]);
  for (int i = index; i + 1 < h.iconCount; ++i) {
    h.iconIds[i] = h.iconIds[i + 1];
    h.iconNames[i] = h.iconNames[i + 1];
  }
  --h.iconCount;
  h.iconIds[h.iconCount] = 0;
  h.iconNames[h.iconCount].clear();
  neSaveHead();
}

int32_t Engine::neGetPictureIdByName(const std::string& key) const {
  for (int i = 0; i < HeadData.pictureCount && i < kPictureSlots; ++i) {
    if (HeadData.pictureKeys[i] == key) return HeadData.pictureIds[i];
  }
  // An unknown key draws nothing (rather than some other picture of the library).
  return 0;
}

int32_t Engine::IconIdByName(const std::string& name) const {
  for (int i = 0; i < HeadData.iconCount && i < kIconSlots; ++i) {
    if (HeadData.iconNames[i] == name) return HeadData.iconIds[i];
  }
  return -1;
}

int32_t Engine::PictureIndexByName(const std::string& name) const {
  for (int i = 0; i < HeadData.pictureCount && i < kPictureSlots; ++i) {
    if (HeadData.pictureNames[i] == name) return i;
  }
  return -1;
}

bool Engine::IconNameExists(const std::string& name) const { return IconIdByName(name) != -1; }

bool Engine::PictureNameExists(const std::string& name) const { return PictureIndexByName(name) != -1; }

void neDefragProgress(int32_t* cancel, int32_t* percent) {
  Engine& e = Eng();
  EngineHosts& hosts = Hosts();
  const os::Clock::TimePoint now = e.DefragClock->Now();
  if (now - e.LastDefragRedraw > std::chrono::milliseconds(100)) {
    if (hosts.showDefragProgress) {
      hosts.showDefragProgress(*percent, EngineText(431, 1) + std::to_string(*percent) + "%");
    }
    e.LastDefragRedraw = now;
  }
  *cancel = hosts.defragStopRequest ? hosts.defragStopRequest() : 0;
}

}  // namespace qen
