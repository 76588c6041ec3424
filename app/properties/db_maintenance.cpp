#include "app/properties/db_maintenance.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/commands/dialog_state.h"
#include "app/commands/input_form.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "store/include/vaultrin.h"

namespace qen {

namespace db_maintenance_detail {

constexpr int32_t kAttachmentsField = -10;
constexpr int32_t kBatch = 4096;
constexpr size_t kReadCapacity = size_t{16} << 20;

bool IsFolderType(int32_t type) { return type == 0x40000001 || type == 0x40000002; }
bool IsRecordType(int32_t type) { return type >= 0x30000001 && type <= 0x30000003; }

// The type word of the element that starts at the id; 0 for none (empty, a later piece).
int32_t FirstPieceType(int32_t id) {
  int32_t size = 0, slack = 0, previous = 0, next = 0, address = 0;
  ffProGetLayoutEl(&id, &size, &slack, &previous, &next, &address);
  if (address == 0 || previous != 0) return 0;
  int32_t type = 0;
  ffProGetElType(&id, &type);
  return type;
}

void Progress(int32_t value, const std::string& text) {
  if (Hosts().setProgress) Hosts().setProgress(value, text);
}

std::string IdList(const std::vector<int32_t>& ids) {
  std::string text;
  for (int32_t id : ids) text += (text.empty() ? "" : ", ") + std::to_string(id);
  return text;
}

}  // namespace db_maintenance_detail

IntegrityResult RunIntegrityCheck() {
  namespace d = db_maintenance_detail;
  IntegrityResult r;
  Engine& e = Eng();
  if (ShowMessageBox("Are you sure to check the databaes integrity?", kMbWarning | kMbYesNoCancel) != kIdYes) return r;
  r.ran = true;
  ffCheckWholeFile();
  ShowMessageBox("Continue checking DB...", kMbOk);
  e.neResetState();
  int32_t n = 0;
  ffProGetElN(&n);
  // The folders, found from the type words of a batch of ids at a time.
  std::vector<int32_t> folders;
  {
    std::vector<int32_t> ids, types(d::kBatch);
    for (int32_t start = 1; start < n; start += d::kBatch) {
      const int32_t count = std::min(d::kBatch, n - start);
      ids.resize(static_cast<size_t>(count));
      for (int32_t k = 0; k < count; ++k) ids[static_cast<size_t>(k)] = start + k;
      ffProGetElTypes(ids.data(), &count, types.data(), nullptr);
      for (int32_t k = 0; k < count; ++k)
        if (d::IsFolderType(types[static_cast<size_t>(k)])) folders.push_back(start + k);
    }
  }
  std::vector<uint8_t> bytes(d::kReadCapacity);
  std::vector<int32_t> lengths(d::kBatch), types(d::kBatch);
  for (size_t f = 0; f < folders.size(); ++f) {
    RootRecord folder;
    e.neLoadRoot(folders[f], folder, false, true);
    const std::vector<int32_t>& listed = folder.recordIds;
    // The listed records are read from the file many at a time, in the list's order.
    for (size_t at = 0; at < listed.size();) {
      const int32_t want = static_cast<int32_t>(std::min<size_t>(d::kBatch, listed.size() - at));
      const int32_t capacity = static_cast<int32_t>(bytes.size());
      int32_t answered = 0;
      if (ffReadElsToArr(listed.data() + at, &want, bytes.data(), &capacity, lengths.data(), types.data(), &answered) != 1 ||
          answered <= 0) {
        answered = 1;  // an element too large for the buffer: on its own through the engine
        lengths[0] = -2;
      }
      size_t offset = 0;
      for (int32_t k = 0; k < answered; ++k) {
        const int32_t recordId = listed[at + static_cast<size_t>(k)];
        DbRecord record;
        bool readable;
        if (lengths[static_cast<size_t>(k)] == -2) {
          e.neLoadYqRec(recordId, record, true);
          readable = !e.LastRecordDamaged;
        } else {
          const int32_t length = lengths[static_cast<size_t>(k)];
          readable = length >= 0 && d::IsRecordType(types[static_cast<size_t>(k)]) &&
                     StoredRecordFromBytes(recordId, types[static_cast<size_t>(k)], bytes.data() + offset,
                                           static_cast<size_t>(length), record);
          if (length > 0) offset += static_cast<size_t>(length);
        }
        // A record that cannot be read would come back as a blank stand-in: writing it
        // would put an empty record over what may still be saved. It is left as it is.
        if (!readable) {
          r.unreadable.push_back(recordId);
          continue;
        }
        std::string attachments = GetRecordField(record, d::kAttachmentsField);
        if (ParGetNum(attachments, "filen") < 0) {
          ParSet(attachments, "filen", "0");
          StoreFieldValue(record, d::kAttachmentsField, attachments);
          e.neWriteRecord(record);
          ++r.attachmentRepairs;
          ShowMessageBox("12Attachemnts <0 fixed for rec " + std::to_string(recordId), kMbOk);
        }
        if (record.folderId != folder.id) {
          record.folderId = folder.id;
          e.neWriteRecord(record);
          ++r.folderRepairs;
          ShowMessageBox("12Incorrect Root ID for records with ID " + std::to_string(recordId) + ". Fixed.", kMbOk);
        }
      }
      at += static_cast<size_t>(answered);
    }
    d::Progress(static_cast<int32_t>(static_cast<int64_t>(f + 1) * 99 / static_cast<int64_t>(folders.size())),
                "Scanning...");
  }
  d::Progress(200, std::string());
  if (Hosts().prepareWorkMode) Hosts().prepareWorkMode(e);
  if (!r.unreadable.empty()) ShowMessageBox(txtGetBytes(439, 2) + d::IdList(r.unreadable), kMbWarning);
  ShowMessageBox("Check Done", kMbWarning);
  return r;
}

RestoreResult RunFolderRestore(const std::function<void(RestoreStep)>& stepHook, const std::function<void()>& endProgram) {
  namespace d = db_maintenance_detail;
  RestoreResult r;
  Engine& e = Eng();
  auto step = [&](RestoreStep s) {
    if (stepHook) stepHook(s);
  };
  if (ShowMessageBox("Are you sure to try to restore your database? This operation will destroy all folders and "
                     "restore only records. Continue?",
                     kMbQuestion | kMbYesNo) != kIdYes)
    return r;
  // A whole copy first: whatever happens below, the database as it was stays beside it.
  std::string backup;
  for (int k = 1; k < 1000 && backup.empty(); ++k) {
    const std::string candidate = e.HeadData.filePath + ".before-restore" + (k > 1 ? std::to_string(k) : "");
    if (!QFile::exists(QString::fromStdString(candidate))) backup = candidate;
  }
  int32_t copied = 1;
  if (!backup.empty()) ffProMakeCopy(backup.c_str(), nullptr, &copied);
  if (copied != 0) {
    if (!backup.empty()) QFile::remove(QString::fromStdString(backup));
    ShowMessageBox(txtGet(439, 3), kMbWarning);
    return r;
  }
  r.ran = true;
  r.backupPath = backup;
  step(RestoreStep::kBackupMade);

  e.neResetState();
  // The new folder takes an id of its own: no element is ever written over.
  RootRecord folder;
  e.neInitRoot(folder, e.CurrentUserIndex);
  int32_t newId = 0;
  e.neCreateElement(newId, kFolderTypeWord);
  if (newId <= 0) {
    ShowMessageBox(txtGet(439, 3), kMbWarning);
    return r;
  }
  folder.id = newId;
  folder.parentId = kTopFolderId;
  folder.icon = "<ico>root";
  folder.recordIds.clear();
  folder.subFolderIds.clear();
  if (!e.neWriteRoot(newId, folder)) {
    ShowMessageBox(txtGet(439, 3), kMbWarning);
    return r;
  }
  r.newFolderId = newId;
  step(RestoreStep::kFolderCreated);

  int32_t n = 0;
  ffProGetElN(&n);
  int32_t skip = 0;
  for (int32_t id = 1; id < n; ++id) {
    if (!d::IsRecordType(d::FirstPieceType(id))) continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    if (ShowMessageBox("Do you want to restore record with ID=" + std::to_string(id), kMbQuestion | kMbYesNo) != kIdYes) {
      const std::string answer = AskText("How many records, after this you want to skip?", "0");
      const double v = ccTextToNumber(answer);
      skip = std::isfinite(v) && v > 0 ? static_cast<int32_t>(std::min(std::lround(v), 2147483647L)) : 0;
      continue;
    }
    DbRecord record;
    e.neLoadYqRec(id, record, true);
    // An unreadable record is never replaced by a blank one; its element stays as it is.
    if (e.LastRecordDamaged || record.id != id) {
      r.unreadable.push_back(id);
      continue;
    }
    if (!e.neFormExists(record.formId)) {
      ShowMessageBox("Unknown Form: " + std::to_string(record.formId), kMbOk);
      record.formId = e.FormTable[1].id;
    }
    record.folderId = newId;
    record.changed = true;
    if (!e.neWriteRecord(record)) {
      r.unreadable.push_back(id);
      continue;
    }
    folder.recordIds.push_back(id);
    r.restored.push_back(id);
    step(RestoreStep::kRecordWritten);
  }
  // The new folder first, the top folder last: until that one write the old tree stands.
  e.neWriteRoot(newId, folder);
  step(RestoreStep::kFolderWritten);
  RootRecord top;
  if (!e.neReadRoot(kTopFolderId, top)) {
    e.neInitRoot(top, e.CurrentUserIndex);
    top.parentId = -1;
  }
  top.state = 0;
  top.id = kTopFolderId;
  top.recordIds.clear();
  top.subFolderIds = {newId};
  e.neWriteRoot(kTopFolderId, top);
  step(RestoreStep::kTopWritten);
  if (!r.unreadable.empty()) ShowMessageBox(txtGetBytes(439, 2) + d::IdList(r.unreadable), kMbWarning);

  // The program ends through its usual closing steps, with nothing of the old tree in
  // memory that a close could write back.
  e.CloseStoreFile();
  e.ResetTables();
  e.NoDatabaseOpen = true;
  if (endProgram) endProgram();
  return r;
}

}  // namespace qen
