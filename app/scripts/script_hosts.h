// Upward calls of the action runner: the windows, pickers, printing, text output, import
// and export, the network and mail live above (or beside) this subsystem and register
// these entries at start-up. An empty entry means "that part is not present": each
// action then says what it does (usually nothing, answering "0", with a log line where a
// user would otherwise wonder). Windows are opaque handles (the form host window the
// action runs for; nullptr when none).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qen {

struct DbRecord;
class VarStore;

// The record set of a running external import or export (export_op).
struct ExternalRecordset {
  std::function<void()> moveFirst, moveNext, addNew, edit, update;
  std::function<int()> fieldCount;
  // Value of field n; nullopt for a field that holds no value.
  std::function<std::optional<std::string>(int index)> getField;
  // Field type code of the record set (3, 4, 5, 6, 7, 19, 21 number types ...).
  std::function<int(int index)> fieldType;
  std::function<void(int index, const std::string& text, bool asNumber, double number)> setField;
};

// The choosers of action parameter values (commands and selection dialogs, the formula
// and text-formula editors, the condition editor). Each answers nullopt when cancelled.
struct ParamChoosers {
  // The action chooser's form while it is shown (ContextFormId; 0 none).
  std::function<int32_t()> contextFormId;
  std::function<std::optional<std::string>(int32_t currentFolder)> pickFolderOrVar;
  std::function<std::optional<int32_t>(int32_t currentRecord)> pickRecord;
  std::function<std::optional<int32_t>(int32_t currentForm, const std::string& caption)> pickForm;
  std::function<std::optional<int32_t>(int32_t currentQuery)> pickQuery;
  std::function<std::optional<std::string>(const std::string& current)> pickTextTemplate;
  std::function<std::optional<int32_t>(bool import, int32_t current)> choosePreset;
  // The element list of a form with a filter ("simple", "editable+mr", "mr", "onlyrel",
  // "root_field", "spelltext", "image", "editable").
  std::function<std::optional<int32_t>(int32_t formId, int32_t currentElement, const std::string& filter)> pickElement;
  // The formula editor on a formula of the form; for a text template (textOutput) it offers
  // the text output's own functions, else those of actions.
  std::function<std::optional<std::string>(const std::string& formula, int32_t formId, bool textOutput)> editFormula;
  std::function<std::optional<std::string>(const std::string& text, int32_t formId)> editTextFormula;
  std::function<std::optional<int32_t>(const std::vector<std::string>& items, int32_t current)> pickFromList;
  std::function<std::optional<std::string>(const std::string& text, const std::string& prompt)> askTextWithVars;
  // The text dialog with a browse button that fills the line from an open-file dialog.
  std::function<std::optional<std::string>(const std::string& prompt, const std::string& text,
                                           const std::string& fileFilter)>
      askTextWithBrowse;
  std::function<std::optional<std::string>(const std::string& options)> editRecordInputOptions;
  std::function<std::optional<std::string>(const std::string& sort, int32_t formId)> pickSortOrder;
  std::function<std::optional<int32_t>(int32_t currentTemplate)> pickLayoutTemplate;
  std::function<std::optional<int32_t>(int32_t currentFunction)> pickUserFunction;
  std::function<std::optional<std::string>(const std::string& fileSet)> editFileList;
  std::function<std::optional<std::string>(const std::string& ruleSetText)> editRuleSet;
  std::function<std::optional<std::string>(const std::string& choices, const std::string& current)> pickCodedItem;
  // A folder of the user's mail store, picked depth-first ("Select Folder"): the folder's path,
  // CR LF and its id; the current value back when the user cancels, "" when the store cannot
  // be reached.
  std::function<std::string(const std::string& current)> pickMailFolder;
  std::function<std::optional<int32_t>(const std::string& templateRef, int32_t current)> pickTextOutStyle;
  std::function<std::string(const std::string& templateRef, int32_t index)> textOutStyleName;
};

