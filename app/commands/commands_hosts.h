// Upward calls of the commands: the windows and subsystems above them (the main window,
// the forms at run time, scripts, table sheets, editors) register these at start-up. An
// entry left empty means that subsystem is not present; each caller says what it does
// then.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QString>

class QDialog;
class QMimeData;
class QLineEdit;
class QWidget;

namespace qen {

struct DbRecord;
struct PickList;

namespace ui {
class ImageList;
class RecordGrid;
}  // namespace ui

// The steps of the progress display (progress.h): the main window's input switched off,
// the please-wait panel shown, its bar and caption set, and everything back at the end.
enum class ProgressView { kBusy, kPanel, kUpdate, kEnd };

struct CommandsHosts {
  // ---- Main window. The window itself: its controls and menu entries are found by their
  // names (MainList, MainGrid, PleaseWaitPic, mnuFile, mnuDBOpt(0), ...).
  std::function<QWidget*()> mainWindow;
  // What is dropped on a window for the shown record goes where a drop on the record goes:
  // files become its attachments (a limited number at once), a text file may be read into it.
  std::function<void(const QMimeData& data)> handleDroppedData;
  // Procedures of the main window that the work view calls, in the order it calls them.
  std::function<void()> clearUserBar2;             // shown flag of user-button bar 2 cleared
  std::function<void()> loadUserButtonBar;         // bar 0 = the head's bar, redrawn
  std::function<void()> drawRecordBar;             // DrawRecordBar
  std::function<void()> resetElementControls;      // text/memo/combo element controls of the main form
  std::function<void()> updateFolderTree;          // lstUpdateList
  std::function<void()> setTableSheetMenu;         // frSetTableSheetMenu
  std::function<void()> resetFormulaError;         // ccResetFormulaError
  std::function<void()> applyFolderTreeFont;       // the head's first font on MainList
  std::function<void(int32_t folderId)> setRoot;   // frSetRoot(id, 0, False)
  // The form the main window shows is made anew from the forms table (work mode), and its
  // folder and record are shown again: after the form was replaced under the window.
  std::function<void()> redisplayForm;
  std::function<void()> setQueryMenu;              // frSetQueryMenu + UpdateQueryMenuState
  std::function<void(bool shown)> setReport;       // frSetReport(shown, True)
  std::function<void()> setViewMenu;               // SetViewMenu
  std::function<void()> layOut;                    // Form_OnSize(False)
  std::function<void()> onlyOneRecSelected;        // OnlyOneRecSelected
  std::function<void()> restoreExpandedFolders;    // RestoreExpandedFolders
  std::function<void()> setCaption;                // frSetCaption
  std::function<void()> updateStatusBar;           // UpdateStatusBar
  // Whether the folder view shows the second query-results list.
  std::function<bool()> secondListShown;
  // The rows of the second query-results list (MReportList).
  std::function<int32_t()> queryResultRows;

  // The main window's icon list and EnsureIconInList (loads a stored icon under its key).
  std::function<const ui::ImageList*()> iconList;
  std::function<void(const QString& key)> ensureIcon;

  // ---- Wizards / designer: EditionCommand(command, argument); its answer as a Boolean.
  std::function<bool(const std::string& command, const std::string& argument)> editionCommand;
  // ---- Designer: DispatchActionCommand(command), what the edition's "designer" command
  // passes on ("designerPrepareEditMode" prepares design mode).
  std::function<void(const std::string& command)> dispatchActionCommand;

  // ---- Scripts and actions: the program's global variable names (CR LF between names)
  // and the insert-variable menu of the text-formula editor, tied to a text box in
  // single-name mode.
  std::function<std::string*()> globalVarNames;
  std::function<void(QLineEdit* box)> popupVars;

  // ---- Table sheets: the sheet that the folder and record picker's grid shows (columns
  // and their texts) and the filling of its visible rows. Absent: the record title in one
  // column.
  std::function<void(ui::RecordGrid& grid, const std::string& sheet)> applyGridSheet;
  std::function<void(ui::RecordGrid& grid, int firstPosition, int lastPosition)> fillGridRows;
  // frGetRootTableSheet(folder id): the sheet of a folder's records.
  std::function<std::string(int32_t folderId)> folderTableSheet;

