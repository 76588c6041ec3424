/*
 * Copies forms, folders, records, queries, layouts and other definitions from another database
 * file into the open one. The engine's tables hold one database at a time, so a step opens the
 * source in place of the target, takes copies into local variables and temporary files, brings the
 * target back and then stores the copies. wkqImportOpenSource and wkqImportCloseSource do this
 * switch and must be paired, since what they remember of the target has one place. Ids that change
 * on the way are noted in the maps of TheImport(), which later steps read: the form map has to be
 * filled before queries, parsers, layouts or text templates are brought over. wkqImportAll runs
 * the steps in that order and fixes the references at the end.
 */
#include "app/importexport/import_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <vector>

#include "app/commands/commands_hosts.h"
#include "app/commands/dialog_state.h"
#include "app/commands/entry_pickers.h"
#include "app/commands/pick_lists.h"
#include "app/commands/progress.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/engine/attachments.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/engine_utils.h"
#include "app/engine/field_changes.h"
#include "app/engine/icon_list.h"
#include "app/engine/import_batch.h"
#include "app/engine/object_lists.h"
#include "app/engine/picture_library.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/engine/record_walks.h"
#include "app/core/conversions/number_text.h"
#include "app/network/net_module.h"
#include "app/importexport/import_restore.h"
#include "app/importexport/import_state.h"
#include "app/importexport/parser_engine.h"
#include "app/importexport/table_presets.h"
#include "app/importexport/textout_templates.h"
#include "app/layout/layout_tables.h"
#include "platform/codepage/codepage.h"
#include "app/engine/form_lookups.h"
#include "app/sheets/sheet_defaults.h"
#include "store/include/vaultrin.h"

namespace qen {

namespace import_database_detail {

void Debug(const std::string& line) { LogMessage(QString::fromStdString(line), QStringLiteral("debug")); }

// Rounds halves away from zero: "2.5" gives 3 and "-2.5" gives -3. The test is written as a
// negation so that a value that is no number fails it too and gives 0, as does one outside the
// 32-bit range.
int32_t Whole(const std::string& text) {
  const double v = ccTextToNumber(text);
  if (!(v > -2147483648.0 && v < 2147483647.0)) return 0;
  return static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5);
}

// What the target held before the source was opened, to be put back on the way back.
struct Switch {
  bool sourceOpen = false;
  // Decides whether wkqImportCloseSource opens a database again. When none was open before the
  // import, it leaves the engine with no store file.
  bool targetWasOpen = false;
  std::string targetPath;
  std::string targetPassword;
  // Loading and logging in to the source work on the same engine, so the user and group of the
  // target are noted here and put back without a second login.
  int32_t userIndex = -1;
  int32_t groupIndex = -1;
  RootRecord rootNow;
  DbRecord recordNow;
  // Noted icons and pictures of this source phase; the names of their temporary files
  // follow their positions.
  std::vector<std::string> icons;
  std::vector<std::pair<std::string, std::string>> pictures;  // name, key
  // Shared by icons and pictures: after one of the two lists has reported that it is full, the
  // other stays silent until the next source is opened.
  bool listFullSaid = false;
};

// One place for the whole program. Opening a second source before the first is closed would note
// the source's path as the target, and the way back would be lost.
Switch& TheSwitch() {
  static Switch s;
  return s;
}

// Temporary files of one program run: a folder of their own, so a name never meets a
// stale file of another program; each file is removed before it is written and after
// it was stored.
QString TempPath(const std::string& name) {
  static const QString dir = [] {
    const QString d = GetTempFolder() + QStringLiteral("import-%1/").arg(QCoreApplication::applicationPid());
    QDir().mkpath(d);
    return d;
  }();
  return dir + QString::fromStdString(name);
}

// Writes a stored file into a temporary file; false when the store could not.
bool SaveStored(int32_t id, const QString& path) {
  // With the old file gone, the existence test below can succeed through this write alone.
  QFile::remove(path);
  const std::string p = path.toStdString();
  return id > 0 && ffInFile(&id, p.c_str()) != 0 && QFile::exists(path);
}

// Stores a temporary file as a new element and removes it; the new id, 0 when it failed.
int32_t StoreTemp(const QString& path) {
  // A file that SaveStored could not write is met here: the value that named it then gets the file
  // id 0.
  if (!QFile::exists(path)) return 0;
  int32_t id = 0;
  Eng().neFileElementOp(1, path.toStdString(), id);
  QFile::remove(path);
  return id;
}

bool Yes(const std::string& text, int style) {
  if (!ImportAsksQuestions()) return true;
  return ShowMessageBox(text, style) == kIdYes;
}

// Holds for icons and pictures separately: the first 257 of each are noted in one source phase,
// and later ones are dropped with one line in the log.
constexpr size_t kNotedLimit = 257;

// A Yes/No/Cancel question on the form import; without questions the second choice.
int16_t Choice(const std::string& prompt, const std::string& one, const std::string& two) {
  // The callers in this file put 0 in place of this answer when no questions are asked, so a quiet
  // import adds a copy beside the existing object and does not replace it.
  if (!ImportAsksQuestions()) return 1;
  return AskWindow(CHosts().askChoice2, "The two-option question", int16_t{-1}, prompt, one, two);
}

// The pickers are windows: without them (the headless tools) the import is told of a cancel.
int32_t PickFolder(int32_t folderId, const std::string& caption, bool allowTop) {
  // Cleared before the picker runs, so that a "1" left by an earlier cancel is not taken for the
  // answer to this one.
  Dialogs().SelectRootCancel.clear();
  const int32_t chosen = AskWindow(CHosts().pickFolder, "The folder picker", int32_t{-1}, folderId, caption, allowTop);
  // A cancelled picker answers with the folder it started at: that is no choice.
  return Dialogs().SelectRootCancel == "1" ? -1 : chosen;
}

// The returned id does not tell a cancel from a choice, so a caller that must know reads
// ListPickerCancel afterwards, as wkqImportForm does.
int32_t PickForm(int32_t currentId, const std::string& caption, const std::string& label) {
  if (!CHosts().pickForm) SetListPickerCancel("1");
  return AskWindow(CHosts().pickForm, "The form picker", currentId, currentId, caption, label);
}

int32_t PickQuery(int32_t currentId, const std::string& caption, const std::string& label, int32_t formId) {
  if (!CHosts().pickQuery) SetListPickerCancel("1");
  return AskWindow(CHosts().pickQuery, "The query picker", currentId, currentId, caption, label, formId);
}

int32_t PickLayoutTemplate(int32_t currentId, const std::string& caption, const std::string& label) {
  if (!CHosts().pickLayoutTemplate) SetListPickerCancel("1");
  return AskWindow(CHosts().pickLayoutTemplate, "The layout template picker", currentId, currentId, caption, label);
}

std::string PickTextTemplate(const std::string& currentRef, const std::string& caption, const std::string& label,
                             bool message) {
  if (!CHosts().pickTextTemplate) SetListPickerCancel("1");
  return AskWindow(CHosts().pickTextTemplate, "The text template picker", currentRef, currentRef, caption, label,
                   message);
}

}  // namespace import_database_detail

// Gives a reference so that the caller can switch questions off for the whole program. Yes then
// answers yes, Choice answers 1, and wkqImportRecords keeps the form of the first record without
// opening the picker.
bool& ImportAsksQuestions() {
  static bool ask = true;
  return ask;
}

// ---------------------------------------------------------------- switching

bool wkqImportOpenSource(const std::string& path) {
  using namespace import_database_detail;
  Engine& e = Eng();
  Switch& s = TheSwitch();
  if (!net::NetModule::Instance().netCheckNotNetworked(false)) return false;
  // The source is about to overwrite the engine's tables, so unsaved changes of the target must
  // reach its file first. Too little disk space stops the import while the target is still
  // untouched.
  if (!e.NoDatabaseOpen) {
    if (!CheckDiskSpace()) return false;
    e.neSaveAll();
  }
  // All notes are taken before the store file is closed and the source's head is loaded, because
  // path, password and current folder are read from the fields that loading fills.
  s.targetWasOpen = !e.NoDatabaseOpen && e.StoreOpen;
  s.targetPath = e.HeadData.filePath;
  s.targetPassword = e.HeadData.password;
  s.userIndex = e.CurrentUserIndex;
  s.groupIndex = e.CurrentGroupIndex;
  s.rootNow = e.RootNow;
  s.recordNow = e.RecordNow;
  // A new source phase starts with empty lists. Icons and pictures noted in the phase before must
  // therefore have been stored by wkqImportAddIcons and wkqImportAddPictures already, or they are
  // lost.
  s.icons.clear();
  s.pictures.clear();
  s.listFullSaid = false;
  // Checked while the target is still open, so this way out needs no wkqImportCloseSource.
  if (!QFile::exists(QString::fromStdString(path))) {
    ShowMessageBox(txtGet(1068, 0), kMbWarning);
    return false;
  }
  e.CloseStoreFile();
  e.OpenStoreFile(path);
  const int16_t check = e.neCheckFileHead(true, path);
  if (check == 1) {
    e.ImportSourceOpen = true;
    s.sourceOpen = true;
    // The cache was filled from the target's file; the same element id can be something else in
    // the source. wkqImportCloseSource clears it again for the way back.
    e.ElementTypeCache.Clear();
    // All three must succeed. If the head, the tables or the login fail, the target is brought
    // back before false is returned, so a caller that gets false must not close the source itself.
    if (e.neLoadHead() && e.neLoadAllFR(true) && e.neLogin()) return true;
    wkqImportCloseSource();
    return false;
  }
  ShowMessageBox(txtGet(1068, e.HeadVersionMismatch != 0 ? 1 : 0), kMbWarning);
  wkqImportCloseSource();
  return false;
}

