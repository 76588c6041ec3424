// Creating records and the limits that every operation filing records or folders into a
// folder checks first.
#include <sys/statvfs.h>

#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/core/date_time_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/core/text_lookup.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/field_changes.h"
#include "app/engine/filed_lists.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/core/conversions/number_text.h"
#include "store/include/vaultrin.h"

namespace qen {

DiskProbes& TheDiskProbes() {
  static DiskProbes probes;
  return probes;
}

double GetDatabaseFileSize() {
  if (TheDiskProbes().fileSize) return TheDiskProbes().fileSize();
  uint32_t size = 0;
  ffProGetFileSize(&size);
  return static_cast<double>(size);
}

double GetDatabaseFreeSpace() {
  if (TheDiskProbes().freeSpace) return TheDiskProbes().freeSpace();
  // Asked before every record made: a measure of plenty of room stands for a moment, so
  // that records made one after another do not each ask the system (nor take the file's
  // path apart). Little room is measured every time.
  struct Measured {
    std::string file;
    std::chrono::steady_clock::time_point at;
    double free = -1;
  };
  static Measured last;
  const std::string& file = Eng().HeadData.filePath;
  const auto now = std::chrono::steady_clock::now();
  if (last.free >= 2 * kMinFreeDiskBytes && last.file == file && now - last.at < std::chrono::seconds(1))
    return last.free;
  // The file system that holds the database file (its folder: the file may be new).
  std::filesystem::path folder = std::filesystem::path(file).parent_path();
  if (folder.empty()) folder = ".";
  struct statvfs fs {};
  if (statvfs(folder.c_str(), &fs) != 0) return -1;
  last = Measured{file, now, static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize)};
  return last.free;
}

bool CheckDiskSpace() {
  // A client writes through the serving copy, which checks its own file.
  if (Eng().NetMode == 2) return true;
  if (GetDatabaseFileSize() > kMaxDatabaseFileBytes) {
    ShowMessageBox(FillPlaceholder(EngineText(525, 0), std::floor(kMaxDatabaseFileBytes / 1048576.0)), kMbWarning);
    return false;
  }
  const double free = GetDatabaseFreeSpace();
  // Nothing known about the disk: writing goes on, the store reports a failed write.
  if (free < 0 || free >= kMinFreeDiskBytes) return true;
  const int answer = ShowMessageBox(FillPlaceholder(EngineText(525, 1), kMinFreeDiskBytes / 1000000.0),
                                    kMbYesNoCancel + kMbWarning);
  return answer == kIdYes;
}

StoreOperation::StoreOperation() { ffBeginChanges(); }

namespace {

// The end of an operation writes no element of its own (it puts what its changes wrote on
// the device).
bool EndStoreChanges() {
  OwnStoreChange change;
  const bool flushed = ffEndChanges() == 1;
  change.Done(flushed);
  return flushed;
}

}  // namespace

StoreOperation::~StoreOperation() {
  if (!ended_) (void)EndStoreChanges();
}

bool StoreOperation::End() {
  if (ended_) return true;
  ended_ = true;
  const bool flushed = EndStoreChanges();
  // A connected copy has no file of its own to flush: the serving copy writes each of its
  // changes and answers only once it is done.
  return flushed || Eng().NetMode == 2;
}

bool RequestServerAction(const std::vector<std::string>& fields) {
  if (!Hosts().netRequestAction) return false;
  std::string text;
  for (size_t i = 0; i < fields.size(); ++i) text += (i == 0 ? "" : std::string(1, '\x08')) + fields[i];
  return Hosts().netRequestAction(text);
}

bool DeleteStoredElement(int32_t id, bool storedFile) {
  Engine& e = Eng();
  if (id < 1) return false;
  if (storedFile && e.NetMode == 2) {
    int32_t target = id;
    return e.neFileElementOp(3, std::string(), target);
  }
  if (e.NetMode == 2) return false;  // a client never writes the file it does not hold
  int32_t target = id;
  const bool gone = ffDeleteEl(&target) != 0;
  e.CacheIndex.Set(id, -1);
  e.ElementTypeCache.Set(id, -1);
  if (storedFile) e.neAfterFileElementChange(id, std::string());
  return gone;
}