  // ---- Editors of other subsystems, each shown modally. Absent: nothing to edit, the
  // value stays and the caller sees a cancel.
  // The query dialog in its select mode: the chosen query id; cancelled sets *cancelMark.
  std::function<int32_t(int32_t currentId, const std::string& caption, std::string& cancelMark)> queryDialog;
  // The text-output template editor at (form index, template index).
  std::function<void(int32_t formIndex, int32_t templateIndex)> textOutEditor;
  // The sort dialog: true when the user sorted (result holds the new sort text).
  std::function<bool(const std::string& sortText, int32_t formId, std::string& result)> sortDialog;
  // The access page of the options dialog: true when confirmed (props then edited).
  std::function<bool(std::string& props, const std::string& name, const std::string& title)> accessDialog;
  // DescribeLayoutElement(index, area, "tip").
  std::function<std::string(const struct LayoutArea& area, int32_t index)> describeLayoutElement;
  // The form index shown in the main window (CurrentFormIndex); absent: -1.
  std::function<int32_t()> currentFormIndex;

  // The icon picker (pictures: the picture library) on the current key: the chosen key.
  std::function<std::string(const std::string& key, int16_t flag, bool pictures)> iconPicker;
  // The table-sheet dialog on a sheet: true when confirmed (the sheet then edited).
  std::function<bool(std::string& sheet, const std::string& a, const std::string& b, const std::string& c)>
      tableSheetDialog;
  // A fresh text-formula editor on a text, offering the fields of the form with that id
  // (0 or -1: no form) and showing the comment: true when confirmed (the text then edited).
  std::function<bool(std::string& text, int32_t formId, const std::string& comment)> textFormulaEditor;
  // The text-formula editor's variable menu, or its menu of the fields of the form with that
  // id, over another window's text box: the chosen reference goes in at the box's caret.
  std::function<void(QWidget* target, int32_t formId, bool fields)> textFormulaMenu;
  // The object-properties dialog is shown on a folder's page (the text-formula editor then
  // offers OptionsVarNameLists).
  std::function<bool()> optionsFolderShown;

  // ---- Forms at run time: a new record window; the queued field changes applied to the
  // windows (FlushFieldChanges); the related-records grids of a window refreshed for a
  // record (frUpdateGridsForRecord).
  std::function<std::unique_ptr<class RecordWindow>()> createRecordWindow;
  std::function<void()> flushFieldChanges;
  std::function<void(QWidget* window, const DbRecord& callerRecord, const DbRecord& record)> updateGridsForRecord;

  // ---- Table sheets: tsGetColumnTitle, tsEnsureColumnDefaults, tsRemoveMissingColumns.
  // Absent: the field's name, the engine's column defaults for a column without any,
  // nothing removed.
  std::function<std::string(const std::string& sheet, int32_t formId, int32_t fieldId)> columnTitle;
  std::function<void(std::string& sheet, int32_t fieldId)> ensureColumnDefaults;
  std::function<void(std::string& sheet)> removeMissingColumns;

  // ---- Wizards: the wizard window (made on first use, and anew for a nested wizard).
  std::function<std::unique_ptr<class WizardWindowBase>()> createWizardWindow;
  // ---- Windows of database properties: the tip window on a tip (modal).
  std::function<void(int32_t tipIndex)> showTipWindow;
  // ---- Editors: the layout-template editor on an area id; the text-output editor, its
  // template count after Init(form index, template index) and after it was shown.
  std::function<void(int32_t areaId)> layoutEditor;
  std::function<int32_t(int16_t formIndex, int16_t templateIndex, bool show)> textOutEditorRun;

  // ---- Scripts and actions: the two editing windows (the script window and the action
  // window), each modal. A window run answers its cancel mark ("1" cancelled) and leaves
  // the edited action.
  std::function<bool()> scriptWindowShown;
  std::function<bool()> actionWindowShown;
  std::function<std::string(const std::string& actionText, std::string& filter, const std::string& extra,
                            std::string& edited)>
      runScriptWindow;
  std::function<std::string(int32_t formId, std::string& filter, std::string& edited)> runActionWindow;

  // ---- User functions: a script window of its own on a user function (its cancel mark:
  // "1" cancelled, "del" delete it, else confirmed with the edited body), and the
  // user-function page of the options dialog (true when confirmed).
  std::function<std::string(int32_t functionId, std::string& editedBody)> runUserFunctionWindow;
  std::function<bool(struct UserFunctionPage& page)> userFunctionPageDialog;