// Brings the target back after a source phase. References a caller holds to the engine's head or
// tables stay valid, but show the target's content from here on, so anything needed from the
// source must have been copied before.
void wkqImportCloseSource() {
  using namespace import_database_detail;
  Engine& e = Eng();
  Switch& s = TheSwitch();
  e.ImportSourceOpen = false;
  s.sourceOpen = false;
  e.CloseStoreFile();
  e.ElementTypeCache.Clear();
  if (!s.targetWasOpen) return;
  e.OpenStoreFile(s.targetPath);
  // The target is read from its file again, which works because wkqImportOpenSource saved it
  // before closing it.
  const bool back = e.neLoadHead() && e.neLoadAllFR(true);
  // These follow the loading, which fills the same head; put back earlier they would be
  // overwritten.
  e.HeadData.password = s.targetPassword;
  e.HeadData.filePath = s.targetPath;
  e.CurrentUserIndex = s.userIndex;
  e.CurrentGroupIndex = s.groupIndex;
  e.RootNow = s.rootNow;
  e.RecordNow = s.recordNow;
  if (!back) {
    // The target could not be read again: nothing may go on as if it were open.
    LogMessage(QString::fromStdString("The database " + s.targetPath + " could not be opened again after the import."),
               QStringLiteral("Error"));
    e.CloseStoreFile();
    // With this flag set, the next wkqImportOpenSource notes that no target is open and does not
    // try to save one.
    e.NoDatabaseOpen = true;
    e.neResetState();
  }
}

// ---------------------------------------------------------------- icons and pictures

void wkqImportSaveIcon(const std::string& name) {
  using namespace import_database_detail;
  // Must run while the source is open, because the icon is looked up and its file taken from the
  // store that is open now. An empty or unknown name is passed over.
  Switch& s = TheSwitch();
  if (name.empty()) return;
  const int32_t id = Eng().IconIdByName(name);
  if (id == -1) return;
  if (s.icons.size() >= kNotedLimit) {
    if (!s.listFullSaid) LogMessage(QStringLiteral("Import: more than 257 icons in one step; the rest stay behind."), "Error");
    s.listFullSaid = true;
    return;
  }
  // The file is numbered by the count before the name is added, so number and position agree: with
  // two icons noted, the third goes to imico2.bmp and becomes icons[2]. If the file could not be
  // saved, the name is not added and the next icon takes the same number.
  if (SaveStored(id, TempPath("imico" + std::to_string(s.icons.size()) + ".bmp"))) s.icons.push_back(name);
}

void wkqImportAddIcons() {
  using namespace import_database_detail;
  // To be called once the target is back and before another source is opened. The list is emptied
  // at the end, so a second call does nothing.
  Engine& e = Eng();
  Switch& s = TheSwitch();
  for (size_t i = 0; i < s.icons.size(); ++i) {
    const QString file = TempPath("imico" + std::to_string(i) + ".bmp");
    // Icons are matched by name. One that the target already has stays as it is, and the copy from
    // the source is thrown away with its temporary file.
    if (!s.icons[i].empty() && !e.IconNameExists(s.icons[i])) e.neAddIcon(file.toStdString(), s.icons[i]);
    QFile::remove(file);
    EnsureIconInList(s.icons[i]);
  }
  s.icons.clear();
}

void wkqImportSavePicture(const std::string& name) {
  using namespace import_database_detail;
  Engine& e = Eng();
  Switch& s = TheSwitch();
  if (name.empty()) return;
  // The index leads to both the picture's element id and its key, which stand at the same position
  // in two lists of the head. The rest works as for icons: position in the list and number of the
  // temporary file agree.
  const int32_t index = e.PictureIndexByName(name);
  if (index < 0) return;
  if (s.pictures.size() >= kNotedLimit) {
    if (!s.listFullSaid) LogMessage(QStringLiteral("Import: more than 257 pictures in one step; the rest stay behind."), "Error");
    s.listFullSaid = true;
    return;
  }
  const size_t n = s.pictures.size();
  if (SaveStored(e.HeadData.pictureIds[static_cast<size_t>(index)], TempPath("impic" + std::to_string(n) + ".bmp")))
    s.pictures.emplace_back(name, e.HeadData.pictureKeys[static_cast<size_t>(index)]);
}

void wkqImportAddPictures() {
  using namespace import_database_detail;
  Engine& e = Eng();
  Switch& s = TheSwitch();
  for (size_t i = 0; i < s.pictures.size(); ++i) {
    const QString file = TempPath("impic" + std::to_string(i) + ".bmp");
    // As with icons, a picture of that name in the target wins. The name and the key noted from
    // the source go with a picture that is added.
    if (!s.pictures[i].first.empty() && !e.PictureNameExists(s.pictures[i].first))
      AddLibraryPicture(file.toStdString(), s.pictures[i].second, s.pictures[i].first);
    QFile::remove(file);
  }
  s.pictures.clear();
}

// ---------------------------------------------------------------- records

