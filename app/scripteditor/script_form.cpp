/*
 * Runs one window in three modes: editing a single script or user function, browsing and editing
 * all scripts as a designer, and showing a stopped script as a debugger. Init picks the mode and
 * loads the lines, so it has to run before the window is shown with RunModal. Edited lines live in
 * EditedLines with EditedLineCount; they leave through CurrentActionRecord, or in the designer
 * through ProcessAllScripts with ScriptOpText as the carrier. How the window was left is kept as
 * the tag of CancelButt. Controls are placed by hand in twips by ApplyLayout, which runs again
 * after each change of size, mode or panel.
 */
#include "app/scripteditor/script_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QScopedValueRollback>
#include <QTabBar>
#include <QTableWidget>
#include <QThread>
#include <QToolBar>
#include <QTreeWidget>

#include <algorithm>

#include "app/commands/dialog_protocol.h"
#include "app/commands/help_texts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/core/conversions/number_text.h"
#include "app/scripteditor/editor_icons.h"
#include "app/scripteditor/script_editor_state.h"
#include "app/scripteditor/script_lines.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/script_wide.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/timer.h"
#include "platform/ui/units.h"

namespace qen {

using platform::codepage::B;
using platform::codepage::Q;

namespace script_form_detail {

constexpr int kFormWidth = 12300;  // room for the tree panel's tabs and the row of line buttons
constexpr int kFormHeight = 7800;
constexpr int kStripLeft = 60;
constexpr int kBarHeight = 420;
constexpr int kButtonHeight = 375;

// An empty key sequence, the default, leaves the item without a shortcut. Callers that number
// their items pass an empty name and set the object name themselves.
QAction* Item(QMenu* menu, const char* name, const QString& caption, const QKeySequence& key = QKeySequence()) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  if (!key.isEmpty()) a->setShortcut(key);
  return a;
}

// The line list. Making a line current (a click, a key, a selected or added line) scrolls
// only up and down: the list scrolls sideways only when the user moves its scroll bar, so
// that the numbers stay in view and a line read to its end stays where it is.
class LineList : public QTableWidget {
 public:
  using QTableWidget::QTableWidget;
  void scrollTo(const QModelIndex& index, ScrollHint hint) override {
    const int sideways = horizontalScrollBar()->value();
    QTableWidget::scrollTo(index, hint);
    horizontalScrollBar()->setValue(sideways);
  }
};

}  // namespace script_form_detail

// Made at the first call and kept until the program ends, so the reference stays valid.
// SaveScript, ScriptClose and CancelClick write into this one record, and the code that opened the
// window finds the script there.
ActionRecord& CurrentActionRecord() {
  static ActionRecord record;
  return record;
}
// SetVL3 copies the window's current names in here; OkClick and CancelClick empty it again.
VarNameLists& EditorVarNameLists() {
  static VarNameLists lists;
  return lists;
}
std::vector<ScriptLine>& LineClipboard() {
  static std::vector<ScriptLine> lines;
  return lines;
}

// Plain arithmetic in twips without touching a widget. The 240 is a gap of 120 above the lower
// rows and one below them: with a client height of 7000, listTop 800 and cancelHeight 870 the list
// is 5090 high, panelTop is 6010, and the rows end at 6880, 120 above the window's edge.
ScriptLayout ComputeScriptLayout(const ScriptLayoutInput& in) {
  ScriptLayout out;
  out.stripHeight = std::max(in.clientHeight - in.stripTop - in.cancelHeight - 240, 0);
  int x = 0;
  // The debugger shows its variables in the place of the tree panel, so the room is kept there
  // although treePanelShown is false. A strip at 60 with width 2700 puts the separator at 2760 and
  // the list at 2880.
  if (in.treePanelShown || in.debuggerMode) {
    x = in.stripLeft + in.stripWidth + 120;
    out.separatorShown = true;
    out.separatorLeft = x - 120;
  }
  out.listLeft = x;
  out.listWidth = std::max(in.clientWidth - x, 0);
  out.listHeight = std::max(in.clientHeight - in.listTop - in.cancelHeight - 240, 0);
  out.panelTop = in.listTop + out.listHeight + 120;
  return out;
}

// The upper limit leaves at least 1000 twips to the list: 15000 wanted within 11700 gives 10700.
// The last line keeps the width from going negative when the inner width is below 1000, where 5000
// within 800 would give -200 and becomes 0.
int ClampTreePanelWidth(int wanted, int innerWidth) {
  int width = wanted;
  if (width < 2700) width = 2700;
  else if (width > innerWidth - 1000) width = innerWidth - 1000;
  return std::max(width, 0);
}

// Four add buttons have three gaps between them; the delete button stands apart behind its own
// gap.
int LineButtonRowWidth(const std::array<int, 4>& addWidths, int delWidth) {
  int width = 0;
  for (int w : addWidths) width += w;
  return width + 3 * kLineButtonGap + kLineButtonDelGap + delWidth;
}

// The delete button ends flush with the list's right edge, so a right edge at 11000 and a width of
// 1500 put it at 9500. The add buttons are then laid out from the left, each behind the one before
// it.
LineButtonRow ComputeLineButtonRow(int listLeft, int listRight, int rowMinLeft, const std::array<int, 4>& addWidths,
                                   int delWidth) {
  LineButtonRow row;
  row.delLeft = listRight - delWidth;
  // Taking the delete part off the full row leaves the four add buttons with their three gaps.
  const int addRow = LineButtonRowWidth(addWidths, delWidth) - kLineButtonDelGap - delWidth;
  // The add buttons start at the list's left edge while they fit. In a narrow list they slide left
  // just far enough to keep the gap before the delete button, but not beyond rowMinLeft. The
  // minimum window size from SetMinimumLayoutSize is what keeps them from reaching the delete
  // button then.
  int x = std::max(std::min(listLeft, row.delLeft - kLineButtonDelGap - addRow), rowMinLeft);
  for (size_t i = 0; i < addWidths.size(); ++i) {
    row.addLeft[i] = x;
    x += addWidths[i] + kLineButtonGap;
  }
  return row;
}

// The steps depend on each other: BuildMenus fills the menu bar made by BuildControls, and
// SetMinimumLayoutSize measures the captions of finished buttons. The early resize is harmless to
// this order, since Qt holds back the resize event of a hidden widget until it is shown, and only
// then does ApplyLayout touch the controls.
ScriptForm::ScriptForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ScriptForm"));
  resize(ui::twipsToPixelsX(script_form_detail::kFormWidth), ui::twipsToPixelsY(script_form_detail::kFormHeight));
  BuildControls();
  BuildMenus();
  SetMinimumLayoutSize();
  // Several menu items only note their choice in PendingAddChoice or PendingPopupCommand. The two
  // timers call the processing methods from the event loop, so the work does not start inside the
  // menu item's own signal.
  MenuTimer = new ui::Timer(this);
  MenuTimer->setObjectName(QStringLiteral("MenuTimer"));
  MenuTimer->onTimer = [this] { ProcessAddChoice(); };
  MenuTimer->setInterval(10);
  mnuPTimer = new ui::Timer(this);
  mnuPTimer->setObjectName(QStringLiteral("mnuPTimer"));
  mnuPTimer->onTimer = [this] { ProcessPopupCommand(); };
  mnuPTimer->setInterval(10);
  // The close box only hides the window; the program's own end closes it.
  if (QCoreApplication::instance() != nullptr)
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { allowClose_ = true; });
}

ScriptForm::~ScriptForm() = default;