namespace {

// have: the records the folder lists.
bool CanAddRecordsTo(const RootRecord& folder, int64_t have, int32_t count, bool silent, bool skipDiskCheck) {
  if (!skipDiskCheck && !CheckDiskSpace()) return false;
  if (folder.id == kTopFolderId) {
    ShowMessageBox(EngineText(557), kMbWarning);
    return false;
  }
  if (ccTextToNumber(ParGet(folder.props, "root_content_type")) != 0) {
    if (!silent) ShowMessageBox(EngineText(2397), kMbWarning);
    return false;
  }
  const int64_t room = int64_t{kMaxFolderRecords} - have;
  if (room < count) {
    if (!silent) ShowMessageBox(FillPlaceholder(EngineText(800, 0), static_cast<double>(kMaxFolderRecords)), kMbWarning);
    return false;
  }
  return true;
}

// The folder the last record was filed in, without its list of records, as the file held
// it when the store's change count was `changes`: records made one after another into one
// folder read its head once.
struct FiledHead {
  int32_t folderId = 0;
  RootRecord head;
  int32_t count = 0;
  uint32_t changes = 0;
};

FiledHead& LastFiledHead() {
  static FiledHead last;
  return last;
}

// The folder's copies in memory (its cache entry, the folder shown) take the record that
// was filed at the end of its list in the file, which held `filed` entries before (those
// marked as removed among them).
void NoteRecordFiled(const RootRecord& folder, int32_t stored, int32_t id) {
  Engine& e = Eng();
  const int32_t filed = stored - e.RootMarkCount(folder.id);
  const int32_t at = e.RootCacheIndex.Get(folder.id);
  if (at >= 0 && at < static_cast<int32_t>(e.RootCache.size())) {
    RootRecord& cached = e.RootCache[static_cast<size_t>(at)];
    if (static_cast<int64_t>(cached.recordIds.size()) == filed)
      cached.recordIds.push_back(id);
    else
      e.RootCacheIndex.Set(folder.id, -1);  // read again when next needed
  }
  if (e.RootNow.id != folder.id) return;
  if (e.RootNow.state == 0 && static_cast<int64_t>(e.RootNow.recordIds.size()) == filed) {
    e.RootNow.recordIds.push_back(id);
  } else {
    RootRecord fresh;
    e.neLoadRoot(folder.id, fresh, false, true);  // refreshes the folder shown
  }
  if (Hosts().updateFolderMenus) Hosts().updateFolderMenus();
}

}  // namespace

bool CheckCanAddRecords(const RootRecord& folder, int32_t count, bool silent, bool skipDiskCheck) {
  return CanAddRecordsTo(folder, static_cast<int64_t>(folder.recordIds.size()), count, silent, skipDiskCheck);
}

bool CheckCanAddFolders(const RootRecord& folder, int32_t count, bool skipDiskCheck) {
  if (!skipDiskCheck && !CheckDiskSpace()) return false;
  const int64_t room = int64_t{kMaxSubFolders} - static_cast<int64_t>(folder.subFolderIds.size());
  if (room < count) {
    ShowMessageBox(FillPlaceholder(EngineText(800, 1), static_cast<double>(kMaxSubFolders)), kMbWarning);
    return false;
  }
  return true;
}

DbRecord NewRecordElement(int32_t formId) {
  DbRecord record;
  Engine::neInitRecord(record);
  record.folderId = kTopFolderId;
  record.formId = formId;
  // Stored at once as the empty record it is, naming its own id: until it is written again
  // it reads as that record, never as a placeholder of another layout.
  if (!Eng().neCreateRecordElement(record)) record.id = 0;
  record.changed = true;
  return record;
}

void AssignAutoNumbers(DbRecord& record, int32_t formIndex) {
  Engine& e = Eng();
  if (formIndex < 0 || formIndex >= kMaxForms) return;
  UserForm& form = e.FormTable[static_cast<size_t>(formIndex) + 1];
  const int n = std::min<int>(form.elementCount, static_cast<int>(form.elements.size()));
  for (int i = 0; i < n; ++i) {
    FormElement& el = form.elements[static_cast<size_t>(i)];
    if (el.kind != kElButton || ccTextToNumber(ParGet(el.props, "doing")) != 5) continue;
    const std::string next = NumberTextPoint(ccTextToNumber(ParGet(el.props, "rec_uid")) + 1);
    ParSet(el.props, "rec_uid", next);
    StoreFieldValue(record, el.id, next);
  }
}

bool NewRecordDefaultsVary(const UserForm& form) {
  // As SetNewRecordDefaults and AssignAutoNumbers read the form.
  const int n = std::min<int>(form.elementCount, static_cast<int>(form.elements.size()));
  for (int i = 0; i < n; ++i) {
    const FormElement& el = form.elements[static_cast<size_t>(i)];
    if (el.kind == kElButton && ccTextToNumber(ParGet(el.props, "doing")) == 5) return true;
    if (el.kind == kElText && ccTextToNumber(ParGet(el.props, "initdatetime")) == 1) return true;
  }
  return false;
}

