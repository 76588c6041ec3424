// The script editor window (ScriptForm): a script as a list of typed lines with trees of
// variables, user functions and stored scripts beside it. The same window edits an action
// as a one-line script, the database's stored scripts in place (designer mode), a user
// function's body, and shows a running script stopped in the debugger.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/scripts/action_text.h"
#include "app/scripts/script_text.h"
#include "app/scripts/variables.h"

class QAction;
class QMenu;
class QMenuBar;
class QTabBar;
class QTableWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace qen {

struct LineView;

namespace ui {
class CommandButton;
class Label;
class Timer;
}  // namespace ui

// The least width of the line list's number column, in pixels; a long script widens it.
inline constexpr int kNumberColumnPixels = 28;

// Where the tree panel and the line list stand, in twips (pure layout rule).
struct ScriptLayoutInput {
  int clientWidth = 0, clientHeight = 0;
  int stripLeft = 0, stripTop = 0, stripWidth = 0;
  int listTop = 0, cancelHeight = 0;
  bool treePanelShown = true, debuggerMode = false;
};
struct ScriptLayout {
  int listLeft = 0, listWidth = 0, listHeight = 0;
  bool separatorShown = false;
  int separatorLeft = 0;
  int stripHeight = 0;
  int panelTop = 0;
};
ScriptLayout ComputeScriptLayout(const ScriptLayoutInput& in);
// The width of the tree panel after dragging the splitter.
int ClampTreePanelWidth(int wanted, int innerWidth);

// The row of line buttons below the list, in twips: the delete button right-aligned with
// the list, the four add buttons from the list's left edge, moved left under the tree panel
// (not before `rowMinLeft`) when the list is too narrow to hold them beside the delete button.
struct LineButtonRow {
  std::array<int, 4> addLeft{};
  int delLeft = 0;
};
constexpr int kLineButtonGap = 60;    // between two add buttons
constexpr int kLineButtonDelGap = 120;  // between the last add button and the delete button
LineButtonRow ComputeLineButtonRow(int listLeft, int listRight, int rowMinLeft, const std::array<int, 4>& addWidths,
                                   int delWidth);
// The width the row needs from its left edge to the delete button's right edge.
int LineButtonRowWidth(const std::array<int, 4>& addWidths, int delWidth);

class ScriptForm : public QDialog {
  Q_OBJECT

 public:
  explicit ScriptForm(QWidget* parent = nullptr);
  ~ScriptForm() override;

  // ---- State
  std::vector<ScriptLine> EditedLines;
  int32_t EditedLineCount = 0;
  ActionRecord SavedActionRecord;
  std::string ChooserFilter;
  int32_t EditedFunctionId = 0;
  std::string OwnerProps;
  VarNameLists ScriptVarNames;
  bool DesignerMode = false;
  bool DebuggerMode = false;
  std::string BrowseScriptKey, LastBrowseKey, BrowseScriptTitle;
  int16_t PendingAddChoice = 0;
  std::string PendingPopupCommand;
  std::string PopupTag;  // the node key the tree popup was opened for
  int32_t LastMarkedLine = -1;
  int SepDragStartX = 0;  // twips
  bool SepDragging = false;
  int TreePanelWidth = 2900;  // twips, set by dragging the splitter
  bool TreePanelShown = true;
  int16_t DebugResult = 0;
  bool RunningFromEditor = false;
  bool DebugWaitOver = false;

  // ---- Controls
  QMenuBar* menuBar = nullptr;
  QTableWidget* sLineList = nullptr;
  QTableWidget* DebugVarsList = nullptr;
  QTreeWidget* ScriptTree = nullptr;
  QTreeWidget* ScriptUFTree = nullptr;
  QTreeWidget* BrowseTree = nullptr;
  QTabBar* TreeStrip = nullptr;
  QToolBar* ruleBar = nullptr;
  QToolBar* DebugBar = nullptr;
  QWidget* StandartPanelPic = nullptr;
  QWidget* DebugPanelPic = nullptr;
  QWidget* DebugVarsFrame = nullptr;
  QWidget* EmptyScriptPic = nullptr;
  QWidget* VSepPic = nullptr;
  ui::Label* esLab = nullptr;
  ui::CommandButton* OkButt = nullptr;
  ui::CommandButton* CancelButt = nullptr;
  ui::CommandButton* HelpButt = nullptr;
  ui::CommandButton* ActionButt = nullptr;
  ui::CommandButton* DelLineButt = nullptr;
  ui::CommandButton* SHTreeButt = nullptr;
  ui::CommandButton* TreeCloseButt = nullptr;
  ui::CommandButton* DebugButt = nullptr;
  std::array<ui::CommandButton*, 4> AddLineButt{};
  std::array<ui::CommandButton*, 2> sLineMove{};
  QMenu *mnuScript = nullptr, *mnuDebug = nullptr, *mnuEditM = nullptr, *mnuAdd = nullptr, *mnuUFunctions = nullptr,
        *mnuAddIf = nullptr, *mnuAddGoTo = nullptr, *mnuPUpEdit = nullptr, *mnuHelpM = nullptr;
  QAction *mnuSave = nullptr, *mnuScriptHTML = nullptr, *mnuLine123 = nullptr, *mnuQuit = nullptr, *mnuEdit = nullptr,
          *mnuHS = nullptr, *mnuUFIns = nullptr, *mnuUFNew = nullptr, *mnuUFEdit = nullptr, *mnuLineUF = nullptr,
          *mnuUFProps = nullptr, *mnuUFDelete = nullptr, *mnuPEdit = nullptr, *mnuPNew = nullptr, *mnuPDel = nullptr,
          *mnuPGlob = nullptr;
  std::array<QAction*, 6> mnuDebug2{};
  std::array<QAction*, 4> mnuEdit2{};
  std::array<QAction*, 3> mnuAdd2{};
  std::array<QAction*, 8> mnuAddIf2{};
  std::array<QAction*, 5> mnuAddGoTo2{};
  ui::Timer* MenuTimer = nullptr;
  ui::Timer* mnuPTimer = nullptr;

