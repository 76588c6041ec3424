// Users, groups and the login of the open database; the access levels of folders and
// records that build on them; the record-lock table of the records being edited.
//
// Passwords are never shown, logged or put into a message: the login compares them with
// VerifyUserPassword only.
#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/core/id_lists.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/record_operations.h"
#include "app/engine/queries.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/login_guard.h"
#include "app/engine/password_hash.h"
#include "app/core/conversions/number_text.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"

namespace qen {

namespace users_login {

// Folder parents are followed at most this deep: a damaged tree whose parents run in a
// circle must still give an answer.
constexpr int kMaxFolderDepth = 1000;
constexpr int kMaxRecordLocks = 32767;

int16_t LevelFromText(const std::string& text) {
  const double v = ccTextToNumber(text);
  if (!(v > 0)) return 0;
  if (v >= 3) return 3;
  return static_cast<int16_t>(v + 0.5);
}

std::string Trimmed(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
  while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
  return text.substr(a, b - a);
}

}  // namespace users_login

using namespace users_login;

int16_t Engine::neGroupIndexById(int32_t groupId) const {
  for (int32_t i = 0; i < groupCount && i < static_cast<int32_t>(Groups.size()); ++i) {
    if (Groups[static_cast<size_t>(i)].id == groupId) return static_cast<int16_t>(i);
  }
  return -1;
}

int16_t Engine::neUserIndexById(int32_t userId) const {
  for (int32_t i = 0; i < userCount && i < static_cast<int32_t>(Users.size()); ++i) {
    if (Users[static_cast<size_t>(i)].id == userId) return static_cast<int16_t>(i);
  }
  return -1;
}

// A user whose group id names no group has no rights at all.
int16_t Engine::UserGroupLevel(int32_t userIndex) const {
  if (userIndex < 0 || userIndex >= userCount || userIndex >= static_cast<int32_t>(Users.size())) return 0;
  const int16_t g = neGroupIndexById(Users[static_cast<size_t>(userIndex)].groupId);
  return g < 0 ? 0 : Groups[static_cast<size_t>(g)].accessLevel;
}

bool Engine::neCurrentUserIsFullRights(bool showMessage) const {
  if (CurrentUserIndex < 0) return true;
  if (UserGroupLevel(CurrentUserIndex) == 3) return true;
  if (showMessage) ShowMessageBox(EngineText(2548), kMbInformation);
  return false;
}

std::string Engine::neGroupNamesOfIds(const std::string& ids) const {
  std::vector<int32_t> list;
  const int32_t n = ids.empty() ? 0 : IdListSplit(ids, list);
  std::string names;
  for (int32_t i = 0; i < n; ++i) {
    const int16_t g = neGroupIndexById(list[static_cast<size_t>(i)]);
    if (g < 0) continue;
    if (!names.empty()) names += ", ";
    names += Groups[static_cast<size_t>(g)].name;
  }
  return names;
}

bool Engine::neIsAllowedForUser(const std::string& props, bool strict) const {
  if (CurrentUserIndex < 0) return true;
  if (CurrentUserIndex >= userCount || CurrentUserIndex >= static_cast<int32_t>(Users.size())) return false;
  if (!strict && UserGroupLevel(CurrentUserIndex) == 3) return true;
  if (ParGetNum(props, "only_for_groups") == 1) {
    return IdListHas(ParGet(props, "groups"), Users[static_cast<size_t>(CurrentUserIndex)].groupId);
  }
  return true;
}

bool Engine::neRunLoginDialog(std::string& name, std::string& password) {
  std::string n = name, p = password;
  if (Hosts().runLoginDialog) {
    if (!Hosts().runLoginDialog(n, p)) return false;
  } else {
    const platform::codepage::CodePage& page = platform::codepage::Current();
    const QString title = page.ToQString(EngineText(3906, 0));
    std::optional<QString> enteredName =
        platform::dialogs::Prompt(title, page.ToQString(EngineText(3906, 1)), page.ToQString(n));
    if (!enteredName) return false;
    // The password is asked in password mode where the program offers one.
    std::optional<QString> enteredPassword;
    if (Hosts().askPassword) {
      const std::optional<std::string> entry = Hosts().askPassword(EngineText(3906, 2));
      if (entry) enteredPassword = page.ToQString(*entry);
    } else {
      enteredPassword = platform::dialogs::Prompt(title, page.ToQString(EngineText(3906, 2)), {});
    }
    if (!enteredPassword) return false;
    n = page.FromQString(*enteredName);
    p = page.FromQString(*enteredPassword);
  }
  name = Trimmed(n);
  password = Trimmed(p);
  return true;
}

std::string Engine::LoginStandInSecret() {
  std::string secret = QByteArray::fromBase64(QByteArray::fromStdString(ParGet(HeadData.props, kLoginStandInKey))).toStdString();
  if (secret.size() < 16) {
    // Made once per file and kept in its head (with a new database, or written when an older
    // one is first shared), so that the stand-ins are the same from share to share, as
    // users' salts are, and no change of a password moves them.
    secret = RandomBytes(32);
    ParSet(HeadData.props, kLoginStandInKey, QByteArray::fromStdString(secret).toBase64().toStdString());
  }
  return secret;
}

bool Engine::neLogin() {
  CurrentUserIndex = -1;
  CurrentGroupIndex = -1;
  const int32_t users = std::min<int32_t>(userCount, static_cast<int32_t>(Users.size()));
  // A database without users has nobody who could open it.
  if (users <= 0) {
    ShowMessageBox(EngineText(3904), kMbWarning);
    return false;
  }
  int32_t found = -1;
  const DbUser& first = Users[0];
  if (first.password.empty() && ParGetNum(HeadData.props, "login_show_always") == 0) {
    // The first user opens without a dialog, but only with the rights a dialog login
    // would have needed.
    if (first.active == 1 && UserGroupLevel(0) > 0) found = 0;
  }
  std::string name, password;
  // Wrong passwords slow further tries of the name at this file, as a share slows them
  // from an address: the wait comes before the password is looked at.
  LoginGuard& guard = LocalLoginGuard();
  const LoginPacing& pacing = LocalLoginPacing();
  auto now = [&] { return pacing.now ? pacing.now() : LoginGuard::Clock::now(); };
  const std::string address = "file\n" + HeadData.filePath;
  while (found < 0) {
    if (!neRunLoginDialog(name, password)) return false;
    const LoginGuard::Verdict verdict = guard.Take(address, name, now());
    // Only one try is made here at a time, so the name's pace never turns a try away; should
    // it, the try waits the longest wait instead.
    const std::chrono::milliseconds wait = verdict.busy ? LoginGuard::kMaxDelay : verdict.wait;
    if (wait.count() > 0) {
      if (pacing.wait) {
        pacing.wait(wait);
      } else if (QCoreApplication::instance()) {
        QEventLoop pause;
        QTimer::singleShot(wait, &pause, &QEventLoop::quit);
        pause.exec(QEventLoop::ExcludeUserInputEvents);
      } else {
        std::this_thread::sleep_for(wait);
      }
    }
    // A name of no user costs the check of a password as a user's name does.
    bool checked = false;
    const std::string wanted = LowerText(name);
    for (int32_t i = 0; i < users; ++i) {
      const DbUser& u = Users[static_cast<size_t>(i)];
      if (u.active != 1 || u.loggedIn || LowerText(u.name) != wanted) continue;
      checked = true;
      if (!VerifyUserPassword(u.password, password)) continue;
      found = i;
      break;
    }
    if (!checked) {
      static const std::string standIn = MakeUserPasswordHash(RandomBytes(12));
      VerifyUserPassword(standIn, password);
    }
    if (found < 0) {
      guard.Failed(address, name, now());
      ShowMessageBox(EngineText(2479), kMbWarning);
      continue;
    }
    guard.Succeeded(address, name, now());
    if (UserGroupLevel(found) == 0) {
      ShowMessageBox(EngineText(2473), kMbWarning);
      return false;
    }
  }
  // A password kept in an older form, whose stored text logs in over a share by itself, is
  // turned into the login form now that it was typed (the opening writes the head).
  DbUser& user = Users[static_cast<size_t>(found)];
  if (!user.password.empty() && !IsLoginFormHash(user.password)) {
    user.password = MakeUserPasswordHash(password);
    PlainPasswordsFound = true;
  }
  CurrentUserIndex = found;
  CurrentGroupIndex = neGroupIndexById(user.groupId);
  user.loggedIn = true;
  if (Hosts().updateAdminMenus) Hosts().updateAdminMenus();
  return true;
}

// ---- Access levels

int16_t Engine::FolderAccessLevel(const RootRecord& folder, int32_t userIndex, int depth) {
  if (CurrentUserIndex < 0) return 3;
  if (userIndex < 0 || userIndex >= userCount || userIndex >= static_cast<int32_t>(Users.size())) return 0;
  const DbUser& user = Users[static_cast<size_t>(userIndex)];
  const int16_t g = neGroupIndexById(user.groupId);
  const int16_t groupLevel = g < 0 ? 0 : Groups[static_cast<size_t>(g)].accessLevel;
  if (IdListHas(ParGet(folder.props, "!o"), user.id) || groupLevel == 3) return 3;
  if (folder.id == kTopFolderId) return groupLevel;
  if (ccTextToNumber(ParGet(folder.props, "!c")) != 0) {
    return g < 0 ? 0 : LevelFromText(ParGet(folder.props, "!g" + std::to_string(Groups[static_cast<size_t>(g)].id)));
  }
  if (depth >= kMaxFolderDepth || folder.parentId < 1 || folder.parentId == folder.id) return 0;
  RootRecord scratch;
  // A parent that cannot be read grants nothing (its stand-in would name the user as owner).
  const RootRecord* parent = FolderForAccess(folder.parentId, scratch);
  return parent == nullptr ? int16_t{0} : FolderAccessLevel(*parent, userIndex, depth + 1);
}

// Without the access filter of neLoadRoot (which would ask again).
const RootRecord* Engine::FolderForAccess(int32_t id, RootRecord& scratch) {
  const int32_t slot = RootCacheIndex.Get(id);
  if (id == RootNow.id && RootNow.state == 0) return &RootNow;
  if (slot >= 0 && slot < static_cast<int32_t>(RootCache.size())) return &RootCache[static_cast<size_t>(slot)];
  return ReadRootElement(id, scratch, true) ? &scratch : nullptr;
}

int16_t Engine::GetFolderAccess(const RootRecord& folder, int32_t userIndex, int32_t required) {
  const int32_t user = userIndex == -1 ? CurrentUserIndex : userIndex;
  const int16_t level = FolderAccessLevel(folder, user, 0);
  if (level < required && user == CurrentUserIndex && CurrentUserIndex >= 0 && required >= 1 && required <= 3) {
    ShowMessageBox(FillPlaceholder(EngineText(2530, required - 1), folder.name), kMbInformation);
  }
  return level;
}

int16_t Engine::GetRecordAccess(int32_t recordId, bool warn, int32_t userIndex) {
  // Nobody logged in: every rights test passes, as for folders.
  if (CurrentUserIndex < 0 && userIndex == -1) return 3;
  const int32_t user = userIndex == -1 ? CurrentUserIndex : userIndex;
  int16_t level = 0;
  if (user < 0 || user >= userCount || user >= static_cast<int32_t>(Users.size())) {
    ShowMessageBox(EngineText(611, 1), kMbWarning);
  } else {
    // bulk checks would only fill the type map
    const bool isRecord = recordId > 1 && neIsRecordElementUnnoted(recordId);
    level = RecordAccessLevel(recordId, user, isRecord, neGetRecordLockHolder(recordId));
  }
  if (warn && level < 2) ShowMessageBox(FillPlaceholder(EngineText(2535, 2), RecordNameFor(recordId, level)), kMbWarning);
  return level;
}

bool Engine::RecordVisible(int32_t recordId, int32_t userIndex) {
  return recordId >= 1 && neIsRecordElement(recordId) && GetRecordAccess(recordId, false, userIndex) >= 1;
}

std::string Engine::RecordNameFor(int32_t recordId, int16_t level) {
  return level >= 1 ? RecordTitleById(recordId) : std::to_string(recordId);
}

int16_t Engine::RecordOwnAccessLevel(const DbRecord& record, int32_t user) const {
  const DbUser& u = Users[static_cast<size_t>(user)];
  std::string access;
  for (size_t i = 0; i < record.fieldIds.size(); ++i) {
    if (record.fieldIds[i] == kAccessFieldId) access = record.values[i];
  }
  if (ccTextToNumber(ParGet(access, "!o")) == u.id) return 3;
  if (ccTextToNumber(ParGet(access, "!c")) == 0) return -1;
  const int16_t g = neGroupIndexById(u.groupId);
  if (g < 0) return 0;
  return LevelFromText(ParGet(access, "!g" + std::to_string(Groups[static_cast<size_t>(g)].id)));
}

namespace {

// Another user editing the record (its holder) leaves at most reading.
int16_t LimitedByHolder(int16_t level, int32_t holder, int32_t me) {
  return holder != -1 && holder != me && level >= 2 ? int16_t{1} : level;
}

}  // namespace

int16_t Engine::RecordAccessLevel(int32_t recordId, int32_t user, bool isRecord, int32_t holder) {
  if (recordId == kCreatingRecordId) return 2;
  if (!isRecord) return 0;
  const DbUser& u = Users[static_cast<size_t>(user)];
  // A user whose group has full rights has them over every record: the record's own
  // settings need not be read (over a folder of a million records, that is a million reads).
  int16_t level = 3;
  if (UserGroupLevel(user) != 3) {
    DbRecord record;
    neLoadYqRec(recordId, record, false);
    std::vector<std::pair<int32_t, int16_t>> folderLevels;
    level = RecordAccessLevelOf(record, user, folderLevels);
  }
  return LimitedByHolder(level, holder, u.id);
}

int16_t Engine::RecordAccessLevelOf(const DbRecord& record, int32_t user,
                                    std::vector<std::pair<int32_t, int16_t>>& folderLevels) {
  if (UserGroupLevel(user) == 3) return 3;
  const int16_t own = RecordOwnAccessLevel(record, user);
  if (own >= 0) return own;
  for (const auto& [folderId, level] : folderLevels)
    if (folderId == record.folderId) return level;
  RootRecord scratch;
  const RootRecord* folder = FolderForAccess(record.folderId, scratch);
  const int16_t level = folder == nullptr ? int16_t{0} : FolderAccessLevel(*folder, user, 0);
  folderLevels.emplace_back(record.folderId, level);
  return level;
}

namespace {
// Over more records than this the stored rights are read for all of them at once.
constexpr size_t kRightsOneByOneUpTo = 16;
}  // namespace

bool Engine::RecordsRightsRead(int32_t userIndex, size_t n) const {
  if (CurrentUserIndex < 0 && userIndex == -1) return false;
  const int32_t user = userIndex == -1 ? CurrentUserIndex : userIndex;
  const bool known = user >= 0 && user < userCount && user < static_cast<int32_t>(Users.size());
  return known && UserGroupLevel(user) != 3 && n > kRightsOneByOneUpTo && StoreOpen && NetMode != 2 &&
         !ImportSourceOpen;
}

std::vector<int16_t> Engine::GetRecordsAccess(const std::vector<int32_t>& ids, const std::vector<int32_t>& types,
                                              bool warn, int32_t userIndex, int16_t stopBelow,
                                              const StoredRights* stored) {
  std::vector<int16_t> levels(ids.size(), 0);
  if (CurrentUserIndex < 0 && userIndex == -1) {
    std::fill(levels.begin(), levels.end(), int16_t{3});
    return levels;
  }
  const int32_t user = userIndex == -1 ? CurrentUserIndex : userIndex;
  const bool known = user >= 0 && user < userCount && user < static_cast<int32_t>(Users.size());
  // The holders of records being edited, found by id rather than by a walk of the table per id.
  std::unordered_map<int32_t, int32_t> holders;
  for (auto it = RecordLocks.rbegin(); it != RecordLocks.rend(); ++it) holders[it->recordId] = it->holder;
  // A user whose group has full rights: as RecordAccessLevel gives it, without making a
  // record per id.
  const bool fullRights = known && UserGroupLevel(user) == 3;
  const int32_t me = known ? Users[static_cast<size_t>(user)].id : -1;
  // Without full rights, over many records: one read of their stored bytes tells the
  // records without rights of their own, whose rights are their folder's, asked once per
  // folder; only the others (and the shown record, which may hold changes not yet saved)
  // are read one by one.
  StoredRights read;
  const StoredRights* rights = &read;
  std::vector<std::pair<int32_t, int16_t>> folderLevels;
  if (RecordsRightsRead(userIndex, ids.size())) {
    if (stored != nullptr && stored->folders.size() == ids.size() && stored->ownRights.size() == ids.size()) {
      rights = stored;
    } else {
      std::vector<int32_t> storedTypes;
      std::vector<uint8_t> refers;
      neReadListedElements(ids, storedTypes, refers, &read.folders, &read.ownRights);
    }
  }
  const std::vector<int32_t>& folderOf = rights->folders;
  const std::vector<uint8_t>& ownRights = rights->ownRights;
  for (size_t i = 0; i < ids.size(); ++i) {
    const int32_t id = ids[i];
    if (fullRights) {
      const bool isRecord = id > 1 && (types.empty() || types[i] == kRecordTypeWord);
      if (id == kCreatingRecordId) {
        levels[i] = 2;
      } else if (isRecord) {
        const auto held = holders.empty() ? holders.end() : holders.find(id);
        levels[i] = LimitedByHolder(3, held == holders.end() ? -1 : held->second, me);
      }
    } else if (!known) {
      ShowMessageBox(EngineText(611, 1), kMbWarning);
    } else {
      const auto held = holders.find(id);
      const int32_t holder = held == holders.end() ? -1 : held->second;
      const bool isRecord = id > 1 && (types.empty() || types[i] == kRecordTypeWord);
      if (isRecord && !ownRights.empty() && ownRights[i] == 0 && folderOf[i] >= 0 && id != RecordNow.id &&
          id != kCreatingRecordId) {
        DbRecord plain;  // as the record reads for its rights: no rights field, its folder
        plain.id = id;
        plain.folderId = folderOf[i];
        levels[i] = LimitedByHolder(RecordAccessLevelOf(plain, user, folderLevels), holder, me);
      } else {
        levels[i] = RecordAccessLevel(id, user, isRecord, holder);
      }
    }
    if (warn && levels[i] < 2) ShowMessageBox(FillPlaceholder(EngineText(2535, 2), RecordNameFor(id, levels[i])), kMbWarning);
    if (levels[i] < stopBelow) break;
  }
  return levels;
}

bool Engine::CheckCanEditRecord(const DbRecord& record, bool silent) {
  const bool can = GetRecordAccess(record.id, false, -1) >= 2;
  if (!silent && !can) ShowMessageBox(EngineText(1851, 1), kMbWarning);
  return can;
}

// ---- Record locks

bool Engine::neAddRecordLock(int32_t holder, int32_t recordId) {
  if (recordId < 1 || neGetRecordLockHolder(recordId) != -1) return false;
  // The table's count is a 16-bit number in the network protocol: no more pairs than that.
  if (static_cast<int>(RecordLocks.size()) >= kMaxRecordLocks) return false;
  RecordLocks.push_back(RecordLock{recordId, holder});
  neRefreshNetWindow();
  return true;
}

bool Engine::neRemoveRecordLock(int32_t recordId) {
  if (recordId < 1) return false;
  for (size_t i = 0; i < RecordLocks.size(); ++i) {
    if (RecordLocks[i].recordId != recordId) continue;
    RecordLocks[i] = RecordLocks.back();
    RecordLocks.pop_back();
    neRefreshNetWindow();
    return true;
  }
  return false;
}

int32_t Engine::neGetRecordLockHolder(int32_t recordId) const {
  for (const RecordLock& lock : RecordLocks) {
    if (lock.recordId == recordId) return lock.holder;
  }
  return -1;
}

int16_t Engine::neRecordHolderUserIndex(int32_t recordId) const {
  const int32_t holder = neGetRecordLockHolder(recordId);
  if (holder == -1) return -1;
  if (holder <= kOwnUserElsewhere) return static_cast<int16_t>(CurrentUserIndex);
  return neUserIndexById(holder);
}

bool Engine::neIsRecordHeldHere(int32_t recordId) const { return IdListHas(HeldRecordIds, recordId); }

void Engine::neMergeIdList(std::string& list, const std::string& ids) {
  std::vector<int32_t> split;
  const int32_t n = ids.empty() ? 0 : IdListSplit(ids, split);
  for (int32_t i = 0; i < n; ++i) IdListAdd(list, split[static_cast<size_t>(i)]);
}

void Engine::neRefreshNetWindow() {
  if (Hosts().refreshNetWindow) Hosts().refreshNetWindow();
}

}  // namespace qen
