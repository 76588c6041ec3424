// What a logged-in copy may read, replace or delete through the store road, asked by the
// store's server thread: the question goes to the window thread, where the engine lives,
// and read answers are kept while nothing they depend on can have changed. A record's
// read is mostly answered on the server thread itself, from the record's bytes and the
// levels the window thread worked out for its user (ReadLevels).
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "core/messages.h"
#include "engine/engine.h"
#include "engine/queries.h"
#include "engine/record_operations.h"
#include "network/net_module.h"
#include "network/net_rights.h"
#include "store/include/vaultrin.h"

namespace qen::net {

namespace net_rights_detail {

// The store's rights question for an upload that adds a stored file, asked with the id 0.
constexpr int32_t kNeedNewStoredFile = 4;

// The store's server thread asks whether a client may read, replace or delete elements:
// the answer needs the engine, which lives on the window thread, so the question is
// handed there and waited for. No answer within ten seconds refuses.
struct RightsQuestion {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::vector<uint8_t> allowed;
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
  ++module->RightsQuestions;
  auto q = std::make_shared<RightsQuestion>();
  std::vector<int32_t> list(ids, ids + count);
  QMetaObject::invokeMethod(
      module,
      [module, q, client, need, list, generation, changes] {
        const std::vector<uint8_t> answer = module->ClientMay(client, need, list);
        // Before the answer (the copy's next read may follow at once): the levels that let
        // the next reads of the user's records go without a question, the element's
        // folder among them.
        if (need == 1 && list.size() == 1) module->NoteReadQuestion(client, list[0]);
        {
          std::lock_guard<std::mutex> lk(q->m);
          q->allowed = answer;
          q->done = true;
          q->cv.notify_all();
        }
        if (need != 1 || list.size() != 1) return;
        // A copy reads a folder to show its records, and then reads them: the answers for
        // those with rights of their own come along, so that they are not asked one by one.
        if (!answer[0]) return;
        const std::vector<std::pair<int32_t, uint8_t>> along = module->FolderRecordsReadable(client, list[0]);
        if (along.empty()) return;
        ReadRights& kept = ReadRightsCache();
        std::lock_guard<std::mutex> ck(kept.m);
        if (g_rightsGeneration.load() != generation || ffProGetChangeCount() != changes ||
            kept.generation != generation || kept.changes != changes ||
            kept.answers.size() + along.size() > kMaxReadRights)
          return;
        for (const auto& [id, may] : along) kept.answers.emplace(ReadRightsKey(client, id), may);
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
}

// What the window thread worked out for reads of records, so that the server thread can
// answer them from the record's own bytes, without a question: for each logged-in copy
// its user, and for each such user its group's level and the level a record without rights
// of its own has in each of the folders its user's reads went to. Good only while the
// generation and the file's change count are those it was made at, like the kept answers;
// a record with rights of its own, the record shown here (its rights may hold changes not
// yet saved) and every other kind of element are asked as before.
struct ReadLevels {
  uint64_t generation = 0;
  uint32_t changes = 0;
  int32_t shownRecord = 0;
  bool whole = false;  // made for every logged-in copy and folder (else only what a question needed)
  std::unordered_map<int32_t, int16_t> clientUser;
  struct User {
    int16_t group = 0;
    std::unordered_map<int32_t, int16_t> folders;
    // Whether the user may read the folder element itself (as StoreRequestAllowed says).
    std::unordered_map<int32_t, uint8_t> folderReads;
  };
  std::unordered_map<int16_t, User> users;
};
std::mutex g_levels_m;
std::shared_ptr<const ReadLevels> g_levels;
// The folders whose levels are worked out, per user index (window thread only): those the
// user's reads were asked in, the first kMaxLevelFolders of them.
std::unordered_map<int16_t, std::vector<int32_t>>& LevelFolders() {
  static std::unordered_map<int16_t, std::vector<int32_t>> folders;
  return folders;
}
constexpr size_t kMaxLevelFolders = 1024;
// The folders a user read as folders (the ones open in a copy's tree and grid), whose own
// reads are answered anew after each change: the last kMaxReadFolders of them.
std::unordered_map<int16_t, std::vector<int32_t>>& ReadFolders() {
  static std::unordered_map<int16_t, std::vector<int32_t>> folders;
  return folders;
}
constexpr size_t kMaxReadFolders = 64;
// Levels made anew each time the window thread is about to wait, once anything moved: at
// most this many (users and their folders, a folder's own read counting four), about half
// a millisecond of the window thread's time after each change. Beyond, each user's first
// read after a change asks, as it always did, and brings its folder's level along.
constexpr size_t kMaxRefreshWork = 256;

// Set while the window thread makes the levels anew: a read that finds them out of date
// waits for them (it would wait as long for an answer to its question) rather than asking.
bool g_making = false;
std::condition_variable g_levels_cv;
constexpr auto kMakingWait = std::chrono::milliseconds(5);

std::shared_ptr<const ReadLevels> CurrentLevels() {
  std::lock_guard<std::mutex> lk(g_levels_m);
  return g_levels;
}

// done: the window thread has finished making them (else a first part, of the folders
// read last, comes ahead of the rest).
void PublishLevels(std::shared_ptr<const ReadLevels> levels, bool done = true) {
  std::lock_guard<std::mutex> lk(g_levels_m);
  g_levels = std::move(levels);
  if (done) g_making = false;
  g_levels_cv.notify_all();
}

// The folders whose records each user's copies read last without a question (under
// g_levels_m): their levels are made first.
std::unordered_map<int16_t, std::vector<int32_t>> g_recent;
constexpr size_t kRecentFolders = 8;

void NoteRecentFolder(int16_t user, int32_t folder) {
  std::vector<int32_t>& recent = g_recent[user];
  if (!recent.empty() && recent.back() == folder) return;
  recent.erase(std::remove(recent.begin(), recent.end(), folder), recent.end());
  if (recent.size() >= kRecentFolders) recent.erase(recent.begin());
  recent.push_back(folder);
}

std::vector<int32_t> RecentFolders(int16_t user) {
  std::lock_guard<std::mutex> lk(g_levels_m);
  const auto it = g_recent.find(user);
  return it == g_recent.end() ? std::vector<int32_t>() : it->second;
}

// The window thread begins making the levels anew.
void MakingLevels() {
  std::lock_guard<std::mutex> lk(g_levels_m);
  g_making = true;
}

// Levels current for the generation and change count, once those being made are there.
std::shared_ptr<const ReadLevels> LevelsFor(uint32_t changes) {
  std::unique_lock<std::mutex> lk(g_levels_m);
  auto fits = [&] {
    return g_levels && g_levels->generation == g_rightsGeneration.load() && g_levels->changes == changes;
  };
  if (!fits() && g_making) g_levels_cv.wait_for(lk, kMakingWait, [&] { return fits() || !g_making; });
  return fits() ? g_levels : nullptr;
}

// The folder's level for the user in the levels, noting the folder as read last.
const int16_t* FolderLevel(const ReadLevels::User& u, int16_t user, int32_t folder) {
  std::lock_guard<std::mutex> lk(g_levels_m);
  NoteRecentFolder(user, folder);
  const auto f = u.folders.find(folder);
  return f == u.folders.end() ? nullptr : &f->second;
}

int32_t StoreReadCheck(int32_t client, int32_t id, const uint8_t* plain, int32_t have, int32_t length,
                       uint32_t changes, void* /*context*/) {
  const std::shared_ptr<const ReadLevels> levels = LevelsFor(changes);
  if (!levels) return -1;
  const auto c = levels->clientUser.find(client);
  if (c == levels->clientUser.end()) return -1;
  const auto u = levels->users.find(c->second);
  if (u == levels->users.end()) return -1;
  // A user whose group has no level reads nothing (StoreRequestAllowed).
  if (u->second.group < 1) return 0;
  if (have < 4 || length < have) return -1;
  const int32_t type = static_cast<int32_t>(uint32_t{plain[0]} | uint32_t{plain[1]} << 8 | uint32_t{plain[2]} << 16 |
                                            uint32_t{plain[3]} << 24);
  if (type == kFolderTypeWord) {
    if (id == kTopFolderId) return 1;
    const auto f = u->second.folderReads.find(id);
    return f == u->second.folderReads.end() ? -1 : f->second;
  }
  if (type != kRecordTypeWord || id <= 1 || id == levels->shownRecord) return -1;
  if (u->second.group == 3) return 1;
  // As GetRecordsAccess reads many records at once: one without rights of its own has its
  // folder's.
  const uint8_t* packed = plain + 4;
  const size_t packedHave = static_cast<size_t>(have) - 4, packedLength = static_cast<size_t>(length) - 4;
  if (packedHave < PackedRecordTableBytes(packed, packedHave) || PackedRecordTableBytes(packed, packedHave) > packedLength)
    return -1;
  if (PackedRecordMayHoldOwnRights(packed, packedLength)) return -1;
  const int32_t folder = PackedRecordFolder(packed, packedHave);
  if (folder < 0) return -1;
  const int16_t* level = FolderLevel(u->second, c->second, folder);
  if (level == nullptr) return -1;
  return *level >= 1 ? 1 : 0;
}

// The folders of the tree, from the top down (as far as their starts can be read), the
// first kMaxLevelFolders of them: a user's levels are made for all of them once, so that
// the first read in any folder needs no question either.
std::vector<int32_t> TreeFolders() {
  std::vector<int32_t> found = {kTopFolderId};
  std::unordered_set<int32_t> seen = {kTopFolderId};
  Engine& e = Eng();
  for (size_t k = 0; k < found.size() && found.size() < kMaxLevelFolders; ++k) {
    RootRecord folder;
    int32_t records = 0;
    if (!e.neLoadRootHead(found[k], folder, &records)) continue;
    for (int32_t sub : folder.subFolderIds)
      if (found.size() < kMaxLevelFolders && seen.insert(sub).second) found.push_back(sub);
  }
  return found;
}

// The folders whose levels are made for the user: once, every folder of the tree.
std::unordered_set<int16_t>& SeededUsers() {
  static std::unordered_set<int16_t> seeded;
  return seeded;
}

std::vector<int32_t>& UserLevelFolders(int16_t user, bool seed) {
  std::vector<int32_t>& folders = LevelFolders()[user];
  if (seed && SeededUsers().insert(user).second)
    for (int32_t f : TreeFolders())
      if (folders.size() < kMaxLevelFolders && std::find(folders.begin(), folders.end(), f) == folders.end())
        folders.push_back(f);
  return folders;
}

// The level a record without rights of its own has for the user in the folder.
int16_t PlainRecordLevel(int32_t folderId, int16_t user) {
  DbRecord plain;
  plain.folderId = folderId;
  std::vector<std::pair<int32_t, int16_t>> folderLevels;
  return Eng().RecordAccessLevelOf(plain, user, folderLevels);
}

void ForgetReadLevels() {
  {
    std::lock_guard<std::mutex> lk(g_levels_m);
    g_recent.clear();
  }
  LevelFolders().clear();
  ReadFolders().clear();
  SeededUsers().clear();
  PublishLevels(nullptr);
}

}  // namespace net_rights_detail

using namespace net_rights_detail;

void NetModule::RightsChanged() { ++g_rightsGeneration; }

void NetModule::RefreshReadLevels() {
  if (Mode() != 1 || ClientTable.empty()) return;
  const std::shared_ptr<const ReadLevels> now = CurrentLevels();
  if (now && now->whole && now->generation == g_rightsGeneration.load() && now->changes == ffProGetChangeCount() &&
      now->shownRecord == Eng().RecordNow.id)
    return;
  // Bounded: over more folders than this a user's levels are made when their copy asks.
  size_t work = 0;
  for (const ClientEntry& c : ClientTable)
    if (c.userIndex >= 0) work += 1 + LevelFolders()[c.userIndex].size() + 4 * ReadFolders()[c.userIndex].size();
  if (work <= kMaxRefreshWork) MakeReadLevels();
}

void NetModule::MakeReadLevels() {
  MakingLevels();
  auto next = std::make_shared<ReadLevels>();
  next->generation = g_rightsGeneration.load();
  next->changes = ffProGetChangeCount();
  Engine& e = Eng();
  next->shownRecord = e.RecordNow.id;
  next->whole = true;
  if (Mode() == 1) {
    for (const ClientEntry& c : ClientTable) {
      if (c.userIndex < 0) continue;
      next->clientUser[c.clientId] = c.userIndex;
      if (next->users.count(c.userIndex)) continue;
      ReadLevels::User& u = next->users[c.userIndex];
      u.group = e.UserGroupLevel(c.userIndex);
      if (u.group < 1) continue;
      if (u.group != 3)
        for (int32_t folder : RecentFolders(c.userIndex)) u.folders[folder] = PlainRecordLevel(folder, c.userIndex);
    }
  }
  // The folders read last first: a read waiting for the levels goes on with those.
  if (ffProGetChangeCount() == next->changes && g_rightsGeneration.load() == next->generation) {
    auto first = std::make_shared<ReadLevels>(*next);
    first->whole = false;
    PublishLevels(std::move(first), /*done=*/false);
  }
  for (auto& [user, u] : next->users) {
    if (u.group < 1) continue;
    const std::vector<int32_t>& folders = UserLevelFolders(user, /*seed=*/true);
    if (u.group != 3)
      for (int32_t folder : folders)
        if (!u.folders.count(folder)) u.folders[folder] = PlainRecordLevel(folder, user);
    for (int32_t folder : ReadFolders()[user])
      u.folderReads[folder] = StoreRequestAllowed(folder, kFolderTypeWord, 1, user) ? 1 : 0;
  }
  // Levels read while the file changed (a copy's upload or deletion on the server thread)
  // are not given out: the next question makes them again.
  if (ffProGetChangeCount() != next->changes || g_rightsGeneration.load() != next->generation) next.reset();
  PublishLevels(std::move(next));
}

void NetModule::NoteReadQuestion(int32_t clientId, int32_t id) {
  const int16_t i = Mode() == 1 ? netFindClient(clientId) : -1;
  if (i < 0 || ClientTable[i].userIndex < 0) return;
  const int16_t user = ClientTable[i].userIndex;
  Engine& e = Eng();
  const int16_t group = e.UserGroupLevel(user);
  int32_t folder = 0;
  const int32_t type = neGetElementTypeUnnoted(id);
  if (type == kFolderTypeWord) {
    folder = id;
  } else if (type == kRecordTypeWord && group != 3) {
    DbRecord record;
    e.neLoadYqRec(id, record, false);
    if (record.id == id) folder = record.folderId;
  }
  std::vector<int32_t>& folders = LevelFolders()[user];
  if (folder > 0 && folders.size() < kMaxLevelFolders && std::find(folders.begin(), folders.end(), folder) == folders.end())
    folders.push_back(folder);
  if (type == kFolderTypeWord) {
    std::vector<int32_t>& read = ReadFolders()[user];
    read.erase(std::remove(read.begin(), read.end(), id), read.end());
    if (read.size() >= kMaxReadFolders) read.erase(read.begin());
    read.push_back(id);
  }
  // The asked folder's part now (the copy's next read may be on its way); when the levels
  // were no longer current, the rest once the window thread is free.
  const uint64_t generation = g_rightsGeneration.load();
  const uint32_t changes = ffProGetChangeCount();
  const std::shared_ptr<const ReadLevels> now = CurrentLevels();
  const bool current =
      now && now->generation == generation && now->changes == changes && now->shownRecord == e.RecordNow.id;
  if (current) {
    const auto c = now->clientUser.find(clientId);
    const auto u = now->users.find(user);
    if (c != now->clientUser.end() && c->second == user && u != now->users.end() &&
        (folder <= 0 || group < 1 || group == 3 || u->second.folders.count(folder) != 0) &&
        (type != kFolderTypeWord || group < 1 || u->second.folderReads.count(id) != 0))
      return;
  }
  auto next = current ? std::make_shared<ReadLevels>(*now) : std::make_shared<ReadLevels>();
  if (!current) {
    next->whole = false;  // the rest when the window thread is free
    next->generation = generation;
    next->changes = changes;
    next->shownRecord = e.RecordNow.id;
  }
  next->clientUser[clientId] = user;
  ReadLevels::User& u = next->users[user];
  u.group = group;
  // Only the asked folder's level before the answer: the rest once the window thread is
  // free (RefreshReadLevels).
  if (group >= 1 && group != 3 && folder > 0 && !u.folders.count(folder)) u.folders[folder] = PlainRecordLevel(folder, user);
  if (group >= 1 && type == kFolderTypeWord && !u.folderReads.count(id))
    u.folderReads[id] = StoreRequestAllowed(id, kFolderTypeWord, 1, user) ? 1 : 0;
  if (ffProGetChangeCount() != changes) return;
  PublishLevels(std::move(next));
}

std::vector<uint8_t> NetModule::ClientMay(int32_t clientId, int32_t need, const std::vector<int32_t>& ids) {
  std::vector<uint8_t> allowed(ids.size(), 0);
  const int16_t i = Mode() == 1 ? netFindClient(clientId) : -1;
  if (i < 0) return allowed;
  const int16_t user = ClientTable[i].userIndex;
  if (user < 0) return allowed;  // logged out meanwhile
  Engine& e = Eng();
  // A new stored file (an attachment, a file value) is added by users who may change
  // records, as a replaced one is; there is no element to look at yet.
  if (need == kNeedNewStoredFile) {
    for (size_t k = 0; k < ids.size(); ++k) allowed[k] = ids[k] == 0 && e.UserGroupLevel(user) >= 2 ? 1 : 0;
    return allowed;
  }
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
  // Stored files go as what names them: the head's icons and pictures are read by every
  // user and replaced by users who may change records; a record's attachments and file
  // values by the user's rights over the record.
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
      return StoredFileAllowed(id, need, user);
    default:
      // Older head formats read like the head; anything else (a missing id, a kind this
      // program does not know) is not there for a copy.
      return need == 1 && id == kHeadElementId && (type & 0xF0000000) == 0x10000000;
  }
}

bool NetModule::StoredFileAllowed(int32_t fileId, int32_t need, int16_t user) {
  Engine& e = Eng();
  const int16_t groupLevel = e.UserGroupLevel(user);
  // Full rights see and change every record, and so every file.
  if (groupLevel == 3) return true;
  const DatabaseHead& h = e.HeadData;
  for (int i = 0; i < std::min<int>(h.iconCount, kIconSlots); ++i)
    if (h.iconIds[static_cast<size_t>(i)] == fileId) return need == 1 || groupLevel >= 2;
  for (int i = 0; i < std::min<int>(h.pictureCount, kPictureSlots); ++i)
    if (h.pictureIds[static_cast<size_t>(i)] == fileId) return need == 1 || groupLevel >= 2;
  // A record still naming the file, which the user may read (or change, for a replace or a
  // delete: taking an attachment off is a change of its record).
  const int16_t wanted = need == 1 ? 1 : 2;
  const auto ownerGives = [&] {
    const auto it = fileOwners_.records.find(fileId);
    if (it == fileOwners_.records.end()) return false;
    for (const int32_t recordId : it->second) {
      DbRecord record;
      e.neLoadYqRec(recordId, record, true);
      if (record.id != recordId || e.LastRecordDamaged) continue;
      const std::vector<int32_t> files = StoredFilesOf(record);
      if (std::find(files.begin(), files.end(), fileId) == files.end()) continue;
      if (ClientRecordAccess(recordId, user) >= wanted) return true;
    }
    return false;
  };
  if (fileOwners_.found && ownerGives()) return true;
  // Looked for again only once the file changed since it was last looked over: a copy asking
  // for ids at random makes no more than one look per change.
  if (!fileOwners_.found || fileOwners_.changes != ffProGetChangeCount()) {
    if (!FindStoredFileOwners()) return false;
    if (ownerGives()) return true;
  }
  // A file nothing names (just uploaded and not yet listed by its record, or left by an
  // attach that failed) is replaced or deleted by users who may change records, and read
  // by none below full rights: its bytes were never anything the windows showed them.
  return need != 1 && groupLevel >= 2 && !fileOwners_.records.count(fileId);
}

bool NetModule::FindStoredFileOwners() {
  Engine& e = Eng();
  StoredFileOwners found;
  found.changes = ffProGetChangeCount();
  int32_t n = 0;
  if (ffProGetElN(&n) == 0) return false;
  // The type words a batch of ids at a time; then the bytes of the records, of which only
  // those with an attachment list, a relation or a file value are taken apart.
  constexpr int32_t kBatch = 65536;
  std::vector<int32_t> ids, types(kBatch), records, recordTypes;
  std::vector<uint8_t> refers;
  for (int32_t start = 1; start > 0 && start < n; start += kBatch) {
    const int32_t count = std::min(kBatch, n - start);
    ids.resize(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) ids[static_cast<size_t>(k)] = start + k;
    if (ffProGetElTypes(ids.data(), &count, types.data(), nullptr) != 1) return false;
    records.clear();
    std::vector<int32_t> older;
    for (int32_t k = 0; k < count; ++k) {
      const int32_t type = types[static_cast<size_t>(k)];
      if (type == kRecordTypeWord) records.push_back(ids[static_cast<size_t>(k)]);
      else if ((type & 0xFFFFFFF0) == 0x30000000) older.push_back(ids[static_cast<size_t>(k)]);
    }
    neReadListedElements(records, recordTypes, refers);
    for (size_t k = 0; k < records.size(); ++k)
      if (k >= refers.size() || refers[k]) older.push_back(records[k]);
    for (const int32_t recordId : older) {
      DbRecord record;
      e.neLoadYqRec(recordId, record, true);
      if (record.id != recordId) continue;
      for (const int32_t fileId : StoredFilesOf(record)) found.records[fileId].push_back(recordId);
    }
  }
  found.found = true;
  fileOwners_ = std::move(found);
  return true;
}

int16_t NetModule::ClientRecordAccess(int32_t recordId, int16_t user) {
  Engine& e = Eng();
  if (user < 0 || user >= e.userCount || user >= static_cast<int32_t>(e.Users.size())) return 0;
  // The copy's own lock is no reason to refuse it; another copy's was looked at before.
  return e.RecordAccessLevel(recordId, user, recordId > 1 && e.neIsRecordElement(recordId), -1);
}

}  // namespace qen::net
