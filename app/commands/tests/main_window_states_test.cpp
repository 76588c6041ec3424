// The main window's states, its menu rules, the work view, the mode switch and the
// progress display, on a stand-in window that carries the main window's names.
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>

#include "app/commands/main_window_states.h"
#include "app/commands/progress.h"
#include "app/commands/tests/commands_test_support.h"
#include "app/core/language_texts.h"
#include "platform/os/clock.h"

namespace qen::test {
namespace {

// A window with the controls and menu entries that the rules reach by name.
class NamedMainWindow : public QWidget {
 public:
  // Everything is created with the window as direct or indirect parent, so Qt deletes the controls
  // together with it. The rules reach them through the object name, so a menu or action whose
  // title alone is set would not be found.
  NamedMainWindow() {
    setObjectName("MainForm");
    resize(600, 400);
    auto* bar = new QMenuBar(this);
    for (const char* name : {"mnuFile", "mnuRecord", "mnuFolder", "mnuAdd", "mnuMod", "mnuOpt", "mnuREp", "mnuView"}) {
      QMenu* m = bar->addMenu(QString::fromLatin1(name));
      m->setObjectName(QString::fromLatin1(name));
    }
    // These actions hang on the window itself and not in a menu. The number in parentheses is part
    // of the plain name, so "mnuFile2(3)" must be spelled exactly so in a lookup.
    for (const char* name : {"mnuDBOpt(0)", "mnuDBOpt(1)", "mnuImEx", "mnuPrint", "mnuFile2(3)", "mnuFile2(5)",
                             "mnuFile2(6)", "mnuTS_Conf(0)", "mnuTS_Conf(1)", "mnuTS_Conf(2)", "mnuTS_Conf(3)",
                             "mnuTS_Conf(4)", "mnuRepM(3)", "mnuRepM(4)"}) {
      auto* a = new QAction(QString::fromLatin1(name), this);
      a->setObjectName(QString::fromLatin1(name));
    }
    for (const char* name : {"MainList", "MainPic", "MainGrid", "MReportList", "ReportList", "ReportPic", "TreeWB",
                             "BackPic", "RootInfPic", "MReportPic", "FormListPic", "FormTreePic", "ListListPic",
                             "ubPic(0)", "ubBackPic(0)", "MainStatus", "RecNLab", "RootsPic"}) {
      auto* w = new QWidget(this);
      w->setObjectName(QString::fromLatin1(name));
    }
    // The bar lies inside the panel and shows and hides with it, while the caption is a child of
    // the window and needs its own hide. Without the explicit hide calls, isHidden would answer
    // false for these children even though the window is never shown here.
    auto* wait = new QWidget(this);
    wait->setObjectName("PleaseWaitPic");
    wait->hide();
    auto* progress = new QProgressBar(wait);
    progress->setObjectName("PleaseWaitBar");
    auto* text = new QLabel(this);
    text->setObjectName("PleaseWaitText");
    text->hide();
  }
};

// Gives each test a fresh window, a progress state and work-mode count set back to the start, and
// a clock that moves only when the test says so.
class MainWindowStatesTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    window_ = std::make_unique<NamedMainWindow>();
    // Reads window_ at each call, so the host follows whatever window the fixture holds at that
    // moment.
    CHosts().mainWindow = [this] { return window_.get(); };
    ResetProgress();
    SetProgressClock(&clock_);
    ResetWorkModeCount();
  }
  void TearDown() override {
    // The progress code holds a bare pointer to clock_, which dies with the fixture, so it is
    // detached first. The window goes last because the mainWindow callback can still hand it out
    // while the base class tears down.
    SetProgressClock(nullptr);
    ResetProgress();
    CommandsTest::TearDown();
    window_.reset();
  }
  bool Enabled(const char* name) { return NamedEnabled(window_.get(), QString::fromLatin1(name)); }
  bool Visible(const char* name) { return NamedVisible(window_.get(), QString::fromLatin1(name)); }
  // No real time passes. The seconds are cut to whole milliseconds, so 0.6 moves the clock by 600
  // ms.
  void Wait(double seconds) { clock_.Advance(std::chrono::milliseconds(static_cast<int>(seconds * 1000))); }

  std::unique_ptr<NamedMainWindow> window_;
  os::ManualClock clock_;
};

