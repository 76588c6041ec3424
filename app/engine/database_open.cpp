// Opening and closing the database, the temporary copy kept beside an open database,
// the start-once timers, and the conversions of files written by older versions.
//
// Opening never rewrites a file of the current format that nothing changed; a file that
// must be rewritten for an older format gets its "-prev_ver" copy first, and without the
// copy it is not opened.
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/core/id_lists.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/engine_utils.h"
#include "app/engine/import_batch.h"
#include "app/engine/picture_hooks.h"
#include "app/engine/picture_library.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/engine/whole_copy.h"
#include "app/core/conversions/number_text.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "store/include/vaultrin.h"

namespace qen {

namespace database_open {

constexpr int64_t kSmallestDatabase = 300;  // smaller files are connection files
constexpr int32_t kFormPicturesVersion = 0x10000001;
constexpr int32_t kFormulaRecordsBefore = 0x10000004;
constexpr int32_t kAreaWidthsBefore = 0x10000006;
constexpr int32_t kRecordIconBefore = 0x10000009;

std::string StripQuotes(std::string path) {
  if (!path.empty() && path.front() == '"') path.erase(0, 1);
  if (!path.empty() && path.back() == '"') path.pop_back();
  return path;
}

// The leading number of a text, blanks before it ignored; 0 when there is none.
int32_t LeadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  size_t j = i;
  if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
  while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
  return static_cast<int32_t>(ccTextToNumber(text.substr(i, j - i)));
}

bool SamePath(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  std::error_code e1, e2;
  const fs::path pa = fs::weakly_canonical(fs::path(TrimBlanks(a)), e1);
  const fs::path pb = fs::weakly_canonical(fs::path(TrimBlanks(b)), e2);
  // Linux file names are case-exact: two spellings of one name are two files.
  if (e1 || e2) return TrimBlanks(a) == TrimBlanks(b);
  return pa == pb;
}

}  // namespace database_open

using namespace database_open;

// ---- Closing

void Engine::neResetState() {
  // Slots are made as records come in (8,192 at a time): a command that reads no record
  // does not fill a quarter of a megabyte of empty ones.
  RecordCache.clear();
  recordCacheUsed = 0;
  recordCacheBytes = 0;
  recordCacheRing = 0;
  RootCache.clear();
  RootCacheIndex.Clear();
  CacheIndex.Clear();
  ElementTypeCache.Clear();
  if (Hosts().resetScriptState) Hosts().resetScriptState();
}

bool Engine::neCloseDB() {
  // Whatever the open database still holds is saved first, whoever asked for the close.
  if (!NoDatabaseOpen && StoreOpen && !OpenForReading) neSaveAll();
  // Entries marked as removed stay in the file's lists: a list is closed up when its marks
  // reach an eighth of it (see neSaveRoot), not rewritten whole at each close.
  RootMarks.clear();
  LastRootRemoval = RootRemoval{};
  if (Hosts().netStop && !Hosts().netStop()) return false;
  OpenAttachmentTable.clear();
  neResetState();
  SkipSaveRecordIds.clear();
  HeldRecordIds.clear();
  RecordWindowsReset = true;
  if (Hosts().closeDatabaseWindows) Hosts().closeDatabaseWindows();
  RootNow = RootRecord{};
  RootNow.id = -1;
  RecordNow = DbRecord{};
  RecordNow.id = -1;
  if (!NoDatabaseOpen) {
    CloseStoreFile();
    NoDatabaseOpen = true;
    OpenForReading = false;
    HeadData.password.clear();
    CurrentUserIndex = -1;
    CurrentGroupIndex = -1;
    neDeleteTempBackup();
    neDeleteIntervalBackup();
  }
  LargeIdRoom::Release();
  return true;
}

void neTempBackupProgress(int32_t* /*cancel*/, int32_t* percent) {
  if (Hosts().setProgress && percent != nullptr) Hosts().setProgress(*percent, EngineText(815, 1));
}

