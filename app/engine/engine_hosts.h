// Upward calls of the engine. The engine sits below the windows, the action runner, the
// print layouts and the table sheets; where it needs one of them it calls through this
// table, which those subsystems fill at start-up (RegisterEngineHosts in each of them).
// An entry left empty means "that subsystem is not present": each caller says what it
// does then (usually: the step is skipped, or the operation fails).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qen {

class Engine;
class FormulaVariables;
struct DbRecord;
struct RootRecord;
struct LayoutArea;
struct LayoutElement;

struct EngineHosts {
  // ---- Commands and selection dialogs
  // AskText in password mode: the entry, or nullopt when cancelled.
  std::function<std::optional<std::string>(const std::string& prompt)> askPassword;
  // The main window's no-database view.
  std::function<void()> showNoDbView;
  // UnloadAllForms: closes the windows of the database that is gone.
  std::function<void()> unloadAllForms;
  // MakeSimpleActionText: the ActionString of the action with three empty parameters.
  std::function<std::string(const std::string& action)> makeSimpleActionText;
  std::function<void(const std::string& page)> showHelpTopic;

  // ---- Main window
  // SaveExpandedFolders: records the expanded folder-tree nodes into the head.
  std::function<void(Engine&)> saveExpandedFolders;

  // ---- Scripts and actions
  // BuildActionString(name, parameters).
  std::function<std::string(const std::string& name, const std::vector<std::string>& params)> buildActionString;
  // ExecuteAction(name, parameters): the action's result text.
  std::function<std::string(const std::string& name, const std::vector<std::string>& params)> executeAction;

  // ---- Layout templates
  // InitLayoutTables: one default area and template, counts 0.
  std::function<void(Engine&)> initLayoutTables;
  // GetElementDrawClass of an area's element (3: a data field of a list-type field).
  std::function<int(Engine&, const LayoutArea& area, const LayoutElement& element)> layoutElementDrawClass;
  // Conversion of the oldest files: a new area copying the form at the 0-based index, of
  // the given form, and a new template of that form whose first slot shows the area.
  std::function<void(int formIndex, int32_t areaFormId, const std::string& templateName)> areaFromOldForm;
  // The running print job as the formula language's print and group functions see it:
  // its record ids, the group range being printed and the template's form id.
  std::function<std::vector<int32_t>()> printJobIds;
  std::function<void(int32_t& first, int32_t& last)> printGroupRange;
  std::function<int32_t()> printFormId;

  // ---- Table sheets
  // tsSetDefaults(props, form id, sheet id, type, name).
  std::function<void(std::string& props, int32_t formId, int32_t sheetId, int32_t type, const std::string& name)>
      tsSetDefaults;
  // tsSetColumnDefaults(props, field id).
  std::function<void(std::string& props, int32_t fieldId)> tsSetColumnDefaults;
  // FontSpecToText of the program's default font setting (a table-sheet column font).
  std::function<std::string()> defaultFontText;
  // tsAddSheet(form id, name): index of the new sheet in the head's table, -1 when full.
  std::function<int32_t(Engine&, int32_t formId, const std::string& name)> tsAddSheet;

  // ---- Import and export
  // ProcessAllScripts(mode).
  std::function<void(Engine&, const std::string& mode)> processAllScripts;

  // ---- Network
  // ffnFileOperation(operation, path, id): the store's client-side file transfer;
  // negative = -percent while under way, 0 failed, positive = element id.
  std::function<int32_t(int16_t op, const std::string& path, int32_t id)> netFileOperation;
  // ---- Database properties dialog, while it defragments the file
  // Draws the progress bar over `percent` of the statistics box with the label text and
  // lets pending window events run.
  std::function<void(int32_t percent, const std::string& label)> showDefragProgress;
  // The stop request of the dialog's defragment button (its tag): 0 go on, 1 stop.
  std::function<int32_t()> defragStopRequest;