// A lookup by name answers what the window holds now, though earlier lookups have seen
// the window as it was: a control replaced, renamed, moved to another window or added
// since, a name that an action and a widget share, and another window.
TEST_F(MainWindowStatesTest, LookupsByNameFollowTheWindowAsItChanges) {
  QWidget* m = window_.get();
  auto* sharedAction = new QAction(m);
  sharedAction->setObjectName("ReportPic");  // an action comes before a widget of its name
  ASSERT_NE(FindNamed(m, "MainGrid"), nullptr);  // the window's names are now known
  NamedMainWindow other;
  QWidget elsewhere;

  // This lookup must come before the changes below: only then could an answer remembered from
  // earlier differ from what the window now holds.
  QObject* const oldGrid = FindNamed(m, "MainGrid");
  delete oldGrid;
  auto* newGrid = new QWidget(m);
  newGrid->setObjectName("MainGrid");
  auto* renamed = qobject_cast<QWidget*>(FindNamed(m, "RootsPic"));
  renamed->setObjectName("RootsPicOld");
  auto* moved = qobject_cast<QWidget*>(FindNamed(m, "RecNLab"));
  // The new parent owns the control from here on and deletes it at the end of the test.
  moved->setParent(&elsewhere);
  // Placed below BackPic and not directly below the window, so the search has to go deeper than
  // the first level.
  auto* added = new QWidget(qobject_cast<QWidget*>(FindNamed(m, "BackPic")));
  added->setObjectName("CornerPic");

  // The order of the cases matters: the root switches from the first window to others and back, so
  // an answer kept for one window would show up as wrong for the next.
  const struct {
    const char* name;
    QWidget* root;
    QObject* expected;
  } cases[] = {
      {"MainGrid", m, newGrid},
      {"RootsPic", m, nullptr},
      {"RootsPicOld", m, renamed},
      {"RecNLab", m, nullptr},
      {"RecNLab", &elsewhere, moved},
      {"CornerPic", m, added},
      {"ReportPic", m, sharedAction},
      {"MainGrid", &other, other.findChild<QWidget*>("MainGrid")},
      {"MainGrid", m, newGrid},  // back on the first window
      {"NoSuchControl", m, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindNamed(c.root, QString::fromLatin1(c.name)), c.expected);
  }
  // The setter by name must reach the replacement too, not the deleted control.
  SetNamedVisible(m, "MainGrid", false);
  EXPECT_TRUE(newGrid->isHidden());
}

TEST_F(MainWindowStatesTest, DatabaseMenusFollowTheNetworkMode) {
  struct Case {
    int16_t net;
    std::vector<const char*> on, off;
  };
  // Each case splits the same seven names into on and off. mnuPrint and mnuFile2(3) stay on in all
  // three modes, while mnuFile2(5) goes off only in mode 2.
  const std::vector<Case> cases = {
      {0, {"mnuDBOpt(0)", "mnuDBOpt(1)", "mnuImEx", "mnuPrint", "mnuFile2(3)", "mnuFile2(5)", "mnuFile2(6)"}, {}},
      {1, {"mnuPrint", "mnuFile2(3)", "mnuFile2(5)"}, {"mnuDBOpt(0)", "mnuDBOpt(1)", "mnuImEx", "mnuFile2(6)"}},
      {2, {"mnuPrint", "mnuFile2(3)"}, {"mnuDBOpt(0)", "mnuDBOpt(1)", "mnuImEx", "mnuFile2(5)", "mnuFile2(6)"}},
  };
  for (const Case& c : cases) {
    Eng().NetMode = c.net;
    EnableDbMenus(true);
    for (const char* n : c.on) EXPECT_TRUE(Enabled(n)) << c.net << " " << n;
    for (const char* n : c.off) EXPECT_FALSE(Enabled(n)) << c.net << " " << n;
  }
  // NetMode is still 2 from the last case, where mnuPrint was on, so its going off here comes from
  // the flag alone.
  EnableDbMenus(false);
  EXPECT_FALSE(Enabled("mnuPrint"));
}