void Engine::neMakeTempBackup() {
  if (NetMode != 0) return;
  neDeleteTempBackup();
  if (Hosts().setProgress) Hosts().setProgress(0, EngineText(815, 1));
  const std::string target = FreeNameBeside(HeadData.filePath);
  int32_t result = 1;
  if (!target.empty()) ffProMakeCopy(target.c_str(), &neTempBackupProgress, &result);
  if (result == 0) {
    TempBackupPath = target;
  } else if (!target.empty()) {
    // The name was free before the copy: what lies there now is our own broken copy, and
    // a name kept for a copy that failed could later delete someone else's file.
    std::error_code ec;
    std::filesystem::remove(target, ec);
    TraceLog(2, QString::fromStdString("The temporary copy " + target + " could not be made"));
  }
  if (Hosts().setProgress) Hosts().setProgress(200, std::string());
}

void Engine::neDeleteTempBackup() {
  if (TempBackupPath.empty()) return;
  std::error_code ec;
  std::filesystem::remove(TempBackupPath, ec);
  TempBackupPath.clear();
}

void Engine::neDeleteIntervalBackup() {
  IntervalBackupMinutes = 0;
  if (IntervalBackupPath.empty()) return;
  std::error_code ec;
  std::filesystem::remove(IntervalBackupPath, ec);
  IntervalBackupPath.clear();
}

Engine::IntervalBackup Engine::neRefreshIntervalBackup() {
  // A connected copy's file is the serving copy's; its own copy is made there.
  if (NoDatabaseOpen || !storeOpen() || NetMode == 2 || ImportSourceOpen) return IntervalBackup::kPostponed;
  const uint32_t changes = ffProGetChangeCount();
  // Nothing written since the last copy (or since the opening): the file is as it was then.
  if (changes == IntervalBackupChanges) return IntervalBackup::kUnchanged;
  // The file is copied as the last ended change left it: while an operation of many
  // changes is under way it would be copied halfway, so the copy waits for its end.
  if (ffWriteBack() != 1) return IntervalBackup::kPostponed;
  const uint32_t copied = ffProGetChangeCount();
  const std::string target = IntervalBackupPath.empty() ? FreeNameBeside(HeadData.filePath) : IntervalBackupPath;
  // Written whole beside it first: a copy that fails halfway leaves the last good one.
  std::string why = "No free name beside the file.";
  bool made = false;
  if (!target.empty()) {
    if (Hosts().setProgress) Hosts().setProgress(0, EngineText(815, 1));
    made = MakeWholeCopy(target, &neTempBackupProgress, &why);
    if (Hosts().setProgress) Hosts().setProgress(200, std::string());
  }
  if (!made) {
    const std::string kept = IntervalBackupPath.empty() ? std::string() : " The copy made before is kept: " + IntervalBackupPath;
    TraceLog(2, QString::fromStdString("The backup copy of " + HeadData.filePath + " could not be made" +
                                       (!why.empty() ? ": " + why : std::string(".")) + kept));
    return IntervalBackup::kFailed;
  }
  IntervalBackupPath = target;
  IntervalBackupChanges = copied;
  return IntervalBackup::kMade;
}

Engine::IntervalBackup Engine::neIntervalBackupMinute(bool busy) {
  const int32_t interval = HeadData.backupInterval;
  if (interval <= 0 || NoDatabaseOpen) {
    IntervalBackupMinutes = 0;
    return IntervalBackup::kUnchanged;
  }
  if (++IntervalBackupMinutes < interval) return IntervalBackup::kUnchanged;
  // Due: a copy that must wait is tried again at the next minute.
  const IntervalBackup done = busy ? IntervalBackup::kPostponed : neRefreshIntervalBackup();
  if (done == IntervalBackup::kPostponed) IntervalBackupMinutes = interval;
  else IntervalBackupMinutes = 0;
  return done;
}

// ---- Opening

void Engine::FailOpen() {
  CloseStoreFile();
  neCloseDB();
  CurrentUserIndex = -1;
  CurrentGroupIndex = -1;
  if (Hosts().showNoDbView) Hosts().showNoDbView();
}

