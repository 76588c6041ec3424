#include "app/scripts/action_catalog.h"
#include "app/mainwindow/startup.h"

#include <QApplication>
#include <QCursor>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScreen>
#include <QTime>

#include <cstdlib>

#include "app/commands/commands_window_hosts.h"
#include "app/commands/engine_commands.h"
#include "app/core/call_trace.h"
#include "app/core/hosts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/core/conversions/number_text.h"
#include "app/formula/function_table.h"
#include "app/layout/layout_tables.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/mainwindow/button_bar_data.h"
#include "app/mainwindow/name_checks.h"
#include "app/mainwindow/program_hosts.h"
#include "app/engine/relations.h"
#include "app/runforms/record_form.h"
#include "app/scripts/action_text.h"
#include "app/sheets/sheet_defaults.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/units.h"
#include "store/include/vaultrin.h"

namespace qen {

void RegisterMainWindowEngineHosts(MainForm& window);

namespace startup_detail {

// The closing road for the core services (the error report's Close button).
class WindowCloseHost : public ProgramCloseHost {
 public:
  bool CloseProgram() override {
    MainForm* w = MainForm::Instance();
    if (w == nullptr) return true;
    if (!w->QueryUnload()) return false;
    QCoreApplication::exit(0);
    return true;
  }
};

}  // namespace startup_detail

QString JoinArguments(const QStringList& arguments) {
  QString line;
  for (const QString& a : arguments) line += a + QLatin1Char(' ');
  return line;
}

CommandLineParts ParseCommandLine(const QStringList& arguments) {
  CommandLineParts parts;
  parts.commandLine = JoinArguments(arguments);
  parts.commandLine.remove(QLatin1Char('"'));
  // A switch is a whole argument: a path whose folder or file name holds "-empty " or
  // "-close " names a database, it does not empty it or end the program. The first
  // argument of each switch word is left out of the path in any case; only the lower-case
  // one acts.
  bool emptyTaken = false;
  bool closeTaken = false;
  QStringList path;
  for (QString a : arguments) {
    a.remove(QLatin1Char('"'));
    const bool isEmpty = a.compare(QStringLiteral("-empty"), Qt::CaseInsensitive) == 0;
    const bool isClose = a.compare(QStringLiteral("-close"), Qt::CaseInsensitive) == 0;
    if (isEmpty && !emptyTaken) {
      emptyTaken = true;
    } else if (isClose && !closeTaken) {
      closeTaken = true;
    } else {
      path << a;
    }
    parts.empty = parts.empty || a == QStringLiteral("-empty");
    parts.close = parts.close || a == QStringLiteral("-close");
  }
  parts.startDbPath = path.join(QLatin1Char(' ')).trimmed();
  return parts;
}

void RegisterProgramHosts(MainForm* window) {
  static startup_detail::WindowCloseHost closeHost;
  SetProgramCloseHost(&closeHost);
  RegisterEngineFormulaHost();
  RegisterCommandsEngineHosts();
  RegisterScriptsEngineHosts();
  RegisterLayoutEngineHosts();
  RegisterSheetsEngineHosts();
  // The windows of the libraries below the main window answer their entries next, in the
  // same order, before the main window's own (which may take an entry over).
  RegisterCommandsWindowHosts();
  if (window != nullptr) {
    RegisterMainWindowEngineHosts(*window);
    RegisterMainWindowSubsystemHosts(*window);
  }
  // The record window's own entries (made over the main window's where both serve one).
  runforms::RegisterRecordWindowHosts();
  RegisterRelationHosts();
  (void)Eng();  // the engine registers the database host of the message functions
}

int RunEmptySwitch() {
  Engine& e = Eng();
  if (e.NoDatabaseOpen || !e.StoreOpen) return -1;
  int32_t n = 0;
  ffProGetElN(&n);
  // Count first, so that the question can say what would go.
  int records = 0;
  int folders = 0;
  std::vector<int32_t> folderIds;
  for (int32_t i = 1; i < n; ++i) {
    int32_t size = 0, slack = 0, previous = 0, next = 0, address = 0;
    if (ffProGetLayoutEl(&i, &size, &slack, &previous, &next, &address) != 1) continue;
    if (address == 0 || previous != 0) continue;
    int32_t type = 0;
    ffProGetElType(&i, &type);
    if (type != 0x40000001 && type != 0x40000002) continue;
    folderIds.push_back(i);
    RootRecord folder;
    e.neLoadRoot(i, folder, false, true);
    for (int32_t id : folder.recordIds) {
      DbRecord record;
      e.neLoadYqRec(id, record, true);
      if (ccTextToNumber(ParGet(GetRecordField(record, -117), "debug_save_in_empty")) != 1) ++records;
    }
    if (ccTextToNumber(ParGet(folder.props, "debug_save_in_empty")) != 1 && i != kTopFolderId && i != 5) ++folders;
  }
  const QString question = QStringLiteral("Empty the database \"%1\"? %2 records and %3 folders will be deleted for good.")
                               .arg(QString::fromStdString(e.HeadData.filePath))
                               .arg(records)
                               .arg(folders);
  if (ShowMessageBox(question, kMbYesNo + kMbQuestion + kMbDefaultButton2) != kIdYes) return -1;
  e.neResetState();
  int deleted = 0;
  // Kept records per form slot: a form left without records gets its record buttons reset.
  std::vector<int> kept(static_cast<size_t>(kMaxForms) + 1, 0);
  StoreOperation operation;  // the file is emptied whole or not at all
  for (size_t k = 0; k < folderIds.size(); ++k) {
    const int32_t i = folderIds[k];
    if (!e.neIsRootElement(i)) continue;
    RootRecord folder;
    e.neLoadRoot(i, folder, false, true);
    // Each removal changes the folder's list: the walk goes over the list as it was read.
    const SharedIdList listed = folder.recordIds;
    for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
      const int32_t id = *it;
      DbRecord record;
      e.neLoadYqRec(id, record, true);
      if (ccTextToNumber(ParGet(GetRecordField(record, -117), "debug_save_in_empty")) != 1) {
        if (DeleteRecordPermanently(folder, id)) ++deleted;
      } else {
        const int32_t slot = e.FindFormIndex(record.formId);
        if (slot >= 0 && slot < static_cast<int32_t>(kept.size())) ++kept[static_cast<size_t>(slot)];
      }
    }
    e.neSaveRoot(i, folder);
    if (ccTextToNumber(ParGet(folder.props, "debug_save_in_empty")) != 1 && i != kTopFolderId && i != 5) {
      DeleteFolderTree(i);
    }
    if (Hosts().setProgress) {
      Hosts().setProgress(static_cast<int32_t>(100.0 * (k + 1) / (folderIds.size() + 1)), "Deleting...");
    }
  }
  operation.End();
  // A button that shows a chosen record of a form whose records are all gone forgets it.
  for (int32_t f = 0; f < e.HeadData.formCount && f < kMaxForms; ++f) {
    if (kept[static_cast<size_t>(f)] != 0) continue;
    for (FormElement& el : e.FormTable[static_cast<size_t>(f) + 1].elements) {
      if (el.kind == kElButton && ccTextToNumber(ParGet(el.props, "doing")) == 5) ParSet(el.props, "rec_uid", "0");
    }
  }
  if (Hosts().setProgress) Hosts().setProgress(200, std::string());
  if (Hosts().prepareWorkMode) Hosts().prepareWorkMode(e);
  QApplication::beep();
  return deleted;
}