  // ---- The options dialog of database properties, a fresh instance per call, on one of
  // its pages (the page number is the options-dialog mode): the text the page edits in
  // and out, the value kind of a display format or the field kind of record-input
  // options. Answers the cancel mark ("1" cancelled).
  std::function<std::string(int16_t mode, std::string& text, int16_t kind)> optionsPage;
  // ---- The options dialog's report style pages on a print layout template's name and
  // property string (the template's id goes into the caption while ids are shown); true
  // (both edited) when confirmed. Absent: the layout editor's own template properties dialog.
  std::function<bool(std::string& name, std::string& props, int32_t templateId)> reportStyleDialog;
  // ---- Printing: the print window with the print-now flag; false when no printer is
  // ready (nothing then shown or printed).
  std::function<bool(const DbRecord& record, const std::string& where, int32_t templateId, bool printNow)> printWindow;

  // ---- Scripts and actions: the program-wide script window prepared as the script
  // designer of the whole database (Init with "script_designer"); nodeCount receives the
  // nodes of its browse tree. Absent: no window (null).
  std::function<QDialog*(int32_t& nodeCount)> initScriptDesigner;
  // ---- Database properties: the intro window (IntroForm) built for the mode (5 splash,
  // 2 about) and shown, modeless or modal.
  std::function<void(int16_t mode, bool modeless)> showIntroWindow;
  // ---- Network: the communication window (NetForm), modeless, owned by the main window.
  std::function<void()> showNetworkWindow;
  // ---- Text output: the value names of an entry of the first section of the text-output
  // styles (at most 11); empty for an index without an entry.
  std::function<std::vector<std::string>(int16_t styleIndex)> textOutStyleValues;

  // ---- Desktop: opens a local file or page with the desktop's program for its type.
  // Absent: QDesktopServices.
  std::function<bool(const QString& path)> openDocument;
  // ---- Help: shows a page of the help folder in the program's own help window.
  std::function<void(const QString& path)> showHelpPage;

  // ---- The commands' own windows (qen_commands_windows fills these): the logic of the
  // commands and of the imports below the windows reaches them only through here. The
  // headless tools leave them empty; each caller then fails plainly (a message on the
  // error output and the cancel answer) or, for the progress display, shows nothing.
  std::function<void(ProgressView step, double percent, const std::string& caption)> progressView;
  // The list picker on the first n entries of a pick list (RunPickList): the chosen key or
  // keys; it sets the cancel mark (SetListPickerCancel).
  std::function<std::string(PickList& list, size_t n, bool several, const std::string& currentKey,
                            const std::string& caption, const std::string& label)>
      runPickList;
  // The two-option question of the input dialog: 0 or 1, -1 when cancelled.
  std::function<int16_t(const std::string& prompt, const std::string& caption1, const std::string& caption2)>
      askChoice2;
  // The folder picker (PickFolder): the chosen folder id, -1 when cancelled.
  std::function<int32_t(int32_t folderId, const std::string& caption, bool allowTop)> pickFolder;
  // The pickers of a form, a query, a layout template and a text template; a cancel gives the
  // current one back and sets the list picker's cancel mark.
  std::function<int32_t(int32_t currentId, const std::string& caption, const std::string& label)> pickForm;
  std::function<int32_t(int32_t currentId, const std::string& caption, const std::string& label, int32_t formId)>
      pickQuery;
  std::function<int32_t(int32_t currentId, const std::string& caption, const std::string& label)> pickLayoutTemplate;
  std::function<std::string(const std::string& currentRef, const std::string& caption, const std::string& label,
                            bool message)>
      pickTextTemplate;
};

CommandsHosts& CHosts();

// A caller below the windows that finds its window entry empty (the headless tools) calls
// this: it says on the error output which window was needed, and the caller goes on with the
// answer of a cancel.
void NoWindowFor(const char* window);

// The entry's answer, or NoWindowFor(window) and the cancel answer when it is empty.
template <typename R, typename... Params, typename... Args>
R AskWindow(const std::function<R(Params...)>& entry, const char* window, R cancel, Args&&... args) {
  if (!entry) {
    NoWindowFor(window);
    return cancel;
  }
  return entry(std::forward<Args>(args)...);
}

}  // namespace qen