  // SetProgress(value, text): the please-wait bar (>= 100 ends it).
  std::function<void(int32_t value, const std::string& text)> setProgress;
  // The same bar with the text alone, no percentage in its caption: for work whose end
  // cannot be told in advance, where the bar only moves to show that it goes on.
  std::function<void(int32_t value, const std::string& text)> setPlainProgress;

  // ---- Network module (absent: the program is never networked, NetMode stays 0)
  // netSendChange(notice, wait): a change notice to the server; true when granted.
  std::function<bool(const std::string& notice, bool wait)> netSendChange;
  // netRequestAction(action text): a client copy asks the serving copy to run an action
  // (fields separated by Chr(8)) and waits for its answer; true when it was done. The
  // answer to "new_record" is put into NetCreatedRecord (record_operations.h).
  std::function<bool(const std::string& action)> netRequestAction;
  // netSaveRecord(id, record text, why): a client copy sends a changed record and waits for
  // the serving copy's answer: 1 written to its file, 0 not written (why says so, or that no
  // answer came in time), -1 sent to a serving copy that does not answer (as before: not
  // known to be written).
  std::function<int(int32_t id, const std::string& recordText, std::string* why)> netSaveRecord;
  // netToAllClients(client to skip, code, data).
  std::function<void(int32_t skipClient, const std::string& code, const std::string& data)> netToAllClients;
  // netHeadSaved: the head was written while the database is shared (the serving copy
  // serves it to copies anew).
  std::function<void()> netHeadSaved;
  // netStop: leaves network mode before a close; false when the user declined.
  std::function<bool()> netStop;
  // UpdateClientsList of the network window (the records each client holds).
  std::function<void()> refreshNetWindow;

  // ---- Main window
  // frUpdateGridsForRecord(window, source record, record) after a changed record was saved.
  std::function<void(void* window, const DbRecord& source, const DbRecord& record)> updateGridsForRecord;
  // The record window in new-record mode, modal, on the buffer (id -88) that it edits, with
  // the change-link table saved before and restored after. False when cancelled.
  std::function<bool(DbRecord& buffer)> editNewRecord;
  // frUpdateFolderMenus after the shown folder was saved.
  std::function<void()> updateFolderMenus;
  // UpdateAdminMenus: enables the full-rights items for the logged-in user.
  std::function<void()> updateAdminMenus;
  // Closing: the record grid reset, the result windows closed, always-on-top cleared.
  std::function<void()> closeDatabaseWindows;
  // AddRecentDatabase(path).
  std::function<void(const std::string& path)> addRecentDatabase;
  // The beep of an open command for the file that is open already.
  std::function<void()> beep;
  // PrepareWorkMode: shows folder 3 and clears NoDatabaseOpen.
  std::function<void(Engine&)> prepareWorkMode;
  // The folder tree's HTML view from the database option "treeview_html".
  std::function<void(Engine&)> showTreeHtml;
  // A file too small to be a database: the connection-file handling.
  std::function<void(const std::string& path)> checkNetworkFile;

  // ---- Main window, field-change propagation
  // tsRefreshRecordRow of the main window's record grids for the record's changed field.
  std::function<void(const DbRecord& record, int32_t fieldId)> refreshRecordRows;
  // frShowRecordBar: the record bar shows the main window's record again.
  std::function<void()> showRecordBar;
  // EnsureFileTypeIcon(path): the main window's image list holds the picture of the file's
  // type under "ext:" and the path's extension.
  std::function<void(const std::string& path)> ensureFileTypeIcon;
  // A bulk change (an import) filled or emptied a folder: its tree node and the record
  // counter follow.
  std::function<void(const RootRecord& folder)> folderContentChanged;
  // A folder was made (by any road: a command, an import, a script, a client's request):
  // the folder tree shows it where its parent's children are listed.
  std::function<void(int32_t folderId)> folderMade;
  // A folder was deleted for good (its element is gone): the folder tree drops its node,
  // with the nodes below it.
  std::function<void(int32_t folderId)> folderRemoved;
  // A folder was moved under another parent or among its siblings (by any road: a command,
  // a script, a client's request): its tree node moves with it.
  std::function<void(int32_t folderId)> folderMoved;