struct ScriptHosts {
  ParamChoosers choosers;
  // ---- Main window and form host windows
  std::function<void*()> mainWindow;
  // The window whose form is being worked with is the main window ("_main window").
  std::function<bool()> currentWindowIsMain;
  std::function<void(int32_t recordId)> setRecord;                                  // frSetRecord
  std::function<void(int32_t folderId, int32_t recordId, bool noRecord)> setRoot;    // frSetRoot
  std::function<bool()> rootShowsNoRecord;
  std::function<void(void* window, int direction)> navRecords;                       // frNavRecords
  std::function<int(void* window)> formPart;                                         // FormFormPart
  std::function<void(void* window, DbRecord& record, int part)> setFormPart;         // frSetFormPart
  std::function<std::vector<int32_t>()> selectedRecordIds;                           // MainGrid selection
  // Rows of the query-results lists: 0 ReportList, 1 MReportList.
  std::function<std::vector<int32_t>(int list)> resultListIds;
  std::function<int32_t(int list)> resultListRowCount;
  std::function<void()> clearResultList;
  std::function<void()> selectAllRecords;
  std::function<bool()> cloneSelectedRecords;
  std::function<bool()> deleteSelectedRecords;
  std::function<bool()> recycleCurrentFolder;
  // RenameCurrentFolder; a non-empty preset name answers its question without a dialog.
  std::function<bool(const std::string& presetName)> renameCurrentFolder;
  std::function<void(const std::string& sortText)> sortRecordNows;
  // RecordHistory (64 entries) and its position.
  std::function<int32_t(int32_t position)> historyEntry;
  std::function<int32_t()> historyPosition;
  std::function<void(int32_t position)> setHistoryPosition;
  std::function<void()> exitProgram;
  std::function<void()> beep;
  std::function<void(void* window)> toggleTopMost;
  std::function<void(const std::string& page)> showHelpTopic;

  // ---- Forms at run time (element controls on a window)
  // Shows the element's value for the record on the window again; runs no change action.
  std::function<void(void* window, DbRecord& record, int32_t elementId)> showElementValue;
  std::function<void(void* window, DbRecord& record, int32_t elementId)> openElementEditor;  // openchangeel
  std::function<void(void* window, DbRecord& record, int32_t elementId)> deleteImagePicture;
  std::function<bool(void* window, DbRecord& record, int32_t elementId, const std::string& path)> storeImageFile;
  std::function<std::vector<int32_t>(void* window, int32_t elementId)> gridSelectedIds;  // related grid rows
  std::function<void(void* window, int32_t elementId)> spellCheckElement;
  std::function<void(void* window, int32_t elementId)> reapplyElement;  // frSetEl after a list edit
  std::function<void()> applyEditRights;                                   // frApplyEditRights
  std::function<bool(void* window, DbRecord& record, int32_t elementId, bool add, const std::vector<int32_t>& ids)>
      setRelation;  // neSetRelation
  std::function<std::vector<int32_t>(const DbRecord& record, int32_t formId, int32_t slot, const std::string& sort)>
      relatedIds;  // neGetRelatedIds(Sorted)

  // ---- Dialogs and pickers (absent: the plain prompt or no choice)
  std::function<std::optional<std::string>(int y, int m, int d)> askDate;  // "yyyy-mm-dd"
  std::function<std::string(const std::string& text, const std::string& prompt)> askTextInPicker;
  // The program's text input dialog (with hidden entry for a password): nullopt when cancelled.
  std::function<std::optional<std::string>(const std::string& prompt, const std::string& value, bool hidden)> askText;
  // The same dialog with a box of several lines (lines joined with CR LF): the value
  // given when cancelled.
  std::function<std::string(const std::string& prompt, const std::string& value)> askTextLines;
  std::function<int32_t(int32_t startFolder, const std::string& caption)> pickFolder;  // -1 none
  std::function<int32_t(int32_t folderId, int32_t formId, const std::string& options)> pickRecord;
  std::function<std::string(int32_t folderId, int32_t formId, const std::string& options)> pickRecordText;
  std::function<std::string(const std::vector<int32_t>& ids, const std::string& caption, bool one)> pickRecordFromList;
  std::function<int32_t(int32_t current)> pickQuery;
  // RunPickList: the chosen key, "" when none.
  std::function<std::string(const std::vector<std::string>& keys, const std::vector<std::string>& texts,
                            const std::string& caption, const std::string& label)>
      runPickList;
  std::function<int(const std::vector<std::string>& items)> popupMenu;  // -1 none chosen
  std::function<void(int32_t formId, const std::string& prefix, VarStore& variables, const std::string& text)>
      newRecordFromVars;
  std::function<void(void* window, DbRecord& record, const std::vector<int32_t>& ids, int mode)> openRecordWindow;
  std::function<void(int32_t folderId, const std::string& forms)> showFindDialog;
  std::function<void()> enterDesignMode;
  std::function<void()> showUserButtonsEditor;
  std::function<void(int32_t templateId)> showLayoutEditor;
  std::function<void()> showTextOutEditor;
  std::function<void(int32_t queryIndex)> showQueryDialog;
  std::function<void(int kind)> showWizard;
  // Debugger window: shows the stopped script (DebugLines etc.) and answers 1..5.
  std::function<int(VarStore& variables)> runDebugger;