// Every control gets this window or one of its panels as parent, so Qt deletes them with it.
// Positions set here are those inside a panel; the panels themselves and the free controls are
// placed later by ApplyLayout.
void ScriptForm::BuildControls() {
  using namespace script_form_detail;
  menuBar = new QMenuBar(this);
  menuBar->setObjectName(QStringLiteral("menuBar"));
  ruleBar = new QToolBar(this);
  ruleBar->setObjectName(QStringLiteral("ruleBar"));
  // One index serves the key, the caption in text 1796 and the case in the handler below, so the
  // three orders must change together. Init finds the "ufprops" button again by its object name.
  const char* ruleKeys[] = {"add_action", "add_variable", "add_rule", "add_goto", "add_comment", "del", "ufprops"};
  for (int i = 0; i < 7; ++i) {
    QAction* a = ruleBar->addAction(txtGet(1796, i));
    a->setObjectName(QString::fromLatin1(ruleKeys[i]));
    // The index is captured by value because the loop is long over when a button is pressed. The
    // menus used here do not exist yet either; the handler reads their pointers only at the click,
    // after BuildMenus has run.
    connect(a, &QAction::triggered, this, [this, i] {
      switch (i) {
        case 0: AddScriptLine(kLineAction, "no_var"); break;
        case 1: AddScriptLine(kLineAction, "only_var"); break;
        case 2: mnuAddIf->popup(QCursor::pos()); break;
        case 3: mnuAddGoTo->popup(QCursor::pos()); break;
        case 4: AddScriptLine(kLineComment, ""); break;
        case 5: EditCommand(3); break;
        default: EditFunctionProps(); break;
      }
    });
  }
  DebugBar = new QToolBar(this);
  DebugBar->setObjectName(QStringLiteral("DebugBar"));
  // The number of a button is the answer it gives to CloseDebugWnd, from 1 to 5, while its caption
  // counts from 0. Answer 1 is also what DebugButt, Escape and the close box give.
  for (int i = 1; i <= 5; ++i) {
    QAction* a = DebugBar->addAction(txtGet(2380, i - 1));
    a->setObjectName(QStringLiteral("debug%1").arg(i));
    connect(a, &QAction::triggered, this, [this, i] { CloseDebugWnd(static_cast<int16_t>(i)); });
  }

  TreeStrip = new QTabBar(this);
  TreeStrip->setObjectName(QStringLiteral("TreeStrip"));
  TreeStrip->setExpanding(false);
  connect(TreeStrip, &QTabBar::currentChanged, this, [this](int) { TreeStripClick(); });
  auto makeTree = [this](const char* name) {
    auto* t = new QTreeWidget(this);
    t->setObjectName(QString::fromLatin1(name));
    t->setHeaderHidden(true);
    t->setContextMenuPolicy(Qt::CustomContextMenu);
    t->viewport()->installEventFilter(this);
    return t;
  };
  ScriptTree = makeTree("ScriptTree");
  ScriptUFTree = makeTree("ScriptUFTree");
  BrowseTree = makeTree("BrowseTree");
  // A click, not a change of the current item, loads a script. SetBrowseList can therefore move
  // the current item freely and calls BrowseTreeClick itself once it is done.
  connect(BrowseTree, &QTreeWidget::itemClicked, this, [this] { BrowseTreeClick(); });
  connect(ScriptTree, &QTreeWidget::itemDoubleClicked, this, [this] { TreeDoubleClick(ScriptTree); });
  connect(ScriptUFTree, &QTreeWidget::itemDoubleClicked, this, [this] { TreeDoubleClick(ScriptUFTree); });
  for (QTreeWidget* t : {ScriptTree, ScriptUFTree}) {
    connect(t, &QTreeWidget::customContextMenuRequested, this, [this, t](const QPoint& p) {
      // The node under the pointer becomes current before PrepareTreePopup runs; a right click on
      // empty space leaves the earlier node current. When the answer is false no menu opens.
      if (QTreeWidgetItem* item = t->itemAt(p)) t->setCurrentItem(item);
      if (PrepareTreePopup(t)) mnuPUpEdit->popup(t->viewport()->mapToGlobal(p));
    });
  }
  TreeCloseButt = new ui::CommandButton(QStringLiteral("x"), this);
  TreeCloseButt->setObjectName(QStringLiteral("TreeCloseButt"));
  TreeCloseButt->onClick = [this] { ShowHideTree(); };
  VSepPic = new QWidget(this);
  VSepPic->setObjectName(QStringLiteral("VSepPic"));
  VSepPic->setCursor(Qt::SplitHCursor);
  // The separator is a plain widget without behaviour of its own; eventFilter turns its mouse
  // events into a new panel width.
  VSepPic->installEventFilter(this);

  sLineList = new script_form_detail::LineList(0, 3, this);
  sLineList->setObjectName(QStringLiteral("sLineList"));
  sLineList->horizontalHeader()->hide();
  sLineList->verticalHeader()->hide();
  sLineList->setShowGrid(false);
  sLineList->setSelectionBehavior(QAbstractItemView::SelectRows);
  sLineList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  sLineList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sLineList->setWordWrap(false);
  sLineList->setColumnWidth(0, kNumberColumnPixels);
  sLineList->setColumnWidth(1, 22);
  // No stretched text column: a stretched column cuts a long line short with no way to see
  // the rest; FitTextColumn fills the list or lets it scroll sideways.
  sLineList->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Two filters are needed on the list: the viewport's reports its changes of size, after which
  // FitTextColumn runs, and the one on the list itself sees the key presses.
  sLineList->viewport()->installEventFilter(this);
  sLineList->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  QFont mono(QStringLiteral("Courier"));
  mono.setStyleHint(QFont::Monospace);
  sLineList->setFont(mono);
  sLineList->setStyleSheet(QStringLiteral("QTableWidget::item:selected { background: rgb(200,200,255); color: black; }"));
  sLineList->setContextMenuPolicy(Qt::CustomContextMenu);
  sLineList->installEventFilter(this);
  connect(sLineList, &QTableWidget::cellDoubleClicked, this, [this] { LineListDoubleClick(); });
  connect(sLineList, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    if (DebuggerMode) return;
    // A right click on a line makes it current and opens the edit menu; beside the lines the add
    // menu opens instead.
    const bool onLine = sLineList->itemAt(p) != nullptr;
    if (onLine) sLineList->setCurrentCell(sLineList->rowAt(p.y()), 2);
    (onLine ? mnuEditM : mnuAdd)->popup(sLineList->viewport()->mapToGlobal(p));
  });

  DebugVarsFrame = new QWidget(this);
  DebugVarsFrame->setObjectName(QStringLiteral("DebugVarsFrame"));
  auto* frameTitle = new ui::Label(txtGet(2388, 0), DebugVarsFrame);
  frameTitle->setObjectName(QStringLiteral("DebugVarsTitle"));
  frameTitle->move(4, 2);
  DebugVarsList = new QTableWidget(0, 2, DebugVarsFrame);
  DebugVarsList->setObjectName(QStringLiteral("DebugVarsList"));
  DebugVarsList->setHorizontalHeaderLabels({txtGet(2388, 1), txtGet(2388, 2)});
  DebugVarsList->verticalHeader()->hide();
  DebugVarsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DebugVarsList->setFont(mono);
  DebugVarsList->horizontalHeader()->setStretchLastSection(true);

  // This panel is a child of the list, so its position counts from the list's corner. ApplyLayout
  // centres it; the button inside is centred here, as (4200 - 2100) / 2 gives 1050.
  EmptyScriptPic = new QWidget(sLineList);
  EmptyScriptPic->setObjectName(QStringLiteral("EmptyScriptPic"));
  esLab = new ui::Label(txtGet(1792, 0), EmptyScriptPic);
  esLab->setObjectName(QStringLiteral("esLab"));
  esLab->setAlignment(Qt::AlignCenter);
  esLab->setWordWrap(true);
  ActionButt = new ui::CommandButton(txtGet(1796, 0) + QStringLiteral("..."), EmptyScriptPic);
  ActionButt->setObjectName(QStringLiteral("ActionButt"));
  ActionButt->onClick = [this] { AddScriptLine(kLineAction, "no_var"); };
  SetTwipsGeometry(EmptyScriptPic, 0, 0, 4200, 1500);
  SetTwipsGeometry(esLab, 0, 60, 4200, 700);
  SetTwipsGeometry(ActionButt, 1050, 900, 2100, kButtonHeight);

  // The order differs from the toolbar's: 0 adds an action, 1 opens the submenu, 2 adds a comment
  // and 3 an action with the filter "only_var". The captions come from text 1790 by the same
  // index.
  for (int i = 0; i < 4; ++i) {
    AddLineButt[static_cast<size_t>(i)] = new ui::CommandButton(txtGet(1790, i), this);
    AddLineButt[static_cast<size_t>(i)]->setObjectName(QStringLiteral("AddLineButt(%1)").arg(i));
    AddLineButt[static_cast<size_t>(i)]->onClick = [this, i] {
      switch (i) {
        case 0: AddScriptLine(kLineAction, "no_var"); break;
        case 1: mnuAddIf->popup(QCursor::pos()); break;
        case 2: AddScriptLine(kLineComment, ""); break;
        default: AddScriptLine(kLineAction, "only_var"); break;
      }
    };
  }
  DelLineButt = new ui::CommandButton(txtGet(1784, 2), this);
  DelLineButt->setObjectName(QStringLiteral("DelLineButt"));
  // Works on the line given by sLineNow, whereas the toolbar's "del" and the Delete key go through
  // EditCommand(3).
  DelLineButt->onClick = [this] { DeleteScriptLine(sLineNow(), false); };
  for (int i = 0; i < 2; ++i) {
    sLineMove[static_cast<size_t>(i)] = new ui::CommandButton(i == 0 ? QStringLiteral("\u25B2") : QStringLiteral("\u25BC"), this);
    sLineMove[static_cast<size_t>(i)]->setObjectName(QStringLiteral("sLineMove(%1)").arg(i));
    sLineMove[static_cast<size_t>(i)]->onClick = [this, i] { MoveLine(i); };
  }
  SHTreeButt = new ui::CommandButton(txtGet(2272, 0), this);
  SHTreeButt->setObjectName(QStringLiteral("SHTreeButt"));
  SHTreeButt->onClick = [this] { ShowHideTree(); };

  StandartPanelPic = new QWidget(this);
  StandartPanelPic->setObjectName(QStringLiteral("StandartPanelPic"));
  OkButt = new ui::CommandButton(txtGet(3), StandartPanelPic);
  OkButt->setObjectName(QStringLiteral("OkButt"));
  CancelButt = new ui::CommandButton(txtGet(4), StandartPanelPic);
  CancelButt->setObjectName(QStringLiteral("CancelButt"));
  HelpButt = new ui::CommandButton(txtGet(5), StandartPanelPic);
  HelpButt->setObjectName(QStringLiteral("HelpButt"));
  // Three buttons of 1500 with gaps of 150 make 4800. ApplyLayout and SetMinimumLayoutSize count
  // with the same 4800, so a change here has to be made there as well.
  SetTwipsGeometry(StandartPanelPic, 0, 0, 4800, kButtonHeight);
  SetTwipsGeometry(HelpButt, 0, 0, 1500, kButtonHeight);
  SetTwipsGeometry(OkButt, 1650, 0, 1500, kButtonHeight);
  SetTwipsGeometry(CancelButt, 3300, 0, 1500, kButtonHeight);
  OkButt->onClick = [this] { OkClick(); };
  CancelButt->onClick = [this] { CancelClick(); };
  HelpButt->onClick = [] { ShowHelpTopic("scripts.htm"); };
  DebugPanelPic = new QWidget(this);
  DebugPanelPic->setObjectName(QStringLiteral("DebugPanelPic"));
  DebugButt = new ui::CommandButton(txtGet(2380, 0), DebugPanelPic);
  DebugButt->setObjectName(QStringLiteral("DebugButt(0)"));
  DebugButt->onClick = [this] { CloseDebugWnd(1); };
  SetTwipsGeometry(DebugPanelPic, 0, 0, 2400, kButtonHeight);
  SetTwipsGeometry(DebugButt, 0, 0, 2400, kButtonHeight);
}