void wkqImportRecords(const std::string& path, int32_t folderId, bool intoCurrentFolder, bool allForms) {
  using namespace import_database_detail;
  // Runs in two halves. While the source is open, the records are read into memory and their files
  // saved as temporary files; after the switch back, the folder is made if needed and the records
  // are stored with new ids. No record can be written in the first half, as the engine then holds
  // the source.
  Engine& e = Eng();
  ImportState& st = TheImport();
  if (!wkqImportOpenSource(path)) return;
  auto end = [] {
    Debug("Importing Records End");
    SetProgress("200", std::string(), false);
  };
  // -1 asks for the folder. The picker runs while the source is open, so it is the source's folder
  // that is chosen.
  if (folderId == -1) {
    folderId = PickFolder(kTopFolderId, std::string(), true);
    if (folderId == -1) {
      wkqImportCloseSource();
      return end();
    }
  }
  Debug("Importing Records Begin. RootID=" + std::to_string(folderId));
  e.neResetState();
  RootRecord source;
  // A folder that cannot be read counts as an empty one: no record is kept, and the import ends
  // with the message for that after the target is back.
  if (!e.neReadRoot(folderId, source)) source = RootRecord{};
  source.id = folderId;
  SetProgress("10", std::string(), false);
  Debug("Records count=" + std::to_string(source.recordIds.size()));

  std::vector<DbRecord> kept;
  int32_t sourceForm = 0;
  bool asked = false;
  UserForm sourceFormCopy;
  const size_t total = std::max<size_t>(1, source.recordIds.size());
  for (size_t i = 0; i < source.recordIds.size(); ++i) {
    DbRecord r;
    e.neLoadYqRec(source.recordIds[i], r, true);
    // Unless all forms are wanted, the form of the folder's first record decides which records are
    // taken.
    if (i == 0) sourceForm = r.formId;
    // Asked once, at the first record of a second form. With forms 3, 3, 7 the question comes at
    // the third record; choosing 7 drops the two kept and goes on with form 7. No record of the
    // chosen form was passed over, as those before the question all had the first form. An answer
    // of 0 or less, or the same form, changes nothing.
    if (!allForms && r.formId != sourceForm && !asked) {
      asked = true;
      const int32_t chosen = ImportAsksQuestions() ? PickForm(sourceForm, txtGetBytes(348, 0), std::string()) : sourceForm;
      if (chosen > 0 && chosen != sourceForm) {
        kept.clear();
        sourceForm = chosen;
      }
    }
    if (!allForms && r.formId != sourceForm) continue;
    for (size_t f = 0; f < r.fieldIds.size(); ++f) {
      const std::string& v = r.values[f];
      if (neHasFileValue(v)) {
        // Named after the file's id in the source; the second half builds the same name from the
        // value to find it again.
        const int32_t fileId = Whole(ParGet(v, "file_id"));
        SaveStored(fileId, TempPath("imdata" + std::to_string(fileId) + ".dat"));
      }
      if (r.fieldIds[f] == kAttachmentFieldId) {
        const int32_t n = ParGetNum(v, "filen");
        // The upper limit keeps a damaged count from holding the loop for billions of rounds; the
        // loop that stores the attachments has the same limit.
        for (int32_t k = 0; k < n && k < 100000; ++k) {
          const int32_t fileId = ParGetNum(v, "file" + std::to_string(k) + "id");
          // The name holds the attachment's position as well as its id, so two attachments naming
          // the same id get a temporary file each.
          SaveStored(fileId, TempPath("imdata" + std::to_string(fileId) + "_" + std::to_string(k) + ".dat"));
        }
      }
    }
    kept.push_back(std::move(r));
    // Reading covers the stretch from 10 to 50 percent: 20 records kept of 80 give 10 + 40 * 0.25
    // = 20.
    double percent = 10.0 + 40.0 * static_cast<double>(kept.size()) / static_cast<double>(total);
    SetProgress(percent, std::string(), false);
  }
  // Copied before the source is closed, because the lookup afterwards would search the target's
  // forms.
  if (const UserForm* f = FindUserForm(sourceForm)) sourceFormCopy = *f;
  wkqImportCloseSource();

  if (kept.empty()) {
    ShowMessageBox(txtGet(1845, 1), kMbWarning);
    return end();
  }
  int32_t targetForm = 0;
  if (!allForms) {
    // The form is found in the target by its signature, not by its id, since equal ids in two
    // databases need not mean the same form. The first match is taken; without one nothing is
    // imported.
    const std::string signature = runforms::frGetFormSignature(sourceFormCopy);
    for (int32_t f = 1; f <= e.HeadData.formCount && f <= kMaxForms; ++f)
      if (runforms::frGetFormSignature(e.FormTable[static_cast<size_t>(f)]) == signature) {
        targetForm = e.FormTable[static_cast<size_t>(f)].id;
        break;
      }
    if (targetForm == 0) {
      ShowMessageBox(FillPlaceholder(txtGetBytes(348, 1), sourceFormCopy.name), kMbWarning);
      return end();
    }
  }
  // Otherwise the records go to e.RootNow, which the caller must have set to the folder meant for
  // them, as wkqImportAll does just before its call.
  if (!intoCurrentFolder) {
    std::string name = source.name;
    const int32_t created = CreateFolder(kTopFolderId, e.CurrentUserIndex, 0, name);
    if (created > 0) {
      RootRecord folder;
      e.neLoadRoot(created, folder, false, true);
      // The look of the source folder is carried over after creation. Its owner is the importing
      // user, whom CreateFolder was given.
      folder.props = source.props;
      folder.color = source.color;
      folder.sheetId = source.sheetId;
      folder.icon = source.icon;
      e.neSaveRoot(created, folder);
      e.neLoadRoot(created, e.RootNow, false, true);
      // Noted so that references to the source's folder can be led to the new one when the ids are
      // fixed.
      st.folders.Set(source.id, created);
      if (Hosts().folderContentChanged) Hosts().folderContentChanged(folder);
    }
  }
  if (e.RootNow.id < 1) return end();

  // The records are made whole and stored once each, and the folder that lists them is
  // written once at the end (a folder rewritten per record would grow by one id at a
  // time). Rights and limits are checked once for all of them.
  RootRecord folder;
  e.neLoadRoot(e.RootNow.id, folder, false, true);
  if (folder.state == 2) return end();
  if (e.GetFolderAccess(folder, e.CurrentUserIndex, 2) < 2) {
    ActionAccessDenied = true;
    return end();
  }
  // Asked with the full number of records, so a limit stops the import before the first one is
  // stored and not halfway through.
  if (!CheckCanAddRecords(folder, static_cast<int32_t>(kept.size()), false, false)) return end();
  // The records are stored in batches, each in a few writes and filed in the folder whole
  // or not at all (see ImportBatches).
  ImportBatches batches;
  // A number set in the import state takes the place of the usual batch size; 0 or less means the
  // usual one.
  const size_t batchRecords = st.batchRecords > 0 ? static_cast<size_t>(st.batchRecords) : kImportBatchRecords;
  std::vector<DbRecord> batch;
  std::vector<int32_t> sourceIds;  // the source record of each in the batch
  // Estimated size of the waiting records. It makes a few very large records leave early, long
  // before the batch has its full number.
  size_t batchBytes = 0;
  bool failed = false;
  // Stores the waiting records and notes the new id of those that got one, by the position shared
  // by batch and sourceIds. Both lists are emptied together, or later records would be noted under
  // the wrong source id. A failure sets the flag that ends the loop below.
  const auto flush = [&]() {
    if (batch.empty()) return;
    if (!batches.Store(folder, batch)) failed = true;
    for (size_t j = 0; j < batch.size(); ++j)
      if (batch[j].id > 0) st.records.Set(sourceIds[j], batch[j].id);
    batch.clear();
    sourceIds.clear();
    batchBytes = 0;
  };
  for (size_t i = 0; i < kept.size() && !failed; ++i) {
    const DbRecord& k = kept[i];
    // A record keeps its form; when the form arrived under another id, the new id.
    int32_t form = targetForm;
    // With all forms, the map made by wkqImportMapForms translates the id: if source form 4 is
    // form 9 here, records of 4 become records of 9. Without an entry the id is kept as it is.
    if (allForms) {
      const int32_t mapped = st.forms.used ? st.forms.Get(k.formId) : -1;
      form = mapped > 0 ? mapped : k.formId;
    }
    // A form unknown to the target would leave the record without fields to show it by, so the
    // first form of the table is used.
    if (!e.neFormExists(form)) form = e.FormTable[1].id;
    DbRecord r;
    Engine::neInitRecord(r);
    r.folderId = folder.id;
    // Defaults come first, so the values copied from the source below are stored over them.
    SetNewRecordDefaults(r, form, std::string(), e.CurrentUserIndex);
    for (size_t f = 0; f < k.fieldIds.size(); ++f) {
      const int32_t field = k.fieldIds[f];
      // A copy, because the file ids inside the value are rewritten while the kept record stays as
      // it was read.
      std::string v = k.values[f];
      // The owner and access keys name users and groups of the source: the new record
      // keeps those the import gave it as the importing user's record.
      if (field == kAccessFieldId) continue;
      if (neHasFileValue(v)) {
        const int32_t fileId = Whole(ParGet(v, "file_id"));
        // The file becomes a new element of the target, and its new id replaces the source's
        // inside the value. Left unchanged, the id would point at some unrelated element here.
        const int32_t stored = StoreTemp(TempPath("imdata" + std::to_string(fileId) + ".dat"));
        ParSet(v, "file_id", std::to_string(stored));
      }
      if (field == kAttachmentFieldId) {
        const int32_t n = ParGetNum(v, "filen");
        for (int32_t a = 0; a < n && a < 100000; ++a) {
          const std::string key = "file" + std::to_string(a) + "id";
          const int32_t fileId = ParGetNum(v, key);
          const int32_t stored = StoreTemp(TempPath("imdata" + std::to_string(fileId) + "_" + std::to_string(a) + ".dat"));
          ParSet(v, key, std::to_string(stored));
        }
      }
      StoreFieldValue(r, field, v);
    }
    r.changed = true;
    // The 8 stands for what a value costs besides its text: three values of 100 bytes count as
    // 324.
    for (const std::string& v : r.values) batchBytes += v.size() + 8;
    batch.push_back(std::move(r));
    // Filled in step with batch, as flush matches the two by position.
    sourceIds.push_back(k.id);
    // Whichever limit is reached first, the number of records or their size, sends the batch off.
    if (batch.size() >= batchRecords || batchBytes >= kImportBatchBytes) flush();
    if (i % 256 == 0) {
      double percent = 50.0 + 45.0 * static_cast<double>(i) / static_cast<double>(kept.size());
      SetProgress(percent, std::string(), false);
    }
  }
  // Stores the last batch, which reached neither limit.
  if (!failed) flush();
  batches.Finish();
  if (failed) ShowMessageBox(txtGet(3930, 2), kMbCritical);
  // Read again so that the current folder lists the records just filed; the copy held in e.RootNow
  // was taken before.
  e.neLoadRoot(folder.id, e.RootNow, false, true);
  // The folder the records went to is the one shown, with them (the whole import shows
  // its folders when it is done).
  if (!intoCurrentFolder && CHosts().setRoot) CHosts().setRoot(e.RootNow.id);
  end();
}

// ---------------------------------------------------------------- forms

bool wkqImportMapForms(const std::string& path) {
  // Pairs the forms of both databases by equal signature and fills the map from source ids to
  // target ids. It has to run again whenever forms of the target were added or replaced, since the
  // pairs would be out of date.
  Engine& e = Eng();
  ImportState& st = TheImport();
  // The target's signatures are collected first: once the source is open, FormTable holds the
  // source's forms. Forms stand at 1 to formCount in that table, not from 0.
  std::vector<std::pair<std::string, int32_t>> targets;
  for (int32_t f = 1; f <= e.HeadData.formCount && f <= kMaxForms; ++f)
    targets.emplace_back(runforms::frGetFormSignature(e.FormTable[static_cast<size_t>(f)]), e.FormTable[static_cast<size_t>(f)].id);
  // Cleared before the source is opened, so a source that cannot be opened leaves an empty map and
  // not the pairs of another file.
  st.forms.Clear();
  if (!wkqImportOpenSource(path)) return false;
  std::vector<std::pair<int32_t, int32_t>> found;
  for (int32_t f = 1; f <= e.HeadData.formCount && f <= kMaxForms; ++f) {
    const std::string sig = runforms::frGetFormSignature(e.FormTable[static_cast<size_t>(f)]);
    for (const auto& [tsig, tid] : targets)
      if (tsig == sig) found.emplace_back(e.FormTable[static_cast<size_t>(f)].id, tid);
  }
  wkqImportCloseSource();
  for (const auto& [from, to] : found) st.forms.Set(from, to);
  return true;
}

