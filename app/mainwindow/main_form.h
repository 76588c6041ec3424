// MainForm: the program's application window. It holds the folder tree, the record
// grids, the form area with its record bar and part tabs, the folder info strip and page,
// the user button bars, the status bar, the menus and the timers. Its controls live in a
// private struct (main_form_controls.h); this header carries what other code calls.
#pragma once

#include <QMainWindow>
#include <QDateTime>
#include <QStringList>
#include <QEvent>
#include <QPoint>

#include <array>
#include <functional>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/mainwindow/button_bar_data.h"

class QMimeData;

namespace qen {

struct MainFormControls;
namespace ui {
class HtmlView;
class RecordGrid;
}
struct RootRecord;
struct DbRecord;
struct QueryDef;
namespace mainwindow {
struct LayoutInput;
struct LayoutResult;
}

// The zone of the folder info strip under a point (pixels): "ico", "name", "col" or
// "info"; the name's width decides where the name ends.
QString InfoStripZone(double xPixels, double yPixels, double nameWidthPixels);

// The pairs (display name, character-set number) of a character-set list file; pairs
// without a name or a number are skipped.
std::vector<std::pair<QString, QString>> ReadCharsetList(const QString& path);

// The counts the record-links panel shows: attachments and linked records.
struct RecordLinkCounts {
  int32_t attachments = 0;
  int32_t links = 0;
};
RecordLinkCounts RecordLinkCountsOf(const DbRecord& record);

// Takes the rows of records that no longer exist out of a record grid.
void RemoveMissingRecordRows(ui::RecordGrid& grid);

class MainForm : public QMainWindow {
  Q_OBJECT

 public:
  MainForm();
  ~MainForm() override;

  // The one window of the process (nullptr before it is made and after it is gone).
  static MainForm* Instance();

  MainFormControls& controls() { return *c_; }

  // ---- Public variables of the form area
  int32_t FormRecordID = -1;
  int32_t FormFormI = -1;
  int16_t FormFormPart = 0;

  // ---- Frame and lifecycle
  void CloseSoftware();
  void SetFormSizeToINI();
  // The closing road; false when the database refused to close (the window stays).
  bool QueryUnload();
  bool closed() const { return closed_; }
  void animTimer_Timer();
  void ccErrButt_Click(int index);
  // The formula-error strip: shown with the error text kept in its Tag, hidden again by
  // ClearFormulaError, which also shows the folder and record again with formulas on.
  void SetFormulaErrorStrip(bool visible, const std::string& text);
  bool FormulaErrorStripShown() const;
  void DrawFormulaErrorStrip();
  void ClearFormulaError();

  // ---- Views
  void ShowNoDbView();
  void ShowWorkView();
  void SetViewMenu();
  void mnuView2_Click(int index);
  void frSetCaption();

  // ---- Layout
  void Form_OnSize(bool skip);
  void frArrangeTreePanel(bool keepSplitter);
  void frArrangeContentArea();
  void frArrangeFolderBars(bool placeSplitter, bool keepGrids);
  double frGetInfoStripHeight() const;
  void frDrawResultsHeader();
  QString ResultsCaption;
  int32_t TreeSplitHeight = 22000;
  bool NoRecordList = true;
  bool SecondListShown = false;
  int32_t PanelHeight = 0;
  bool PaneDragging = false;