// Builds the menus and connects each item, then adds the items to the window too. Item numbers
// kept in the object names and arrays follow the language texts and not the position on screen, so
// some numbers are skipped.
void ScriptForm::BuildMenus() {
  using namespace script_form_detail;
  auto menu = [this](const char* name, const QString& caption) {
    auto* m = new QMenu(caption, this);
    m->setObjectName(QString::fromLatin1(name));
    return m;
  };
  mnuScript = menu("mnuScript", txtGet(1782, 0));
  mnuSave = Item(mnuScript, "mnuSave", txtGet(1782, 1), QKeySequence(Qt::CTRL | Qt::Key_S));
  mnuScriptHTML = Item(mnuScript, "mnuScriptHTML", txtGet(2625, 0));
  mnuLine123 = mnuScript->addSeparator();
  mnuQuit = Item(mnuScript, "mnuQuit", txtGet(1782, 3), QKeySequence(Qt::CTRL | Qt::Key_F4));
  connect(mnuSave, &QAction::triggered, this, [this] { OkClick(); });
  connect(mnuScriptHTML, &QAction::triggered, this, [this] { ExportHtml(); });
  connect(mnuQuit, &QAction::triggered, this, [this] { CancelClick(); });

  mnuDebug = menu("mnuDebug", txtGet(2385, 0));
  // Positions 2 and 4 have no key because the loop makes them separators. Item 5 can be checked,
  // and SetDebugMode sets its mark from the stored mode.
  const QKeySequence debugKeys[] = {QKeySequence(Qt::Key_F5), QKeySequence(Qt::Key_F8), QKeySequence(),
                                    QKeySequence(Qt::Key_F9), QKeySequence(), QKeySequence()};
  for (int i = 0; i < 6; ++i) {
    QAction* a = (i == 2 || i == 4) ? mnuDebug->addSeparator() : mnuDebug->addAction(txtGet(2386, i));
    a->setObjectName(QStringLiteral("mnuDebug2(%1)").arg(i));
    if (!debugKeys[i].isEmpty()) a->setShortcut(debugKeys[i]);
    if (i == 5) a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, i] { DebugMenuClick(i); });
    mnuDebug2[static_cast<size_t>(i)] = a;
  }

  mnuEditM = menu("mnuEditM", txtGet(1787, 0));
  mnuEdit = Item(mnuEditM, "mnuEdit", txtGet(1784, 1));
  mnuHS = Item(mnuEditM, "mnuHS", txtGet(1784, 3), QKeySequence(Qt::Key_F2));
  mnuEditM->addSeparator();
  connect(mnuEdit, &QAction::triggered, this, [this] { PendingPopupCommand = "editline"; });
  connect(mnuHS, &QAction::triggered, this, [this] {
    if (!ToggleBlock(true)) ShowMessageBox(txtGet(1785, 5), kMbInformation);
  });
  const QKeySequence editKeys[] = {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::CTRL | Qt::Key_C),
                                   QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::Key_Delete)};
  for (int i = 0; i < 4; ++i) {
    QAction* a = Item(mnuEditM, "", txtGet(1787, i + 1), editKeys[i]);
    a->setObjectName(QStringLiteral("mnuEdit2(%1)").arg(i));
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(a, &QAction::triggered, this, [this, i] { EditCommand(i); });
    mnuEdit2[static_cast<size_t>(i)] = a;
  }

  mnuAdd = menu("mnuAdd", txtGet(1783, 0));
  // Text 1 is left out here, as it is the caption of the submenu added after the loop.
  const int addTexts[] = {0, 2, 3};
  const QKeySequence addKeys[] = {QKeySequence(Qt::CTRL | Qt::Key_A), QKeySequence(Qt::CTRL | Qt::Key_T),
                                  QKeySequence(Qt::CTRL | Qt::Key_B)};
  for (int i = 0; i < 3; ++i) {
    QAction* a = Item(mnuAdd, "", txtGet(1790, addTexts[i]), addKeys[i]);
    a->setObjectName(QStringLiteral("mnuAdd2(%1)").arg(i));
    connect(a, &QAction::triggered, this, [this, i] {
      if (i == 0) AddScriptLine(kLineAction, "no_var");
      else if (i == 1) AddScriptLine(kLineComment, "");
      else AddScriptLine(kLineAction, "only_var");
    });
    mnuAdd2[static_cast<size_t>(i)] = a;
  }
  mnuAddIf = mnuAdd->addMenu(txtGet(1790, 1));
  mnuAddIf->setObjectName(QStringLiteral("mnuAddIf"));
  // The first number is the index of the caption and of the slot in mnuAddIf2; 6 is not used, so
  // the slots are not filled without a gap.
  const std::pair<int, QKeySequence> ifItems[] = {{2, QKeySequence(Qt::CTRL | Qt::Key_I)},
                                                  {3, QKeySequence(Qt::CTRL | Qt::Key_F)},
                                                  {4, QKeySequence(Qt::CTRL | Qt::Key_E)},
                                                  {5, QKeySequence(Qt::CTRL | Qt::Key_Y)},
                                                  {7, QKeySequence(Qt::CTRL | Qt::Key_R)}};
  for (const auto& [k, key] : ifItems) {
    QAction* a = mnuAddIf->addAction(txtGet(1783, k));
    a->setObjectName(QStringLiteral("mnuAddIf2(%1)").arg(k));
    a->setShortcut(key);
    // The stored choice is the number plus one: item 2 gives 3 and item 7 gives 8. The jump items
    // below store 100 to 104, so a single field can tell both menus apart. The capture is written
    // k = k because a lambda could not name a structured binding directly before C++20.
    connect(a, &QAction::triggered, this, [this, k = k] { PendingAddChoice = static_cast<int16_t>(k + 1); });
    mnuAddIf2[static_cast<size_t>(k)] = a;
  }
  mnuAddGoTo = mnuAdd->addMenu(txtGet(1790, 4));
  mnuAddGoTo->setObjectName(QStringLiteral("mnuAddGoTo"));
  for (int i = 0; i < 5; ++i) {
    QAction* a = mnuAddGoTo->addAction(txtGet(1795, i));
    a->setObjectName(QStringLiteral("mnuAddGoTo2(%1)").arg(i));
    connect(a, &QAction::triggered, this, [this, i] { PendingAddChoice = static_cast<int16_t>(i + 100); });
    mnuAddGoTo2[static_cast<size_t>(i)] = a;
  }

  mnuUFunctions = menu("mnuUFunctions", txtGet(2200, 0));
  mnuUFIns = Item(mnuUFunctions, "mnuUFIns", txtGet(2200, 1));
  mnuUFNew = Item(mnuUFunctions, "mnuUFNew", txtGet(2200, 2));
  mnuUFEdit = Item(mnuUFunctions, "mnuUFEdit", txtGet(2200, 3));
  mnuLineUF = mnuUFunctions->addSeparator();
  mnuUFProps = Item(mnuUFunctions, "mnuUFProps", txtGet(2201, 0), QKeySequence(Qt::CTRL | Qt::Key_P));
  mnuUFDelete = Item(mnuUFunctions, "mnuUFDelete", txtGet(2206, 0));
  connect(mnuUFIns, &QAction::triggered, this, [this] { InsertUserFunctionCall(); });
  connect(mnuUFNew, &QAction::triggered, this, [this] { CreateUserFunction(); });
  connect(mnuUFEdit, &QAction::triggered, this, [this] { OpenUserFunction(); });
  connect(mnuUFProps, &QAction::triggered, this, [this] { EditFunctionProps(); });
  connect(mnuUFDelete, &QAction::triggered, this, [this] { DeleteEditedFunction(); });

  mnuHelpM = menu("mnuHelp", txtGet(5, 0));
  QAction* help = Item(mnuHelpM, "mnuHelp2", txtGet(5, 1), QKeySequence(Qt::Key_F1));
  connect(help, &QAction::triggered, this, [] { ShowHelpTopic("scripts.htm"); });

  mnuPUpEdit = new QMenu(this);
  mnuPUpEdit->setObjectName(QStringLiteral("mnuPUpEdit"));
  mnuPEdit = Item(mnuPUpEdit, "mnuPEdit", txtGet(2274, 0));
  mnuPNew = Item(mnuPUpEdit, "mnuPNew", txtGet(2274, 1));
  mnuPDel = Item(mnuPUpEdit, "mnuPDel", txtGet(2274, 2));
  mnuPGlob = Item(mnuPUpEdit, "mnuPGlob", txtGet(2274, 3));
  mnuPGlob->setVisible(false);
  // The item's data is copied at the click, since the command itself is carried out later by
  // ProcessPopupCommand and needs to know which node it was meant for.
  connect(mnuPEdit, &QAction::triggered, this, [this] { PopupTag = B(mnuPEdit->data().toString()); PendingPopupCommand = "edit"; });
  connect(mnuPNew, &QAction::triggered, this, [this] { PopupTag = B(mnuPNew->data().toString()); PendingPopupCommand = "new"; });
  connect(mnuPDel, &QAction::triggered, this, [this] { PopupTag = B(mnuPDel->data().toString()); PendingPopupCommand = "del"; });
  connect(mnuPGlob, &QAction::triggered, this, [this] { PopupTag = B(mnuPGlob->data().toString()); PendingPopupCommand = "glob"; });

  for (QMenu* m : {mnuScript, mnuDebug, mnuEditM, mnuAdd, mnuUFunctions, mnuHelpM}) menuBar->addMenu(m);
  // Item 2 is the one with Ctrl+V. It stays off until there are lines in LineClipboard; Init turns
  // it on or off again for a debugger stop on kept lines.
  mnuEdit2[2]->setEnabled(false);
  // Keys of the window reach the menus' items while it is shown.
  for (QMenu* m : {mnuScript, mnuDebug, mnuEditM, mnuAdd, mnuAddIf, mnuUFunctions, mnuHelpM}) addActions(m->actions());
}