bool wkqImportForm(const std::string& path, int32_t& formId, bool& matchById, bool& noQuestions, bool& noRedisplay,
                   bool& keepTemplates) {
  using namespace import_database_detail;
  // True means that a new form was added, whose id is then in formId. Replacing an existing form
  // returns false, like a cancel or a failure, so the result alone does not say that nothing
  // changed.
  Engine& e = Eng();
  // A reference to the engine's head: up to wkqImportCloseSource it shows the source's counts and
  // sheets, after it the target's.
  DatabaseHead& h = e.HeadData;
  UserForm imported;
  // Stays -1 when the picker was cancelled or the form was not found, and is tested again after
  // the switch back.
  imported.id = -1;
  if (!wkqImportOpenSource(path)) return false;
  int32_t chosen = formId;
  if (chosen == -1) {
    chosen = PickForm(h.formCount > 0 ? e.FormTable[1].id : 0, std::string(), std::string());
    if (ListPickerCancel() == "1") chosen = -1;
  }
  std::vector<std::string> sheets;
  if (chosen != -1) {
    if (const UserForm* f = FindUserForm(chosen)) imported = *f;
  }
  if (imported.id != -1) {
    wkqImportSaveIcon(imported.icon);
    wkqImportSavePicture(imported.backgroundPicture);
    // Every sheet of the form, however many the source holds.
    for (int i = 0; i < h.sheetCount && i < kSheetSlots; ++i)
      if (Whole(ParGet(h.sheets[static_cast<size_t>(i)], "ts_form_id")) == imported.id) sheets.push_back(h.sheets[static_cast<size_t>(i)]);
  }
  wkqImportCloseSource();
  // Common way out once the target is back. The order matters: wkqImportMapForms opens the source
  // again, which empties the lists of noted icons and pictures and replaces the tables, so both
  // lists are stored and the target is saved before it.
  auto finish = [&](bool result) {
    wkqImportAddIcons();
    wkqImportAddPictures();
    e.neSaveAll();
    wkqImportMapForms(path);
    return result;
  };
  if (imported.id == -1) return finish(false);

  bool addNew = true;
  // Looks for a form with the same id in the target and offers to replace it. When none is found,
  // the form is added as a new one without a question.
  if (matchById) {
    int32_t slot = 0;
    for (int32_t f = 1; f <= h.formCount && f <= kMaxForms; ++f)
      if (e.FormTable[static_cast<size_t>(f)].id == imported.id) {
        slot = f;
        break;
      }
    if (slot > 0) {
      UserForm& target = e.FormTable[static_cast<size_t>(slot)];
      std::string report;
      std::string conflict;
      // Marks the source's elements that found a partner, so that the rest can be reported
      // afterwards as new ones.
      std::vector<bool> matched(imported.elements.size(), false);
      // The smaller of the stored count and the real length, so a count larger than the list
      // cannot lead past its end.
      const int te = std::min<int>(target.elementCount, static_cast<int>(target.elements.size()));
      const int se = std::min<int>(imported.elementCount, static_cast<int>(imported.elements.size()));
      // The report names the fields: a caption, picture or shape holds no value, and a
      // caption named like its field would only list that field twice. A pair is named when
      // either of the two holds a value, so a caption that became a field is seen.
      const auto field = [](const FormElement& el) { return neElementHoldsValue(el, false); };
      for (int t = 0; t < te; ++t) {
        const FormElement& tel = target.elements[static_cast<size_t>(t)];
        bool found = false;
        for (int si = 0; si < se; ++si) {
          const FormElement& sel = imported.elements[static_cast<size_t>(si)];
          if (sel.id != tel.id) continue;
          found = true;
          matched[static_cast<size_t>(si)] = true;
          // A pair whose kinds of value differ to this degree would make stored values unreadable
          // as the new field. One such pair is enough to bar the replacement; if there are
          // several, the last one is named in the message.
          if (ValueKindsDiffer(GetFieldValueKind(target, tel.id, false), GetFieldValueKind(imported, sel.id, false)) == 2)
            conflict = tel.name + " -> " + sel.name;
          if (field(tel) || field(sel)) report += "\r\n" + tel.name + " >> " + sel.name + txtGetBytes(1811, 0);
          break;
        }
        if (!found && field(tel)) report += "\r\n" + tel.name + txtGetBytes(1811, 2);
      }
      for (int si = 0; si < se; ++si) {
        const FormElement& sel = imported.elements[static_cast<size_t>(si)];
        if (!matched[static_cast<size_t>(si)] && field(sel)) report += "\r\n" + sel.name + txtGetBytes(1811, 1);
      }
      // 1 replaces the form, 0 adds the source's as a new one. Without questions the replacement
      // is tried.
      int16_t choice = 1;
      if (!noQuestions) {
        choice = AskWindow(CHosts().askChoice2, "The two-option question", int16_t{-1},
                           FillPlaceholder(txtGetBytes(1810, 0), target.name), FillPlaceholder(txtGetBytes(1810, 1), imported.name),
                           FillPlaceholder(txtGetBytes(1810, 2), imported.name));
        if (choice != 0 && choice != 1) return false;
      }
      // After a conflict, or a No to the list of fields, the code goes on below and adds the
      // source's form as a new one beside the existing form.
      if (choice == 1 && !conflict.empty()) {
        ShowMessageBox(FillPlaceholder(txtGetBytes(545, 0), conflict), kMbWarning);
      } else if (choice == 1) {
        const bool yes = noQuestions || ShowMessageBox(txtGetBytes(1812, 0) + "\r\n" + report, kMbYesNo + kMbQuestion) == kIdYes;
        if (yes) {
          // The old form is held because its text templates can still be put back when the user
          // does not want those of the source.
          const UserForm kept = target;
          target = imported;
          // The main window showing the replaced form shows it anew, with its folder and record.
          if (!noRedisplay && Hosts().shownFormId && Hosts().shownFormId() == imported.id && CHosts().redisplayForm)
            CHosts().redisplayForm();
          if (!keepTemplates && imported.textTemplateCount > 0 && !Yes(txtGetBytes(1813, 0), 36)) {
            target.textTemplates = kept.textTemplates;
            target.textTemplateCount = kept.textTemplateCount;
            target.nextTextTemplateId = kept.nextTextTemplateId;
          }
          // This way out does not go through finish, so the form map is not renewed here;
          // wkqImportAll renews it once after its last form.
          wkqImportAddIcons();
          wkqImportAddPictures();
          return false;
        }
      }
      addNew = true;
    }
  }
  if (!addNew) return finish(false);
  // A new form in the next slot.
  if (h.formCount >= kMaxForms) {
    ShowMessageBox(txtGet(349, 0), kMbCritical);
    return finish(false);
  }
  // Slots count from 1, while neInitForm takes the position from 0: with 3 forms the new slot is 4
  // and neInitForm gets 3.
  const int32_t slot = ++h.formCount;
  e.neInitForm(slot - 1);
  // neInitForm has given the slot a fresh id. It is kept aside, because the next line overwrites
  // the whole entry with the source's.
  const int32_t given = e.FormTable[static_cast<size_t>(slot)].id;
  e.FormTable[static_cast<size_t>(slot)] = imported;
  // The form keeps its source id if no other form here has it, so references by that id still fit.
  // The counter is then set past the largest id: with forms 1, 2 and 5 here and an imported form
  // 7, the next id becomes 9. If the id is taken, the fresh one is used.
  bool taken = false;
  int32_t largest = imported.id;
  for (int32_t f = 1; f < slot; ++f) {
    if (e.FormTable[static_cast<size_t>(f)].id == imported.id) {
      taken = true;
      break;
    }
    largest = std::max(largest, e.FormTable[static_cast<size_t>(f)].id);
  }
  if (taken) e.FormTable[static_cast<size_t>(slot)].id = given;
  else h.nextFormId = largest + 2;
  const int32_t newId = e.FormTable[static_cast<size_t>(slot)].id;
  // The sheets are made anew for the form's final id and then take over the properties copied from
  // the source. When no further sheet can be added, the remaining ones are left out.
  for (const std::string& sheet : sheets) {
    std::string name = "N-N-M";
    const int32_t at = tsAddSheet(e, newId, name);
    if (at < 0) break;
    tsCopySheetProps(h.sheets[static_cast<size_t>(at)], sheet, true);
  }
  UserForm& added = e.FormTable[static_cast<size_t>(slot)];
  if (added.textTemplateCount > 0 && !keepTemplates && !Yes(txtGetBytes(1813, 0), 36)) {
    added.textTemplateCount = 0;
    added.textTemplates.clear();
  }
  formId = newId;
  return finish(true);
}