TEST_F(MainWindowStatesTest, AdminMenusHideForUsersWithoutFullRights) {
  Engine& e = Eng();
  ASSERT_GE(e.groupCount, 1);
  DbGroup readers;
  readers.id = 77;
  readers.accessLevel = 2;
  readers.name = "Readers";
  e.Groups.push_back(readers);
  // The counts are fields of their own beside the vectors and must be brought into step after each
  // push_back.
  e.groupCount = static_cast<int32_t>(e.Groups.size());
  DbUser clerk;
  clerk.id = 55;
  clerk.groupId = 77;
  clerk.name = "clerk";
  e.Users.push_back(clerk);
  e.userCount = static_cast<int32_t>(e.Users.size());
  // The current user is a position in Users, not an id: with two users the clerk is at 1, although
  // his id is 55.
  e.CurrentUserIndex = e.userCount - 1;
  for (bool flag : {true, false}) {
    UpdateAdminMenus(flag);
    for (const char* n : {"mnuMod", "mnuTS_Conf(0)", "mnuTS_Conf(1)", "mnuTS_Conf(4)", "mnuRepM(3)", "mnuRepM(4)"})
      EXPECT_FALSE(Visible(n)) << n;
    // Its second rule finds item 3 visible.
    for (const char* n : {"mnuFile", "mnuTS_Conf(2)", "mnuTS_Conf(3)", "mnuView"}) EXPECT_TRUE(Visible(n)) << n;
  }
  // With no current user the entries hidden above must come back, so the update has to show them
  // as well as hide them.
  e.CurrentUserIndex = -1;
  UpdateAdminMenus(true);
  EXPECT_TRUE(Visible("mnuMod"));
  EXPECT_TRUE(Visible("mnuTS_Conf(0)"));
}

TEST_F(MainWindowStatesTest, NoDatabaseViewThenWorkViewOfTheOpenDatabase) {
  ShowNoDbView();
  // Writes the state of each named child as one string, such as "MainListhd " for hidden and
  // disabled, so that a second ShowNoDbView can be compared with the first as a whole.
  const auto dump = [this] {
    std::string s;
    for (QObject* o : window_->findChildren<QObject*>()) {
      if (o->objectName().isEmpty()) continue;
      s += o->objectName().toStdString() + (NamedVisible(window_.get(), o->objectName()) ? "v" : "h") +
           (NamedEnabled(window_.get(), o->objectName()) ? "e " : "d ");
    }
    return s;
  };
  const std::string once = dump();
  ShowNoDbView();
  EXPECT_EQ(dump(), once);
  EXPECT_TRUE(Eng().NoDatabaseOpen);
  EXPECT_EQ(Eng().CurrentUserIndex, -1);
  EXPECT_FALSE(Visible("MainList"));
  EXPECT_TRUE(Enabled("mnuFile"));
  EXPECT_FALSE(Enabled("mnuView"));
  EXPECT_FALSE(Enabled("mnuPrint"));

  // The work view starts at the first sub-folder of the top folder, after the record and
  // form of the previous database are forgotten; the record bar is drawn once per run.
  MakeFolder(kTopFolderId, "Rooms");
  MakeFolder(kTopFolderId, "Guests");
  const int32_t first = Folder(kTopFolderId).subFolderIds.front();
  std::vector<std::string> steps;
  int32_t shown = 0;
  bool second = true;
  // The callbacks hold references to locals of this test, so they may run only while its body
  // does.
  CHosts().drawRecordBar = [&] { steps.push_back("bar"); };
  CHosts().setRoot = [&](int32_t id) {
    // The record id is noted at the moment the root is set, which makes the order visible: the 99
    // put in below must already be -1 by then.
    steps.push_back("root record " + std::to_string(Eng().RecordNow.id));
    shown = id;
  };
  CHosts().secondListShown = [&] { return second; };
  Eng().RecordNow.id = 99;
  PrepareWorkMode();
  EXPECT_EQ(shown, first);
  EXPECT_FALSE(Eng().NoDatabaseOpen);
  EXPECT_FALSE(Eng().PreparingWorkMode);
  EXPECT_TRUE(Visible("MReportList"));
  EXPECT_TRUE(Visible("MReportPic"));
  EXPECT_FALSE(Visible("MainGrid"));
  EXPECT_FALSE(Visible("RootInfPic"));
  EXPECT_TRUE(Enabled("mnuView"));
  // The answer of secondListShown decides which control fills the view: true gives MReportList
  // without MainGrid, false brings MainGrid back.
  second = false;
  PrepareWorkMode();
  EXPECT_TRUE(Visible("MainGrid"));
  // Two preparations give two root steps but a single "bar". The count of 2 relies on the reset in
  // SetUp.
  EXPECT_EQ(steps, (std::vector<std::string>{"bar", "root record -1", "root record -1"}));
  EXPECT_EQ(WorkModeCount(), 2);
}

TEST_F(MainWindowStatesTest, DesignModeMarksRecordWindowsWhetherOrNotTheDesignerOpens) {
  std::vector<std::string> asked;
  CHosts().editionCommand = [&](const std::string& c, const std::string& a) {
    asked.push_back(c + " " + a);
    return false;  // the designer refuses
  };
  // Cleared first, so that a true afterwards can only come from EnterDesignMode, even though the
  // designer answers false.
  Eng().RecordWindowsReset = false;
  EnterDesignMode();
  EXPECT_TRUE(Eng().RecordWindowsReset);
  EXPECT_EQ(asked, (std::vector<std::string>{"designer designerPrepareEditMode"}));
}