// An empty text means OK and "1" means Cancel. Init clears the tag, so the answer of an earlier
// run cannot be taken for the new one.
QString ScriptForm::EditorResult() const { return TagOf(CancelButt); }

// Ids count from 1, so 0 or less means that no function is edited. The place in the table is
// looked up at each call and not kept, and callers must expect a negative index.
int32_t ScriptForm::EditedFunctionIndex() const {
  return EditedFunctionId > 0 ? FindUserFunction(EditedFunctionId) : -1;
}

// The text is either one of the words "script_designer" and "debug" or the script itself. The mode
// flags come first, as the captions, the lists and the layout further down all read them. A
// function id above 0 replaces the text with the body from the function table.
void ScriptForm::Init(const std::string& text, const std::string& filter, int32_t functionId,
                      const std::string& ownerProps) {
  std::string work = text;
  ChooserFilter = filter;
  EditedFunctionId = functionId;
  OkButt->setCaption(txtGet(3));
  CancelButt->setCaption(txtGet(4));
  SetTag(CancelButt, QString());
  mnuQuit->setText(txtGet(1782, 3));
  DesignerMode = false;
  DebuggerMode = false;
  OkButt->setEnabled(false);
  ruleBar->setVisible(true);
  DebugBar->setVisible(false);
  DebugPanelPic->setVisible(false);
  StandartPanelPic->setVisible(true);
  DebugVarsFrame->setVisible(false);
  bool reload = true;
  if (work == "script_designer") {
    CancelButt->setCaption(txtGet(372, 0));
    mnuQuit->setText(txtGet(2355, 2));
    DesignerMode = true;
    work.clear();
    // Without a key ScriptClose has nothing to store. If the key of an earlier session stayed, the
    // first BrowseTreeClick from SetBrowseList could write the line list, emptied by then, over
    // that script.
    BrowseScriptKey.clear();
  } else if (work == "debug") {
    DebuggerMode = true;
    DebugPanelPic->setVisible(true);
    DebugBar->setVisible(true);
    StandartPanelPic->setVisible(false);
    ruleBar->setVisible(false);
    work.clear();
    DebugVarsFrame->setVisible(true);
    ScriptRunState& s = ScriptRun();
    // The flag is used up here. Only a stop with a newly saved state loads the lines again;
    // otherwise the rows of the previous stop stay and only the mark moves.
    reload = s.DebugStateSaved;
    s.DebugStateSaved = false;
    FillDebugVars();
  } else {
    OkButt->setEnabled(true);
  }
  // The help menu is not in the list and stays usable in the debugger.
  for (QMenu* m : {mnuScript, mnuDebug, mnuEditM, mnuAdd, mnuUFunctions}) m->setEnabled(!DebuggerMode);
  SHTreeButt->setVisible(!DebuggerMode);
  TreePanelShown = !DebuggerMode;
  mnuLine123->setVisible(!DesignerMode);
  mnuSave->setVisible(!DesignerMode);
  mnuDebug->menuAction()->setVisible(DesignerMode);
  // The stored text is rounded to a whole number, and SetDebugMode writes it back in that form
  // while it sets the check mark.
  SetDebugMode(static_cast<int>(std::lround(ccTextToNumber(ParGet(Eng().HeadData.props, "script_debug_mode")))));
  const bool uf = EditedFunctionId > 0;
  for (QAction* a : {mnuUFDelete, mnuUFProps, mnuLineUF}) a->setVisible(uf);
  for (const char* key : {"ufprops"})
    if (QAction* a = ruleBar->findChild<QAction*>(QString::fromLatin1(key))) a->setVisible(uf);
  OwnerProps = ownerProps;
  if (uf) {
    // When the function is no longer in the table the index is negative and the text passed by the
    // caller is used.
    const int32_t index = EditedFunctionIndex();
    if (index >= 0) work = Eng().UserFunctionTable[static_cast<size_t>(index)].body;
  }
  UpdateWindowCaption();
  if (reload) {
    if (!work.empty()) {
      SavedActionRecord = ParseActionString(work);
      // Parameter 0 of any other action is not the text of a script, so it is dropped and the
      // editor starts empty. The record is named "script" a few lines below in either case.
      if (SavedActionRecord.Name != "script") SavedActionRecord.Params[0].clear();
    } else {
      SavedActionRecord.Params[0].clear();
    }
    // The list and its count must agree at every step. A text of at most one character is not
    // parsed at all, and one that fails to parse leaves no half-read lines behind: both end as an
    // empty script with count 0.
    EditedLines.clear();
    EditedLineCount = 0;
    if (SavedActionRecord.Params[0].size() > 1 && ParseScriptText(SavedActionRecord.Params[0], EditedLines))
      EditedLineCount = static_cast<int32_t>(EditedLines.size());
    else
      EditedLines.clear();
    SavedActionRecord.Name = "script";
    if (DebuggerMode) {
      const ScriptRunState& s = ScriptRun();
      // The smaller of the two numbers is taken, so that no loop over the count can run past the
      // lines that are there.
      EditedLineCount = std::min<int32_t>(s.DebugLineCount, static_cast<int32_t>(s.DebugLines.size()));
      EditedLines = s.DebugLines;
    }
    RefreshLineList(-1);
    SetScriptTree();
    {
      // Removing and adding tabs makes the strip report a new current tab each time, and
      // TreeStripClick returns at once while the flag is set. The braces end the guard before the
      // direct call below them.
      QScopedValueRollback<bool> filling(fillingTabs_, true);  // the tab handler runs once below
      while (TreeStrip->count() > 0) TreeStrip->removeTab(0);
      if (DesignerMode) {
        SetBrowseList();
        TreeStrip->setTabData(TreeStrip->addTab(txtGet(2355, 0)), QStringLiteral("browse"));
      }
      TreeStrip->setTabData(TreeStrip->addTab(txtGet(2273, 0)), QStringLiteral("vars"));
      TreeStrip->setTabData(TreeStrip->addTab(txtGet(2273, 1)), QStringLiteral("ufs"));
      TreeStrip->setCurrentIndex(0);
    }
    TreeStripClick();
  }
  // The argument tells whether the rows are still those of the previous stop, where the old mark
  // has to be wiped.
  if (DebuggerMode) MarkDebugLine(!reload);
  TreeStripClick();
  ApplyLayout();
  // A stop on the lines kept from the previous stop changes no line: the variable nodes
  // stay as they are (rebuilding them would cost a pass over every line per step).
  if (DebuggerMode && !reload) mnuEdit2[2]->setEnabled(!LineClipboard().empty());
  else EditCommand(-1);
}