bool StartUp(const QStringList& arguments, std::unique_ptr<MainForm>& window,
             const std::function<void(MainForm&)>& registerHosts) {
  // 1-4: random numbers, nothing open, the call trace, program-wide values.
  std::srand(static_cast<unsigned>(QTime::currentTime().msecsSinceStartOfDay() / 1000));
  Eng().NoDatabaseOpen = true;
  Eng().CurrentUserIndex = -1;
  CallTraceInit();
  Eng().TwipsPerPixelX = ui::kTwipsPerPixelX;
  Eng().TwipsPerPixelY = ui::kTwipsPerPixelY;
  // 5: the main window, hidden.
  window = std::make_unique<MainForm>();
  RegisterProgramHosts(window.get());
  if (registerHosts) registerHosts(*window);
  // 6-8: the command line, the temporary folder.
  const CommandLineParts cmd = ParseCommandLine(arguments);
  Eng().NoDatabaseOpen = true;
  GetTempFolder();
  // 9-11: the data folder, the settings, the language.
  GetUserDataFolder();
  LoadINI();
  int32_t page = platform::codepage::CodePageForCharset(Settings().CurrentCharset);
  ffSetQueryCodePage(&page);
  LoadCurrentLang();
  MainWindowHosts& hosts = WindowHosts();
  if (hosts.showSplash) hosts.showSplash(true);
  TraceLog(1, QStringLiteral("Load MainForm"));
  TraceLog(1, QStringLiteral("Misc settings"));
  // 16: the window's look and menus, the subsystems' data files, the no-database view.
  window->ApplyMainWindowLook(false);
  // The window was built before the language was known: its captions come from the
  // texts loaded now, and the record menu gets its entries for one record.
  window->ApplyMainWindowTexts();
  window->PopUpRecordMenu(false, true);
  // The record-links panel's cells are links: the installation's link pointer over them, a
  // pointing hand where that file is missing.
  const QPixmap linkPointer(GetProgramFolder() + QStringLiteral("icons/www.ico"));
  window->controls().RecLinkPic->setCursor(linkPointer.isNull() ? QCursor(Qt::PointingHandCursor) : QCursor(linkPointer));
  window->SetupCharsetMenu();
  window->FillLanguageMenu();
  window->BuildRecentMenu();
  LoadKeyNames(GetProgramFolder() + QStringLiteral("data/keys.dat"));
  LoadParserFiles();
  LoadActionCatalogAtStartUp(GetProgramFolder().toStdString(), Settings().CurrentLanguage.toStdString());
  ccLoadFunctionTable();
  window->ShowNoDbView();
  // 17: the database of the command line.
  if (!cmd.startDbPath.isEmpty()) window->OpenDatabase(cmd.startDbPath.toStdString());
  if (hosts.showSplash) hosts.showSplash(false);
  window->show();
  window->frInitTrayIconData();
  // Only a start that opened no file and is not networked greets with the wizard; one told
  // to close at once greets nobody (the greeting would wait for a user who is not there).
  if (!cmd.close && Eng().HeadData.filePath.empty() && Eng().NetMode == 0 && hosts.showWelcomeWizard)
    hosts.showWelcomeWizard();
  // 23: the switches.
  if (cmd.empty) RunEmptySwitch();
  if (cmd.close) {
    if (window->QueryUnload()) return false;
  }
  return true;
}

}  // namespace qen
