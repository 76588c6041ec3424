#include "app/engine/field_changes.h"
#include "app/engine/attachments.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <filesystem>

#include "app/core/path_text.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/database_file_bytes.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/engine_utils.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/core/conversions/number_text.h"
#include "platform/codepage/codepage.h"
#include "store/include/vaultrin.h"

namespace qen {

namespace attachments_detail {

QString Path(const std::string& bytes) { return QString::fromStdString(bytes); }
std::string Key(int n, const char* part) { return "file" + std::to_string(n) + part; }
std::string FileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}
// The position of the next entry of the watch table (wraps from 128 to 0).
int g_writePosition = 0;

}  // namespace attachments_detail

std::string GetFileExtension(const std::string& path) {
  for (size_t i = path.size(); i > 0; --i) {
    const char ch = path[i - 1];
    if (ch == '.') return path.substr(i);
    if (ch == '/' || ch == '\\') break;
  }
  return std::string();
}

std::string neFileTimeText(const std::string& path) {
  const QFileInfo info(attachments_detail::Path(path));
  if (!info.exists()) return std::string();
  // The file system's own time, not the local clock's reading of it: a value written in
  // one time zone compares with a file's time read in another, and a clock change (summer
  // time) does not make an unchanged file look changed.
  return info.lastModified().toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
}

bool neHasFileValue(const std::string& props) {
  if (props.empty()) return false;
  ParGet(props, "file_addedfrom");
  return ParFound && ParGetNum(props, "file_id") >= 1;
}

std::string neMakeFileValueProps(const std::string& path, int32_t elementId) {
  std::string props;
  ParSet(props, "file_id", std::to_string(elementId));
  ParSet(props, "file_addedfrom", path);
  if (attachments_detail::Exists(path)) ParSet(props, "file_modified", neFileTimeText(path));
  return props;
}

int AttachmentCount(const DbRecord& record) {
  return static_cast<int>(ccTextToNumber(ParGet(GetRecordField(record, kAttachmentFieldId), "filen")));
}
int32_t AttachmentElementId(const DbRecord& record, int n) {
  return ParGetNum(GetRecordField(record, kAttachmentFieldId), attachments_detail::Key(n, "id"));
}
std::string AttachmentSourcePath(const DbRecord& record, int n) {
  return StoredPath(ParGet(GetRecordField(record, kAttachmentFieldId), attachments_detail::Key(n, "addedfrom")));
}

bool yqAddFileToRecord(DbRecord& record, const std::string& path) {
  using namespace attachments_detail;
  Engine& e = Eng();
  // The open database file is attached with its last saved changes, or not at all.
  std::string why;
  if (!WriteBackIfOpenDatabase(path, &why)) {
    ShowMessageBox(why, kMbWarning);
    return false;
  }
  // A missing file and one that cannot be read are told apart, with the reason.
  if (!neCheckFile(path, false, true, false)) return false;
  const QFileInfo info(Path(path));
  const int64_t size = info.size();
  if (size > kAttachLimitBytes) {
    ShowMessageBox(txtGet(1111, 3) + Path(path) + txtGet(1111, 5), kMbCritical);
    return false;
  }
  if (size > kAttachQuestionBytes) {
    if (ShowMessageBox(txtGet(1111, 3) + Path(path) + txtGet(1111, 4), kMbYesNo + kMbWarning) != kIdYes) return false;
  }
  LogMessage(QStringLiteral("yqAddFileToRecord Begin. Size=%1, RecID=%2").arg(size).arg(record.id), "debug");
  if (!e.CheckCanEditRecord(record, false)) return false;
  // The whole record goes to the serving copy with the new file: on a connected copy it is
  // taken first and read again, so that what another copy saved of it meanwhile (fields,
  // attachments) is kept. Taken for this file only, it is let go again afterwards.
  bool written = false;
  std::string props;
  {
    const RecordTakenForWrite taken(record);
    if (!taken.Granted()) return false;
    int32_t id = 0;
    if (!e.neFileElementOp(1, path, id) || id <= 0) return false;
    props = GetRecordField(record, kAttachmentFieldId);
    const int n = static_cast<int>(ccTextToNumber(ParGet(props, "filen")));
    ParSet(props, Key(n, "id"), std::to_string(id));
    ParSet(props, Key(n, "addedfrom"), path);
    ParSet(props, Key(n, "modified"), neFileTimeText(path));
    ParSet(props, Key(n, "size"), std::to_string(size));
    ParSet(props, "filen", std::to_string(n + 1));
    StoreFieldValue(record, kAttachmentFieldId, props);
    record.changed = true;
    written = e.neWriteChangedRecord(record);
    // Not written, the record does not list the file: it goes again.
    if (!written) e.neFileElementOp(3, std::string(), id);
    else record.changed = false;
  }
  if (!written) return false;
  // The shown record, when this was a copy of it, lists the file too; its other pending
  // changes stay as they are.
  if (e.RecordNow.id == record.id && &e.RecordNow != &record) StoreFieldValue(e.RecordNow, kAttachmentFieldId, props);
  if (Hosts().ensureFileTypeIcon) Hosts().ensureFileTypeIcon(path);
  // The record bar counts the attachments of the record it shows.
  if (e.RecordNow.id == record.id && Hosts().showRecordBar) Hosts().showRecordBar();
  LogMessage(QStringLiteral("yqAddFileToRecord End."), "debug");
  return true;
}