// ---------------------------------------------------------------- definitions

bool wkqImportQuery(const std::string& path, int32_t queryId) {
  using namespace import_database_detail;
  Engine& e = Eng();
  // Bound to the engine's head, so the same name reads the source's queries before the switch back
  // and the target's after it.
  DatabaseHead& h = e.HeadData;
  if (!wkqImportOpenSource(path)) return false;
  // The query menu is built anew however the import ends, but for a form without counterpart.
  const auto ended = [](bool result) {
    if (CHosts().setQueryMenu) CHosts().setQueryMenu();
    return result;
  };
  if (queryId == -1) queryId = PickQuery(0, std::string(), std::string(), -1);
  QueryDef query;
  RuleSet rules;
  bool found = false;
  for (int i = 0; i < h.queryCount && i < kQuerySlots; ++i)
    if (h.queries[static_cast<size_t>(i)].id == queryId && queryId > 0) {
      query = h.queries[static_cast<size_t>(i)];
      // The conditions of a query lie in a separate table and are copied while the source is open;
      // the query itself carries just their id.
      const int16_t r = FindRuleSetIndex(query.ruleSetId);
      if (r >= 0) rules = e.RuleSets[static_cast<size_t>(r)];
      found = true;
      break;
    }
  wkqImportCloseSource();
  if (!found) return ended(false);
  // Needs the map of wkqImportMapForms. A query whose form has no counterpart is refused, as its
  // conditions name fields of that form.
  const int32_t form = TheImport().forms.Get(query.formId);
  if (form == -1) {
    ShowMessageBox(txtGet(1820, 0), kMbWarning);
    return false;
  }
  int existing = -1;
  // Sameness is judged by id, not by name.
  for (int i = 0; i < h.queryCount && i < kQuerySlots; ++i)
    if (h.queries[static_cast<size_t>(i)].id == query.id) existing = i;
  int16_t choice = 0;
  if (existing >= 0) {
    choice = Choice(FillPlaceholder(txtGetBytes(1821, 0), h.queries[static_cast<size_t>(existing)].name),
                    FillPlaceholder(txtGetBytes(1821, 1), query.name), FillPlaceholder(txtGetBytes(1821, 2), query.name));
    if (!ImportAsksQuestions()) choice = 0;
    if (choice != 0 && choice != 1) return ended(false);
  }
  // A new query needs a free place: the table is full at 512, as for a query made here.
  if ((existing < 0 || choice == 0) && h.queryCount >= kQuerySlots - 1) {
    ShowMessageBox(txtGet(1212, 0), kMbWarning);
    return ended(false);
  }
  // The rule set gets a place and an id of its own here, since the source's id may belong to
  // another rule set of the target. The copied rules take that new id before they are put in the
  // place.
  const int32_t newRules = AddRuleSet(form);
  const int16_t at = FindRuleSetIndex(newRules);
  if (at >= 0) {
    rules.id = newRules;
    e.RuleSets[static_cast<size_t>(at)] = rules;
  }
  query.ruleSetId = newRules;
  query.formId = form;
  // The form's id stands both in the query and in its properties, and the two have to agree.
  ParSet(query.props, "ts_form_id", std::to_string(form));
  if (existing >= 0 && choice == 1) {
    // The old query's rule set goes with it; left behind, it would belong to no query. The new
    // query already points to the set made above.
    DeleteRuleSetById(h.queries[static_cast<size_t>(existing)].ruleSetId);
    h.queries[static_cast<size_t>(existing)] = query;
    return ended(true);
  }
  // A copy beside an existing query needs a new id. Otherwise the query keeps its own and the
  // counter is moved past it: id 12 with the counter at 9 sets the counter to 13.
  if (existing >= 0) {
    query.id = h.nextQueryId++;
  } else if (query.id >= h.nextQueryId) {
    h.nextQueryId = query.id + 1;
  }
  h.queries[static_cast<size_t>(h.queryCount++)] = query;
  return ended(true);
}

bool wkqImportParser(const std::string& path, int32_t& parserId, bool addOnly) {
  using namespace import_database_detail;
  Engine& e = Eng();
  DatabaseHead& h = e.HeadData;
  if (!wkqImportOpenSource(path)) return false;
  // The query menu is built anew however the import ends, but for a form without counterpart.
  const auto ended = [](bool result) {
    if (CHosts().setQueryMenu) CHosts().setQueryMenu();
    return result;
  };
  if (parserId == -1) parserId = ChooseParser(0, std::string());
  const int32_t at = parserId > 0 ? FindParserIndex(parserId) : -1;
  // Copied as text before the switch back; at is a position in the source's table and means
  // nothing in the target's.
  const std::string copy = at >= 0 ? h.parsers[static_cast<size_t>(at)] : std::string();
  wkqImportCloseSource();
  if (at < 0) return ended(false);
  const int32_t form = TheImport().forms.Get(Whole(ParGet(copy, "form_id")));
  if (form == -1) {
    ShowMessageBox(txtGet(1840, 0), kMbWarning);
    return false;
  }
  std::string parser = copy;
  ParSet(parser, "form_id", std::to_string(form));
  // With addOnly no existing parser is looked for, so nothing is asked or replaced. The whole
  // import needs this, as it has emptied the table and numbers the copies anew.
  const int32_t existing = addOnly ? -1 : FindParserIndex(Whole(ParGet(copy, "id")));
  int16_t choice = 0;
  if (existing >= 0) {
    choice = Choice(FillPlaceholder(txtGetBytes(1841, 0), ParGet(h.parsers[static_cast<size_t>(existing)], "name")),
                    FillPlaceholder(txtGetBytes(1841, 1), ParGet(copy, "name")),
                    FillPlaceholder(txtGetBytes(1841, 2), ParGet(copy, "name")));
    if (!ImportAsksQuestions()) choice = 0;
    if (choice != 0 && choice != 1) return ended(false);
  }
  if (existing >= 0 && choice == 1) {
    // Both entries have the same id, so whatever names this parser keeps finding it.
    h.parsers[static_cast<size_t>(existing)] = parser;
    return ended(true);
  }
  if (!AddParser(form)) return ended(false);
  std::string& slot = h.parsers[static_cast<size_t>(h.parserCount - 1)];
  // AddParser has put a new entry with a fresh id at the end. The id is taken out before the copy
  // overwrites the entry, and written back after it.
  const std::string newId = ParGet(slot, "id");
  slot = parser;
  ParSet(slot, "id", newId);
  parserId = Whole(newId);
  return ended(true);
}

bool wkqImportTimer(const std::string& path, int32_t& timerId, bool addOnly) {
  using namespace import_database_detail;
  Engine& e = Eng();
  if (!wkqImportOpenSource(path)) return false;
  // Without an id the user picks one of the source's timers.
  if (timerId == -1) timerId = Whole(PickTimer(std::string(), std::string()));
  const int32_t at = timerId >= 1 ? FindTimerSlot(timerId) : -1;
  const TimerEntry copy = at >= 0 ? e.TimerTable[static_cast<size_t>(at)] : TimerEntry{};
  wkqImportCloseSource();
  if (at < 0) return false;
  const int32_t existing = addOnly ? -1 : FindTimerSlot(copy.id);
  if (existing >= 0) {
    int16_t choice = Choice(FillPlaceholder(txtGetBytes(1843, 0), e.TimerTable[static_cast<size_t>(existing)].name),
                            FillPlaceholder(txtGetBytes(1843, 1), copy.name), FillPlaceholder(txtGetBytes(1843, 2), copy.name));
    if (!ImportAsksQuestions()) choice = 0;
    if (choice == 1) {
      // Entry and copy share the id, so the replacement needs no new number and timerId stays
      // right.
      e.TimerTable[static_cast<size_t>(existing)] = copy;
      return true;
    }
    if (choice != 0) return false;
  }
  // The new timer stands last in the table. It takes all of the copy but the id, which stays the
  // one AddTimer gave.
  const int32_t newId = AddTimer();
  TimerEntry& slot = e.TimerTable[static_cast<size_t>(e.timerCount - 1)];
  slot = copy;
  slot.id = newId;
  timerId = newId;
  return true;
}

