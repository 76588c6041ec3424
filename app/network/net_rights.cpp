// What a logged-in copy may read, replace or delete through the store road, asked by the
// store's server thread: the question goes to the window thread, where the engine lives,
// and read answers are kept while nothing they depend on can have changed.
#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "core/messages.h"
#include "engine/engine.h"
#include "engine/queries.h"
#include "engine/record_operations.h"
#include "network/net_module.h"
#include "network/net_rights.h"
#include "store/include/vaultrin.h"

namespace qen::net {

namespace net_rights_detail {

// The store's server thread asks whether a client may read, replace or delete elements:
// the answer needs the engine, which lives on the window thread, so the question is
// handed there and waited for. No answer within ten seconds refuses.
struct RightsQuestion {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::vector<uint8_t> allowed;
  // Read answers given along (a folder's records, when the folder is read).
  std::vector<std::pair<int32_t, uint8_t>> along;
};

// The answers to read questions, kept while nothing they depend on can have changed: the
// file (its change count: records, folders and the head with its users and groups are all
// in it) and the logins (the generation, moved on the window thread). A record read again
// is then answered on the server thread, without a round through the window thread.
struct ReadRights {
  std::mutex m;
  uint64_t generation = 0;
  uint32_t changes = 0;
  std::unordered_map<uint64_t, uint8_t> answers;  // client << 32 | id
};
ReadRights& ReadRightsCache() {
  static ReadRights cache;
  return cache;
}
std::atomic<uint64_t> g_rightsGeneration{1};
constexpr size_t kMaxReadRights = size_t{1} << 20;

uint64_t ReadRightsKey(int32_t client, int32_t id) {
  return static_cast<uint64_t>(static_cast<uint32_t>(client)) << 32 | static_cast<uint32_t>(id);
}

void StoreRightsCallback(int32_t client, int32_t need, const int32_t* ids, int32_t count, uint8_t* allowed,
                         void* context) {
  const uint64_t generation = g_rightsGeneration.load();
  const uint32_t changes = ffProGetChangeCount();
  ReadRights& cache = ReadRightsCache();
  if (need == 1) {
    std::lock_guard<std::mutex> lk(cache.m);
    if (cache.generation != generation || cache.changes != changes) {
      cache.answers.clear();
      cache.generation = generation;
      cache.changes = changes;
    }
    bool all = true;
    for (int32_t i = 0; i < count && all; ++i) {
      const auto it = cache.answers.find(ReadRightsKey(client, ids[i]));
      if (it == cache.answers.end()) all = false;
      else allowed[i] = it->second;
    }
    if (all) return;
  }
  auto* module = static_cast<NetModule*>(context);
  auto q = std::make_shared<RightsQuestion>();
  std::vector<int32_t> list(ids, ids + count);
  QMetaObject::invokeMethod(
      module,
      [module, q, client, need, list] {
        std::vector<uint8_t> answer = module->ClientMay(client, need, list);
        // A copy reads a folder to show its records, and then reads them: their answers
        // come along, so that those reads are not asked one by one.
        std::vector<std::pair<int32_t, uint8_t>> along;
        if (need == 1 && list.size() == 1 && answer[0]) along = module->FolderRecordsReadable(client, list[0]);
        std::lock_guard<std::mutex> lk(q->m);
        q->along = std::move(along);
        q->allowed = std::move(answer);
        q->done = true;
        q->cv.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock<std::mutex> lk(q->m);
  if (!q->cv.wait_for(lk, std::chrono::seconds(10), [&] { return q->done; })) return;
  for (int32_t i = 0; i < count && static_cast<size_t>(i) < q->allowed.size(); ++i)
    allowed[i] = q->allowed[static_cast<size_t>(i)];
  if (need != 1 || static_cast<size_t>(count) != q->allowed.size()) return;
  // Kept only when nothing moved while the question was out.
  std::lock_guard<std::mutex> ck(cache.m);
  if (g_rightsGeneration.load() != generation || ffProGetChangeCount() != changes || cache.generation != generation ||
      cache.changes != changes)
    return;
  if (cache.answers.size() + static_cast<size_t>(count) > kMaxReadRights) cache.answers.clear();
  for (int32_t i = 0; i < count; ++i) cache.answers[ReadRightsKey(client, ids[i])] = allowed[i];
  if (cache.answers.size() + q->along.size() > kMaxReadRights) return;
  for (const auto& [id, may] : q->along) cache.answers.emplace(ReadRightsKey(client, id), may);
}

}  // namespace net_rights_detail

using namespace net_rights_detail;

void NetModule::RightsChanged() { ++g_rightsGeneration; }

std::vector<uint8_t> NetModule::ClientMay(int32_t clientId, int32_t need, const std::vector<int32_t>& ids) {
  std::vector<uint8_t> allowed(ids.size(), 0);
  const int16_t i = Mode() == 1 ? netFindClient(clientId) : -1;
  if (i < 0) return allowed;
  const int16_t user = ClientTable[i].userIndex;
  if (user < 0) return allowed;  // logged out meanwhile
  Engine& e = Eng();
  const std::vector<int32_t> types = neGetElementTypesUnnoted(ids);
  for (size_t k = 0; k < ids.size(); ++k) {
    const int32_t id = ids[k];
    allowed[k] = StoreRequestAllowed(id, k < types.size() ? types[k] : 0, need, user) ? 1 : 0;
    // A record deleted over the store road leaves its folder's list: the folder is noted
    // now, while the record can still be read, and its list closed up when the deletion
    // is reported.
    if (allowed[k] && need == 3 && k < types.size() && types[k] == kRecordTypeWord) {
      DbRecord record;
      e.neLoadYqRec(id, record, true);
      if (storeDeletes_.size() >= 4096) storeDeletes_.clear();  // asked for, never done
      if (record.id == id) storeDeletes_[id] = record.folderId;
    }
  }
  return allowed;
}

std::vector<std::pair<int32_t, uint8_t>> NetModule::FolderRecordsReadable(int32_t clientId, int32_t folderId) {
  std::vector<std::pair<int32_t, uint8_t>> out;
  const int16_t i = Mode() == 1 ? netFindClient(clientId) : -1;
  if (i < 0 || ClientTable[i].userIndex < 0 || folderId < kTopFolderId) return out;
  const int16_t user = ClientTable[i].userIndex;
  Engine& e = Eng();
  if (neGetElementTypeUnnoted(folderId) != kFolderTypeWord) return out;
  RootRecord folder;
  e.neLoadRoot(folderId, folder, false, true);
  if (folder.state != 0 || folder.recordIds.empty() || folder.recordIds.size() > kMaxReadAlong) return out;
  const std::vector<int32_t> types = neGetElementTypesUnnoted(folder.recordIds);
  const std::vector<int16_t> levels = e.GetRecordsAccess(folder.recordIds, types, false, user);
  out.reserve(folder.recordIds.size());
  for (size_t k = 0; k < folder.recordIds.size() && k < levels.size(); ++k)
    out.emplace_back(folder.recordIds[k], types[k] == kRecordTypeWord && levels[k] >= 1 ? 1 : 0);
  return out;
}

void NetModule::ForgetDeletedRecord(int32_t id) {
  const auto it = storeDeletes_.find(id);
  if (it == storeDeletes_.end()) return;
  const int32_t folderId = it->second;
  storeDeletes_.erase(it);
  Engine& e = Eng();
  e.CacheIndex.Set(id, -1);
  e.ElementTypeCache.Set(id, -1);
  e.neRemoveRecordLock(id);
  if (e.RecordNow.id == id) e.RecordNow.id = -1;
  RootRecord folder;
  e.neLoadRoot(folderId, folder, false, true);
  if (folder.state != 0 || FindRecordInFolder(id, folder) < 0) return;
  RemoveRecordIdFromFolder(folder, id);
  if (!e.neSaveRoot(folderId, folder))
    LogMessage(QStringLiteral("Record %1 was deleted, but folder %2 still lists it").arg(id).arg(folderId),
               QStringLiteral("Error"));
  if (hooks.refreshFolderNode) hooks.refreshFolderNode(folderId);
  if (hooks.refreshRecordRows) hooks.refreshRecordRows(id);
}

bool NetModule::StoreRequestAllowed(int32_t id, int32_t type, int32_t need, int16_t user) {
  Engine& e = Eng();
  const int16_t groupLevel = e.UserGroupLevel(user);
  if (id < 1 || groupLevel < 1) return false;
  // What the program's windows let the user do, element by element. The head (users,
  // groups, queries, templates, the picture list, scripts) and the forms element (forms
  // and sheets) are what every copy reads to work with the database; they change only
  // through the serving copy's own windows, never over the store road. Folders are read
  // as far as the user may see them, and change only through the serving copy's
  // actions. Records go by the user's rights over each: a delete needs full rights, as
  // in the program; an upload never replaces one (its bytes would not be a record).
  // Stored files (attachments, file values, pictures) are read by every user and
  // uploaded, replaced or deleted by users who may change records.
  switch (type) {
    case kHeadTypeWord:
    case kFormsTypeWord:
      return need == 1 && (id == kHeadElementId || id == kFormsElementId);
    case kFolderTypeWord:
    case kOldFolderTypeWord: {
      if (need != 1) return false;
      if (id == kTopFolderId) return true;
      // Only the start of the element is read, quietly: a request names what it likes.
      RootRecord folder;
      int32_t records = 0;
      if (!e.neLoadRootHead(id, folder, &records)) {
        if (type != kOldFolderTypeWord) return false;
        e.neLoadRoot(id, folder, true, true);
        if (folder.state == 2) return false;
      }
      return e.GetFolderAccess(folder, user, 0) >= 1;
    }
    case kRecordTypeWord:
      if (need == 2) return false;
      return ClientRecordAccess(id, user) >= (need == 3 ? 3 : 1);
    case kFileTypeWord:
      return need == 1 || groupLevel >= 2;
    default:
      // Older head formats read like the head; anything else (a missing id, a kind this
      // program does not know) is not there for a copy.
      return need == 1 && id == kHeadElementId && (type & 0xF0000000) == 0x10000000;
  }
}

int16_t NetModule::ClientRecordAccess(int32_t recordId, int16_t user) {
  Engine& e = Eng();
  if (user < 0 || user >= e.userCount || user >= static_cast<int32_t>(e.Users.size())) return 0;
  // The copy's own lock is no reason to refuse it; another copy's was looked at before.
  return e.RecordAccessLevel(recordId, user, recordId > 1 && e.neIsRecordElement(recordId), -1);
}

}  // namespace qen::net