  // ---- Folder view
  void frSetRoot(int32_t folderId, int32_t recordId, bool noList);
  void frRefreshRoot();
  std::string frGetRootTableSheet(RootRecord& folder);
  void frSetRecCountLabel();
  // The record bar's note on how the user may use the shown record (view only, edit, being
  // edited here), in its colour; text and colour are the form area's, bytes of the code page.
  void ShowRightsNote(const std::string& text, int32_t colour);
  // Shows the record in the main window. Nothing for an id below 4; a message for an id
  // that is no record or a record the logged-in user may not see (the folder is shown
  // again). A record of another folder switches to that folder unless stayInFolder.
  void frSetRecord(int32_t recordId, bool stayInFolder = false);
  // The current record's form laid out anew (its elements changed) and the record shown
  // with it.
  void frShowFormAgain();
  void frUpdateFolderMenus();
  void frDrawFolderPage();
  void frDrawInfoStrip();
  // The width in pixels that the folder bar's buttons take (0 when it has none laid out);
  // the bar is no wider, so that the folder's description shows beside it.
  int FolderBarUsedWidth();
  void FitFolderBar();
  // The info strip's zones and its folder commands (a cancelled dialog writes nothing).
  void RootInfPic_MouseUp(int button, double xPixels, double yPixels);
  void RootInfPic_DblClick();
  bool ChangeFolderColor();
  bool EditFolderInfo();
  bool ChangeFolderIcon();
  // Asks for the shown folder's new name ("Name:", the name as it is) once the user may
  // edit the folder; true when the folder got the name.
  bool RenameCurrentFolder();
  double InfoStripNameWidth = 0;  // twips
  void frDrawRecordBar();
  // The record-links panel: the sheet of its cell looks, the pointer over it (twips of
  // the panel; button 0 up, 1 down, -1 as last painted), and its state.
  void DrawRecordBar();
  void RecordLinksMouse(double xTwips, double yTwips, int button);
  int16_t RecLinkHotCell = -1;
  int16_t RecLinkFirstColumn = 0;
  int16_t RecLinkLastButton = 0;
  bool RecordBarSheetReady = false;
  // Tests: called in place of showing the cell's menu (its name, the window position).
  std::function<void(const QString& menu, const QPoint& at)> OnRecordLinksMenu;
  // Commits the typed edits of the shown record and writes it when it changed (before a
  // command acts on it, another record or folder is shown, or the window closes).
  void CommitFormEdits();
  // Shows the form part of the shown record and redraws the part tabs.
  void frSetFormPart(int32_t part);
  void DrawPartTabs();
  void UpdateFolderEmptyState();
  std::string LastRecordOfFolder;
  bool FillingControls = false;

  // ---- Folder tree
  void OpenSelectedFolderNode();
  void frSelectRootNode(int32_t folderId);
  void MainList_NodeClick(const QString& key);
  void MainList_MouseDown(int button, int shift, double x, double y);
  void MainList_KeyUp(int key);
  // The user's in-place rename of a node; true when the name was stored.
  bool MainList_AfterLabelEdit(const QString& key, const QString& text);
  // Expands again the nodes the database head lists as expanded.
  void RestoreExpandedFolders();
  // The Folder menu at the pointer; `ofTheFolder` adds what a click on the folder itself
  // offers (its Add submenu and the commands on the folder), which the record grid's
  // pop-up, about the folder's records, leaves out.
  void PopUpMnuFolder(bool ofTheFolder = true);
  // The Add entry of the folder pop-up (0 new folder, 2 and up the forms of the Add menu).
  void FolderAddCommand(int index);
  int16_t TreeClickDelay = 0;
  // A command of a pop-up menu that runs once the menu has closed ("root_prop": the shown
  // folder's properties); empty when none waits. PopupClickTimer runs it.
  QString PendingPopupCommand;
  void PopupClickTimer_Timer();
  // Forgets every command that waits for a timer tick (pop-up and record commands, a
  // button-bar choice, an action link): each belongs to the database it was chosen in.
  void DropPendingRequests();