namespace {

// What a new record takes from one element of its form, as read from the element's settings.
struct ElementDefaults {
  // What it was read from.
  int32_t id = 0;
  int16_t kind = 0;
  std::string props;
  // What it gives.
  int16_t valueKind = kValueNone;  // how a given value is stored
  int nowType = 0;                 // 3: today's date, 4: the time now, as the record is made
  bool listDefault = false;        // a list's first entry
  std::string listFirst;
  bool filled = false;
};

ElementDefaults ReadElementDefaults(const UserForm& form, const FormElement& el) {
  ElementDefaults d;
  d.filled = true;
  d.id = el.id;
  d.kind = el.kind;
  d.props = el.props;
  d.valueKind = ElementValueKind(form, el, false);
  if (el.kind == kElText && ccTextToNumber(ParGet(el.props, "initdatetime")) == 1)
    d.nowType = static_cast<int>(ccTextToNumber(ParGet(el.props, "ttype")));
  if (el.kind == kElCombo) {
    const std::string list = ParGet(el.props, "liststr");
    const size_t crlf = list.find("\r\n");
    d.listDefault = crlf != std::string::npos && crlf >= 1;
    if (d.listDefault) d.listFirst = list.substr(0, crlf);
  }
  return d;
}

// The form's elements as new records read them. Records are made by the thousand on one
// form, which changes rarely: each element is read from its settings again only when its
// id, kind or settings text differ from what it was read from (comparing the text costs a
// fraction of looking a setting up in it), so that no setting is looked up for every value.
const std::vector<ElementDefaults>& ElementDefaultsOf(const UserForm& form, int n) {
  static std::map<int32_t, std::vector<ElementDefaults>> kept;
  if (kept.size() > 64 && kept.find(form.id) == kept.end()) kept.clear();
  std::vector<ElementDefaults>& elements = kept[form.id];
  elements.resize(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    const FormElement& el = form.elements[static_cast<size_t>(i)];
    ElementDefaults& d = elements[static_cast<size_t>(i)];
    if (!d.filled || d.id != el.id || d.kind != el.kind || d.props != el.props)
      d = ReadElementDefaults(form, el);
  }
  return elements;
}

}  // namespace

void SetNewRecordDefaults(DbRecord& record, int32_t formId, const std::string& values, int32_t userIndex) {
  Engine& e = Eng();
  record.formId = formId;
  record.fieldIds.clear();
  record.values.clear();
  const int32_t formIndex = e.FindFormIndex(formId);
  const UserForm* form = formIndex < 0 ? nullptr : &e.FormTable[static_cast<size_t>(formIndex) + 1];
  const int n = form == nullptr ? 0 : std::min<int>(form->elementCount, static_cast<int>(form->elements.size()));
  if (form != nullptr) {
    const size_t formulas = std::min({static_cast<size_t>(std::max<int16_t>(form->formulaCount, 0)),
                                      form->formulaIds.size(), form->formulaTexts.size()});
    // Room for every value the record can get here, made once: the formulas, the access
    // field and one for each element.
    record.fieldIds.reserve(formulas + 1 + static_cast<size_t>(std::max(n, 0)));
    record.values.reserve(formulas + 1 + static_cast<size_t>(std::max(n, 0)));
    for (size_t i = 0; i < formulas; ++i) StoreFieldValue(record, form->formulaIds[i], form->formulaTexts[i]);
  }

  // Owner: the creating user when the group's records belong to their creators.
  const int32_t user = userIndex == -1 ? e.CurrentUserIndex : userIndex;
  int32_t owner = e.Users.empty() ? 0 : e.Users[0].id;
  if (user >= 0 && user < static_cast<int32_t>(e.Users.size())) {
    const int16_t g = e.neGroupIndexById(e.Users[static_cast<size_t>(user)].groupId);
    if (g >= 0 && ccTextToNumber(ParGet(e.Groups[static_cast<size_t>(g)].props, "owner")) == 1) {
      owner = e.Users[static_cast<size_t>(user)].id;
    }
  }
  std::string access;
  ParSet(access, "!o", std::to_string(owner));
  StoreFieldValue(record, kAccessFieldId, std::move(access));

  if (form != nullptr) {
    // The given values are read once, pair by pair (the first of a name counts, as ParGet
    // takes it), not searched for again from the start for each element of the form. A
    // value is named "el" and its element's id as std::to_chars writes it: other names never
    // name an element.
    std::vector<std::pair<int32_t, std::string_view>> givenValues;
    const std::string_view text(values);
    if (!text.empty()) givenValues.reserve(static_cast<size_t>(std::max(n, 1)));  // one a field, as a rule
    for (size_t p = 0; !text.empty();) {
      const size_t nameEnd = text.find(kPropSep, p);
      if (nameEnd == std::string_view::npos) break;  // a last part without value is no name
      const size_t valueEnd = text.find(kPropSep, nameEnd + 1);
      const std::string_view name = text.substr(p, nameEnd - p);
      int32_t id = 0;
      if (name.size() > 2 && name[0] == 'e' && name[1] == 'l') {
        const std::string_view digits = name.substr(2);
        const size_t first = digits[0] == '-' ? 1 : 0;
        const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), id);
        const bool written = read.ec == std::errc() && read.ptr == digits.data() + digits.size() &&
                             first < digits.size() && (digits[first] != '0' || digits == "0");
        if (written)
          givenValues.emplace_back(id, text.substr(nameEnd + 1, valueEnd == std::string_view::npos
                                                                    ? std::string_view::npos
                                                                    : valueEnd - nameEnd - 1));
      }
      if (valueEnd == std::string_view::npos) break;
      p = valueEnd + 1;
    }
    const std::vector<ElementDefaults>& elements = ElementDefaultsOf(*form, n);
    for (const ElementDefaults& el : elements) {
      if (el.listDefault && form->formulaCount == 0) StoreFieldValue(record, el.id, el.listFirst);
      if (el.nowType == 3 || el.nowType == 4) {
        const QDateTime now = QDateTime::currentDateTime();
        if (el.nowType == 3) {
          StoreFieldValue(record, el.id, FormatDateYMD(now.date().year(), now.date().month(), now.date().day()));
        } else {
          StoreFieldValue(record, el.id, FormatTimeHMS(now.time().hour(), now.time().minute(), now.time().second()));
        }
      }
      if (!givenValues.empty()) {
        const auto given = std::find_if(givenValues.begin(), givenValues.end(),
                                        [&](const auto& pair) { return pair.first == el.id; });
        if (given != givenValues.end()) {
          std::string value = Base64Decode(given->second);
          NormalizeValueOfKind(el.valueKind, value);
          StoreFieldValue(record, el.id, std::move(value));
        }
      }
    }
  }
  AssignAutoNumbers(record, formIndex);
}

