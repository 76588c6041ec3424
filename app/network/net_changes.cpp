// The remote operations of a connected copy and their change notices: actions done by
// the serving copy for a copy, record and folder changes sent to it and handled there.
#include <algorithm>

#include "core/id_lists.h"
#include "core/language_texts.h"
#include "core/messages.h"
#include "core/property_string.h"
#include "core/text_helpers.h"
#include "engine/engine.h"
#include "engine/engine_hosts.h"
#include "engine/field_changes.h"
#include "engine/queries.h"
#include "engine/record_operations.h"
#include "network/net_module.h"
#include "network/net_wait.h"
#include "platform/codepage/codepage.h"
#include "store/include/vaultrin.h"

namespace qen::net {

namespace net_changes_detail {

std::string PadReply(int32_t n) {
  std::string s = std::to_string(n);
  if (s.size() < 8) s.append(8 - s.size(), ' ');
  return s;
}

}  // namespace net_changes_detail

using namespace net_changes_detail;

// ---- Remote operations and notices

bool NetModule::netRequestAction(const std::string& action) {
  if (NetActionBusy == 1) return false;
  NetActionBusy = 1;
  ++NetActionSeq;
  const int32_t request = netAddPendingRequest(300, "ACTR" + std::to_string(NetActionSeq) + kSep, -1, 60000);
  SetProgress(1);
  netToServer("DBAC", std::to_string(NetActionSeq) + kSep + action);
  const int16_t answer = netWaitPendingRequest(request);
  SetProgress(200);
  NetCreatedRecord = DbRecord{};
  NetCreatedRecord.id = -1;
  bool ok = false;
  if (answer != 1) {
    ShowMessageBox(txtGetBytes(1863, 0), kMbWarning);
  } else {
    const std::vector<std::string> f = SplitFields(LastReplyText.substr(4));
    if (f.size() < 2 || FieldNumber(f[1]) == 0) {
      ShowMessageBox(f.size() > 2 ? f[2] : std::string(), kMbWarning);
    } else {
      ok = true;
      const std::vector<std::string> a = SplitFields(action);
      if (a[0] == "new_record" && f.size() > 2) {
        Eng().neLoadYqRec(FieldNumber(f[2]), NetCreatedRecord, true);
        if (!(a.size() > 3 && a[3] == "True") && hooks.showNewRecord) hooks.showNewRecord(NetCreatedRecord.id);
      }
    }
  }
  NetActionBusy = 0;
  if (Eng().NoDatabaseOpen && Hosts().showNoDbView) Hosts().showNoDbView();
  return ok;
}

void NetModule::netServeAction(int32_t clientId, const std::string& action, int32_t seq) {
  std::string error, result;
  const int16_t user = ClientUser(clientId);
  if (user < 0) return;
  if (hooks.progressShowing && hooks.progressShowing()) {
    error = "Server is busy";
  } else {
    SetProgress(1);
    const std::vector<std::string> f = SplitFields(action);
    auto num = [&](size_t i) { return i < f.size() ? FieldNumber(f[i]) : 0; };
    // The id lists of a request: exactly as many as its count says, and not too many.
    auto ids = [&](size_t from, int32_t count, std::vector<int32_t>& out) {
      if (count < 1 || count > kMaxIdsPerRequest || f.size() < from + static_cast<size_t>(count)) return false;
      for (int32_t k = 0; k < count; ++k) out.push_back(FieldNumber(f[from + static_cast<size_t>(k)]));
      return true;
    };
    ActionAccessDenied = false;
    const std::string& name = f[0];
    if (name == "new_record") {
      const DbRecord r = CreateRecord(num(1), num(2), user, true, false, f.size() > 4 ? f[4] : std::string(), false);
      if (r.id > 0) result = std::to_string(r.id);
      else if (!ActionAccessDenied) error = txtGetBytes(1853, 1);
    } else if (name == "move_root") {
      if (!MoveFolder(num(1), num(2), static_cast<int16_t>(num(3)), user) && !ActionAccessDenied)
        error = txtGetBytes(1853, 2);
    } else if (name == "move_recs") {
      std::vector<int32_t> list;
      if (!ids(4, num(1), list) || !MoveRecords(list, num(2), num(3), user)) {
        if (!ActionAccessDenied) error = txtGetBytes(1853, 0);
      }
    } else if (name == "clone_recs") {
      std::vector<int32_t> list;
      if (!ids(3, num(1), list) || !CloneRecords(list, num(2), user, true)) {
        if (!ActionAccessDenied) error = txtGetBytes(1853, 3);
      }
    } else if (name == "new_root") {
      std::string folderName = f.size() > 3 ? f[3] : std::string();
      if (CreateFolder(num(1), user, num(2), folderName) == -1 && !ActionAccessDenied) error = txtGetBytes(1853, 4);
    } else {
      error = "Unknown action";
    }
    if (ActionAccessDenied) error = txtGetBytes(1853, 5);
    SetProgress(200);
  }
  if (error.empty()) netToClient(clientId, "ACTR", std::to_string(seq) + kSep + "1" + kSep + result);
  else netToClient(clientId, "ACTR", std::to_string(seq) + kSep + "0" + kSep + error);
}

void NetModule::netOnActionDone(const std::string& notice) {
  const std::vector<std::string> f = SplitFields(notice);
  Engine& e = Eng();
  RootRecord folder;
  if (f[0] == "new_root" || f[0] == "new_record" || f[0] == "clone_recs") {
    if (f.size() > 1) e.neLoadRoot(FieldNumber(f[1]), folder, false, true);
  } else if (f[0] == "move_root") {
    for (size_t i = 1; i < f.size() && i < 4; ++i) e.neLoadRoot(FieldNumber(f[i]), folder, false, true);
  } else if (f[0] == "move_recs") {
    if (f.size() > 2) {
      e.neLoadRoot(FieldNumber(f[1]), folder, false, true);
      e.neLoadRoot(FieldNumber(f[2]), folder, false, true);
    }
    for (size_t i = 3; i < f.size() && i < 3 + kMaxIdsPerRequest; ++i) e.neRefreshCachedRecord(FieldNumber(f[i]));
  } else {
    return;
  }
  if (hooks.actionDone) hooks.actionDone(f[0], f);
}

bool NetModule::netSendChange(const std::string& change, bool wantReply, bool /*barFlag*/) {
  if (Eng().PreparingWorkMode) return false;
  if (!wantReply) {
    netToServer("DBCH", change);
    return true;
  }
  ++NetChangeSeq;
  const int32_t request = netAddPendingRequest(300, "DRES" + PadReply(NetChangeSeq), -1, 60000);
  // The wait shows the bar without a text, whichever bar the caller asked for.
  if (Hosts().setProgress) Hosts().setProgress(1, std::string());
  netToServer("DBCH", change + " -" + std::to_string(NetChangeSeq));
  const int16_t answer = netWaitPendingRequest(request);
  SetProgress(200);
  if (answer != 1) {
    ShowMessageBox("Can not take records - timeout", kMbOk);
    return false;
  }
  if (LastReplyText.size() > 12) {
    // The refused record's title is text of the database's code page.
    LogMessage(platform::codepage::Current().ToQString(FillPlaceholder(txtGetBytes(577, 0), LastReplyText.substr(12))),
               QStringLiteral("Error"));
    return false;
  }
  return true;
}

int NetModule::netSaveRecord(int32_t id, const std::string& recordText, std::string* why) {
  if (Eng().PreparingWorkMode) return -1;
  const std::string head = std::string("rec_changed") + kSep + std::to_string(id) + kSep + "False";
  if (!ServerAnswersSaves) {
    netToServer("DBCH", head + kSep + recordText);
    return -1;
  }
  // The answer's number follows the flag field, which older copies do not read.
  ++NetChangeSeq;
  const int32_t request = netAddPendingRequest(300, "DRES" + PadReply(NetChangeSeq), -1, SaveAnswerWaitMs);
  netToServer("DBCH", head + " -" + std::to_string(NetChangeSeq) + kSep + recordText);
  const int16_t answer = netWaitPendingRequest(request);
  if (answer != 1) {
    *why = "The serving copy did not answer in time; the record may not be saved.";
    return 0;
  }
  if (LastReplyText.size() > 12) {
    *why = LastReplyText.substr(12);
    return 0;
  }
  return 1;
}

void NetModule::netHandleChange(int32_t clientId, const std::string& change) {
  Engine& e = Eng();
  const bool server = Mode() == 1;
  const size_t sep = change.find(kSep);
  const std::string name = change.substr(0, sep);
  const std::string rest = sep == std::string::npos ? std::string() : change.substr(sep + 1);
  const int16_t senderUser = server ? ClientUser(clientId) : -1;
  if (server && senderUser < 0) return;

  if (name == "file_changed") {
    e.neAfterFileElementChange(FieldNumber(rest), std::string());
  } else if (name == "root_changed") {
    const std::vector<std::string> f = SplitFields(rest);
    if (f.size() < 4) return;
    const int32_t id = FieldNumber(f[0]);
    // A notice that names no folder (the head, a record, an id never used) is refused
    // before anything is read as a folder: the file is sound, and nothing shows damage.
    if (server && (id <= 1 || !e.neIsRootElement(id))) {
      LogMessage(QStringLiteral("A connected copy named element %1 as a folder to change; refused").arg(id),
                 QStringLiteral("Error"));
      netToClient(clientId, "DBCH",
                  std::string("root_refused") + kSep + std::to_string(id) + kSep + "This is no folder of the database.");
      return;
    }
    RootRecord folder;
    e.neLoadRoot(id, folder, false, true);
    if (folder.state == 2) return;
    if (server && e.GetFolderAccess(folder, senderUser, 2) < 2) {
      LogMessage(QStringLiteral("A connected copy may not change folder %1").arg(id), QStringLiteral("Error"));
      netToClient(clientId, "DBCH",
                  std::string("root_refused") + kSep + std::to_string(id) + kSep + "The user may not change this folder.");
      return;
    }
    folder.name = f[1];
    folder.color = FieldNumber(f[2]);
    folder.icon = f[3];
    if (server) {
      // The save writes only what differs from the cached folder, and puts the folder into
      // the cache (and the folder shown) itself; so the cache is left alone before it.
      const RootRecord shown = e.RootNow;
      if (e.neSaveRoot(id, folder)) {
        netToAllClients(clientId, "DBCH", change);
      } else if (shown.id == id) {
        // Not in the file (the save said so and the cache forgot the folder): shown and
        // passed on is only what the file holds.
        e.RootNow = shown;
      }
    } else {
      if (e.RootNow.id == id) e.RootNow = folder;
      e.neCacheRoot(folder, false);
    }
    if (hooks.refreshFolderNode) hooks.refreshFolderNode(id);
  } else if (name == "root_refused" && !server) {
    const std::vector<std::string> f = SplitFields(rest);
    LogMessage(QString::fromStdString("The serving copy refused a change of folder " + f[0] + ": " +
                                      (f.size() > 1 ? f[1] : std::string())),
               QStringLiteral("Warning"));
  } else if (name == "rec_change_begin") {
    std::vector<int32_t> ids;
    IdListSplit(rest, ids);
    if (ids.empty()) return;
    int32_t holder = 0;
    std::string refused;
    int32_t replyNumber = 0;
    if (server) {
      if (ids.back() < 0) {
        replyNumber = -ids.back();
        ids.pop_back();
      }
      holder = ClientLockHolder(clientId);
      std::unordered_map<int32_t, int32_t> holders;
      auto holderOf = [&holders](int32_t id) {
        const auto it = holders.find(id);
        return it == holders.end() ? -1 : it->second;
      };
      // A copy takes a bounded number of records at once and holds a bounded number in
      // all; past either it is told why, and takes none of them.
      if (static_cast<int>(ids.size()) > kMaxLocksPerRequest) {
        refused = "0, Too many records at once (at most " + std::to_string(kMaxLocksPerRequest) + ")";
      } else {
        size_t held = 0;
        for (const RecordLock& l : e.RecordLocks) {
          holders.emplace(l.recordId, l.holder);
          held += l.holder == holder ? 1 : 0;
        }
        size_t more = 0;
        for (int32_t id : ids) more += id > 0 && holderOf(id) != holder ? 1 : 0;
        if (held + more > static_cast<size_t>(kMaxLocksPerCopy) ||
            e.RecordLocks.size() + more > static_cast<size_t>(kMaxLockTable))
          refused = "0, Too many records held (at most " + std::to_string(kMaxLocksPerCopy) + ")";
      }
      if (!refused.empty()) {
        LogMessage(QStringLiteral("A change request of copy %1 for too many records was refused").arg(clientId),
                   QStringLiteral("Error"));
      }
      for (int32_t id : ids) {
        if (!refused.empty()) break;
        if (id <= 0) continue;
        const int16_t level = ClientRecordAccess(id, senderUser);
        if ((holderOf(id) != -1 && holderOf(id) != holder) || level < 2) {
          // Named only as far as the user may see it; an id that is no record is not read.
          refused = std::to_string(id) + ", " + Engine::RecordNameFor(id, level);
          break;
        }
      }
      if (replyNumber > 0) netToClient(clientId, "DRES", PadReply(replyNumber) + refused);
    } else {
      // The serving copy tells only of records other copies took (or its own window): this
      // copy's user working there holds them elsewhere, not here.
      holder = ServerUserIndex == e.CurrentUserIndex ? kOwnUserElsewhere : UserIdOf(ServerUserIndex);
    }
    if (!refused.empty()) return;
    bool showsRecordNow = false;
    for (int32_t id : ids) {
      if (id < 1) continue;
      e.neAddRecordLock(holder, id);
      if (id == e.RecordNow.id) showsRecordNow = true;
      ApplyEditRightsWhereShown(id);
    }
    if (showsRecordNow && hooks.applyEditRights) hooks.applyEditRights();
    if (server) netToAllClients(clientId, "DBCH", change);
  } else if (name == "rec_changed" || name == "rec_free") {
    const size_t sep2 = rest.find(kSep);
    const int32_t id = FieldNumber(rest.substr(0, sep2));
    const size_t sep3 = sep2 == std::string::npos ? std::string::npos : rest.find(kSep, sep2 + 1);
    // A copy that waits for the answer to a saved record gives its number after the flag
    // field ("False -N"); every end of the change answers it, with why when not written.
    int32_t replyNumber = 0;
    if (server && name == "rec_changed" && sep3 != std::string::npos) {
      const std::string flag = rest.substr(sep2 + 1, sep3 - sep2 - 1);
      const size_t dash = flag.find(" -");
      if (dash != std::string::npos) replyNumber = FieldNumber(flag.substr(dash + 2));
    }
    auto answer = [&](const std::string& why) {
      if (replyNumber > 0) netToClient(clientId, "DRES", PadReply(replyNumber) + why);
    };
    if (id < 1) return answer("The record is not known.");
    if (server && e.neGetRecordLockHolder(id) != ClientLockHolder(clientId))
      return answer("The record was not taken for changes by this user.");
    DbRecord record;
    if (name == "rec_changed") {
      if (sep3 == std::string::npos || !TextToRecord(rest.substr(sep3 + 1), record)) {
        LogMessage(QStringLiteral("A changed record that could not be read was refused"), QStringLiteral("Error"));
        return answer("The changed record could not be read.");
      }
      // The record must be the one the notice names, in its own form and folder. The serving
      // copy checks that against its file; a connected copy hears only notices the serving
      // copy checked and wrote, and reading each record back from it for every change of
      // every other copy costs a request each (and, with twenty copies, failed reads).
      DbRecord stored;
      if (server) e.neLoadYqRec(id, stored, true);
      if (record.id != id ||
          (server && (stored.id != id || record.formId != stored.formId || record.folderId != stored.folderId))) {
        LogMessage(QStringLiteral("A changed record that does not match record %1 was refused").arg(id),
                   QStringLiteral("Error"));
        return answer("The changed record does not match the record in the database.");
      }
      if (server && ClientRecordAccess(id, senderUser) < 3) {
        // Access keys change only for users with full rights on the record.
        for (size_t k = 0; k < record.fieldIds.size(); ++k) {
          if (record.fieldIds[k] != kAccessFieldId) continue;
          std::string old;
          for (size_t j = 0; j < stored.fieldIds.size(); ++j)
            if (stored.fieldIds[j] == kAccessFieldId) old = stored.values[j];
          record.values[k] = old;
        }
      }
    }
    if (name == "rec_free") {
      e.neRemoveRecordLock(id);
      if (id == e.RecordNow.id && hooks.applyEditRights) hooks.applyEditRights();
      ApplyEditRightsWhereShown(id);
      // The other copies learn at once that the record is free again.
      if (server) netToAllClients(clientId, "DBCH", change);
      return;
    }
    if (server) {
      // Not written: the copy keeps the record taken and changed, as a failed save here does.
      if (!e.neWriteRecord(record)) {
        LogMessage(QStringLiteral("Record %1 could not be written to the database file").arg(id), QStringLiteral("Error"));
        return answer("The serving copy could not write the record to its database file.");
      }
      e.neRemoveRecordLock(id);
      answer(std::string());
      netToAllClients(clientId, "DBCH", change);
    } else {
      e.neRemoveRecordLock(id);
      e.neCacheRecord(record, false);
    }
    // Record windows showing it take it too, as the main window does below.
    TakeRecordChangedElsewhere(record);
    if (id == e.RecordNow.id) {
      e.RecordNow = record;
      // A change typed into the shown record that waits for the record to be granted shows
      // the record once granted, with what was typed: shown now, the typing would be lost.
      if (hooks.showRecord && !IsRecordBeingTaken(e.RecordNow)) hooks.showRecord(id);
    }
    if (hooks.refreshRecordRows) hooks.refreshRecordRows(id);
  }
}

}  // namespace qen::net