  // ---- Records
  // The records a record command acts on: the shown record alone ("onlyone") or the
  // grid's selection.
  std::vector<int32_t> SelectedRecordIds() const;
  bool DeleteSelectedRecords();
  bool CloneSelectedRecords();
  bool MoveSelectedRecordsToFolder(int32_t targetFolderId);
  // Records that left one folder (fromId) or joined another (toId) on this copy: the folder
  // shown drops their rows (showing the nearest record the user may see) or takes them in.
  void ShowFolderListsChanged(const std::vector<int32_t>& ids, int32_t fromId, int32_t toId);
  // The Record menu as a pop-up: for the record shown alone (single, or at most one row
  // selected) with the "onlyone" marker on the menu's tag, else for the selected rows
  // without the entries of one record. prepareOnly leaves every entry visible and shows
  // nothing.
  void PopUpRecordMenu(bool single, bool prepareOnly = false);
  void frNavRecords(int how);
  void MainGrid_RowChanged(int position);
  void MainGrid_KeyDown(int virtualKey, int shift);
  void MainGrid_HeaderClicked(int column);
  bool SortMainGridByColumn(int column, bool descending);
  void MainGrid_ColumnMoved(int column, int newPosition);
  void MainGrid_ColumnResized(int column, double widthTwips);
  void FillMainGridRows(int first, int last);

  // ---- Folder commands
  // Asks for a name and makes a folder inside `parentId`; 0 makes it beside the shown folder
  // (inside the top folder when the shown folder is at the top).
  bool AskNewFolder(int32_t parentId = 0);
  bool DeleteCurrentFolder();
  // Copies served by this one hear of a folder's new name, colour or icon.
  bool RenameFolder(int32_t folderId, const std::string& newName);

  // ---- Attachments
  bool AttachFiles(const std::vector<std::string>& paths);
  bool OpenAttachment(int index);
  void CheckOpenAttachments();
  void FillAttachmentsMenu();
  bool DropFilesOnRecord(const QStringList& paths);
  // What is dropped on the record area, the record bar or the record grid (target
  // "mainlist"): files become attachments of the shown record, a text fills the record
  // through the form's parsers; the grid's own records drag is not for them. Nothing
  // happens without a shown record unless forceText is set.
  void HandleDroppedData(const QMimeData& data, bool forceText, const QString& target);
  // The image list's picture of a file's type, under "ext:" and the path's extension.
  void EnsureFileTypeIcon(const std::string& path);
  // A drag over the folder tree (drag over: highlight the node; leave: no highlight). The
  // folder grid's records dropped on a node move there; files or text dropped anywhere on
  // the tree are for the record shown (HandleDroppedData). False when the tree takes
  // nothing: no data, or neither records nor anything the record shown could take.
  bool DropOnTree(QEvent::Type type, QPointF at, const QMimeData* data, const QObject* source);
  bool IsRecordsDrag(const QMimeData& data, const QObject* source) const;
  void ShowAttachmentManager();

  // ---- Links and the main field
  void FillRecordLinksMenu();
  void FillMainFieldMenu();
  bool AddLinkToRecord();
  bool OpenLinkedRecord(int index);
  bool DeleteRecordLinks();
  bool ChooseMainField(int index);

  // ---- Database and menus
  // Opens the database at path; an empty path lets the user pick the file. A path the user
  // chose (a recent entry) is checked first: the file already open, or a file that is gone,
  // leaves the open database as it is.
  void OpenDatabase(const std::string& path, bool chosen = false);
  bool CloseDatabase();
  void PrepareWorkMode();
  void BuildRecentMenu();
  void AddRecentDatabase(const std::string& path);
  void MenuCommand(const QString& name, int index);
  void ReportsMenuCommand(int index);
  // The table-sheet menu (one entry per sheet; every form gets a sheet) and its commands.
  void frSetTableSheetMenu();
  void ChooseTableSheet(int index);
  // Columns (true) or appearance of the folder's sheet; a built-in sheet asks first.
  bool EditFolderTableSheet(bool columns);
  void ManageTableSheets();
  bool ShowDatabaseProps(int page);
  bool SaveAndCloseDatabase();
  // A client's sheet choices per folder ("root_vs<folder id>").
  std::string ClientSheetChoices;
  void RecordMenuCommand(int index);
  // The shown record's fields become the defaults of its form's new records.
  bool UseRecordAsNewRecordDefaults();
  // The access keys of the first selected record, edited, given to every selected one;
  // full rights over each is needed, and a cancel changes nothing.
  bool EditSelectedRecordsAccess();
  // Moves the selected records (or the record shown alone) to another form, its fields
  // carried over as the user matches them; run by the bar timer after the record menu.
  void ChangeSelectedRecordsForm();
  int16_t PendingRecordCommand = 0;
  void FolderMenuCommand(int index);
  // The shown folder's owner and group levels, edited by a user with full rights over it;
  // false when refused or cancelled.
  bool EditFolderAccessRights();
  bool AddRecordOfForm(int32_t formId);
  bool SortSubFolders(bool descending);
  // The shown folder's records in the order of a sort text (the folder is not written).
  // The text is remembered with the form shown: the next sort command offers it.
  void SortShownRecords(const std::string& sortText);
  // The last sort, the form and the database it was made for (form 0: none yet).
  struct SortMemory {
    std::string text;
    int32_t formId = 0;
    std::string file;
  } LastSort;
  // Captions of the record commands for the record shown (force, or at most one row
  // selected) or for the selected records; the fill entry shows only for several. True
  // when at most one row is selected.
  bool OnlyOneRecSelected(bool force = false);