namespace record_create {

// The automatic-number counters of a form, so that the numbers a new-record window shows
// are the ones the record then gets (and none is used up by a cancelled window).
std::vector<std::string> SaveCounters(int32_t formId) {
  std::vector<std::string> counters;
  const int32_t index = Eng().FindFormIndex(formId);
  if (index < 0) return counters;
  for (const FormElement& el : Eng().FormTable[static_cast<size_t>(index) + 1].elements)
    counters.push_back(ParGet(el.props, "rec_uid"));
  return counters;
}

void RestoreCounters(int32_t formId, const std::vector<std::string>& counters) {
  const int32_t index = Eng().FindFormIndex(formId);
  if (index < 0) return;
  auto& elements = Eng().FormTable[static_cast<size_t>(index) + 1].elements;
  for (size_t i = 0; i < elements.size() && i < counters.size(); ++i) {
    if (elements[i].kind == kElButton && ccTextToNumber(ParGet(elements[i].props, "doing")) == 5) {
      ParSet(elements[i].props, "rec_uid", counters[i]);
    }
  }
}

}  // namespace record_create

namespace record_create {
DbRecord CreateRecordNow(int32_t folderId, int32_t formId, int32_t userIndex, bool quiet, const std::string& values,
                         bool withWindow);
}  // namespace record_create

// The record and its folder's list reach the device together.
DbRecord CreateRecord(int32_t folderId, int32_t formId, int32_t userIndex, bool quiet, bool keepView,
                      const std::string& values, bool withWindow) {
  StoreOperation operation;
  DbRecord made = record_create::CreateRecordNow(folderId, formId, userIndex, quiet, values, withWindow);
  if (!operation.End() && made.id > 0) {
    RecordCreated = false;
    return DbRecord{};
  }
  // A record filed here (a client's comes with the serving copy's notice) into the folder
  // the main window shows gets its place there, unless the caller keeps the view itself.
  Engine& e = Eng();
  if (made.id > 0 && !keepView && e.NetMode != 2 && made.folderId == e.RootNow.id &&
      Hosts().recordFiledInShownFolder)
    Hosts().recordFiledInShownFolder(made.id);
  return made;
}