std::string neSaveFileElementToDisk(int32_t id, const std::string& storedSource, const std::string& folderIn,
                                    const std::string& mode) {
  using namespace attachments_detail;
  const std::string sourcePath = StoredPath(storedSource);
  std::string folder = folderIn.size() < 2 ? GetTempFolder().toStdString() : folderIn;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string ext = GetFileExtension(sourcePath);
  const std::string name = FileNamePart(sourcePath);
  std::string target;
  bool write = true;
  if (mode.empty()) {
    target = folder + "f" + std::to_string(id) + "." + ext;
    write = !Exists(target);
  } else if (mode == "old_names") {
    target = folder + name;
    // Written over the open database file or its redo log, the copy would replace what the store writes.
    if (IsInUseByOpenDatabase(target)) {
      ShowMessageBox(Path(OpenDatabaseTargetMessage(target)), kMbWarning);
      return std::string();
    }
    if (Exists(target)) {
      if (ShowMessageBox(txtGet(502, 1).replace("[*]", Path(name)), kMbYesNoCancel + kMbQuestion) != kIdYes) return target;
      // A literal delete of that one file: the name is never a pattern.
      std::error_code ec;
      if (!std::filesystem::remove(target, ec)) {
        ShowMessageBox(txtGet(502, 2).replace("[*]", Path(name)), kMbWarning);
        return target;
      }
    }
  } else if (mode == "try_save_old_name") {
    target = folder + name;
    for (int k = 1; Exists(target); ++k) target = folder + std::to_string(k) + "-" + name;
  } else if (mode == "att") {
    for (int k = 0;; ++k) {
      target = folder + "att" + std::to_string(k) + "." + ext;
      if (!Exists(target)) break;
    }
  } else {
    return std::string();
  }
  if (write) ffInFile(&id, target.c_str());
  return target;
}

std::string neSaveAttachmentToDisk(const std::string& props, int n, const std::string& folder,
                                   const std::string& mode) {
  using namespace attachments_detail;
  const int32_t id = n < 0 ? ParGetNum(props, "file_id") : ParGetNum(props, Key(n, "id"));
  const std::string source = n < 0 ? ParGet(props, "file_addedfrom") : ParGet(props, Key(n, "addedfrom"));
  return neSaveFileElementToDisk(id, source, folder, mode);
}

std::function<bool(const QString& path)>& AttachmentOpener() {
  static std::function<bool(const QString& path)> opener = [](const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  };
  return opener;
}

bool OpenAttachmentFile(int32_t elementId, const std::string& path, int32_t recordId) {
  using namespace attachments_detail;
  Engine& e = Eng();
  e.RemoveOpenAttachment(elementId);
  if (!AttachmentOpener()(Path(path))) {
    ShowMessageBox(txtGet(1120, 0) + " " + Path(FileNamePart(path)) + "\n" + txtGet(1120, 1), kMbWarning);
    return false;
  }
  WatchOpenedAttachment(elementId, path, recordId);
  return true;
}