  // ---- Formulas in the program
  // The formula ask(): the input dialog with the prompt and the default text; nullopt
  // when the user cancelled.
  std::function<std::optional<std::string>(const std::string& prompt, const std::string& defaultText)> askFormulaText;
  // The main window's formula-error strip: whether it is shown, and showing it with the
  // error text (or hiding it).
  std::function<bool()> formulaErrorShown;
  std::function<void(bool visible, const std::string& text)> setFormulaError;
  // RunActionStringFor(action, record, main window, variable store): runs the action for
  // the record with the variables (name, value) given; the action may change them.
  std::function<std::string(const std::string& action, int32_t recordId,
                            std::vector<std::pair<std::string, std::string>>& variables)>
      runActionWithVariables;
  // PickRecord for a record link: the chosen record id, 0 when cancelled.
  std::function<int32_t()> pickRecord;

  // ---- Database properties: the login dialog. Pre-filled with name and password; true
  // when confirmed (both then hold the dialog's texts); false when cancelled. Absent: two
  // input prompts ask for the name and the password.
  std::function<bool(std::string& name, std::string& password)> runLoginDialog;

  // ---- Wizards: EditionCommand(command, argument), the start events of the edition.
  std::function<void(const std::string& command, const std::string& argument)> editionCommand;

  // ---- Scripts and actions
  // SetVarValue of a global variable (declared with an empty value at open).
  std::function<void(const std::string& name, const std::string& value)> setGlobalVariable;
  // Empties GlobalVarStore and the action runner's nesting depth (the engine reset).
  std::function<void()> resetScriptState;
  // RunActionString(action) in the main window's context: the result text.
  std::function<std::string(const std::string& action)> runActionString;
  // Before a database runs actions of its own at open (start-once timers): whether the
  // owner trusts this file. Absent: the question is asked with a message box.
  std::function<bool(const std::string& path)> trustDatabaseActions;

  // ---- Import and export
  // ConvertDatabaseToFormat6: folder and record elements of older store files.
  std::function<void(Engine&)> convertDatabaseToFormat6;

  // ---- Scripts and actions: element events and variables
  // RunActionString(action, record, window): runs the action for the record in the
  // window with a fresh variable store; the result text.
  std::function<std::string(const std::string& action, DbRecord& record, void* window)> runActionFor;
  // GetVarValue for the formula language (system, global, then the given local store).
  std::function<std::string(const FormulaVariables* variables, const std::string& key, bool datesAsNumbers)>
      variableValue;
  // Forms at run time: the record a form host window shows (FormRecordID), the index of
  // the form it shows (FormFormI, -1 none) and frShowElValue of one element.
  std::function<int32_t(void* window)> formWindowRecordId;
  std::function<int32_t(void* window)> formWindowFormIndex;
  std::function<void(void* window, DbRecord& record, int32_t elementId)> showElementValue;
  // The id of the form the main window shows its records in; 0 when it shows none.
  std::function<int32_t()> shownFormId;
  // A record was just filed at the end of the folder the main window shows: the folder view
  // takes it in (its row in the record grid, the folder's empty state).
  std::function<void(int32_t recordId)> recordFiledInShownFolder;
  // Records left one folder's list (fromId; 0: none) and joined another's (toId; 0: none) on
  // this copy, by any road (a command, a script, a client's request): moved or cloned. The
  // folder view follows when it shows either folder.
  std::function<void(const std::vector<int32_t>& ids, int32_t fromId, int32_t toId)> folderListsChanged;
};

EngineHosts& Hosts();

}  // namespace qen