void Engine::neLoadDB(std::string path, bool quiet) {
  if (!neCloseDB()) return;
  RecordWindowsReset = true;
  RootNow.id = -1;
  RecordNow.id = -1;
  path = AbsolutePath(StripQuotes(path));
  TraceLog(1, "neLoadDB");
  if (!neCheckFile(path, false, true, true)) {
    neCloseDB();
    if (Hosts().showNoDbView) Hosts().showNoDbView();
    return;
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && static_cast<int64_t>(size) < kSmallestDatabase) {
    if (Hosts().checkNetworkFile) Hosts().checkNetworkFile(path);
    // The database that was open is closed; unless the file led to a shared database, the
    // window must say that none is open rather than go on showing the closed one.
    if (NoDatabaseOpen && Hosts().showNoDbView) Hosts().showNoDbView();
    return;
  }
  TraceLog(1, "ffOpen RealName");
  ResetTables();
  neResetState();
  UpgradeCopyMade = false;
  OpenStoreFile(path);
  const int16_t headCheck = neCheckFileHead(false, path);
  if (headCheck != 1) {
    if (headCheck == 0 && !quiet) {
      // The store knows why it could not read the file (in use by another copy, no
      // permission): that reason says more than "cannot be opened as a database".
      QString text = FillPathPlaceholder(EngineText(1066), path);
      int32_t a = 0, b = 0, c = 0, version = 0;
      if (ffReadHeadBytes(&a, &b, &c, &version) == 0) {  // the store could not open it at all
        char why[512] = {0};
        const int32_t capacity = sizeof why;
        ffGetLastError(why, &capacity);
        if (why[0] != '\0') text += QStringLiteral("\n") + QString::fromUtf8(why);
      }
      ShowMessageBox(text, kMbCritical);
    }
    FailOpen();
    return;
  }
  TraceLog(1, QString::fromStdString("Opening DB " + path + " Head..."));
  if (!neLoadHead()) return FailOpen();
  HeadData.filePath = path;
  TraceLog(1, "Opening Forms...");
  if (!neLoadAllFR(false)) return FailOpen();
  if (!neLogin()) return FailOpen();

  const bool olderHead = HeadVersion < kHeadTypeWord;
  const bool needsConversion = olderHead || Format6UpgradePending || HeadVersion == kFormPicturesVersion ||
                               HeadVersion < kFormulaRecordsBefore || HeadVersion < kRecordIconBefore;
  if (OpenForReading) {
    // Looking never writes: a file that needs converting is refused, nothing else runs.
    if (needsConversion) {
      ShowMessageBox(FillPathPlaceholder(EngineText(1066), path), kMbCritical);
      return FailOpen();
    }
    NoDatabaseOpen = false;
    return;
  }
  // A program linked without the conversions (a tool on Qt Core alone) leaves such a file
  // as it is and tells its caller, which hands the file on to one that has them.
  // The default picture of a new database is drawn as a bitmap too: a program without the
  // pictures hands such a file on as well, so that every program opens a database alike.
  const bool pictureElsewhere = EnginePictureHooks().pictureFileToBmp == nullptr && DefaultPictureWanted();
  if ((needsConversion || pictureElsewhere) && ConversionsElsewhere) {
    ConversionRefused = true;
    return FailOpen();
  }
  // An import cut short leaves records of its last batch that no folder lists yet.
  UndoInterruptedImportBatch();
  // Converting rewrites the file: never without the copy of the old one.
  if ((olderHead || Format6UpgradePending) && !UpgradeCopyMade && !MakeUpgradeCopy(path)) return FailOpen();
  if (Format6UpgradePending) {
    if (!Hosts().convertDatabaseToFormat6) {
      ShowMessageBox(EngineText(1068, 1), kMbWarning);
      return FailOpen();
    }
    Hosts().convertDatabaseToFormat6(*this);
    neWriteFileHead();
  }
  TraceLog(1, "Converting Pictures...");
  AddDefaultPictureIfEmpty();
  TraceLog(1, "Updating icons...");
  {
    // The conversions ask the types of the file's elements before the database counts as
    // open; without this every element would read as of no type and nothing would move.
    const bool preparing = PreparingWorkMode;
    PreparingWorkMode = true;
    if (HeadVersion == kFormPicturesVersion) {
      // The conversion draws pictures: a program linked without them cannot make it.
      if (EnginePictureHooks().convertFormPictures == nullptr) {
        ShowMessageBox(FillPathPlaceholder(EngineText(1066), path), kMbCritical);
        PreparingWorkMode = preparing;
        return FailOpen();
      }
      EnginePictureHooks().convertFormPictures(*this);
    }
    if (HeadVersion < kFormulaRecordsBefore) neConvertOldFormRecords();
    PreparingWorkMode = preparing;
  }
  neConvertFormWidths();
  if (HeadVersion < kRecordIconBefore) {
    // The record icon of older files gets the current default picture.
    const std::string picture = GetProgramFolder().toStdString() + "icons/default/record.bmp";
    int32_t id = IconIdByName("<ico>record");
    if (id > 0 && neFileExists(picture)) ffUpdateFile(&id, picture.c_str());
  }
  TraceLog(1, "Checking icons...");
  // Without the pictures linked there is no display to draw the icons for either.
  if (EnginePictureHooks().refreshIconList) EnginePictureHooks().refreshIconList(*this);
  if (olderHead) ConvertLayoutAndQuerySorts();
  if (Hosts().addRecentDatabase) Hosts().addRecentDatabase(path);
  if (olderHead || PlainPasswordsFound) {
    const bool written = neSaveHead() && neSaveAllFR();
    if (!written) {
      ShowMessageBox(FillPathPlaceholder(EngineText(3903), GetFileNamePart(path)), kMbCritical);
      return FailOpen();
    }
    PlainPasswordsFound = false;
  }
  TraceLog(1, "Preparing work mode...");
  if (Hosts().editionCommand) Hosts().editionCommand("DB_JUST_LOADED", std::string());
  if (Hosts().setGlobalVariable) {
    std::string names = HeadData.variables;
    size_t at = 0;
    while (at <= names.size()) {
      size_t end = names.find("\r\n", at);
      if (end == std::string::npos) end = names.size();
      const std::string name = names.substr(at, end - at);
      if (!name.empty()) Hosts().setGlobalVariable(name, std::string());
      at = end + 2;
    }
  }
  if (Hosts().prepareWorkMode) Hosts().prepareWorkMode(*this);
  NoDatabaseOpen = false;
  if (Hosts().editionCommand) Hosts().editionCommand("DB_JUST_LOADED_WORKMODE", std::string());
  TraceLog(1, "Backing up...");
  if (HeadData.backupOnOpen == 1) neMakeTempBackup();
  // The interval's copies start from the file as opened (or as the copy at opening holds it).
  IntervalBackupChanges = ffProGetChangeCount();
  IntervalBackupMinutes = 0;
  neRunStartTimers();
  if (Hosts().showTreeHtml) Hosts().showTreeHtml(*this);
}