DbRecord record_create::CreateRecordNow(int32_t folderId, int32_t formId, int32_t userIndex, bool quiet,
                                        const std::string& values, bool withWindow) {
  Engine& e = Eng();
  RecordCreated = false;
  const int32_t target = e.neIsRootElement(folderId) ? folderId : e.RootNow.id;
  // A form that does not exist: the one the main window shows, else the first form.
  int32_t form = formId;
  if (!e.neFormExists(form) && Hosts().shownFormId) form = Hosts().shownFormId();
  if (!e.neFormExists(form)) form = e.FormTable[1].id;
  RootRecord folder;
  // The folder is read without its list of records where it can be: the new record's id is
  // added at the end of the list in the file, so that a large folder costs no more than a
  // small one. filed: the entries of the file's list (with those marked as removed), -1 when
  // the whole folder was loaded.
  int32_t filed = -1;
  FiledHead& last = LastFiledHead();
  if (e.NetMode != 2 && !e.ImportSourceOpen && last.folderId == target &&
      (last.changes == ffProGetChangeCount() || IsHeadFiled(target))) {
    // Nothing in the file changed since the last record was filed here (or only the record
    // layer's own changes, none of which wrote the folder: the ends of operations, new
    // records): its head is as read.
    folder = last.head;
    filed = last.count;
  } else if (e.NetMode == 2 || e.ImportSourceOpen || !e.neLoadRootHead(target, folder, &filed)) {
    filed = -1;
    e.neLoadRoot(target, folder, false, true);
  }
  last.folderId = 0;
  // An unreadable folder comes back with defaults that are never written: nothing could
  // be filed in it (its load reported the damage).
  if (folder.state == 2) return DbRecord{};
  if (e.GetFolderAccess(folder, userIndex, 2) < 2) {
    ActionAccessDenied = true;
    return DbRecord{};
  }
  const int64_t have = filed >= 0 ? filed - e.RootMarkCount(target) : static_cast<int64_t>(folder.recordIds.size());
  if (!CanAddRecordsTo(folder, have, 1, false, false)) return DbRecord{};

  std::string given = values;
  if (withWindow) {
    // Without a record window there is nobody to fill the record in: nothing is made.
    if (!Hosts().editNewRecord) return DbRecord{};
    const std::vector<std::string> counters = record_create::SaveCounters(form);
    DbRecord buffer;
    SetNewRecordDefaults(buffer, form, given, userIndex);
    buffer.id = kCreatingRecordId;
    buffer.folderId = folder.id;
    const bool confirmed = Hosts().editNewRecord(buffer);
    record_create::RestoreCounters(form, counters);
    if (!confirmed) return DbRecord{};
    for (size_t i = 0; i < buffer.fieldIds.size() && i < buffer.values.size(); ++i) {
      if (buffer.fieldIds[i] > 0) ParSet(given, "el" + std::to_string(buffer.fieldIds[i]), Base64Encode(buffer.values[i]));
    }
  }
  // A client copy has the serving copy create the record.
  if (e.NetMode == 2) {
    NetCreatedRecord = DbRecord{};
    NetCreatedRecord.id = -1;
    RequestServerAction({"new_record", std::to_string(folder.id), std::to_string(form),
                         quiet ? "True" : "False", given});
    if (NetCreatedRecord.id <= 0) return DbRecord{};
    RecordCreated = true;
    return NetCreatedRecord;
  }

  // The record is made whole first and then stored once, in one piece.
  DbRecord record;
  Engine::neInitRecord(record);
  record.folderId = folder.id;
  SetNewRecordDefaults(record, form, given, userIndex);
  record.changed = true;
  if (!e.neCreateRecordElement(record)) {
    ShowMessageBox(EngineText(3930, 2), kMbCritical);
    return DbRecord{};
  }
  const int32_t id = record.id;
  if (filed >= 0 && e.neAppendRootRecordIds(folder, filed, &id, 1)) {
    last.head = folder;
    last.count = filed + 1;
    last.changes = ffProGetChangeCount();
    last.folderId = folder.id;
    NoteHeadFiled(folder.id);
    NoteRecordFiled(folder, filed, id);
  } else {
    if (filed >= 0) e.neLoadRoot(folder.id, folder, false, true);  // the whole folder, as the file holds it
    folder.recordIds.push_back(id);
    if (folder.state != 0 || !e.neSaveRoot(folder.id, folder)) {
      // A record that no folder lists could never be found again: take it back out.
      DeleteStoredElement(id, false);
      return DbRecord{};
    }
  }
  if (e.NetMode == 1 && Hosts().netToAllClients) {
    const char sep = 8;
    Hosts().netToAllClients(0, "DONE", std::string("new_record") + sep + std::to_string(folder.id) + sep +
                                           std::to_string(id));
  }
  RecordCreated = true;
  return record;
}

}  // namespace qen