bool wkqImportUserFunction(const std::string& path, int32_t& functionId, bool addOnly) {
  using namespace import_database_detail;
  Engine& e = Eng();
  // Searches whichever table is loaded: called before the switch back it finds the source's entry,
  // called after it the target's. Gives -1 when no entry has the id.
  auto find = [&](int32_t id) {
    for (int i = 0; i < e.userFunctionCount && i < static_cast<int>(e.UserFunctionTable.size()); ++i)
      if (e.UserFunctionTable[static_cast<size_t>(i)].id == id) return i;
    return -1;
  };
  if (!wkqImportOpenSource(path)) return false;
  if (functionId == -1) functionId = PickUserFunction(0, std::string());
  const int at = functionId >= 1 ? find(functionId) : -1;
  const UserFunctionEntry copy = at >= 0 ? e.UserFunctionTable[static_cast<size_t>(at)] : UserFunctionEntry{};
  wkqImportCloseSource();
  if (at < 0) return false;
  const int existing = addOnly ? -1 : find(copy.id);
  if (existing >= 0) {
    int16_t choice = Choice(FillPlaceholder(txtGetBytes(1828, 0), e.UserFunctionTable[static_cast<size_t>(existing)].name),
                            FillPlaceholder(txtGetBytes(1828, 1), copy.name), FillPlaceholder(txtGetBytes(1828, 2), copy.name));
    if (!ImportAsksQuestions()) choice = 0;
    if (choice == 1) {
      e.UserFunctionTable[static_cast<size_t>(existing)] = copy;
      return true;
    }
    if (choice != 0) return false;
  }
  AddUserFunction();
  UserFunctionEntry& slot = e.UserFunctionTable[static_cast<size_t>(e.userFunctionCount - 1)];
  // Read before the copy overwrites the entry, so that the new function does not bring the
  // source's id with it.
  const int32_t newId = slot.id;
  slot = copy;
  slot.id = newId;
  functionId = newId;
  return true;
}

bool wkqImportImExPreset(const std::string& path, bool& isImport, int32_t presetId) {
  using namespace import_database_detail;
  DatabaseHead& h = Eng().HeadData;
  auto find = [&](int32_t id) {
    for (int i = 0; i < h.presetCount && i < kPresetSlots; ++i)
      if (Whole(ParGet(h.presets[static_cast<size_t>(i)], "id")) == id) return i;
    return -1;
  };
  if (!wkqImportOpenSource(path)) return false;
  // Without an id the user picks one of the source's presets of the direction.
  if (presetId == -1) presetId = ChooseImExPreset(isImport, -1);
  const int at = presetId > 0 ? find(presetId) : -1;
  const std::string copy = at >= 0 ? h.presets[static_cast<size_t>(at)] : std::string();
  wkqImportCloseSource();
  // A preset of the other direction is turned down, so an export preset cannot arrive where an
  // import preset was asked for.
  if (at < 0 || (ParGet(copy, "isimport") == "True") != isImport) return false;
  const int existing = find(Whole(ParGet(copy, "id")));
  if (existing >= 0) {
    int16_t choice = Choice(FillPlaceholder(txtGetBytes(1829, 0), ParGet(h.presets[static_cast<size_t>(existing)], "name")),
                            FillPlaceholder(txtGetBytes(1829, 1), ParGet(copy, "name")),
                            FillPlaceholder(txtGetBytes(1829, 2), ParGet(copy, "name")));
    if (!ImportAsksQuestions()) choice = 0;
    if (choice == 1) {
      h.presets[static_cast<size_t>(existing)] = copy;
      return true;
    }
    if (choice != 0) return false;
  }
  if (h.presetCount > 256) {
    ShowMessageBox(txtGet(353, 3), kMbWarning);
    return false;
  }
  // Raised before it is used, so the counter holds the id given last: at 5, the new preset becomes
  // 6.
  ++h.nextPresetId;
  std::string p = copy;
  ParSet(p, "id", std::to_string(h.nextPresetId));
  h.presets[static_cast<size_t>(h.presetCount++)] = p;
  return true;
}

void wkqImportAllQueries(const std::string& path, bool noQuestion) {
  using namespace import_database_detail;
  Engine& e = Eng();
  // The question says that the rule sets are replaced as well: conditions of other
  // objects that name rule sets of this database would then name the source's.
  if (!noQuestion && !Yes(txtGetBytes(338, 1), 36)) return;
  if (!wkqImportOpenSource(path)) return;
  Debug("Importing All Queries");
  DatabaseHead& h = e.HeadData;
  // Full copies, not references: closing the source loads the target into these same tables.
  // Counts, counters and tables are taken together, as they have to fit one another when they are
  // put back.
  const int16_t queryCount = h.queryCount;
  const int32_t nextQuery = h.nextQueryId;
  const auto queries = h.queries;
  const int16_t ruleCount = e.ruleSetCount;
  const int32_t nextRules = e.nextRuleSetId;
  const std::vector<RuleSet> rules = e.RuleSets;
  wkqImportCloseSource();
  LogMessage(QStringLiteral("Import: the queries and rule sets of this database were replaced by those of the source."),
             QStringLiteral("info"));
  e.ruleSetCount = ruleCount;
  e.nextRuleSetId = nextRules;
  e.RuleSets = rules;
  h.queryCount = queryCount;
  h.nextQueryId = nextQuery;
  h.queries = queries;
  // Every query and rule set now came from the source: all of them get their ids fixed.
  TheImport().baseline.queries = 0;
  TheImport().baseline.ruleSets = 0;
  // Until here the replaced tables exist in memory alone. The next source that is opened reloads
  // them from the target's file on the way back, so they have to be saved.
  e.neSaveAll();
  if (CHosts().setQueryMenu) CHosts().setQueryMenu();
}

void wkqImportToolbar(const std::string& path, bool noQuestion) {
  using namespace import_database_detail;
  Engine& e = Eng();
  if (!noQuestion && !Yes(txtGetBytes(1827, 0), 35)) return;
  if (!wkqImportOpenSource(path)) return;
  Debug("Importing ToolBar");
  const int16_t count = e.HeadData.buttonCount;
  const auto buttons = e.HeadData.buttons;
  wkqImportCloseSource();
  e.HeadData.buttonCount = count;
  e.HeadData.buttons = buttons;
  // Notes that the buttons now come from the source, for the step that fixes the ids inside them.
  TheImport().baseline.toolbarMark = true;
  wkqImportAddIcons();
  // The main window's database bar shows the imported buttons.
  if (CHosts().loadUserButtonBar) CHosts().loadUserButtonBar();
}

bool wkqImportAllLayouts(const std::string& path, bool noQuestion) {
  using namespace import_database_detail;
  Engine& e = Eng();
  if (!noQuestion && !Yes(txtGetBytes(338, 0), 36)) return false;
  if (!wkqImportOpenSource(path)) return false;
  Debug("Importing All Printing");
  const int32_t areaCount = e.layoutAreaCount, nextArea = e.nextLayoutAreaId;
  const int32_t templateCount = e.layoutTemplateCount, nextTemplate = e.nextLayoutTemplateId;
  const std::vector<LayoutArea> areas = e.LayoutAreas;
  const std::vector<LayoutTemplate> templates = e.LayoutTemplates;
  // The pictures' files can be read only from the open source. They are noted by name here and
  // added to the target's library after the switch back.
  for (int32_t i = 0; i < areaCount && i < static_cast<int32_t>(areas.size()); ++i)
    wkqImportSaveLayoutPictures(areas[static_cast<size_t>(i)]);
  wkqImportCloseSource();
  e.layoutAreaCount = areaCount;
  e.nextLayoutAreaId = nextArea;
  e.LayoutAreas = areas;
  e.layoutTemplateCount = templateCount;
  e.nextLayoutTemplateId = nextTemplate;
  e.LayoutTemplates = templates;
  // Templates whose form does not exist here are removed. The loop runs from the end, so a removal
  // does not move the templates still to be looked at.
  for (int32_t t = e.layoutTemplateCount - 1; t >= 0; --t)
    if (!e.neFormExists(Whole(ParGet(e.LayoutTemplates[static_cast<size_t>(t)].props, "formid")))) DeleteTemplate(t);
  TheImport().baseline.layoutAreas = 0;
  wkqImportAddPictures();
  e.neSaveAll();
  return false;
}

void wkqImportSaveLayoutPictures(const LayoutArea& area) {
  const int n = ElementsInUse(area);
  for (int i = 0; i < n; ++i) {
    const LayoutElement& el = area.elements[static_cast<size_t>(i)];
    // An element can name a picture in either property. A missing one gives an empty name, which
    // wkqImportSavePicture ignores.
    wkqImportSavePicture(ParGet(el.props, "pic"));
    wkqImportSavePicture(ParGet(el.props, "static_image"));
  }
}