TEST_F(MainWindowStatesTest, ProgressTimeline) {
  auto* bar = window_->findChild<QProgressBar*>("PleaseWaitBar");
  auto* caption = window_->findChild<QLabel*>("PleaseWaitText");
  // Short operations change nothing on screen.
  SetProgress("10", "Loading", false);
  // 0.3 s is below the point where input is switched off, and the "100" ends the operation, so the
  // next call starts its timing anew.
  Wait(0.3);
  SetProgress("100", "", false);
  EXPECT_TRUE(window_->isEnabled());
  EXPECT_FALSE(Progress().ProgressShown);

  // 0 s first call, 0.6 s busy (input off, no panel), 1.2 s held back, 1.7 s panel shows.
  SetProgress("5", "Loading", false);
  Wait(0.6);
  SetProgress("20", "Loading", false);
  // ProgressShown already turns true in the busy stage, when input is off but the panel is still
  // hidden; it does not tell whether the panel can be seen.
  EXPECT_TRUE(Progress().ProgressShown);
  EXPECT_FALSE(window_->isEnabled());
  EXPECT_TRUE(window_->findChild<QWidget*>("PleaseWaitPic")->isHidden());
  Wait(0.6);
  SetProgress("30", "Loading", false);
  Wait(0.6);
  SetProgress("42.7", "Loading", false);
  EXPECT_FALSE(window_->findChild<QWidget*>("PleaseWaitPic")->isHidden());
  EXPECT_TRUE(window_->findChild<QWidget*>("MainStatus")->isHidden());
  // The fraction is cut off, not rounded: "42.7" gives 42 in the bar and in the caption.
  EXPECT_EQ(bar->value(), 42);
  EXPECT_EQ(caption->text(), "Loading. 42% " + txtGet(815, 2) + ". " + txtGet(815, 0));
  // Within half a second nothing is redrawn, even when immediate.
  Wait(0.2);
  SetProgress("90", "", true);
  EXPECT_EQ(bar->value(), 42);
  // The end is not held back by the half-second limit: only 0.2 s after the last drawing it gives
  // input back and swaps the panel for MainStatus.
  SetProgress("100", "", false);
  EXPECT_TRUE(window_->isEnabled());
  EXPECT_TRUE(window_->findChild<QWidget*>("PleaseWaitPic")->isHidden());
  EXPECT_FALSE(window_->findChild<QWidget*>("MainStatus")->isHidden());

  // Immediate with a plain percentage: the panel at once, the caption without a percent.
  std::string percent = "?42";
  // The leading question mark is what leaves the percentage out of the caption; the bar still
  // takes the 42.
  SetProgress(percent, "Sorting", true);
  EXPECT_EQ(bar->value(), 42);
  EXPECT_EQ(caption->text(), "Sorting. " + txtGet(815, 0));
  std::string negative = "-5";
  // The text is passed as a variable because the call writes back into it: a negative value comes
  // back as "1".
  SetProgress(negative, "", false);
  EXPECT_EQ(negative, "1");
  SetProgress("100", "", false);
}

TEST_F(MainWindowStatesTest, ProgressScopesEndOnEveryExitAndNest) {
  try {
    ProgressScope operation;
    operation.Report(10, "Import", true);
    EXPECT_FALSE(window_->isEnabled());
    // Unwinding destroys the scope before the handler is entered, so the operation has ended
    // without any "100" being reported.
    throw std::runtime_error("the import failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(window_->isEnabled());
  EXPECT_FALSE(Progress().ProgressShown);

  {
    ProgressScope outer;
    outer.Report(10, "Outer", true);
    {
      ProgressScope inner;
      inner.Report(50, "Inner", true);
      // The engine's own end of a step inside the outer operation.
      SetProgress("200", "", false);
    }
    // Neither the "200" nor the end of the inner scope may release the window, since the outer
    // operation is still running. Input returns only when the outermost scope is left.
    EXPECT_FALSE(window_->isEnabled());
    EXPECT_TRUE(Progress().ProgressShown);
  }
  EXPECT_TRUE(window_->isEnabled());
  EXPECT_FALSE(Progress().ProgressShown);
}

}  // namespace
}  // namespace qen::test
