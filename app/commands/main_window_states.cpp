#include "app/commands/main_window_states.h"
#include "app/commands/record_windows.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <vector>

#include "app/commands/commands_hosts.h"
#include "app/commands/dialog_protocol.h"
#include "app/core/messages.h"
#include "app/engine/engine.h"

namespace qen {

namespace main_window_states_detail {

QWidget* Main() { return CHosts().mainWindow ? CHosts().mainWindow() : nullptr; }

void Call(const std::function<void()>& step) {
  if (step) step();
}

int workModeCount = 0;

}  // namespace main_window_states_detail

namespace main_window_states_detail {

// The named actions and widgets under one root, so that the many lookups by name of the
// view switches do not each walk the whole window (hundreds of widgets and menu entries).
// An object's place in the table is the one findChild gives it: the first of its name in
// the order "the direct children, then each child's own such order", actions before
// widgets. An entry is trusted only while its object lives, keeps its name and stays under
// the root; any other lookup walks the tree as before and notes what it finds.
struct NameTable {
  QPointer<QWidget> root;
  QHash<QString, QPointer<QObject>> actions;
  QHash<QString, QPointer<QObject>> widgets;

  void Note(QObject* o) {
    const QString& name = o->objectName();
    if (name.isEmpty()) return;
    if (qobject_cast<QAction*>(o) != nullptr) {
      if (!actions.contains(name)) actions.insert(name, o);
    } else if (o->isWidgetType()) {
      if (!widgets.contains(name)) widgets.insert(name, o);
    }
  }
  // findChild's order: all direct children first, then each child's subtree in turn.
  void NoteUnder(const QObject* parent) {
    for (QObject* child : parent->children()) Note(child);
    for (QObject* child : parent->children()) NoteUnder(child);
  }
  void Build(QWidget* w) {
    root = w;
    actions.clear();
    widgets.clear();
    NoteUnder(w);
  }
  static QObject* Valid(const QHash<QString, QPointer<QObject>>& table, const QString& name, const QWidget* under) {
    const auto it = table.constFind(name);
    if (it == table.constEnd() || it->isNull()) return nullptr;
    QObject* o = it->data();
    if (o->objectName() != name) return nullptr;
    for (const QObject* p = o->parent(); p != nullptr; p = p->parent()) {
      if (p == under) return o;
    }
    return nullptr;
  }
};

NameTable& Names() {
  static NameTable table;
  return table;
}

}  // namespace main_window_states_detail

QObject* FindNamed(QWidget* root, const QString& name) {
  if (root == nullptr) return nullptr;
  main_window_states_detail::NameTable& names = main_window_states_detail::Names();
  if (names.root != root) names.Build(root);
  // An action of the name comes before a widget of it; a name the table does not answer
  // (an object made or renamed since) is looked up in the tree.
  if (QObject* a = names.Valid(names.actions, name, root)) return a;
  if (QObject* w = names.Valid(names.widgets, name, root)) return w;
  if (QAction* a = root->findChild<QAction*>(name)) {
    names.actions.insert(name, a);
    return a;
  }
  if (QWidget* w = root->findChild<QWidget*>(name)) {
    names.widgets.insert(name, w);
    return w;
  }
  return nullptr;
}

void SetNamedEnabled(QWidget* root, const QString& name, bool on) {
  QObject* o = FindNamed(root, name);
  if (auto* menu = qobject_cast<QMenu*>(o)) {
    // A menu is enabled through its title's action alone, as the window's own menu code
    // (ui::Menu) does. Its widget is never disabled: the title enabled again by that code
    // would leave it so, and the bar would then highlight the title and open nothing, and
    // a pop-up of it would grey every entry and hold the pointer.
    menu->menuAction()->setEnabled(on);
  } else if (auto* action = qobject_cast<QAction*>(o)) {
    action->setEnabled(on);
  } else if (auto* widget = qobject_cast<QWidget*>(o)) {
    widget->setEnabled(on);
  }
}

void SetNamedVisible(QWidget* root, const QString& name, bool on) {
  QObject* o = FindNamed(root, name);
  if (auto* menu = qobject_cast<QMenu*>(o)) {
    menu->menuAction()->setVisible(on);
  } else if (auto* action = qobject_cast<QAction*>(o)) {
    action->setVisible(on);
  } else if (auto* widget = qobject_cast<QWidget*>(o)) {
    widget->setVisible(on);
  }
}

bool NamedVisible(QWidget* root, const QString& name) {
  QObject* o = FindNamed(root, name);
  if (auto* menu = qobject_cast<QMenu*>(o)) return menu->menuAction()->isVisible();
  if (auto* action = qobject_cast<QAction*>(o)) return action->isVisible();
  if (auto* widget = qobject_cast<QWidget*>(o)) return !widget->isHidden();
  return false;
}

bool NamedEnabled(QWidget* root, const QString& name) {
  QObject* o = FindNamed(root, name);
  if (auto* menu = qobject_cast<QMenu*>(o)) return menu->menuAction()->isEnabled();
  if (auto* action = qobject_cast<QAction*>(o)) return action->isEnabled();
  if (auto* widget = qobject_cast<QWidget*>(o)) return widget->isEnabled();
  return false;
}

void ShowNoDbView() {
  using namespace main_window_states_detail;
  Engine& e = Eng();
  e.NoDatabaseOpen = true;
  Call(CHosts().clearUserBar2);
  e.CurrentUserIndex = -1;
  QWidget* m = Main();
  if (m == nullptr) return;
  SetNamedEnabled(m, QStringLiteral("mnuView"), false);
  for (const char* name : {"ReportList", "ReportPic", "MainList", "TreeWB", "MainGrid", "MReportList"})
    SetNamedVisible(m, QString::fromLatin1(name), false);
  if (auto* back = qobject_cast<QWidget*>(FindNamed(m, QStringLiteral("BackPic"))))
    back->move(-back->width() - 2000 / 15, back->y());
  for (const char* name : {"ubPic(0)", "ccErrPic", "RootInfPic", "ubPic(1)", "ubPic(2)", "MReportPic", "HScroll1",
                           "VScroll1", "FormListPic", "FormTreePic", "ListListPic", "RootsPic", "PleaseWaitText"})
    SetNamedVisible(m, QString::fromLatin1(name), false);
  // The system colour of the application workspace.
  m->setBackgroundRole(QPalette::Dark);
  EnableMainMenus(false);
  UpdateAdminMenus(false);
  SetNamedEnabled(m, QStringLiteral("mnuFile"), true);
  Call(CHosts().updateStatusBar);
  Call(CHosts().setCaption);
  EnableDbMenus(false);
  SetNamedEnabled(m, QStringLiteral("MainPic"), false);
}

void ShowWorkView() {
  using namespace main_window_states_detail;
  Eng().NoDatabaseOpen = false;
  QWidget* m = Main();
  if (m == nullptr) return;
  SetNamedEnabled(m, QStringLiteral("mnuView"), true);
  SetNamedEnabled(m, QStringLiteral("MainPic"), true);
  for (const char* name : {"MainStatus", "MainList", "BackPic"}) SetNamedVisible(m, QString::fromLatin1(name), true);
  const bool second = CHosts().secondListShown && CHosts().secondListShown();
  SetNamedVisible(m, QStringLiteral("RootInfPic"), !second);
  SetNamedVisible(m, QStringLiteral("MReportPic"), second);
  for (const char* name : {"FormListPic", "FormTreePic", "ListListPic"}) SetNamedVisible(m, QString::fromLatin1(name), true);
  EnableMainMenus(true);
  EnableDbMenus(true);
  // A database without users has no login to do this.
  UpdateAdminMenus(true);
  // The system colour of button faces.
  m->setBackgroundRole(QPalette::Button);
}

void EnableDbMenus(bool enabled) {
  QWidget* m = main_window_states_detail::Main();
  const int16_t net = Eng().NetMode;
  SetNamedEnabled(m, QStringLiteral("mnuDBOpt(0)"), enabled && net == 0);
  SetNamedEnabled(m, QStringLiteral("mnuDBOpt(1)"), enabled && net == 0);
  SetNamedEnabled(m, QStringLiteral("mnuImEx"), enabled && net == 0);
  SetNamedEnabled(m, QStringLiteral("mnuPrint"), enabled);
  SetNamedEnabled(m, QStringLiteral("mnuFile2(6)"), enabled && net == 0);
  SetNamedEnabled(m, QStringLiteral("mnuFile2(5)"), enabled && net != 2);
  SetNamedEnabled(m, QStringLiteral("mnuFile2(3)"), enabled);
}

void UpdateAdminMenus(bool) {
  QWidget* m = main_window_states_detail::Main();
  if (m == nullptr) return;
  auto full = [] { return Eng().neCurrentUserIsFullRights(false); };
  for (const char* name : {"mnuFile", "mnuRecord", "mnuFolder", "mnuAdd"}) SetNamedVisible(m, QString::fromLatin1(name), true);
  SetNamedVisible(m, QStringLiteral("mnuMod"), full());
  for (const char* name : {"mnuOpt", "mnuREp", "mnuView"}) SetNamedVisible(m, QString::fromLatin1(name), true);
  SetNamedVisible(m, QStringLiteral("mnuTS_Conf(1)"), full());
  SetNamedVisible(m, QStringLiteral("mnuTS_Conf(2)"), full());
  SetNamedVisible(m, QStringLiteral("mnuTS_Conf(4)"), full());
  SetNamedVisible(m, QStringLiteral("mnuTS_Conf(3)"), true);
  SetNamedVisible(m, QStringLiteral("mnuTS_Conf(2)"),
                  NamedVisible(m, QStringLiteral("mnuTS_Conf(3)")) || NamedVisible(m, QStringLiteral("mnuTS_Conf(4)")));
  SetNamedVisible(m, QStringLiteral("mnuTS_Conf(0)"), NamedVisible(m, QStringLiteral("mnuTS_Conf(1)")));
  SetNamedVisible(m, QStringLiteral("mnuRepM(3)"), full());
  SetNamedVisible(m, QStringLiteral("mnuRepM(4)"), full());
  // The form designer's entry is hidden from the start and shows only while a database is
  // open for someone who may change its forms.
  SetNamedVisible(m, QStringLiteral("mnuDesigner(0)"), !Eng().NoDatabaseOpen && full());
}

void EnableMainMenus(bool enabled) {
  QWidget* m = main_window_states_detail::Main();
  const Engine& e = Eng();
  for (const char* name : {"mnuFile", "mnuAdd", "mnuOpt", "mnuREp", "mnuFolder"})
    SetNamedEnabled(m, QString::fromLatin1(name), enabled);
  SetNamedEnabled(m, QStringLiteral("mnuMod"), enabled && e.NetMode == 0);
  // A folder loaded without access or unreadable lists no records to act on.
  const bool noRecords = e.RootNow.state != 0;
  SetNamedEnabled(m, QStringLiteral("mnuRecord"), enabled && !noRecords && !e.RootNow.recordIds.empty());
}

void EnableMainList(bool enabled) {
  QWidget* m = main_window_states_detail::Main();
  if (m == nullptr) return;
  for (const char* name : {"ubBackPic(0)", "MainList", "MainPic"}) SetNamedEnabled(m, QString::fromLatin1(name), enabled);
  m->setEnabled(enabled);
}

void UnloadAllForms() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  // The windows of a database, in the order they go. The record windows and the wizard
  // windows are not among them: each of those is a window of its own (the record windows'
  // pool, a wizard per use), and they end with their own run.
  static const char* const kWindows[] = {
      "AttForm",     "AreaForm",   "CodeForm",      "DBProps",         "FindForm",       "ImForm",
      "InputIcoForm", "IntroForm", "NetForm",       "OptionsForm",     "ParserForm",     "PrinterForm",
      "ReportForm",  "ScriptForm", "SelectActForm", "SelectFieldForm", "SelectRootForm", "SlideForm",
      "StringForm",  "SortForm",   "TextOutForm",   "TipForm",         "TimerForm",      "TFForm",
      "tsForm",      "LoginForm"};
  for (const char* name : kWindows) {
    const QString wanted = QString::fromLatin1(name);
    // Each is closed as its close box closes it (a window shown modally leaves its own loop
    // with its cancel); one that is not on the screen has nothing to close.
    std::vector<QPointer<QWidget>> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->objectName() == wanted) shown.emplace_back(w);
    for (const QPointer<QWidget>& w : shown)
      if (w && w->isVisible()) w->close();
  }
}