  // ---- Printing, result windows, text output, import and export
  std::function<void(VarStore& variables, DbRecord& record, const std::string& selection, int32_t templateId,
                     int startMode, bool compact)>
      openPrinterDialog;
  // SlideForm.Init + show; false when the window is not to be shown. The variables are those
  // the window's formulas, variable-named records and text formulas read; the window keeps
  // a copy, since it prepares its result again (refresh, print) after the script has ended.
  std::function<bool(int32_t templateId, const std::string& kind, const std::string& scope, bool modal,
                     const VarStore* variables)>
      openResultWindow;
  std::function<int32_t(const std::string& file, int32_t presetId, bool show)> exportToExternalDb;
  std::function<int32_t(const std::string& file, int32_t presetId, bool show)> importFromExternalDb;
  std::function<ExternalRecordset*()> externalRecordset;  // nullptr when no transfer runs
  std::function<void(const std::string& file, const std::vector<int32_t>& ids, int32_t formIndex,
                     int32_t templateIndex, VarStore& variables)>
      runFormTextTemplate;
  // The same over the records a folder lists, in its order, without holding them: records
  // of other forms and those `keep` refuses are passed over. `shown`: the list the caller
  // shows; should the folder's stored list differ (reordered, not yet written), it is taken.
  std::function<void(const std::string& file, int32_t folderId, const std::vector<int32_t>& shown,
                     int32_t formIndex, int32_t templateIndex, VarStore& variables,
                     const std::function<bool(const DbRecord& record)>& keep)>
      runFolderTextTemplate;
  std::function<void(const std::string& text, DbRecord& record)> parseTextIntoRecord;
  // CollectAttachmentFiles; absent: only "file" lines (a folder and a mask) are served.
  std::function<std::vector<std::string>(const std::string& fileSet, DbRecord& record, VarStore& variables)>
      collectAttachmentFiles;
  std::function<std::string(const std::string& path)> readDocumentText;

  // ---- Network, mail, sound
  std::function<bool(int32_t port)> netShare;  // true when NetMode is 1 afterwards
  std::function<void()> resendMails;
  // The mail import of the communication window: the mails of a folder of the user's mail
  // store (source and target folders as picked, mode "all" or "one", subject patterns)
  // parsed into records; the number of mails taken. Absent: this program has no mail import.
  std::function<int32_t(const std::string& source, const std::string& target, const std::string& mode,
                        const std::string& subjectFilter)>
      importMail;
  // The user picks a distribution list of the address book ("Select distr list"); its
  // members' addresses joined by ";" ("" when none was picked).
  std::function<std::string()> pickDistListAddresses;
  // FTP transfers, served by the network side (RegisterCommandsEngineHosts); absent, the FTP
  // actions say that this program has none. ftpUpload: the number of files uploaded before
  // the first failure. ftpDelete: the files of the address's directory whose names match the
  // pattern; true when the listing was read and every matching file deleted. Address, login
  // and pattern are in UTF-8, the server's letters.
  std::function<int(const std::string& address, const std::string& user, const std::string& password,
                    const std::vector<std::string>& files)>
      ftpUpload;
  std::function<bool(const std::string& address, const std::string& user, const std::string& password,
                     const std::string& pattern)>
      ftpDelete;
  // Plays (or, with `stop`, stops) a sound file without waiting; `words` are further play
  // words. False: this system has no sound output. RegisterSoundHost serves it.
  std::function<bool(const std::string& path, bool stop, const std::string& words)> playSound;
  // Opening a document or link with the desktop (absent: QDesktopServices).
  std::function<bool(const std::string& target)> openDocument;
  std::function<bool(const std::string& program, const std::vector<std::string>& args)> startProgram;
  // Lets pending window events run (waits); absent: QCoreApplication::processEvents.
  std::function<void()> processEvents;
  // Sleeps for a number of milliseconds while events run; tests replace it.
  std::function<void(int ms)> sleep;
};

ScriptHosts& SHosts();

}  // namespace qen