  // ---- Query results
  // Shows the first query-results list with the caption and gives it.
  ui::RecordGrid* ShowQueryResultsList(const QString& caption);
  // Shows or hides the first results list (and lays the window out unless noLayout).
  void frSetReport(bool show, bool noLayout);
  // The second results list in place of the record grid, or the record grid back.
  void frShowSecondReportList(bool show);
  // The caption and icon of the first (0) or the second (any other) results header.
  void frSetPanelCaption(int list, const QString& caption, const QString& iconKey);
  void frDrawSecondResultsHeader();
  QString ResultsIconKey = QStringLiteral("rep");
  QString SecondResultsCaption;
  QString SecondResultsIconKey = QStringLiteral("rep");
  // What the query runner shows: the query's sheet on the list of the window type (0 the
  // first list, 1 the second), the records, the caption, the query bar; show false fills
  // the list with its panel hidden.
  void ShowQueryResults(const QueryDef& query, const std::vector<int32_t>& ids, int32_t windowType, bool show);
  // After a run: the first record current in the list it went to and in the window.
  void ShowFirstQueryRecord(int32_t recordId, bool switchFolder);
  // A record chosen in a list: unless stayInFolder, a record the shown folder does not
  // list opens its own folder with it.
  void ShowRecordFromList(int32_t recordId, bool stayInFolder);
  // The Reports menu's query entries (one per query, tag = query id) and running one.
  void frSetQueryMenu();
  void RunMenuQuery(int index);
  // The query whose results the second list shows (the tag of the query bar); 0 none.
  int32_t ShownQueryId() const;
  // Right button in the second list: the query's sheet edited, the query run again.
  bool EditShownQuerySheet();
  // The records a field command acts on: the shown record alone, or the selection of the
  // folder grid or of the first results list, all of one form and editable by the user
  // (empty when any is not, after telling the user).
  std::vector<int32_t> CollectSelectedRecords(bool fromResults);
  // Writes one field of the shown record into the selected records (after the user chose
  // the field and confirmed), each change propagated as an edit.
  bool FillFieldOfSelectedRecords(bool fromResults);
  // The query bar (user button bar 2) after a run: the query's id in its tag, the bar
  // drawn and the bars laid out when the query shows its own bar.
  void SetQueryBar(const QueryDef& query);
  void WireResultLists();
  // Empties both results lists (their records belong to the database that closes).
  void ClearQueryResults();
  // The query entries that need results or a query enabled as they stand.
  void UpdateQueryMenuState();
  // Rows of records that are no longer in the shown folder leave the grid.
  void RemoveMissingRecordRows();

  // ---- Record history: the records shown, newest last (64 entries).
  int32_t HistoryEntry(int32_t position) const;
  int32_t HistoryPosition = -1;
  std::vector<int32_t> RecordHistory;
  void AttachFilesCommand();