// The first case that fits wins: designer, debugger, an owner's script, a plain script, a
// function. A function deleted in the meantime falls back to the plain caption, which also keeps
// the table from being read at -1.
void ScriptForm::UpdateWindowCaption() {
  QString caption;
  if (DesignerMode) {
    caption = txtGet(1780, 0) + QStringLiteral(" - ") + Q(BrowseScriptTitle);
  } else if (DebuggerMode) {
    caption = txtGet(2390, 0);
  } else if (!OwnerProps.empty()) {
    caption = txtGet(2275, 1) + QStringLiteral(" '") + Q(ParGet(OwnerProps, "name")) + QStringLiteral("'");
  } else if (EditedFunctionId < 1 || EditedFunctionIndex() < 0) {
    caption = txtGet(1780, 0);
  } else {
    const UserFunctionEntry& f = Eng().UserFunctionTable[static_cast<size_t>(EditedFunctionIndex())];
    std::string text = f.name + " (";
    // A function "sum" with parn 2, parname0 "a" and parname1 "b" is shown as "sum (", then the
    // references to a and b with a comma between them, then ")".
    const int n = static_cast<int>(std::lround(ccTextToNumber(ParGet(f.props, "parn"))));
    for (int i = 0; i < n; ++i) {
      if (i > 0) text += ", ";
      text += MakeVarReference(ParGet(f.props, "parname" + std::to_string(i)));
    }
    caption = Q(text + ")");
  }
  setWindowTitle(caption);
}

// The run's own variables come first and the global ones after them, so a name present in both
// stores has two rows. Count and the size of Entries are both checked, as the table may hold fewer
// entries than the count says.
void ScriptForm::FillDebugVars() {
  DebugVarsList->setRowCount(0);
  auto add = [this](const VarStore& store) {
    for (int32_t i = 0; i < store.Count && static_cast<size_t>(i) < store.Entries.size(); ++i) {
      const VarEntry& v = store.Entries[static_cast<size_t>(i)];
      const int row = DebugVarsList->rowCount();
      DebugVarsList->insertRow(row);
      DebugVarsList->setItem(row, 0, new QTableWidgetItem(Q(MakeVarReference(v.Name))));
      DebugVarsList->setItem(row, 1, new QTableWidgetItem(Q(v.Value)));
    }
  };
  add(ScriptRun().DebugVarStore);
  add(GlobalVarStore());
  DebugVarsList->resizeColumnToContents(0);
  DebugVarsList->resizeRowsToContents();
}

// Gives the line of the last stop its normal colours back and marks the line of this one. After a
// reload the rows are new and carry no old mark, so there is nothing to undo.
void ScriptForm::MarkDebugLine(bool kept) {
  if (kept && LastMarkedLine >= 0 && LastMarkedLine < EditedLineCount) {
    for (int c = 0; c < 3; ++c)
      if (QTableWidgetItem* item = sLineList->item(LastMarkedLine, c))
        item->setBackground(c < 2 ? QColor(255, 255, 200) : QColor(255, 255, 255));
  }
  sLineList->clearSelection();
  const int32_t line = ScriptRun().DebugCurrentLine;
  if (line >= 0 && line < sLineList->rowCount()) {
    // Current without being selected, so that its red mark shows.
    sLineList->setCurrentCell(line, 2, QItemSelectionModel::NoUpdate);
    sLineList->scrollTo(sLineList->model()->index(line, 2));
    if (QTableWidgetItem* item = sLineList->item(line, 2)) item->setBackground(QColor(255, 150, 150));
  }
  // Kept even when no line was marked, for example at -1; the range check at the top of the next
  // call sorts that out.
  LastMarkedLine = line;
}

// There are two ways of waiting. A run started from the editor is held by the loop in
// RunScriptDebugger, which DebugWaitOver ends while the window stays open; otherwise the window
// itself is modal and has to be hidden. The tag is passed on unchanged, so EditorResult keeps its
// value.
void ScriptForm::CloseDebugWnd(int16_t answer) {
  DebugResult = answer;
  if (!RunningFromEditor) {
    Hide(TagOf(CancelButt));
  } else {
    DebugWaitOver = true;
  }
}

