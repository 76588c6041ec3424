// Cloning records: each copy gets stored files of its own, so that deleting one never
// takes the files of the other.
#include <algorithm>
#include <string>
#include <vector>

#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/field_changes.h"
#include "app/engine/record_operations.h"
#include "store/include/vaultrin.h"

namespace qen {
namespace record_clone {

// A new stored-file element with the bytes of the given one; 0 when the store made none.
int32_t CopyStoredFile(int32_t fileId) {
  int32_t source = fileId;
  int32_t copy = 0;
  if (ffCloneEl(&source, &copy) == 0 || copy <= 0) return 0;
  Eng().ElementTypeCache.Set(copy, -1);
  return copy;
}

// The copy's values with its own stored files; false (and the files made so far in
// `made`) when a stored file could not be copied.
bool CopyFields(const DbRecord& source, DbRecord& copy, std::vector<int32_t>& made) {
  for (size_t i = 0; i < source.fieldIds.size(); ++i) {
    const int32_t field = source.fieldIds[i];
    std::string value = source.values[i];
    if (field <= -30 && field >= -39) continue;  // relation links belong to the source
    if (field == -10) {
      const int32_t count = ParGetNum(value, "filen");
      for (int32_t n = 0; n < count; ++n) {
        const std::string key = "file" + std::to_string(n) + "id";
        const int32_t fileId = ParGetNum(value, key);
        if (fileId <= 0) continue;
        const int32_t newId = CopyStoredFile(fileId);
        if (newId == 0) return false;
        made.push_back(newId);
        ParSet(value, key, std::to_string(newId));
      }
    } else if (const int32_t fileId = StoredFileIdOf(value)) {
      const int32_t newId = CopyStoredFile(fileId);
      if (newId == 0) return false;
      made.push_back(newId);
      ParSet(value, "file_id", std::to_string(newId));
    }
    StoreFieldValue(copy, field, value);
  }
  return true;
}

}  // namespace record_clone

bool CloneRecords(const std::vector<int32_t>& ids, int32_t folderId, int32_t userIndex, bool /*quiet*/,
                  std::vector<int32_t>* copies) {
  Engine& e = Eng();
  std::vector<int32_t> copyIds;
  if (copies == nullptr) copies = &copyIds;
  copies->clear();
  RootRecord folder;
  e.neLoadRoot(folderId, folder, false, true);
  if (folder.state == 2) return false;  // unreadable: nothing can be filed in it
  if (e.GetFolderAccess(folder, userIndex, 2) < 2) {
    ActionAccessDenied = true;
    return false;
  }
  // Only records the user may see are copied: a copy would show what the source hides.
  // An id that is no such record refuses the whole request, and the refusal names none.
  for (int32_t id : ids) {
    if (!e.RecordVisible(id, userIndex)) {
      ActionAccessDenied = true;
      // The user who asked on this copy hears it; a connected copy's user hears it with the
      // serving copy's answer.
      if (userIndex == -1) ShowMessageBox(EngineText(1853, 5), kMbWarning);
      return false;
    }
  }
  const int32_t n = static_cast<int32_t>(ids.size());
  // A client copy has the serving copy clone the records; the copies arrive with its notice.
  if (e.NetMode == 2) {
    std::vector<std::string> fields = {"clone_recs", std::to_string(n), std::to_string(folder.id)};
    for (int32_t id : ids) fields.push_back(std::to_string(id));
    RequestServerAction(fields);
    return false;
  }
  if (!CheckCanAddRecords(folder, n, false, false)) return true;

  StoreOperation operation;  // the copies, their files and the folder's list reach the device together
  EngineHosts& hosts = Hosts();
  bool ok = true;
  for (int32_t i = 0; i < n && ok; ++i) {
    DbRecord source;
    e.neLoadYqRec(ids[static_cast<size_t>(i)], source, false);
    // The copy is made whole first and then stored once, in one piece.
    DbRecord copy;
    Engine::neInitRecord(copy);
    copy.formId = source.formId;
    copy.folderId = folder.id;
    copy.changed = true;
    std::vector<int32_t> made;
    bool written = record_clone::CopyFields(source, copy, made);
    if (!written) ShowMessageBox(FillPlaceholder(EngineText(3930, 3), static_cast<double>(source.id)), kMbCritical);
    if (written) {
      AssignAutoNumbers(copy, e.FindFormIndex(copy.formId));
      written = e.neCreateRecordElement(copy);
      if (!written) ShowMessageBox(EngineText(3930, 2), kMbCritical);
    }
    if (!written) {
      // A copy that is not whole is taken back with its files; the ones before it stay.
      for (int32_t fileId : made) DeleteStoredElement(fileId, true);
      ok = false;
      break;
    }
    folder.recordIds.push_back(copy.id);
    copies->push_back(copy.id);
    if (hosts.setProgress) hosts.setProgress(i * 50 / std::max(n, 1), EngineText(2700));
  }
  // The folder is written with every copy made, also after a failure part-way, so that
  // no copy is left that no folder lists.
  const bool listed = e.neSaveRoot(folder.id, folder);
  if (!listed) ok = false;
  if (!operation.End()) ok = false;
  // The folder view takes in the copies the folder now lists.
  if (listed && !copies->empty() && hosts.folderListsChanged) hosts.folderListsChanged(*copies, 0, folder.id);
  if (ok && e.NetMode == 1 && hosts.netToAllClients) {
    const char sep = 8;
    hosts.netToAllClients(0, "DONE", std::string("clone_recs") + sep + std::to_string(folder.id) + sep +
                                         std::to_string(n));
  }
  if (hosts.setProgress) hosts.setProgress(200, std::string());
  return ok;
}

}  // namespace qen