int WorkModeCount() { return main_window_states_detail::workModeCount; }
void ResetWorkModeCount() { main_window_states_detail::workModeCount = 0; }

void PrepareWorkMode(bool) {
  using namespace main_window_states_detail;
  Engine& e = Eng();
  CommandsHosts& h = CHosts();
  QWidget* m = Main();
  ++workModeCount;
  e.PreparingWorkMode = true;
  // Record commands act for the main window until a record window takes over.
  if (m != nullptr) ActiveHostWindow() = m;
  Call(h.clearUserBar2);
  SetNamedVisible(m, QStringLiteral("FormTreePic"), true);
  SetNamedEnabled(m, QStringLiteral("mnuFile"), true);
  Call(h.loadUserButtonBar);
  if (workModeCount == 1) Call(h.drawRecordBar);
  Call(h.resetElementControls);
  Call(h.updateFolderTree);
  Call(h.setTableSheetMenu);
  Call(h.resetFormulaError);
  e.RecordNow.id = -1;
  Call(h.applyFolderTreeFont);
  e.neLoadRoot(kTopFolderId, e.RootNow, false, false);
  const int32_t first = e.RootNow.subFolderIds.empty() ? 0 : e.RootNow.subFolderIds.front();
  if (h.setRoot) h.setRoot(first);
  SetNamedVisible(m, QStringLiteral("ubPic(0)"), true);
  SetNamedVisible(m, QStringLiteral("RecNLab"), true);
  Call(h.setQueryMenu);
  if (h.setReport) h.setReport(e.QueryResultsShown);
  Call(h.setViewMenu);
  Call(h.layOut);
  Call(h.onlyOneRecSelected);
  Call(h.restoreExpandedFolders);
  ShowWorkView();
  const bool second = h.secondListShown && h.secondListShown();
  SetNamedVisible(m, QStringLiteral("MainGrid"), !second);
  SetNamedVisible(m, QStringLiteral("MReportList"), second);
  Call(h.setCaption);
  if (m != nullptr && m->isVisible()) SafeSetFocus(qobject_cast<QWidget*>(FindNamed(m, QStringLiteral("MainList"))));
  e.PreparingWorkMode = false;
  Call(h.layOut);
}

bool& DesignerOpen() {
  static bool open = false;
  return open;
}

void EnterDesignMode() {
  Eng().RecordWindowsReset = true;
  // The edition may take the command; without one that does, the designer is prepared
  // through the dispatcher directly.
  const bool taken = CHosts().editionCommand && CHosts().editionCommand("designer", "designerPrepareEditMode");
  if (!taken && CHosts().dispatchActionCommand) CHosts().dispatchActionCommand("designerPrepareEditMode");
}

}  // namespace qen