  // ---- Developer panel: the ids of the shown record and folder and their keep marks
  // for the "-empty " start, toggled by typing the access code on the button bar.
  bool DeveloperMode = false;
  int16_t DeveloperCodePosition = 0;
  void SetDeveloperMode(bool on);
  // A character typed on the button bar; true when it completed the code.
  bool ubPic_KeyPress(QChar character);
  void ShowDeveloperRecord();
  void ShowDeveloperFolder();
  void DebugCheck_Click(int index);
  void DebugDragLab_MouseDown(double x, double y);
  void DebugDragLab_MouseMove(int button, double x, double y);

  // ---- Set-up
  // The settings' status bar and fonts; unless keepGeometry, also the stored place, size and
  // state, for a window neither minimised nor maximised. Settings confirmed while the program
  // runs keep the window where the user has it: only start-up puts it at the stored place.
  void ApplyMainWindowLook(bool keepGeometry);
  // The captions of the menus and buttons from the language texts now loaded.
  void ApplyMainWindowTexts();
  // The notification-area icon of the program, prepared (not shown): its icon and tip.
  void frInitTrayIconData();
  // The character-set menu from the installation's list; the check on the current set.
  void SetupCharsetMenu();
  void UpdateCharsetMenu();
  void mnuCharSet2_Click(int index);
  // What the person is told when typed letters cannot be kept in the code page `page`: the
  // letters, the character set by its menu name and where it is chosen.
  QString LettersNotHeldText(const QString& letters, int page) const;
  void TellLettersNotHeld(const QString& letters, int page);
  // The language menu from the installation's language files; choosing one switches.
  void FillLanguageMenu();
  void mnuLang2_Click(int index);

  // ---- Pages with action links
  void frSetHtmlWithActions(ui::HtmlView& view, const std::string& text);
  // The database author's own page that stands in for the folder tree (treeview_wb).
  void frShowTreeHtml();
  void frShowRootHtml();
  void QueueActionLink(const QString& target, bool dbl);
  int RootHTMLTimer_Timer();
  QString PendingLinkName;
  QStringList PendingLinkParams;

  // ---- Timers
  // One tick of the user timers at `now`; the number of timers that ran.
  int TimersTimer_Timer(const QDateTime& now);
  // A minute of the backup interval has passed: the copy is made when due, or waits for
  // the next minute while the user is in a dialog or a long operation runs.
  void BackupTimer_Timer();
  // Tests: the main window counts as the active window.
  bool TimersIgnoreActiveWindow = false;

  // ---- Button bars and status
  void RedrawButtonBars();
  void UpdateMenusForDatabase();

