// Changes of the folder tree: creating, moving, reordering and deleting folders, and two
// questions on the tree. Every folder but the top folder stays listed exactly once by the
// folder its parent id names; a folder never moves into itself or below itself.
//
// Walks up and down the tree are bounded and remember where they have been, so a damaged
// tree (parents in a circle, a folder listed twice) ends them instead of looping.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/id_marks.h"
#include "app/engine/record_operations.h"
#include "store/include/vaultrin.h"

namespace qen {
namespace folder_operations {

constexpr int kDepthLimit = 1000;

// Folder settings a new folder takes over from its source folder, whatever their values.
const char* const kCopiedSettings[] = {"info",         "html_text",          "root_script_run", "root_script",
                                       "root_query",   "root_content_type",  "root_toolbar",    "root_toolbar_show"};

void Announce(const std::string& text) {
  if (Eng().NetMode == 1 && Hosts().netToAllClients) Hosts().netToAllClients(0, "DONE", text);
}

std::string Sep() { return std::string(1, '\x08'); }

// What the check before a tree's deletion learnt of each folder's list: the types of its
// listed ids and whether their records may refer to others, which the deletion takes as
// they are while nothing has been removed since.
struct CheckedList {
  SharedIdList ids;  // shares the entries with the folder cache
  std::vector<int32_t> types;
  std::vector<uint8_t> refers;
};
struct CheckedLists {
  std::map<int32_t, CheckedList> lists;  // by folder
  // The records the folders deleted so far handed to their batches: the only listed ids
  // whose types a deletion since the check can have changed (a record that a damaged list
  // names besides its own folder's list).
  std::vector<int32_t> handed;
};

// Every folder and record of the subtree may be deleted by the logged-in user (full
// rights on each), checked before anything is deleted.
bool MayDeleteSubtree(int32_t folderId, std::set<int32_t>& seen, int depth, CheckedLists& checked) {
  Engine& e = Eng();
  if (depth > kDepthLimit || !seen.insert(folderId).second) return true;
  RootRecord folder;
  e.neLoadRoot(folderId, folder, false, true);
  if (folder.state != 0 || e.GetFolderAccess(folder, -1, 3) < 3) return false;
  // The listed records' types and the user's rights over them, each asked once for the whole
  // list; the first record the user may not delete ends the check (with its message).
  // (With full rights the rights code asks only who holds each record: nothing is read.
  // Without, the records' stored rights come from the same read as their types.)
  std::vector<int32_t> types;
  std::vector<uint8_t> refers;
  const bool rightsRead = e.RecordsRightsRead(-1, folder.recordIds.size());
  Engine::StoredRights stored;
  neReadListedElements(folder.recordIds, types, refers, rightsRead ? &stored.folders : nullptr,
                       rightsRead ? &stored.ownRights : nullptr);
  std::vector<int32_t> records;
  records.reserve(types.size());
  for (size_t k = 0; k < types.size(); ++k) {
    if (types[k] != kRecordTypeWord) continue;
    if (rightsRead) {
      stored.folders[records.size()] = stored.folders[k];
      stored.ownRights[records.size()] = stored.ownRights[k];
    }
    records.push_back(folder.recordIds[k]);
  }
  if (rightsRead) {
    stored.folders.resize(records.size());
    stored.ownRights.resize(records.size());
  }
  for (int16_t level : e.GetRecordsAccess(records, {}, true, -1, 3, rightsRead ? &stored : nullptr))
    if (level < 3) return false;
  checked.lists[folder.id] = CheckedList{std::move(folder.recordIds), std::move(types), std::move(refers)};
  for (int32_t sub : folder.subFolderIds) {
    if (e.neIsRootElement(sub) && !MayDeleteSubtree(sub, seen, depth + 1, checked)) return false;
  }
  return true;
}

// Deletes the records and sub-folders of the folder, and the folder itself unless it is
// the recycle bin. False when something could not be deleted (reported); what was deleted
// stays deleted, and the folder lists what is left.
bool DeleteSubtree(int32_t folderId, std::set<int32_t>& seen, int depth, bool& removed, CheckedLists& checked) {
  Engine& e = Eng();
  removed = false;
  if (depth > kDepthLimit || !seen.insert(folderId).second) return true;
  RootRecord folder;
  e.neLoadRoot(folderId, folder, false, true);
  bool ok = true;
  const std::vector<int32_t> subs = folder.subFolderIds;
  for (int32_t sub : subs) {
    bool subRemoved = false;
    if (e.neIsRootElement(sub) && !DeleteSubtree(sub, seen, depth + 1, subRemoved, checked)) {
      ok = false;
      break;
    }
  }
  // Deleting the sub-folders changed the folder's element (each left its list); without any,
  // the folder is as just read.
  if (!subs.empty()) e.neLoadRoot(folderId, folder, false, true);
  // Listed ids that name no folder any more are taken off the list.
  const size_t before = folder.subFolderIds.size();
  std::erase_if(folder.subFolderIds, [&e](int32_t id) { return !e.neIsRootElement(id); });
  if (folder.subFolderIds.size() != before && !e.neSaveRoot(folder.id, folder)) ok = false;
  if (!ok) return false;

  // The records, through the store's batch removal, all in one call, in the order the store
  // chooses: the pieces that lie after them in the file then move down once and most
  // removals only shorten the file (removing them from the last to the first made every
  // removal move the file's end into its hole). Listed ids that name no record are taken
  // off the list.
  EngineHosts& hosts = Hosts();
  // The types the check found are still true of a list that has not changed, but for the
  // ids handed to a batch since, which are asked again.
  std::vector<int32_t> types;
  std::vector<uint8_t> refers;
  const auto known = checked.lists.find(folder.id);
  if (known != checked.lists.end() && known->second.ids == folder.recordIds) {
    types = std::move(known->second.types);
    refers = std::move(known->second.refers);
    known->second.ids.clear();  // the list as checked is not needed again
    if (!checked.handed.empty()) {
      const IdMarks handed = IdMarks::Of(checked.handed);
      for (size_t k = 0; k < types.size(); ++k)
        if (handed.Has(folder.recordIds[k])) types[k] = neGetElementTypeUnnoted(folder.recordIds[k]);
    }
  } else {
    neReadListedElements(folder.recordIds, types, refers);
  }
  // Each record once (a record listed twice goes once); the list itself names them to the
  // batch, which leaves on it what it could not remove. A list of records each listed once
  // (the common case) is handed on as it is, still shared with the folder cache.
  bool asListed = types.size() == folder.recordIds.size();
  {
    const std::vector<int32_t>& ids = folder.recordIds;
    IdMarks seen(ids);
    for (size_t k = 0; k < ids.size() && asListed; ++k) asListed = types[k] == kRecordTypeWord && seen.Mark(ids[k]);
  }
  if (!asListed) {
    std::vector<int32_t>& listed = folder.recordIds.Edit();
    size_t kept = 0;
    for (size_t k = 0; k < types.size(); ++k) {
      if (types[k] != kRecordTypeWord) continue;
      listed[kept] = listed[k];
      refers[kept++] = refers[k];
    }
    listed.resize(kept);
    refers.resize(kept);
    KeepFirstOccurrences(listed, &refers);
  }
  // The types are not needed past here: their room goes back before the store writes the
  // batch, when a folder of a million records holds the most.
  std::vector<int32_t>().swap(types);
  const size_t distinct = folder.recordIds.size();
  if (distinct > 0) {
    if (hosts.setProgress) hosts.setProgress(1, std::string());
    if (depth > 0) checked.handed.insert(checked.handed.end(), folder.recordIds.begin(), folder.recordIds.end());
    if (DeleteRecordsPermanently(folder, folder.recordIds, true, true, &refers) != distinct) ok = false;
  }
  // A folder that stays (or that could not be emptied) keeps the list of what is left. One
  // that goes need not be rewritten first: emptying it has cut its element into many pieces
  // (each removed record's place took a part of the file's last element), and it goes
  // through the store's batch removal as the records did.
  const bool goes = ok && folder.id != e.HeadData.recycleBinId && folder.id != kTopFolderId;
  if (!goes && !e.neSaveRoot(folder.id, folder)) ok = false;
  if (hosts.setProgress) hosts.setProgress(200, std::string());
  if (!goes) return ok;

  if (!RemoveFromParentFolder(folder.id)) return false;
  const int32_t one = 1;
  int32_t gone = 0;
  ffDeleteEls(&folder.id, &one, &gone);
  e.CacheIndex.Set(folder.id, -1);
  e.ElementTypeCache.Set(folder.id, -1);
  if (gone != 1) {
    ShowMessageBox(FillPlaceholder(EngineText(3930, 4), folder.name), kMbCritical);
    return false;
  }
  e.RootCacheIndex.Set(folder.id, -1);
  e.RootMarks.erase(folder.id);
  if (e.RootNow.id == folder.id) e.RootNow.id = -1;
  if (hosts.folderRemoved) hosts.folderRemoved(folder.id);
  removed = true;
  return true;
}

}  // namespace folder_operations

bool IsFolderWithin(int32_t folderId, int32_t ancestorId) {
  Engine& e = Eng();
  if (folderId == ancestorId) return true;
  RootRecord folder;
  if (!e.neReadRoot(folderId, folder)) return false;
  for (int depth = 0; depth < folder_operations::kDepthLimit; ++depth) {
    if (folder.parentId < kTopFolderId || folder.id == kTopFolderId || folder.parentId == kTopFolderId) return false;
    const int32_t parent = folder.parentId;
    if (!e.neReadRoot(parent, folder)) return false;
    folder.id = parent;
    if (folder.id == ancestorId) return true;
  }
  return false;
}

std::string GetFolderPath(int32_t folderId) {
  Engine& e = Eng();
  if (!e.neIsRootElement(folderId)) return std::string();
  if (folderId == kTopFolderId) return "Root";
  std::string path;
  RootRecord folder;
  int32_t id = folderId;
  for (int depth = 0; depth < folder_operations::kDepthLimit && id != kTopFolderId && id >= kTopFolderId; ++depth) {
    if (!e.neReadRoot(id, folder)) break;
    path = folder.name + "\\" + path;
    if (folder.parentId == id) break;
    id = folder.parentId;
  }
  return path;
}

std::string FolderPathShown(int32_t folderId) {
  std::string path = GetFolderPath(folderId);
  if (folderId == kTopFolderId) return path;
  if (!path.empty() && path.back() == '\\') path.pop_back();
  std::string shown;
  for (char ch : path) shown += ch == '\\' ? std::string(" / ") : std::string(1, ch);
  return shown;
}

void MoveSubFolderUp(RootRecord& parent, int32_t folderId) {
  auto& list = parent.subFolderIds;
  const auto at = std::find(list.begin(), list.end(), folderId);
  if (at == list.end() || at == list.begin()) return;
  std::iter_swap(at, at - 1);
}

void MoveSubFolderDown(RootRecord& parent, int32_t folderId) {
  auto& list = parent.subFolderIds;
  const auto at = std::find(list.begin(), list.end(), folderId);
  if (at == list.end() || at + 1 == list.end()) return;
  std::iter_swap(at, at + 1);
}

bool RemoveFromParentFolder(int32_t folderId) {
  Engine& e = Eng();
  RootRecord folder, parent;
  e.neLoadRoot(folderId, folder, false, true);
  if (folder.parentId < kTopFolderId) return true;
  e.neLoadRoot(folder.parentId, parent, false, true);
  const auto at = std::find(parent.subFolderIds.begin(), parent.subFolderIds.end(), folderId);
  if (at == parent.subFolderIds.end()) return true;
  parent.subFolderIds.erase(at);
  return e.neSaveRoot(parent.id, parent);
}

int32_t CreateFolder(int32_t parentId, int32_t userIndex, int32_t sourceId, std::string& name) {
  Engine& e = Eng();
  const int32_t parentFolder = e.neIsRootElement(parentId) ? parentId : kTopFolderId;
  if (name == "N-N-M") name = EngineText(12, 1);
  RootRecord parent;
  e.neLoadRoot(parentFolder, parent, false, true);
  if (parent.state == 2) return -1;  // unreadable: its defaults are never written
  if (!CheckCanAddFolders(parent, 1, false)) return -1;
  if (e.GetFolderAccess(parent, userIndex, 2) < 2) {
    ActionAccessDenied = true;
    return -1;
  }
  // A client copy has the serving copy create the folder; it arrives with its notice.
  if (e.NetMode == 2) {
    return RequestServerAction({"new_root", std::to_string(parent.id), std::to_string(sourceId), name}) ? 0 : -1;
  }

  StoreOperation operation;  // the folder and its parent's list reach the device together
  RootRecord folder;
  e.neInitRoot(folder, userIndex == -1 ? e.CurrentUserIndex : userIndex);
  int32_t id = 0;
  e.neCreateElement(id, kFolderTypeWord);
  if (id <= 0) {
    ShowMessageBox(EngineText(3930, 2), kMbCritical);
    return -1;
  }
  folder.id = id;
  folder.parentId = parent.id;
  folder.icon = "<ico>root";
  if (sourceId > 0 && e.neIsRootElement(sourceId)) {
    RootRecord source;
    e.neLoadRoot(sourceId, source, true, true);
    folder.color = source.color;
    folder.icon = source.icon;
    folder.sheetId = source.sheetId;
    for (const char* key : folder_operations::kCopiedSettings) ParSet(folder.props, key, ParGet(source.props, key));
  }
  folder.name = name;
  if (!e.neSaveRoot(id, folder)) {
    DeleteStoredElement(id, false);
    e.RootCacheIndex.Set(id, -1);
    return -1;
  }
  parent.subFolderIds.push_back(id);
  if (!e.neSaveRoot(parent.id, parent)) {
    // A folder no parent lists could never be reached: take it back out.
    DeleteStoredElement(id, false);
    e.RootCacheIndex.Set(id, -1);
    return -1;
  }
  if (!operation.End()) return -1;
  if (Hosts().folderMade) Hosts().folderMade(id);
  folder_operations::Announce("new_root" + folder_operations::Sep() + std::to_string(id));
  return id;
}

bool MoveFolder(int32_t folderId, int32_t parentId, int16_t position, int32_t userIndex) {
  Engine& e = Eng();
  if (folderId == parentId) return false;
  RootRecord folder, parent;
  e.neLoadRoot(folderId, folder, false, true);
  e.neLoadRoot(parentId, parent, false, true);
  if (folder.parentId == parentId && position == -1) return false;
  if (folderId == kTopFolderId || !e.neIsRootElement(folderId) || !e.neIsRootElement(parentId)) return false;
  if (folder.state == 2 || parent.state == 2) return false;  // unreadable: never written
  if (e.GetFolderAccess(parent, userIndex, 2) < 2 || e.GetFolderAccess(folder, userIndex, 2) < 2) {
    ActionAccessDenied = true;
    return false;
  }
  if (IsFolderWithin(parentId, folderId)) {
    ShowMessageBox(EngineText(610), kMbWarning);
    return false;
  }
  // A client copy has the serving copy move the folder; it changes here with its notice.
  if (e.NetMode == 2) {
    RequestServerAction({"move_root", std::to_string(folderId), std::to_string(parentId), std::to_string(position)});
    return false;
  }

  StoreOperation operation;  // both parents' lists and the folder reach the device together
  const int32_t formerParent = folder.parentId;
  if (folder.parentId != parentId) {
    if (!CheckCanAddFolders(parent, 1, true)) return false;
    // The former parent must be writable too, or the folder would stay listed there.
    RootRecord former;
    e.neLoadRoot(formerParent, former, false, true);
    if (formerParent >= kTopFolderId && former.state != 0) return false;
    // The new parent lists the folder before the old one lets go of it, so that a failed
    // write never leaves it listed by no folder.
    const RootRecord parentBefore = parent;
    parent.subFolderIds.push_back(folderId);
    if (!e.neSaveRoot(parent.id, parent)) return false;
    folder.parentId = parentId;
    if (!e.neSaveRoot(folder.id, folder)) {
      e.neSaveRoot(parentBefore.id, parentBefore);
      return false;
    }
    e.neLoadRoot(formerParent, former, false, true);
    const auto at = std::find(former.subFolderIds.begin(), former.subFolderIds.end(), folderId);
    if (at != former.subFolderIds.end()) {
      former.subFolderIds.erase(at);
      if (!e.neSaveRoot(former.id, former)) return false;
    }
  }

  // Reordering: the folder ends up directly before the one that stood at the position
  // (at the end when the position is past the last one).
  auto& list = parent.subFolderIds;
  const auto last = std::find(list.rbegin(), list.rend(), folderId);
  if (position != -1 && last != list.rend()) {
    const int32_t i = static_cast<int32_t>(list.rend() - last) - 1;
    const int32_t p = std::clamp<int32_t>(position, 0, static_cast<int32_t>(list.size()));
    int32_t steps = std::abs(i - p);
    if (p > i) --steps;
    for (int32_t k = 0; k < steps; ++k) {
      if (p > i) {
        MoveSubFolderDown(parent, folderId);
      } else {
        MoveSubFolderUp(parent, folderId);
      }
    }
    if (!e.neSaveRoot(parent.id, parent)) return false;
  }
  if (!operation.End()) return false;
  if (Hosts().folderMoved) Hosts().folderMoved(folderId);
  folder_operations::Announce("move_root" + folder_operations::Sep() + std::to_string(folderId) +
                              folder_operations::Sep() + std::to_string(parentId) + folder_operations::Sep() +
                              std::to_string(formerParent));
  return true;
}

bool DeleteFolderTree(int32_t folderId) {
  Engine& e = Eng();
  if (!e.neIsRootElement(folderId)) return false;
  // Rights over the whole subtree are checked first: a refusal deletes nothing at all.
  std::set<int32_t> seen;
  folder_operations::CheckedLists checked;
  if (!folder_operations::MayDeleteSubtree(folderId, seen, 0, checked)) return false;
  seen.clear();
  bool removed = false;
  StoreOperation operation;  // every removal of the tree reaches the device at its end
  folder_operations::DeleteSubtree(folderId, seen, 0, removed, checked);
  const bool durable = operation.End();
  return removed && durable;
}

bool EmptyRecycleBin() {
  Engine& e = Eng();
  // Deleting for good is never done while other copies may hold these records.
  if (e.NetMode != 0) {
    ShowMessageBox(EngineText(3930, 5), kMbWarning);
    return false;
  }
  if (!e.neCurrentUserIsFullRights(true)) return false;
  if (ShowMessageBox(EngineText(551), kMbYesNoCancel + kMbQuestion) != kIdYes) return false;
  const int32_t bin = e.HeadData.recycleBinId;
  if (bin < 1 || e.RootNow.id != bin || !e.neIsRootElement(bin)) return false;
  // The recycle bin is emptied and kept.
  DeleteFolderTree(bin);
  RootRecord left;
  e.neLoadRoot(bin, left, false, true);
  return left.recordIds.empty() && left.subFolderIds.empty();
}

}  // namespace qen