// Only the name and parameter 0 are replaced; the record's other parameters stay as they were.
void ScriptForm::SaveScript() {
  ActionRecord& r = CurrentActionRecord();
  r.Name = "script";
  r.Params[0] = BuildScriptText(EditedLineCount, EditedLines);
}

// Stores the browsed script before another one is loaded or the window closes. False means that
// CheckScript refused it, and the caller must then stay on this script. In the other modes, or
// with no script chosen, there is nothing to store and the answer is true.
bool ScriptForm::ScriptClose() {
  if (!DesignerMode || BrowseScriptKey.empty()) return true;
  ScriptRunState& s = ScriptRun();
  s.ScriptOpText.clear();
  // The stored action is fetched again and only its name and lines are replaced, which keeps its
  // other parameters.
  ProcessAllScripts("get_script", BrowseScriptKey);
  ActionRecord& r = CurrentActionRecord();
  r = ParseActionString(s.ScriptOpText);
  r.Name = "script";
  r.Params[0] = BuildScriptText(EditedLineCount, EditedLines);
  // The shared record already holds the new lines at this point; a refusal leaves it so, but
  // nothing is stored under the key.
  if (!CheckScript()) return false;
  s.ScriptOpText = BuildActionString(r);
  ProcessAllScripts("set_script", BrowseScriptKey);
  return true;
}

// The mode is kept as text in the head properties, and only mode 1 shows the check mark.
void ScriptForm::SetDebugMode(int mode) {
  ParSet(Eng().HeadData.props, "script_debug_mode", std::to_string(mode));
  mnuDebug2[5]->setChecked(mode == 1);
}

// ---- Trees

QTreeWidgetItem* ScriptForm::FindNode(QTreeWidget* tree, const QString& key) const {
  QTreeWidgetItemIterator it(tree);
  while (*it) {
    if ((*it)->data(0, Qt::UserRole).toString() == key) return *it;
    ++it;
  }
  return nullptr;
}

// Local names are read from EditedLines, so this must run again after the lines change. The shared
// lists get a copy: until the next call they keep the names as they are now.
void ScriptForm::SetVL3() {
  ClearVarNameLists(ScriptVarNames);
  LoadGlobalVarNames(ScriptVarNames.Global);
  CollectScriptVarNames(EditedLines, EditedLineCount, ScriptVarNames.Local);
  CollectUserFunctionParamNames(ScriptVarNames.Parameters, EditedFunctionId, OwnerProps);
  EditorVarNameLists() = ScriptVarNames;
}

// Rebuilds both trees from nothing. The three roots must stand before SetScriptVars runs, because
// AddVariableNode looks them up by these keys and adds nothing when the parent is absent.
void ScriptForm::SetScriptTree() {
  ScriptTree->clear();
  const std::pair<const char*, int> roots[] = {{"defn", 0}, {"locl", 1}, {"glob", 2}};
  for (const auto& [key, sub] : roots) {
    auto* item = new QTreeWidgetItem(ScriptTree, {txtGet(2270, sub)});
    item->setData(0, Qt::UserRole, QString::fromLatin1(key));
    item->setIcon(0, EditorNodeIcon("add_variable"));
  }
  SetScriptVars();
  ScriptTree->expandAll();
  ScriptUFTree->clear();
  auto* root = new QTreeWidgetItem(ScriptUFTree, {txtGet(2271, 0)});
  root->setData(0, Qt::UserRole, QStringLiteral("ufncs"));
  root->setIcon(0, EditorNodeIcon("add_sub"));
  const Engine& e = Eng();
  const int32_t n = std::clamp<int32_t>(e.userFunctionCount, 0, static_cast<int32_t>(e.UserFunctionTable.size()));
  for (int32_t i = 0; i < n; ++i) {
    auto* item = new QTreeWidgetItem(root, {Q(e.UserFunctionTable[static_cast<size_t>(i)].name)});
    // The key carries the place in the function table, "ufun0" for the first, so it holds only
    // while the table keeps its order.
    item->setData(0, Qt::UserRole, QStringLiteral("ufun%1").arg(i));
    item->setIcon(0, EditorNodeIcon("add_sub"));
  }
  root->setExpanded(true);
}

// The key joins kind and name, as in "varl:total", so a local and a global variable of one name
// have separate nodes. A node that already fits is kept and only loses its mark, which tells
// SetScriptVars that the name is still in use.
void ScriptForm::AddVariableNode(const QString& parent, const QString& kind, const QString& name) {
  const QString key = kind + QStringLiteral(":") + name;
  if (QTreeWidgetItem* node = FindNode(ScriptTree, key)) {
    if (node->text(0) == name) {
      node->setData(0, Qt::UserRole + 1, QString());
      return;
    }
    delete node;
  }
  QTreeWidgetItem* p = FindNode(ScriptTree, parent);
  if (p == nullptr) return;
  auto* item = new QTreeWidgetItem(p, {name});
  item->setData(0, Qt::UserRole, key);
  item->setIcon(0, EditorNodeIcon("add_variable"));
}

// Updates the variable nodes without rebuilding the tree: every node is marked, the names in use
// clear the mark or add a fresh node, and what is still marked goes. Nodes that remain keep their
// place and selection. The roots are marked as well but survive, as their keys do not begin with
// "var".
void ScriptForm::SetScriptVars() {
  SetVL3();
  QTreeWidgetItemIterator mark(ScriptTree);
  while (*mark) {
    (*mark)->setData(0, Qt::UserRole + 1, QStringLiteral("1"));
    ++mark;
  }
  for (const std::string& n : ScriptVarNames.Global.Names) AddVariableNode("glob", "varg", Q(n));
  for (const std::string& n : ScriptVarNames.Local.Names) AddVariableNode("locl", "varl", Q(n));
  for (const std::string& n : ScriptVarNames.Parameters.Names) AddVariableNode("defn", "vard", Q(n));
  // The nodes are gathered first, so that the iterator does not stand on one that is being
  // deleted. Going backwards deletes children before their parents; a parent takes its children
  // with it, and their pointers in the list would then be dead.
  std::vector<QTreeWidgetItem*> gone;
  QTreeWidgetItemIterator it(ScriptTree);
  while (*it) {
    if ((*it)->data(0, Qt::UserRole + 1).toString() == QLatin1String("1") &&
        (*it)->data(0, Qt::UserRole).toString().startsWith(QLatin1String("var")))
      gone.push_back(*it);
    ++it;
  }
  for (auto i = gone.rbegin(); i != gone.rend(); ++i) delete *i;
}