  // ---- Public methods
  void Init(const std::string& text, const std::string& filter, int32_t functionId, const std::string& ownerProps);
  void CloseDebugWnd(int16_t answer);
  void SaveScript();
  void SetBrowseList();
  void SetVL3();
  void SetScriptTree();
  // After a user function was made, changed or deleted: the lists that name them.
  void RefreshFunctionLists();
  void SetScriptVars();
  bool ScriptClose();
  int32_t sLineNow() const;
  void SetDebugMode(int mode);
  QString EditorResult() const;

  // ---- Line list
  void RefreshLineList(int32_t s);
  void DrawScriptLine(int32_t i);
  void SelectScriptLine(int32_t i);
  // ---- Commands
  void AddScriptLine(int16_t type, std::string option, bool noRefresh = false);
  void DeleteScriptLine(int32_t index, bool noRefresh);
  void EditCommand(int index);  // 0 cut, 1 copy, 2 paste, 3 delete; other: the common end
  void EditCurrentLine();
  void MoveLine(int index);     // 0 up, 1 down
  bool ToggleBlock(bool moveToEndIf);
  bool CheckScript();
  void OkClick();
  void CancelClick();
  // Writes the page into the temporary folder and opens it; the file written.
  QString ExportHtml();
  std::string HtmlPage() const;
  void DebugMenuClick(int index);
  void ProcessAddChoice();
  void ProcessPopupCommand();
  void ShowHideTree();
  void TreeStripClick();
  void BrowseTreeClick();
  // User functions and variables
  void CreateUserFunction();
  void OpenUserFunction();
  void InsertUserFunctionCall();
  void DeleteEditedFunction();
  void EditFunctionProps();
  // The tree popup on the selected node of a tree: which items it offers; true when it
  // would open.
  bool PrepareTreePopup(QTreeWidget* tree);
  void TreeDoubleClick(QTreeWidget* tree);
  // The index of the edited function, looked up from its id at every use.
  int32_t EditedFunctionIndex() const;
  // Whether a modal show of this window runs (scripted runs show nothing).
  bool ModalRunning() const { return modalRunning_; }
  int RunModal();
  void LineListDoubleClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  void ApplyLayout();
  void SetMinimumLayoutSize();
  int ListAreaWidth() const;
  std::array<int, 4> LineButtonWidths() const;
  static int ButtonTwipsWidth(const QWidget* button);
  void UpdateWindowCaption();
  void MarkDebugLine(bool kept);
  void AddVariableNode(const QString& parent, const QString& kind, const QString& name);
  QTreeWidgetItem* FindNode(QTreeWidget* tree, const QString& key) const;
  std::vector<int32_t> SelectedLineIndices() const;
  void FillDebugVars();
  // The text column is as wide as the list, or as the widest shown line when that is wider
  // (the list then scrolls sideways).
  void FitTextColumn();
  // Writes row i of the line list from its view.
  void ShowLineRow(int32_t i, const LineView& v);
  void Hide(const QString& result);
  int textColumnWidth_ = 0;  // pixels the widest shown line needs
  bool modalRunning_ = false;
  bool allowClose_ = false;
  bool fillingTabs_ = false;
};

// The program-wide shared window (created on first use).
ScriptForm& SharedScriptForm();
bool SharedScriptFormShown();
// The debugger stop of the interpreter: the shared window in debugger mode; the answer.
int RunScriptDebugger();

}  // namespace qen