bool wkqImportLayoutTemplate(const std::string& path, int32_t& templateId, bool& unbound) {
  using namespace import_database_detail;
  Engine& e = Eng();
  if (!wkqImportOpenSource(path)) return false;
  if (templateId == -1) templateId = PickLayoutTemplate(-1, std::string(), std::string());
  const int at = templateId > 0 ? FindTemplateIndex(templateId) : -1;
  if (at < 0) {
    wkqImportCloseSource();
    return false;
  }
  const LayoutTemplate copy = e.LayoutTemplates[static_cast<size_t>(at)];
  // A template refers to a fixed number of areas by their ids. All of them are copied with it, as
  // the template alone holds no elements.
  std::array<LayoutArea, kAreaSlots> areas;
  for (int k = 0; k < kAreaSlots; ++k) {
    LayoutArea& a = areas[static_cast<size_t>(k)];
    const std::optional<int> found = FindAreaIndex(copy.areaIds[static_cast<size_t>(k)]);
    if (found) {
      a = e.LayoutAreas[static_cast<size_t>(*found)];
      wkqImportSaveLayoutPictures(a);
    } else {
      // A slot naming no area: an empty area with the slot's id, so that the comparison
      // below still sees which id the source gave.
      InitAreaDefaults(a);
      a.id = copy.areaIds[static_cast<size_t>(k)];
    }
  }
  wkqImportCloseSource();

  int32_t form = 0;
  if (!unbound) {
    // The form of the first area stands for the whole template. With unbound set, the lookup is
    // skipped and the copy is stored with form 0.
    form = TheImport().forms.Get(areas[0].formId);
    if (form == -1) {
      ShowMessageBox(txtGet(1830, 0), kMbWarning);
      return false;
    }
  }
  // The copy prints the target's form wherever it lands: the template, its areas, and the
  // related-records tables its elements show.
  const auto bind = [&](LayoutTemplate& t, LayoutArea& area) {
    ParSet(t.props, "formid", std::to_string(form));
    area.formId = form;
    const int n = ElementsInUse(area);
    for (int i = 0; i < n; ++i) {
      LayoutElement& el = area.elements[static_cast<size_t>(i)];
      const int32_t shown = Whole(ParGet(el.props, "ts_form_id"));
      if (shown > 0) ParSet(el.props, "ts_form_id", std::to_string(TheImport().forms.Get(shown)));
    }
  };

  // Replacing is offered only if a template with this id exists and all its area ids equal those
  // of the source. With different areas the same id is taken for a coincidence, and the copy is
  // added.
  const int same = FindTemplateIndex(copy.id);
  bool sameAreas = same >= 0;
  for (int k = 0; sameAreas && k < kAreaSlots; ++k)
    sameAreas = e.LayoutTemplates[static_cast<size_t>(same)].areaIds[static_cast<size_t>(k)] == areas[static_cast<size_t>(k)].id;
  if (sameAreas) {
    int16_t choice = Choice(FillPlaceholder(txtGetBytes(1844, 0), e.LayoutTemplates[static_cast<size_t>(same)].name),
                            FillPlaceholder(txtGetBytes(1844, 1), copy.name), FillPlaceholder(txtGetBytes(1844, 2), copy.name));
    if (!ImportAsksQuestions()) choice = 0;
    if (choice == 1) {
      LayoutTemplate& t = e.LayoutTemplates[static_cast<size_t>(same)];
      t = copy;
      for (int k = 0; k < kAreaSlots; ++k) {
        // The areas are overwritten in place, which keeps their ids, as these were found equal. A
        // slot that names no area has nothing to overwrite and is skipped.
        const std::optional<int> a = FindAreaIndex(t.areaIds[static_cast<size_t>(k)]);
        if (!a) continue;
        LayoutArea& area = e.LayoutAreas[static_cast<size_t>(*a)];
        area = areas[static_cast<size_t>(k)];
        bind(t, area);
      }
      templateId = t.id;
      wkqImportAddPictures();
      return true;
    }
  }

  const int t = CreateTemplateForForm(form, std::string());
  LayoutTemplate& slot = e.LayoutTemplates[static_cast<size_t>(t)];
  const int32_t newId = slot.id;
  slot = copy;
  slot.id = newId;
  ParSet(slot.props, "formid", std::to_string(form));
  // The new template's areas are the last kAreaSlots in the table, so slot k is found at count -
  // kAreaSlots + k. Each keeps its fresh id while its content is replaced, and the template's slot
  // is pointed to that id, since the copied template still names the source's areas.
  const int count = AreasInUse();
  for (int k = 0; k < kAreaSlots; ++k) {
    LayoutArea& area = e.LayoutAreas[static_cast<size_t>(count - kAreaSlots + k)];
    const int32_t areaId = area.id;
    slot.areaIds[static_cast<size_t>(k)] = areaId;
    area = areas[static_cast<size_t>(k)];
    area.id = areaId;
    bind(slot, area);
  }
  templateId = newId;
  wkqImportAddPictures();
  return true;
}

bool wkqImportFormTextTemplate(const std::string& path, const std::string& reference) {
  using namespace import_database_detail;
  Engine& e = Eng();
  if (!wkqImportOpenSource(path)) return false;
  const std::string ref = reference.empty() ? PickTextTemplate(std::string(), std::string(), std::string(), false) : reference;
  int32_t sourceForm = -1;
  int16_t index = -1;
  // index stays -1 when the reference is empty or cannot be taken apart, and the test below then
  // ends the import.
  if (!ref.empty()) e.neParseFormItemRef(ref, sourceForm, index);
  const int32_t formAt = index >= 0 ? e.FindFormIndex(sourceForm) : -1;
  if (formAt < 0) {
    wkqImportCloseSource();
    return false;
  }
  // FindFormIndex counts from 0 while the form table starts at 1, hence the + 1 here and again for
  // the target.
  const FormTextTemplate copy = e.FormTable[static_cast<size_t>(formAt) + 1].textTemplates[static_cast<size_t>(index)];
  const int32_t form = TheImport().forms.Get(sourceForm);
  // Joins the target's form with the template's id from the source, to find out whether that form
  // already has a template of this id.
  const std::string targetRef = neMakeFormItemRef(form, copy.id);
  wkqImportCloseSource();
  if (form == -1) {
    ShowMessageBox(txtGet(1835, 0), kMbWarning);
    return false;
  }
  const int32_t target = e.FindFormIndex(form);
  if (target < 0) return false;
  UserForm& f = e.FormTable[static_cast<size_t>(target) + 1];
  bool addAnyway = false;
  if (e.neIsValidTemplateRef(targetRef)) {
    const int16_t existing = e.neTemplateIndexOfRef(targetRef);
    int16_t choice = Choice(FillPlaceholder(txtGetBytes(1836, 0), f.textTemplates[static_cast<size_t>(existing)].name),
                            FillPlaceholder(txtGetBytes(1836, 1), copy.name), FillPlaceholder(txtGetBytes(1836, 2), copy.name));
    if (!ImportAsksQuestions()) choice = 0;
    if (choice == 1) {
      f.textTemplates[static_cast<size_t>(existing)] = copy;
      return true;
    }
    if (choice != 0) return false;
    // Adding beside the existing template means that its id is in use, so the copy takes the fresh
    // one instead.
    addAnyway = true;
  }
  AddFormTextTemplate(static_cast<int16_t>(target), 0);
  FormTextTemplate& added = f.textTemplates[static_cast<size_t>(f.textTemplateCount - 1)];
  const int32_t freshId = added.id;
  added = copy;
  if (addAnyway) added.id = freshId;
  // Moves the counter past an id brought from the source: id 6 with the counter at 4 gives 7.
  // Without this, a template made later could get the same id.
  if (copy.id >= f.nextTextTemplateId) f.nextTextTemplateId = copy.id + 1;
  return true;
}

// ---------------------------------------------------------------- the whole database

std::set<ImportKind> AllImportKinds() {
  return {ImportKind::Forms, ImportKind::Folders, ImportKind::Queries, ImportKind::Layouts,
          ImportKind::Parsers, ImportKind::Timers, ImportKind::UserFunctions, ImportKind::Toolbar};
}

// Turns a comma-separated list into a set: "forms, records" gives Forms and Folders, as records
// come with their folders. Words must match exactly, in small letters. At the first unknown word
// it returns false, with the words before it already in the set, so the set is to be used only
// after true.
bool ParseImportKinds(const std::string& text, std::set<ImportKind>& kinds) {
  static const std::map<std::string, ImportKind> names = {
      {"forms", ImportKind::Forms},     {"folders", ImportKind::Folders},   {"records", ImportKind::Folders},
      {"queries", ImportKind::Queries}, {"layouts", ImportKind::Layouts},   {"parsers", ImportKind::Parsers},
      {"timers", ImportKind::Timers},   {"functions", ImportKind::UserFunctions},
      {"toolbar", ImportKind::Toolbar}};
  kinds.clear();
  for (const std::string& word : SplitText(text, ',')) {
    const auto it = names.find(TrimBlanks(word));
    if (it == names.end()) return false;
    kinds.insert(it->second);
  }
  return !kinds.empty();
}