  // ---- User button bars: 0 the database's, 1 the folder's, 2 the query results'.
  // Each bar is painted three times into its hidden sheet ubBackPic (rows: plain, hover,
  // pressed); hovering and pressing copy one button's rectangle onto ubPic.
  struct ButtonGeometry {
    int32_t left = 0;   // twips of the bar
    int32_t width = 0;  // 0: not laid out, never hit
    bool dropDown = false;
  };
  struct BarMouseState {
    bool inside = false;
    double lastX = -1, lastY = -1;
    int lastButtons = 0;
    int16_t hovered = -1;
  };
  std::array<UserButtonBar, 3> UserButtonBars;
  int32_t ButtonBarHeight = 27 * 15;
  int32_t ButtonBarRightEdge = 0;
  ButtonGeometry& UserButtonGeometry(int bar, int slot) { return buttonGeometry_[static_cast<size_t>(bar + 3 * slot)]; }
  std::array<BarMouseState, 3> BarMouse{};
  int16_t ButtonMenuPendingBar = 0;
  int16_t ButtonMenuPendingSlot = 0;
  // The bar the button editor of the database properties dialog edits (page 3).
  int16_t ButtonsEditorBar = 0;
  // True while the database properties dialog is shown.
  bool DatabasePropsShown = false;
  // Beeps given (a refused right click, the editor asked for twice).
  int BeepCount = 0;
  void RedrawButtonBar(int bar);
  void DrawUserButton(int bar, int row, int slot);
  void ShowButtonState(int bar, int slot, int state);
  void ButtonBarMouse(int bar, double x, double y, int buttons);
  void ButtonBarMouseUp(int bar, int buttons);
  int HitTestButtonBar(int bar, double x, double y);
  void ClickUserButton(int bar, int slot);
  void LeaveButtonBar(int bar);
  void TrackButtonBarLeave(const QWidget* underPointer);
  void RunPendingMenuButton(int bar, int slot);
  // The button editor on a bar; false when it did not open (no full rights, or the
  // properties dialog is open already).
  bool ShowUserButtonsEditor(int bar);
  void ubPic_MouseUp(int bar, int button, double x, double y);
  void ubMenuItem_Click(int index);
  void vzTimer_Timer();
  // The key state of the window's key events, read by the hot-key scan (a key pressed
  // since the last scan and still down).
  void NoteKeyEvent(int virtualKey, bool down, Qt::KeyboardModifiers modifiers);
  // The hot-key value of the keys now down (0 when none), consuming the presses.
  int ReadHotKey();
  // Runs the first allowed slot of the bars with that hot key; false when none has it.
  bool RunHotKey(int value);
  // The shown folder's "root_toolbar_show" as the layout uses it: 0 also for a folder that
  // inherits its bar when no folder up the chain has one.
  int FolderBarShow() const;
  // Timers without work do not run: starts and stops the ones that follow the window's
  // state (the bar timer, the lamp timer, the user timers, the network timer).
  void UpdateIdleTimers();
  bool BarTimerHasWork() const;
  bool AnimTimerHasWork() const;
  bool MainWindowActive() const;

  // The layout's input as the window stands now (tests read it).
  mainwindow::LayoutInput CurrentLayoutInput() const;

  bool eventFilter(QObject* watched, QEvent* event) override;

  // The icon of the key in the window's image list (the one the tree, the bars and the
  // pick lists draw from): the open database's stored icon, taken again from the program's
  // icon list so that another database's icon of the same name shows its own picture.
  void EnsureFolderIcon(const QString& key);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Load();
  void BuildControls();
  // Makes the control of the table row `name` that is made on its first use.
  QWidget* MakeControlOnFirstUse(const char* name);
  void BuildMenus();
  void WireControls();
  void StartTimers();
  void WireSplitters();
  void WireTree();
  void WireHtmlViews();
  void RemoveRecordRowsAndSelectNearest(const std::vector<int32_t>& ids);
  void ApplyLayout(const mainwindow::LayoutResult& r, bool contentOnly);
  // The please-wait strip over the status bar, whose place it takes while it shows.
  void PlaceWaitPanel();
  void ShowNoRecordList();
  void ShowRecordList();
  void SaveMainGridColumns();

  std::unique_ptr<MainFormControls> c_;
  // The keys of the image list whose pictures were taken from the program's icon list.
  QStringList libraryIcons_;
  int32_t ResizeCount = 0;
  int32_t lastHeightTwips_ = 0;
  bool closed_ = false;
  bool settingRoot_ = false;
  // The text of the formula error the strip stands for.
  std::string formulaErrorText_;
  int32_t treeDragX_ = 0, treeDragWidth_ = 0;
  bool treeDragging_ = false;
  int32_t paneDragY_ = 0, paneDragHeight_ = 0;
  bool paneDraggingFlag_ = false;
  bool listDragging_ = false;
  bool timersRunning_ = false;
  bool backupRunning_ = false;
  void WireButtonBars();
  void RunBarAction(const std::string& action);
  bool SlotAllowed(int bar, int slot) const;
  std::array<ButtonGeometry, 3 * kBarSlots> buttonGeometry_{};
  std::array<bool, 256> keyDown_{};
  std::array<bool, 256> keyPressed_{};
  std::array<Qt::KeyboardModifiers, 256> keyModifiers_{};
};

}  // namespace qen
