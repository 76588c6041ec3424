// What the main window asks of the subsystems that sit beside it (table sheets, forms at
// run time, scripts, commands and pickers, wizards, printing). Each subsystem fills its
// entries at start-up; an empty entry means the subsystem is not present, and the main
// window then does the least that keeps it usable (said at each entry).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qen::ui {
class RecordGrid;
}

namespace qen {

class MainForm;

struct MainWindowHosts {
  // ---- Table sheets
  // The sort dialog of the shown folder's records; false when cancelled. Absent: the
  // sort popup's two entries sort by the clicked column only.
  std::function<bool()> showSortDialog;
  // The find dialog. Absent: the entry is hidden.
  std::function<void()> showFind;

  // ---- Commands and pickers
  // The folder picker: the chosen folder id, or 0 when cancelled.
  std::function<int32_t(const std::string& title, int32_t startFolder)> pickFolder;
  // The welcome wizard at start while nothing is open.
  std::function<void()> showWelcomeWizard;
  // The about window as a splash (shown true / hidden false).
  std::function<void(bool shown)> showSplash;
  // Opening a database through its file dialog (File > Open); absent: the open-file
  // dialog of the core services and neOpenDatabase.
  std::function<void()> openDatabaseCommand;
  // New database (File > New). Absent: the entry does nothing.
  std::function<void()> newDatabaseCommand;

  // ---- Scripts and actions
  // Runs an action string for the record (result dropped). Absent: nothing runs.
  std::function<void(const std::string& action, int32_t recordId)> runActionFor;
  // Runs the database's user function (by its id) with up to three parameters.
  std::function<void(int32_t functionId, const std::vector<std::string>& params)> runUserFunction;
  // Expands a text formula (the folder page) for a record; absent: the text unchanged.
  std::function<std::string(const std::string& text, int32_t recordId)> expandTextFormula;

  // ParseTextIntoRecord(text, record id): dropped text fills the record's fields through
  // the form's parsers. Absent: a dropped text file is attached.
  std::function<void(const std::string& text, int32_t recordId)> parseTextIntoRecord;

  // ---- Printing
  std::function<void()> printCommand;
  // The print window on the records of the query results.
  std::function<void()> printQueryResults;

  // ---- Subsystems not in this program yet (each entry is left empty until one comes):
  // the database properties dialog on a page (1 users and login, 2 statistics, security
  // and advanced, 3 the button-bar editor on MainForm::UserButtonBars[ButtonsEditorBar],
  // edited in place), the parser editor, the timers dialog, the
  // program options on a page, the first-version import.
  std::function<void(int page)> showDatabaseProps;
  std::function<void()> editParsers;
  std::function<void()> showTimersDialog;
  std::function<void(int mode)> showOptions;
  // The form designer's settings page stored a new grid (Apply or OK): an open designer
  // shows it at once, while the page is still open.
  std::function<void()> designerSettingsApplied;
  std::function<void()> importLegacyDatabase;
  // A keep-alive tick of a shared database from the window's network timer, once a
  // second; empty while the network side keeps its own timer.
  std::function<void()> netKeepAlive;
};

MainWindowHosts& WindowHosts();

}  // namespace qen