bool Engine::neOpenDatabase(const std::string& givenPath, bool quiet) {
  neSaveAll();
  std::string path = givenPath;
  if (path.empty()) {
    const platform::codepage::CodePage& page = platform::codepage::Current();
    const std::optional<QStringList> chosen =
        platform::dialogs::OpenFile(page.ToQString(EngineText(20, 2)), QString::fromStdString(DatabaseFileFilter()), {}, false);
    // The file system's name of the file, not text of the database's code page.
    path = chosen && !chosen->isEmpty() ? chosen->front().toStdString() : std::string("cancel");
  }
  if (!NoDatabaseOpen && SamePath(path, HeadData.filePath)) {
    // Open already: nothing is reloaded, and the beep tells the user so.
    if (Hosts().beep) Hosts().beep();
    return false;
  }
  if (path == "cancel") return false;
  if (!neCheckFile(path, false, true, true)) return false;
  neLoadDB(path, quiet);
  return !NoDatabaseOpen;
}

void Engine::neRunStartTimers(const std::string& source) {
  std::vector<size_t> due;
  for (size_t i = 0; i < static_cast<size_t>(std::max<int16_t>(timerCount, 0)) && i < TimerTable.size(); ++i) {
    if (TimerTable[i].enabled && ParGetNum(TimerTable[i].props, "per") == 0) due.push_back(i);
  }
  if (due.empty() || !Hosts().runActionString) return;
  // A database from elsewhere could run its actions (files, mail, uploads) the moment it
  // is opened: its owner says first whether this file may.
  const bool trusted = Hosts().trustDatabaseActions
                           ? Hosts().trustDatabaseActions(source.empty() ? HeadData.filePath : source)
                           : ShowMessageBox(FillPathPlaceholder(EngineText(3905), source.empty() ? GetFileNamePart(HeadData.filePath) : source),
                                            kMbYesNo + kMbQuestion) == kIdYes;
  if (!trusted) return;
  for (size_t i : due) {
    TimerTable[i].lastRun.clear();
    Hosts().runActionString(TimerTable[i].action);
  }
}