// Asks for the list of all scripts and builds the browse tree of groups and scripts from it.
// Entries end with character 5, and whatever follows the last one is ignored. The tree ends on the
// script last looked at, or else on the first one, and loads it.
void ScriptForm::SetBrowseList() {
  ScriptRunState& s = ScriptRun();
  s.ScriptOpText.clear();
  ProcessAllScripts("generate_list", std::string());
  const std::string list = s.ScriptOpText;
  BrowseTree->clear();
  QTreeWidgetItem* first = nullptr;
  size_t start = 0;
  while (true) {
    const size_t end = list.find('\x05', start);
    if (end == std::string::npos) break;
    const std::string key = list.substr(start, end - start);
    start = end + 1;
    std::vector<std::string> fields;
    size_t p = 0;
    // An entry such as "Orders::Open::form_el::2" splits into group, caption, kind and a number.
    // At most nine cuts are made and the rest goes unsplit into the last field; the resize below
    // then gives short entries ten fields too, so the fixed indexes are valid.
    while (fields.size() < 9) {
      const size_t q = key.find("::", p);
      if (q == std::string::npos) break;
      fields.push_back(key.substr(p, q - p));
      p = q + 2;
    }
    fields.push_back(key.substr(p));
    fields.resize(10);
    const QString group = Q(fields[0]);
    QTreeWidgetItem* g = FindNode(BrowseTree, QStringLiteral("grp:") + group);
    if (g == nullptr) {
      g = new QTreeWidgetItem(BrowseTree, {group});
      g->setData(0, Qt::UserRole, QStringLiteral("grp:") + group);
      // The first script of a group decides its icon: an element's script shows its form's.
      g->setIcon(0, EditorNodeIcon("folder"));
      if (fields[2] == "form_el") {
        const Engine& e = Eng();
        // The number in the key counts from 0 while the form table is used from 1, so "2" means
        // slot 3. A slot outside the table leaves the folder icon.
        const int32_t slot = static_cast<int32_t>(ccTextToNumber(fields[3])) + 1;
        if (slot >= 1 && slot <= e.HeadData.formCount && static_cast<size_t>(slot) < e.FormTable.size())
          g->setIcon(0, FormIconPixmap(e.FormTable[static_cast<size_t>(slot)]));
      }
    }
    const QString k = Q(key);
    // An entry that occurs twice gets one node.
    if (FindNode(BrowseTree, k) == nullptr) {
      auto* item = new QTreeWidgetItem(g, {Q(fields[1])});
      item->setData(0, Qt::UserRole, k);
      item->setIcon(0, EditorNodeIcon("script"));
      if (first == nullptr) first = item;
    }
  }
  BrowseTree->expandAll();
  if (first != nullptr) BrowseTree->setCurrentItem(first);
  if (QTreeWidgetItem* last = FindNode(BrowseTree, Q(LastBrowseKey))) BrowseTree->setCurrentItem(last);
  BrowseTreeClick();
}

// Group nodes have no parent and do nothing when clicked. For a script node the order matters:
// ScriptClose stores the old lines under the old BrowseScriptKey, so it must run before the key
// and the lines are replaced. If it refuses, the old script stays loaded.
void ScriptForm::BrowseTreeClick() {
  QTreeWidgetItem* node = BrowseTree->currentItem();
  if (node == nullptr || node->parent() == nullptr) return;
  if (!ScriptClose()) return;
  BrowseScriptKey = LastBrowseKey = B(node->data(0, Qt::UserRole).toString());
  BrowseScriptTitle = B(node->text(0));
  ScriptRunState& s = ScriptRun();
  s.ScriptOpText.clear();
  ProcessAllScripts("get_script", BrowseScriptKey);
  EditedLines.clear();
  EditedLineCount = 0;
  if (!s.ScriptOpText.empty()) {
    SavedActionRecord = ParseActionString(s.ScriptOpText);
    if (ParseScriptText(SavedActionRecord.Params[0], EditedLines)) EditedLineCount = static_cast<int32_t>(EditedLines.size());
    else EditedLines.clear();
  }
  UpdateWindowCaption();
  SetScriptTree();
  RefreshLineList(-1);
}

// The tree is chosen by the tab's data and not by its number, because "vars" is the first tab in
// the editor but the second in the designer. With the panel hidden, as in the debugger, none of
// the trees is shown.
void ScriptForm::TreeStripClick() {
  if (fillingTabs_) return;
  const QString key = TreeStrip->currentIndex() >= 0 ? TreeStrip->tabData(TreeStrip->currentIndex()).toString() : QString();
  ScriptUFTree->setVisible(key == QLatin1String("ufs") && TreePanelShown);
  ScriptTree->setVisible(key == QLatin1String("vars") && TreePanelShown);
  BrowseTree->setVisible(key == QLatin1String("browse") && TreePanelShown);
}

// TreeStripClick shows or hides the trees themselves and ApplyLayout then gives the room to the
// list, so both calls are needed.
void ScriptForm::ShowHideTree() {
  TreePanelShown = !TreePanelShown;
  TreeStripClick();
  ApplyLayout();
  ParSet(Eng().HeadData.props, "def_scripttree_show", TreePanelShown ? "True" : "False");
}

// ---- Layout

void ScriptForm::ApplyLayout() {
  using namespace script_form_detail;
  // Client sizes and most positions here are in twips; the menu bar and EmptyScriptPic are placed
  // in pixels.
  const QSize client = ClientTwips(this);
  const int menuHeight = menuBar->sizeHint().height() * ui::kTwipsPerPixelY;
  menuBar->setGeometry(0, 0, width(), menuBar->sizeHint().height());
  SetTwipsGeometry(ruleBar, 0, menuHeight, client.width(), kBarHeight);
  SetTwipsGeometry(DebugBar, 0, menuHeight, client.width(), kBarHeight);
  const int top = menuHeight + kBarHeight + 60;
  // The strip shows every tab whole beside the close button: a panel narrower than its tabs
  // (their captions follow the language) is widened to hold them.
  const int tabsWidth = (TreeStrip->sizeHint().width() + 4) * ui::kTwipsPerPixelX;
  // A window made narrower after the panel was dragged wide keeps the list and its buttons
  // in view, as the drag itself does; widened again, the panel is as wide as it was dragged.
  const int stripWidth = std::max(ClampTreePanelWidth(TreePanelWidth, ListAreaWidth()), tabsWidth + 360);
  ScriptLayoutInput in;
  in.clientWidth = ListAreaWidth();
  in.clientHeight = client.height();
  in.stripLeft = kStripLeft;
  in.stripTop = top;
  in.stripWidth = stripWidth;
  in.listTop = top;
  in.cancelHeight = 2 * kButtonHeight + 120;  // the add-line row and the OK row below the list
  in.treePanelShown = TreePanelShown;
  in.debuggerMode = DebuggerMode;
  const ScriptLayout l = ComputeScriptLayout(in);
  TreeStrip->setVisible(TreePanelShown);
  TreeCloseButt->setVisible(TreePanelShown);
  // The 360 taken off the strip leave room for the close button, which is 300 wide, and a gap of
  // 60.
  SetTwipsGeometry(TreeStrip, kStripLeft, top, stripWidth - 360, 330);
  for (QTreeWidget* t : {ScriptTree, ScriptUFTree, BrowseTree})
    SetTwipsGeometry(t, kStripLeft, top + 360, stripWidth, std::max(l.stripHeight - 360, 0));
  SetTwipsGeometry(TreeCloseButt, kStripLeft + stripWidth - 300, top, 300, 300);
  // Lies over the same area as the trees; Init shows it only in the debugger, where the trees are
  // hidden.
  SetTwipsGeometry(DebugVarsFrame, kStripLeft, top, stripWidth, l.stripHeight);
  SetTwipsGeometry(DebugVarsList, 0, 300, stripWidth, std::max(l.stripHeight - 300, 0));
  VSepPic->setVisible(l.separatorShown);
  SetTwipsGeometry(VSepPic, l.separatorLeft, top, 120, l.listHeight);
  SetTwipsGeometry(sLineList, l.listLeft, top, l.listWidth, l.listHeight);
  const QSize empty = EmptyScriptPic->size();
  EmptyScriptPic->move(std::max((sLineList->width() - empty.width()) / 2, 0), std::max((sLineList->height() - empty.height()) / 2, 0));
  // A gap of 120, a button of 360 and a margin of 120 make up the 600 that ListAreaWidth takes off
  // the client width.
  SetTwipsGeometry(sLineMove[0], l.listLeft + l.listWidth + 120, top, 360, 360);
  SetTwipsGeometry(sLineMove[1], l.listLeft + l.listWidth + 120, top + 480, 360, 360);
  const std::array<int, 4> addWidths = LineButtonWidths();
  const int delWidth = ButtonTwipsWidth(DelLineButt);
  // The row may begin at the window's left edge and run below the tree panel, because the panel
  // ends at the same height as the list.
  const LineButtonRow row = ComputeLineButtonRow(l.listLeft, l.listLeft + l.listWidth, kStripLeft, addWidths, delWidth);
  SetTwipsGeometry(DelLineButt, row.delLeft, l.panelTop, delWidth, kButtonHeight);
  for (size_t i = 0; i < AddLineButt.size(); ++i) {
    SetTwipsGeometry(AddLineButt[i], row.addLeft[i], l.panelTop, addWidths[i], kButtonHeight);
    AddLineButt[i]->setVisible(!DebuggerMode);
  }
  DelLineButt->setVisible(!DebuggerMode);
  for (ui::CommandButton* b : sLineMove) b->setVisible(!DebuggerMode);
  const int panelTop = l.panelTop + kButtonHeight + 120;
  SetTwipsGeometry(StandartPanelPic, client.width() - 4800 - 120, panelTop, 4800, kButtonHeight);
  SetTwipsGeometry(DebugPanelPic, client.width() - 2400 - 120, panelTop, 2400, kButtonHeight);
  SetTwipsGeometry(SHTreeButt, kStripLeft, panelTop, 1500, kButtonHeight);
}