void WatchOpenedAttachment(int32_t elementId, const std::string& path, int32_t recordId) {
  using namespace attachments_detail;
  Engine& e = Eng();
  e.RemoveOpenAttachment(elementId);
  const QFileInfo info(Path(path));
  OpenAttachment entry;
  entry.elementId = elementId;
  entry.path = path;
  entry.modifiedMs = info.lastModified().toMSecsSinceEpoch();
  entry.size = info.size();
  entry.recordId = recordId;
  auto& table = e.OpenAttachmentTable;
  if (static_cast<int>(table.size()) < kOpenAttachmentSlots) {
    table.push_back(entry);
  } else {
    if (g_writePosition >= kOpenAttachmentSlots) g_writePosition = 0;
    table[static_cast<size_t>(g_writePosition++)] = entry;
  }
}

int CheckOpenAttachmentsForChanges() {
  using namespace attachments_detail;
  Engine& e = Eng();
  int stored = 0;
  // Storing back drops the entry from the table, so walk a copy.
  const std::vector<OpenAttachment> entries = e.OpenAttachmentTable;
  for (const OpenAttachment& seen : entries) {
    auto it = std::find_if(e.OpenAttachmentTable.begin(), e.OpenAttachmentTable.end(),
                           [&](const OpenAttachment& a) { return a.elementId == seen.elementId; });
    if (it == e.OpenAttachmentTable.end()) continue;
    const QFileInfo info(Path(it->path));
    if (!info.exists()) continue;
    const int64_t modified = info.lastModified().toMSecsSinceEpoch();
    const int64_t size = info.size();
    if (modified != it->modifiedMs || size != it->size) {
      // Changed since the last look: wait one more tick for the file to settle.
      it->modifiedMs = modified;
      it->size = size;
      it->changed = true;
      continue;
    }
    if (!it->changed) continue;
    it->changed = false;
    if (!e.neIsFileElement(it->elementId)) continue;
    // The record must still list this stored file: ids are reused after a delete, and
    // another record's file must never be overwritten.
    DbRecord record;
    e.neLoadYqRec(it->recordId, record, true);
    bool owned = false;
    for (int n = 0; n < AttachmentCount(record); ++n) owned = owned || AttachmentElementId(record, n) == it->elementId;
    for (int32_t fieldId : record.fieldIds) {
      const std::string value = GetRecordField(record, fieldId);
      owned = owned || (neHasFileValue(value) && ParGetNum(value, "file_id") == it->elementId);
    }
    if (!owned) continue;
    // Storing back changes the record: a user who may only view it is told so, once for the
    // change, and the stored file stays.
    if (!e.CheckCanEditRecord(record, false)) continue;
    const std::string path = it->path;
    int32_t id = it->elementId;
    if (ShowMessageBox(txtGet(1118).replace("[*]", Path(path)), kMbYesNo + kMbQuestion) != kIdYes) continue;
    if (e.neFileElementOp(2, path, id)) {
      ++stored;
    } else {
      // Nothing was stored: said, and the changed copy stays where it is, still watched.
      ShowMessageBox(txtGet(1118, 1).replace("[*]", Path(path)), kMbWarning);
    }
  }
  return stored;
}

bool CheckCanAddAttachments(const DbRecord& record, int count) {
  int k = 0;
  for (int32_t id : record.fieldIds) k += id == kAttachmentFieldId ? 1 : 0;
  if (kDropAttachmentLimit - k >= count) return true;
  ShowMessageBox(txtGet(800, 2).replace("[*]", QString::number(kDropAttachmentLimit)), kMbWarning);
  return false;
}

bool AddDroppedFiles(const QStringList& paths, const std::function<void(const std::string& text)>& parseText) {
  Engine& e = Eng();
  if (e.RecordNow.id <= 0) return false;
  if (!CheckCanAddAttachments(e.RecordNow, static_cast<int>(paths.size()))) return false;
  for (const QString& path : paths) {
    const std::string name = QFile::encodeName(path).toStdString();
    if (!QFileInfo(path).isFile() || !neCheckFile(name, true, true, false)) continue;
    // Text is told by its content, whatever the file's name says (a .csv, a README).
    if (parseText && neIsTextFile(name)) {
      const int answer = ShowMessageBox(txtGet(2074).replace("[*]", QFileInfo(path).fileName()), kMbYesNoCancel + kMbQuestion);
      if (answer == kIdCancel) continue;
      if (answer == kIdYes) {
        parseText(neReadTextFile(name));
        continue;
      }
    }
    DbRecord record = e.RecordNow;
    if (yqAddFileToRecord(record, path.toStdString())) e.RecordNow = record;
  }
  return true;
}

}  // namespace qen