bool wkqImportAll(const std::string& path, bool askFirst, const std::set<ImportKind>& kinds) {
  using namespace import_database_detail;
  Engine& e = Eng();
  ImportState& st = TheImport();
  if (askFirst && ShowMessageBox(txtGet(1827, 1), kMbYesNoCancel + kMbWarning) != kIdYes) return false;
  auto has = [&](ImportKind k) { return kinds.count(k) > 0; };
  // Records an earlier import of this run brought in still carry the other database's ids:
  // they are fixed now, before the id maps start afresh.
  FixImportedReferences();
  BeginImport();
  Debug("wkqImportAll Begin");
  // Forms.
  if (!wkqImportOpenSource(path)) return false;
  SetProgress("4", std::string(), true);
  std::vector<int32_t> formIds;
  // The ids are read in a source phase of their own, because wkqImportForm opens and closes the
  // source itself for every form.
  for (int32_t f = 1; f <= e.HeadData.formCount && f <= kMaxForms; ++f) formIds.push_back(e.FormTable[static_cast<size_t>(f)].id);
  wkqImportCloseSource();
  // Made even if forms are not imported, since records, queries and parsers look up their form in
  // it.
  wkqImportMapForms(path);
  if (has(ImportKind::Forms)) {
    Debug("Importing Forms: " + std::to_string(formIds.size()));
    for (int32_t id : formIds) {
      // Matched by id and without questions: a form with the same id is replaced, or added as a
      // new one if their fields conflict.
      bool match = true, quiet = true, noRedisplay = true, keep = true;
      int32_t formId = id;
      wkqImportForm(path, formId, match, quiet, noRedisplay, keep);
    }
    wkqImportMapForms(path);
  }
  // Folder list: depth first, every folder after its parent.
  if (has(ImportKind::Folders) && wkqImportOpenSource(path)) {
    Debug("Importing Root Structure Begin");
    struct SourceFolder {
      int32_t id, parent;
    };
    std::vector<SourceFolder> list;
    // An own stack in place of recursion, so a deep folder tree cannot exhaust the call stack.
    std::vector<int32_t> stack{kTopFolderId};
    std::vector<int32_t> seen;
    while (!stack.empty()) {
      const int32_t id = stack.back();
      stack.pop_back();
      if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;  // a damaged tree loops
      seen.push_back(id);
      RootRecord f;
      // A folder that cannot be read is left out, and its sub-folders are not reached through it.
      if (!e.neReadRoot(id, f)) continue;
      if (id != kTopFolderId) list.push_back({id, f.parentId});
      // Pushed in reverse so that they come off the stack in their own order: sub-folders 8 and 9
      // are pushed as 9, 8, and 8 is handled first.
      for (auto it = f.subFolderIds.rbegin(); it != f.subFolderIds.rend(); ++it) stack.push_back(*it);
    }
    wkqImportCloseSource();
    Debug("Importing Root Structure End. RootN=" + std::to_string(list.size()));
    SetProgress("10", std::string(), false);
    st.folders.Set(kTopFolderId, kTopFolderId);
    st.folders.Set(5, 5);
    const int32_t binId = e.HeadData.recycleBinId > 0 ? e.HeadData.recycleBinId : 5;
    for (size_t i = 0; i < list.size(); ++i) {
      double percent = 10.0 + 80.0 * static_cast<double>(i) / static_cast<double>(list.size());
      SetProgress(percent, std::string(), false);
      const int32_t id = list[i].id;
      Debug("Importing Root Begin. ID=" + std::to_string(id));
      // The source is opened anew for every folder, as making the folder and storing its records
      // need the target open in between.
      if (!wkqImportOpenSource(path)) break;
      RootRecord source;
      const bool read = e.neReadRoot(id, source);
      // Must be read before the source is closed, when HeadData still belongs to it.
      const int32_t sourceBin = e.HeadData.recycleBinId;
      wkqImportSaveIcon(source.icon);
      wkqImportCloseSource();
      wkqImportAddIcons();
      if (!read) continue;
      source.id = id;
      Debug("Importing Root Info. SubRecN=" + std::to_string(source.recordIds.size()) +
            ", SubRootN=" + std::to_string(source.subFolderIds.size()));
      // The source's recycle bin is not made again but mapped to the one here. Its records are not
      // brought over; folders inside it are created below this database's bin.
      if (id == 5 || (sourceBin > 0 && id == sourceBin)) {
        st.folders.Set(id, binId);
        continue;
      }
      // Works because the list holds parents before their children, so the parent's new id is
      // already noted when a child asks for it.
      const int32_t parent = st.folders.Get(source.parentId);
      if (parent <= 0) {
        // Its parent could not be made: the folder and everything below it stay behind.
        LogMessage(platform::codepage::Current().ToQString("Import: the folder \"" + source.name +
                                                          "\" was skipped with its sub-folders and records, because "
                                                          "its parent folder could not be made."),
                   QStringLiteral("Error"));
        // The -1 passes the failure down: a sub-folder finds it as its parent's id and is skipped
        // in the same way.
        st.folders.Set(id, -1);
        continue;
      }
      std::string name = source.name;
      const int32_t created = CreateFolder(parent, e.CurrentUserIndex, 0, name);
      if (created <= 0) {
        LogMessage(platform::codepage::Current().ToQString("Import: the folder \"" + source.name +
                                                          "\" could not be made; it is skipped with its sub-folders "
                                                          "and records."),
                   QStringLiteral("Error"));
        st.folders.Set(id, -1);
        continue;
      }
      RootRecord folder;
      e.neLoadRoot(created, folder, false, true);
      folder.props = source.props;
      folder.sheetId = source.sheetId;
      folder.color = source.color;
      folder.icon = source.icon;
      e.neSaveRoot(created, folder);
      // Makes the new folder the current one, which is where wkqImportRecords files the records
      // when told to use the current folder.
      e.neLoadRoot(created, e.RootNow, false, true);
      st.folders.Set(id, created);
      if (!source.recordIds.empty()) wkqImportRecords(path, id, true, true);
      Debug("Importing Root End. ID=" + std::to_string(id));
    }
  }
  SetProgress("90", std::string(), false);
  if (has(ImportKind::Queries)) wkqImportAllQueries(path, true);
  if (has(ImportKind::Layouts)) wkqImportAllLayouts(path, true);

  // Parsers, timers and user functions: the source's ids are read first; the target's
  // table is emptied only once the source could be read. Each copy is then added: an id
  // already in the emptied table was given to an earlier copy of this run, not a target
  // entry the source's could replace.
  auto sourceIds = [&](auto collect) {
    std::vector<int32_t> ids;
    // No value means that the source could not be opened, and the target's table is then left
    // alone. An empty list is an answer: the source has no entries, and the table is emptied.
    if (!wkqImportOpenSource(path)) return std::optional<std::vector<int32_t>>();
    collect(ids);
    wkqImportCloseSource();
    return std::optional<std::vector<int32_t>>(ids);
  };
  if (has(ImportKind::Parsers)) {
    Debug("Importing All Parsers");
    const auto ids = sourceIds([&](std::vector<int32_t>& ids) {
      for (int i = 0; i < e.HeadData.parserCount && i < kParserSlots; ++i) ids.push_back(Whole(ParGet(e.HeadData.parsers[static_cast<size_t>(i)], "id")));
    });
    if (ids) {
      e.HeadData.parserCount = 0;
      e.HeadData.nextParserId = 1;
      st.baseline.parsers = 0;
      for (int32_t id : *ids) {
        // A copy of the id, because the import writes the new id back into its argument.
        int32_t pid = id;
        wkqImportParser(path, pid, true);
      }
    }
  }
  if (has(ImportKind::Timers)) {
    Debug("Importing All Timers");
    const auto ids = sourceIds([&](std::vector<int32_t>& ids) {
      for (int i = 0; i < e.timerCount && i < static_cast<int>(e.TimerTable.size()); ++i) ids.push_back(e.TimerTable[static_cast<size_t>(i)].id);
    });
    if (ids) {
      e.timerCount = 0;
      // The whole import numbers the copied timers as it numbers the parsers: the counter
      // starts at 1 and is raised before each new id, so the first copy is timer 2.
      e.nextTimerId = 2;
      st.baseline.timers = 0;
      for (int32_t id : *ids) {
        int32_t tid = id;
        wkqImportTimer(path, tid, true);
      }
    }
  }
  if (has(ImportKind::UserFunctions)) {
    Debug("Importing All User Functions");
    const auto ids = sourceIds([&](std::vector<int32_t>& ids) {
      for (int i = 0; i < e.userFunctionCount && i < static_cast<int>(e.UserFunctionTable.size()); ++i)
        ids.push_back(e.UserFunctionTable[static_cast<size_t>(i)].id);
    });
    if (ids) {
      e.userFunctionCount = 0;
      e.nextUserFunctionId = 1;
      st.baseline.userFunctions = 0;
      for (int32_t id : *ids) {
        int32_t fid = id;
        wkqImportUserFunction(path, fid, true);
      }
    }
  }
  if (has(ImportKind::Toolbar)) wkqImportToolbar(path, true);
  Debug("Importing End. Preparing work mode...");
  // The ids inside what arrived now name the copies, once: the import page's closing must
  // not fix them again.
  wkqImportRestoreRelations();
  // Checked after the relations were restored, when the queries name the ids of this database.
  for (int16_t q = 0; q < e.HeadData.queryCount; ++q) ValidateQuery(q);
  MarkReferencesFixed();
  e.neSaveAll();
  e.neSaveHead();
  e.neSaveAllFR();
  SetProgress("200", std::string(), false);
  if (Hosts().prepareWorkMode) Hosts().prepareWorkMode(e);
  return true;
}

}  // namespace qen