// The width the tree panel and the list share: the client width less the column of the
// move buttons right of the list.
int ScriptForm::ListAreaWidth() const { return ClientTwips(this).width() - 600; }

// Captions follow the language, so the width comes from the button's size hint, with 1500 as the
// least.
int ScriptForm::ButtonTwipsWidth(const QWidget* button) {
  return std::max(1500, (button->sizeHint().width() + 1) * ui::kTwipsPerPixelX);
}

std::array<int, 4> ScriptForm::LineButtonWidths() const {
  std::array<int, 4> widths{};
  for (size_t i = 0; i < AddLineButt.size(); ++i) widths[i] = ButtonTwipsWidth(AddLineButt[i]);
  return widths;
}

// The window is not made smaller than the row of line buttons (with the move buttons beside
// the list) or the row of Close, OK and Help beside the tree button needs, nor lower than a
// few lines of the list with both rows below it.
void ScriptForm::SetMinimumLayoutSize() {
  using namespace script_form_detail;
  // The 600 is the column of move buttons, the same number as in ListAreaWidth.
  const int lineRow = kStripLeft + LineButtonRowWidth(LineButtonWidths(), ButtonTwipsWidth(DelLineButt)) + 600;
  const int closeRow = kStripLeft + 1500 + 120 + 4800 + 120;
  const int menuHeight = menuBar->sizeHint().height() * ui::kTwipsPerPixelY;
  // At this height ComputeScriptLayout gives the list 1920 twips: the 1800 named here and the last
  // 120.
  const int height = menuHeight + kBarHeight + 60 + 1800 + 2 * kButtonHeight + 120 + 240 + 120;
  setMinimumSize(ui::twipsToPixelsX(std::max(lineRow, closeRow)), ui::twipsToPixelsY(height));
}

void ScriptForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ApplyLayout();
}

// ---- Showing and closing

int ScriptForm::RunModal() {
  QScopedValueRollback<bool> running(modalRunning_, true);
  QPointer<ScriptForm> alive(this);
  const int result = platform::dialogs::RunModal(*this);
  return alive ? result : QDialog::Rejected;
}

// The tag is set before done, so that the caller finds it in EditorResult as soon as the modal
// loop returns. A window that is not visible has no dialog to finish and is just hidden.
void ScriptForm::Hide(const QString& result) {
  SetTag(CancelButt, result);
  if (isVisible()) done(result.isEmpty() ? QDialog::Accepted : QDialog::Rejected);
  else hide();
}

// Until the application is about to quit, closing counts as answer 1 in the debugger and as Cancel
// elsewhere. The window can therefore stay open after a click on its close box, when ScriptClose
// refuses the script.
void ScriptForm::closeEvent(QCloseEvent* event) {
  if (allowClose_) {
    event->accept();
    return;
  }
  event->ignore();
  if (DebuggerMode) CloseDebugWnd(1);
  else CancelClick();
}

// A failed check returns before anything is changed, and the window stays open with its lines.
void ScriptForm::OkClick() {
  if (!CheckScript()) return;
  ClearVarNameLists(EditorVarNameLists());
  SaveScript();
  Hide(QString());
}

// The designer leaves this way too, which is why ScriptClose comes first: the browsed script is
// stored there and not thrown away. For a single script the record read by Init is put back, so
// that the caller sees the text as it was at opening.
void ScriptForm::CancelClick() {
  if (DebuggerMode) {
    CloseDebugWnd(1);
    return;
  }
  if (!ScriptClose()) return;
  CurrentActionRecord() = SavedActionRecord;
  ClearVarNameLists(EditorVarNameLists());
  Hide(QStringLiteral("1"));
}

bool ScriptForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == VSepPic) {
    if (event->type() == QEvent::MouseButtonPress) {
      SepDragStartX = static_cast<QMouseEvent*>(event)->position().toPoint().x() * ui::kTwipsPerPixelX;
      SepDragging = true;
    } else if (event->type() == QEvent::MouseMove && SepDragging) {
      const int x = static_cast<QMouseEvent*>(event)->position().toPoint().x() * ui::kTwipsPerPixelX;
      // The position counts from the separator's own left edge, and ApplyLayout moves the
      // separator along. Pressed at 45 and now at 195, the panel grows by 150, the separator
      // follows, and the pointer is back near 45 for the next move.
      TreePanelWidth = ClampTreePanelWidth(TreePanelWidth + x - SepDragStartX, ListAreaWidth());
      ApplyLayout();
    } else if (event->type() == QEvent::MouseButtonRelease) {
      SepDragging = false;
    }
  }
  // The filter is already installed on the trees and the separator before the list is made, so the
  // pointer is checked first.
  if (sLineList != nullptr && watched == sLineList->viewport() && event->type() == QEvent::Resize) FitTextColumn();
  if (watched == sLineList && event->type() == QEvent::KeyPress && !DebuggerMode) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Returning true keeps a handled key from the list, which would otherwise act on it as well.
    // Enter runs its command at once without waiting for the timer, and the brackets do the same
    // as the up and down buttons.
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter: PendingPopupCommand = "editline"; ProcessPopupCommand(); return true;
      case Qt::Key_Delete: EditCommand(3); return true;
      case Qt::Key_Insert: AddScriptLine(kLineAction, ""); return true;
      case Qt::Key_BracketLeft: MoveLine(0); return true;
      case Qt::Key_BracketRight: MoveLine(1); return true;
      default: break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// QDialog would answer Escape by rejecting the dialog itself, past ScriptClose and the tag. It is
// caught here to take the same way as the close box.
void ScriptForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    if (DebuggerMode) CloseDebugWnd(1);
    else CancelClick();
    return;
  }
  QDialog::keyPressEvent(event);
}

// ---- The shared window and the debugger stop

namespace script_form_detail {
// A guarded pointer, which turns null by itself when the form is deleted; the next
// SharedScriptForm then makes a new one.
QPointer<ScriptForm>& Shared() {
  static QPointer<ScriptForm> form;
  return form;
}
}  // namespace script_form_detail

ScriptForm& SharedScriptForm() {
  auto& f = script_form_detail::Shared();
  if (!f) f = new ScriptForm();
  return *f;
}

// Asks without creating the form. A window that is hidden but whose modal loop still runs counts
// as shown.
bool SharedScriptFormShown() {
  const auto& f = script_form_detail::Shared();
  return f && (f->isVisible() || f->ModalRunning());
}

// Shows the stopped script and blocks until the user answers; the result is the number given to
// CloseDebugWnd. It is set to 1 beforehand, so that leaving without a choice has a defined answer.
// When the run was started from the editor, the same window is turned into the debugger and a
// local event loop waits here instead of a second modal one.
int RunScriptDebugger() {
  ScriptForm& form = SharedScriptForm();
  form.DebugResult = 1;
  if (form.RunningFromEditor) {
    form.Init("debug", std::string(), 0, std::string());
    form.DebugWaitOver = false;
    QPointer<ScriptForm> alive(&form);
    // Events handled in processEvents may delete the form, so the pointer is checked again before
    // each use. The short sleep keeps the wait from taking a whole processor core.
    while (alive && !alive->DebugWaitOver) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
      if (alive && !alive->DebugWaitOver) QThread::msleep(5);
    }
    // A window deleted during the wait counts as answer 1.
    return alive ? alive->DebugResult : 1;
  }
  form.Init("debug", std::string(), 0, std::string());
  form.RunModal();
  return form.DebugResult;
}

}  // namespace qen