// ---- Conversions of older files

int32_t GetLegacyAttachmentFileId(const std::string& value) {
  std::string v = value;
  const size_t modified = v.find("*modified:");
  if (modified != std::string::npos) v.resize(modified);
  const size_t at = v.find("*fileid:");
  if (at == std::string::npos) return 0;
  const double id = std::nearbyint(ccTextToNumber(std::string_view(v).substr(at + 8)));
  if (!(id >= -2147483648.0 && id <= 2147483647.0)) return 0;
  return static_cast<int32_t>(id);
}

void Engine::neConvertOldFormRecords() {
  for (int32_t slot = 1; slot <= HeadData.formCount && slot <= kMaxForms; ++slot) {
    UserForm& form = FormTable[static_cast<size_t>(slot)];
    const int32_t id = form.oldRecordElementId;
    // Only a record element holds a formula list; any other id is left alone.
    if (id < 4 || !neIsRecordElement(id)) continue;
    DbRecord record;
    neLoadYqRec(id, record, true);
    form.formulaCount = static_cast<int16_t>(record.FieldCount());
    form.formulaIds = record.fieldIds;
    form.formulaTexts = record.values;
    DeleteStoreElement(id);
    form.oldRecordElementId = 0;
  }
}

void Engine::neConvertFormWidths() {
  if (HeadVersion >= kAreaWidthsBefore) return;
  const auto addArea = [this]() {
    LayoutArea area;
    area.id = nextLayoutAreaId++;
    area.name = "Area";
    if (static_cast<int32_t>(LayoutAreas.size()) <= layoutAreaCount) LayoutAreas.resize(static_cast<size_t>(layoutAreaCount) + 1);
    LayoutAreas[static_cast<size_t>(layoutAreaCount)] = area;
    return layoutAreaCount++;
  };
  const auto findArea = [this](int32_t id) {
    for (int32_t i = 0; i < layoutAreaCount; ++i) {
      if (LayoutAreas[static_cast<size_t>(i)].id == id) return i;
    }
    return -1;
  };
  std::vector<bool> used(static_cast<size_t>(layoutAreaCount) + 6 * static_cast<size_t>(layoutTemplateCount), false);
  for (int32_t t = 0; t < layoutTemplateCount && t < static_cast<int32_t>(LayoutTemplates.size()); ++t) {
    const int32_t formId = LeadingNumber(ParGet(LayoutTemplates[static_cast<size_t>(t)].props, "formid"));
    for (size_t k = 0; k < 6; ++k) {
      LayoutTemplate& lt = LayoutTemplates[static_cast<size_t>(t)];
      int32_t index = lt.areaIds[k] == -1 ? -1 : findArea(lt.areaIds[k]);
      if (index < 0) {
        index = addArea();
        lt.areaIds[k] = LayoutAreas[static_cast<size_t>(index)].id;
      }
      if (ParGetNum(lt.props, "width") < LayoutAreas[static_cast<size_t>(index)].oldWidth) {
        ParSet(lt.props, "width", std::to_string(LayoutAreas[static_cast<size_t>(index)].oldWidth));
      }
      if (static_cast<size_t>(index) < used.size() && used[static_cast<size_t>(index)]) {
        // One area shared by two slots: each slot gets its own copy.
        const LayoutArea shared = LayoutAreas[static_cast<size_t>(index)];
        const int32_t copy = addArea();
        const int32_t newId = LayoutAreas[static_cast<size_t>(copy)].id;
        LayoutAreas[static_cast<size_t>(copy)] = shared;
        LayoutAreas[static_cast<size_t>(copy)].id = newId;
        lt.areaIds[k] = newId;
        index = copy;
      }
      if (static_cast<size_t>(index) >= used.size()) used.resize(static_cast<size_t>(index) + 1, false);
      used[static_cast<size_t>(index)] = true;
      LayoutAreas[static_cast<size_t>(index)].formId = formId;
    }
  }
  for (int32_t i = layoutAreaCount - 1; i >= 0; --i) {
    if (static_cast<size_t>(i) < used.size() && used[static_cast<size_t>(i)]) continue;
    LayoutAreas.erase(LayoutAreas.begin() + i);
    --layoutAreaCount;
  }
  if (LayoutAreas.empty()) LayoutAreas.resize(1);
  neSaveAllFR();
}

void Engine::ConvertLayoutAndQuerySorts() {
  if (Hosts().layoutElementDrawClass) {
    for (int32_t a = 0; a < layoutAreaCount && a < static_cast<int32_t>(LayoutAreas.size()); ++a) {
      LayoutArea& area = LayoutAreas[static_cast<size_t>(a)];
      for (int i = 0; i < area.elementCount && i < static_cast<int>(area.elements.size()); ++i) {
        LayoutElement& element = area.elements[static_cast<size_t>(i)];
        if (Hosts().layoutElementDrawClass(*this, area, element) != 3) continue;
        std::string& p = element.props;
        neSetSortPropIfEmpty(p, "ts_sort", static_cast<int32_t>(ccTextToNumber(ParGet(p, "ts_form_id"))),
                             static_cast<int32_t>(ccTextToNumber(ParGet(p, "ts_sort_id"))), ParGet(p, "ts_sort_za"));
      }
    }
  }
  DatabaseHead& h = HeadData;
  for (int q = 0; q < h.queryCount && q < kQuerySlots; ++q) {
    QueryDef& query = h.queries[static_cast<size_t>(q)];
    const int32_t sortBy = ParGetNum(query.props, "sort_by_id");
    neSetSortPropIfEmpty(query.props, "sort", query.formId, sortBy, ParGet(query.props, "sort_za"));
    if (!ParGet(query.props, "ts_form_id").empty() || !Hosts().tsSetDefaults) continue;
    Hosts().tsSetDefaults(query.props, query.formId, 0, 0, "N-N-M");
    const int32_t showBy = ParGetNum(query.props, "show_by_id");
    if (showBy != sortBy) {
      ParSet(query.props, "ts_col_n", "3");
      if (Hosts().tsSetColumnDefaults) {
        Hosts().tsSetColumnDefaults(query.props, showBy);
        Hosts().tsSetColumnDefaults(query.props, sortBy);
      }
      ParSet(query.props, "ts_col_id1", std::to_string(showBy));
      ParSet(query.props, "ts_col_id2", std::to_string(sortBy));
    } else {
      ParSet(query.props, "ts_col_n", "2");
      ParSet(query.props, "ts_col_id1", std::to_string(showBy));
    }
    if (Hosts().defaultFontText) {
      const std::string font = Hosts().defaultFontText();
      ParSet(query.props, "ts_col_font" + std::to_string(showBy), font);
      ParSet(query.props, "ts_col_font" + std::to_string(sortBy), font);
    }
  }
}

}  // namespace qen
