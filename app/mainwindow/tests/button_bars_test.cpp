// The user button bars on the real window: layout widths measured from the bar font,
// hover and pressed looks copied from the sheet, clicks that run their action, drop-downs
// run on the next bar-timer tick, hot keys and their refusals, right clicks that open the
// editor (or beep), refusals while busy, and the timers that run only with work.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>

#include <map>

#include "app/commands/commands_hosts.h"
#include "app/commands/dialog_state.h"
#include "app/commands/progress.h"
#include "app/core/property_string.h"
#include "app/core/status_bar.h"
#include "app/engine/queries.h"
#include "app/mainwindow/button_bar_data.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/scripts/action_text.h"
#include "app/scripts/variables.h"
#include "app/scripts/script_wide.h"
#include "app/core/language_texts.h"
#include "app/scripts/action_runner.h"
#include "app/commands/field_matching.h"
#include "app/commands/input_form.h"
#include "app/commands/list_picker.h"
#include "app/engine/record_operations.h"
#include "app/importexport/import_database.h"
#include "app/mainwindow/folder_tree_view.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/network/net_module.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/timer.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tree_view.h"
#include "platform/os/clock.h"

namespace qen::test {
namespace button_bars_test_detail {

using platform::dialogs::Answer;
constexpr int kPx = 15;

BarButton Slot(const std::string& caption, const std::string& action, int16_t type = 0, int16_t hotKey = 0,
               const std::string& icon = std::string(), const std::string& props = std::string()) {
  BarButton b;
  b.caption = caption;
  b.action = action;
  b.type = type;
  b.hotKey = hotKey;
  b.iconKey = icon;
  b.props = props;
  b.tip = caption.empty() ? std::string() : "Tip of " + caption;
  return b;
}

UserButtonBar Bar(const std::vector<BarButton>& entries) {
  UserButtonBar bar;
  bar.count = static_cast<int16_t>(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) bar.buttons[i] = entries[i];
  return bar;
}

std::string Hit(const std::string& value) { return BuildActionString("var_str", {"hits", "", value}); }
std::string Hits() { return GetVarValue(GlobalVarStore(), "hits", false, false, true); }
const std::string kOnlyGroup9 = [] {
  std::string props;
  ParSet(props, "only_for_groups", "1");
  ParSet(props, "groups", "9");
  return props;
}();

class ButtonBarTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    StartWithSample();
    window_->TimersIgnoreActiveWindow = true;
    AddGlobalVarName("hits");
    SetVarValue(GlobalVarStore(), "hits", "", true);
    // Bar 0 as the head keeps it: a button with a hot key and an icon, a groove, a button
    // with a drop-down (an entry, a separator line, an entry only group 9 may see, another
    // entry), two grooves and a plain button.
    const UserButtonBar bar = Bar({
        Slot("Next part", BuildActionString("tabnext", {}), 0, 2048 + 113, "form"),
        Slot("", "", 2),
        Slot("More", Hit("more"), 0),
        Slot("First entry", Hit("first"), 1, 114),
        Slot("", "", 2),
        Slot("Hidden entry", Hit("hidden"), 1, 119, "", kOnlyGroup9),
        Slot("Last entry", Hit("last"), 1, 256 + 115),
        Slot("", "", 2),
        Slot("", "", 2),
        Slot("Plain", Hit("plain"), 0, 116),
    });
    BarToHead(bar, Eng().HeadData);
    CHosts().loadUserButtonBar();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), ui::test::kPatientWaitMs));
  }

  // A user of a group with read rights only (group 5); group 9 is another group.
  void LogInAsReader() { LogInAsNewUser(5, 1, "Readers", 55, "reader"); }

  const MainForm::ButtonGeometry& G(int bar, int slot) { return window_->UserButtonGeometry(bar, slot); }
  // The centre of a slot's button on its bar, in pixels.
  QPoint Centre(int bar, int slot) {
    const MainForm::ButtonGeometry& g = G(bar, slot);
    return QPoint((g.left + g.width / 2) / kPx, 12);
  }
  // The button's rectangle on the visible bar and in a row of the sheet (pixels).
  QImage OnBar(int bar, int slot) {
    const MainForm::ButtonGeometry& g = G(bar, slot);
    return c().ubPic[bar]->image().copy(g.left / kPx, 0, g.width / kPx, 27);
  }
  QImage InSheet(int bar, int slot, int row) {
    const MainForm::ButtonGeometry& g = G(bar, slot);
    return c().ubBackPic[bar]->image().copy(g.left / kPx, 27 * row, g.width / kPx, 27);
  }
  // The pointer moved onto a bar the way the user moves it, the pointer's own position
  // included: the bar timer reads that to notice the pointer leaving the bar, and on a
  // slow machine it may tick before the test looks. The window lays its panes out on
  // events of its own, which a slow machine may not have handled yet, with another pane
  // lying over the bar for a while: the move waits until the bar is what lies there.
  // The move itself goes straight to the bar, with no events of others run in between.
  void PointAt(ui::PictureBox& bar, QPoint at) {
    EXPECT_TRUE(ui::test::waitUntil([&] { return QApplication::widgetAt(bar.mapToGlobal(at)) == &bar; }))
        << "the bar is not what lies under " << at.x() << "," << at.y();
    QCursor::setPos(bar.mapToGlobal(at));
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(bar.mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&bar, &move);
  }
  void Ticks(int n = 3) {
    for (int i = 0; i < n; ++i) window_->vzTimer_Timer();
  }
};

// Widths follow the bar font: a caption adds its width and 5 px, an icon 21 px, a
// drop-down 9 px, every stored width one pixel more than the box; grooves push the next
// button 7 px each; entries and separators before entries take no room.
TEST_F(ButtonBarTest, LayoutWidthsFollowTheFontAndTheSlotKinds) {
  ui::PictureBox& sheet = *c().ubBackPic[0];
  const auto text = [&](const char* caption) { return static_cast<int32_t>(sheet.TextWidth(QString::fromLatin1(caption))); };
  EXPECT_EQ(G(0, 0).left, 1 * kPx);
  EXPECT_EQ(G(0, 0).width, 21 * kPx + text("Next part") + 6 * kPx);
  EXPECT_FALSE(G(0, 0).dropDown);
  EXPECT_EQ(G(0, 2).left, G(0, 0).left + G(0, 0).width + 7 * kPx) << "one groove between";
  EXPECT_TRUE(G(0, 2).dropDown);
  EXPECT_EQ(G(0, 2).width, text("More") + 5 * kPx + 9 * kPx + 1 * kPx);
  for (int entry : {3, 4, 5, 6}) EXPECT_EQ(G(0, entry).width, 0) << "slot " << entry << " is in the drop-down";
  EXPECT_EQ(G(0, 9).left, G(0, 2).left + G(0, 2).width + 14 * kPx) << "two grooves 7 px apart";
  EXPECT_EQ(G(0, 9).width, text("Plain") + 6 * kPx);
  EXPECT_EQ(c().ubPic[0]->height(), 27);
  // A window wider than the bar gets the bar drawn across its width.
  window_->resize(c().ubPic[0]->width() + 200, window_->height());
  EXPECT_GE(c().ubPic[0]->width(), window_->width());
  EXPECT_EQ(c().ubPic[0]->image().pixel(window_->width() - 2, 5), c().ubBackPic[0]->image().pixel(window_->width() - 2, 5));

  // A button without icon and caption takes 1 px; an icon alone 22 px; the last slot has
  // no drop-down even when it is followed by nothing; a slot only for another group takes
  // no room and cannot be hit.
  LogInAsReader();
  window_->UserButtonBars[0] = Bar({Slot("", Hit("a")), Slot("", Hit("b"), 0, 0, "form"),
                                    Slot("Secret", Hit("c"), 0, 0, "", kOnlyGroup9), Slot("Z", Hit("z"))});
  window_->RedrawButtonBar(0);
  EXPECT_EQ(G(0, 0).width, 1 * kPx);
  EXPECT_EQ(G(0, 1).width, 22 * kPx);
  EXPECT_EQ(G(0, 1).left, G(0, 0).left + G(0, 0).width);
  EXPECT_EQ(G(0, 2).width, 0);
  EXPECT_EQ(G(0, 3).left, G(0, 1).left + G(0, 1).width) << "the hidden slot takes no room";
  EXPECT_FALSE(G(0, 3).dropDown);
  EXPECT_EQ(window_->HitTestButtonBar(0, G(0, 1).left + G(0, 1).width + 5, 100), 3);

  // Nothing the reader may see on the bar: the bar has no height.
  window_->UserButtonBars[0] = Bar({Slot("", "", 2), Slot("Entry", Hit("e"), 1), Slot("Secret", Hit("c"), 0, 0, "", kOnlyGroup9)});
  window_->RedrawButtonBar(0);
  EXPECT_EQ(c().ubPic[0]->height(), 0);
}

// A toolbar import replaces the database bar and shows it at once.
TEST_F(ButtonBarTest, AToolbarImportShowsTheImportedBar) {
  ASSERT_EQ(window_->UserButtonBars[0].buttons[0].caption, "Next part");
  wkqImportToolbar((program_ + "Quenmain/example.qen").toStdString(), true);
  const UserButtonBar imported = BarFromHead(Eng().HeadData);
  ASSERT_NE(imported.buttons[0].caption, "Next part");
  EXPECT_EQ(window_->UserButtonBars[0].count, imported.count);
  EXPECT_EQ(window_->UserButtonBars[0].buttons[0], imported.buttons[0]);
  ASSERT_GT(G(0, 0).width, 0);
  EXPECT_EQ(OnBar(0, 0), InSheet(0, 0, 0));
}

// Hover and press copy the button's rectangle of the second and third sheet rows; a
// release over the button runs its action; the tooltip names the hot key.
TEST_F(ButtonBarTest, HoverAndPressShowTheSheetRowsAndAClickRuns) {
  ui::PictureBox& bar = *c().ubPic[0];
  ASSERT_EQ(window_->FormFormPart, 0);
  EXPECT_EQ(OnBar(0, 0), InSheet(0, 0, 0));
  ASSERT_NE(InSheet(0, 0, 1), InSheet(0, 0, 0)) << "the hover look differs from the plain one";
  ASSERT_NE(InSheet(0, 0, 2), InSheet(0, 0, 1));
  PointAt(bar, Centre(0, 0));
  EXPECT_EQ(window_->BarMouse[0].hovered, 0);
  EXPECT_EQ(OnBar(0, 0), InSheet(0, 0, 1));
  EXPECT_EQ(OnBar(0, 2), InSheet(0, 2, 0)) << "only the hovered button changes";
  EXPECT_EQ(bar.toolTip().toStdString(), "Tip of Next part  (Ctrl+" + KeyNames()[113].toStdString() + ")");
  ui::test::saveGallery(*window_, "MainForm", "buttonbars_hover");
  QTest::mousePress(&bar, Qt::LeftButton, {}, Centre(0, 0));
  EXPECT_EQ(OnBar(0, 0), InSheet(0, 0, 2));
  ui::test::saveGallery(*window_, "MainForm", "buttonbars_pressed");
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, Centre(0, 0));
  EXPECT_EQ(window_->FormFormPart, 1) << "the button's action showed the next part";
  EXPECT_EQ(OnBar(0, 0), InSheet(0, 0, 1));
  // Moving on to the next button gives the first its plain look back.
  PointAt(bar, Centre(0, 9));
  EXPECT_EQ(OnBar(0, 0), InSheet(0, 0, 0));
  EXPECT_EQ(OnBar(0, 9), InSheet(0, 9, 1));
  PointAt(bar, Centre(0, 2));
  EXPECT_EQ(bar.toolTip(), "Tip of More") << "no hot key: the tip alone";

  // While a long operation is busy a click shows the looks but runs nothing.
  Progress().ProgressBusy = true;
  QTest::mouseClick(&bar, Qt::LeftButton, {}, Centre(0, 0));
  Progress().ProgressBusy = false;
  EXPECT_EQ(window_->FormFormPart, 1);
  EXPECT_EQ(OnBar(0, 0), InSheet(0, 0, 1));

  // The pointer elsewhere: the bar's tick gives the plain look back and forgets the bar.
  window_->TrackButtonBarLeave(c().MainGrid);
  EXPECT_FALSE(window_->BarMouse[0].inside);
  EXPECT_EQ(OnBar(0, 0), InSheet(0, 0, 0));
  EXPECT_TRUE(bar.toolTip().isEmpty());
  ui::test::saveGallery(*window_, "MainForm", "buttonbars");
}

// A button with a drop-down lists the entries open to the user (separator lines kept);
// the choice runs on the next bar-timer tick, not from the menu.
TEST_F(ButtonBarTest, DropDownListsAllowedEntriesAndRunsTheChoiceOnTheNextTick) {
  // Full rights see every entry, whatever its groups say.
  int entries = 0;
  ui::DialogDriver::onNextPopup([&](QMenu& menu) {
    for (QAction* a : menu.actions()) entries += a->isVisible() && !a->isSeparator() ? 1 : 0;
    ui::DialogDriver::dismiss(menu);
  });
  QTest::mouseClick(c().ubPic[0], Qt::LeftButton, {}, Centre(0, 2));
  EXPECT_EQ(entries, 3);
  LogInAsReader();
  window_->RedrawButtonBar(0);
  QStringList listed;
  // What the choice left behind, seen the moment the menu has handled it: the bar timer may
  // tick as soon as the menu is gone.
  struct AfterChoice {
    int16_t slot = 0, bar = -1;
    std::string hits = "?";
    bool timerAwake = false;
  } after;
  ui::DialogDriver::onNextPopup([&](QMenu& menu) {
    for (QAction* a : menu.actions())
      if (a->isVisible()) listed << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_TRUE(ui::DialogDriver::chooseEntry(menu, QStringLiteral("ubMenuItem(2)")));
    after = {window_->ButtonMenuPendingSlot, window_->ButtonMenuPendingBar, Hits(), c().vzTimer->isActive()};
  });
  QTest::mouseClick(c().ubPic[0], Qt::LeftButton, {}, Centre(0, 2));
  EXPECT_EQ(listed, (QStringList{"First entry\t" + KeyNames()[114], "-", "Last entry\tShift+" + KeyNames()[115]}));
  EXPECT_EQ(after.slot, 6);
  EXPECT_EQ(after.bar, 0);
  EXPECT_EQ(after.hits, "") << "nothing runs from the menu itself";
  EXPECT_TRUE(after.timerAwake) << "a waiting choice wakes the bar timer";
  EXPECT_TRUE(ui::test::waitUntil([&] { return !Hits().empty(); }));
  EXPECT_EQ(Hits(), "last");
  EXPECT_EQ(window_->ButtonMenuPendingSlot, 0);

  // Dismissed: nothing waits. Busy: the waiting choice is dropped unrun.
  ui::DialogDriver::onNextPopup([](QMenu& menu) { ui::DialogDriver::dismiss(menu); });
  QTest::mouseClick(c().ubPic[0], Qt::LeftButton, {}, Centre(0, 2));
  EXPECT_EQ(window_->ButtonMenuPendingSlot, 0);
  window_->ButtonMenuPendingSlot = 3;
  Progress().ProgressBusy = true;
  Ticks(1);
  Progress().ProgressBusy = false;
  EXPECT_EQ(Hits(), "last");
  EXPECT_EQ(window_->ButtonMenuPendingSlot, 0);
}

// A choice waits for the bar timer's tick; when the database closes first (a script or a
// peer opens one in its place), the choice goes with it and nothing runs in the next one,
// not even where that database has the same bar.
TEST_F(ButtonBarTest, AChoiceStillWaitingWhenTheDatabaseClosesIsNotRunInTheNextOne) {
  Engine& e = Eng();
  ASSERT_TRUE(e.neSaveHead());
  const std::string path = e.HeadData.filePath;
  int16_t waiting = 0;
  ui::DialogDriver::onNextPopup([&](QMenu& menu) {
    EXPECT_TRUE(ui::DialogDriver::chooseEntry(menu, QStringLiteral("ubMenuItem(3)")));
    waiting = window_->ButtonMenuPendingSlot;
    e.neLoadDB(path, false);
  });
  QTest::mouseClick(c().ubPic[0], Qt::LeftButton, {}, Centre(0, 2));
  ASSERT_EQ(waiting, 6);
  ASSERT_FALSE(e.NoDatabaseOpen);
  Ticks();
  EXPECT_EQ(window_->ButtonMenuPendingSlot, 0);
  EXPECT_EQ(Hits(), "") << "the choice of the closed database ran in the new one";
}

// Hot keys run the first allowed slot with that key, entries of drop-downs too; they are
// refused while the properties dialog is open, the window is not active or a long
// operation is busy; folder and query bars answer only while shown.
TEST_F(ButtonBarTest, HotKeysAnswerOnTheTickAndAreRefusedWhenTheyMustNot) {
  QWidget* focus = c().MainGrid;
  const auto press = [&](Qt::Key key, Qt::KeyboardModifiers mods) {
    QTest::keyPress(focus, key, mods);
    Ticks();
    QTest::keyRelease(focus, key, mods);
  };
  press(Qt::Key_F2, Qt::ControlModifier);
  EXPECT_EQ(window_->FormFormPart, 1) << "Ctrl+F2 ran the first button";
  press(Qt::Key_F2, Qt::NoModifier);
  EXPECT_EQ(window_->FormFormPart, 1) << "F2 alone is not the hot key";
  press(Qt::Key_F4, Qt::ShiftModifier);
  EXPECT_EQ(Hits(), "last") << "a drop-down entry answers its hot key";
  press(Qt::Key_F8, Qt::NoModifier);
  EXPECT_EQ(Hits(), "hidden") << "full rights pass the groups of a slot";
  LogInAsReader();
  SetVarValue(GlobalVarStore(), "hits", "", true);
  press(Qt::Key_F8, Qt::NoModifier);
  EXPECT_EQ(Hits(), "") << "a slot only for another group does not answer";
  Eng().CurrentUserIndex = -1;

  // The key pressed wakes the bar timer, which runs it by itself.
  SetVarValue(GlobalVarStore(), "hits", "", true);
  QTest::keyPress(focus, Qt::Key_F5);
  EXPECT_TRUE(c().vzTimer->isActive());
  EXPECT_TRUE(ui::test::waitUntil([&] { return !Hits().empty(); }));
  QTest::keyRelease(focus, Qt::Key_F5);
  EXPECT_EQ(Hits(), "plain");

  QWidget other;
  other.resize(100, 100);
  other.show();
  struct Refusal {
    const char* why;
    std::function<void(bool on)> set;
  };
  const std::vector<Refusal> refusals = {
      {"properties dialog open", [&](bool on) { window_->DatabasePropsShown = on; }},
      {"window not active",
       [&](bool on) {
         window_->TimersIgnoreActiveWindow = !on;
         QWidget* active = on ? &other : static_cast<QWidget*>(window_.get());
         active->activateWindow();
         QApplication::setActiveWindow(active);
         ASSERT_EQ(QApplication::activeWindow(), active);
       }},
      {"long operation busy", [&](bool on) { Progress().ProgressBusy = on; }},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.why);
    SetVarValue(GlobalVarStore(), "hits", "", true);
    r.set(true);
    press(Qt::Key_F5, Qt::NoModifier);
    r.set(false);
    Ticks();
    EXPECT_EQ(Hits(), "");
  }

  // A folder bar answers only while the folder shows a bar; the query bar while shown.
  Engine& e = Eng();
  window_->UserButtonBars[1] = Bar({Slot("Folder", Hit("folder"), 0, 117)});
  window_->UserButtonBars[2] = Bar({Slot("Query", Hit("query"), 0, 118)});
  ParSet(e.RootNow.props, "root_toolbar_show", "0");
  window_->UserButtonBars[2].shown = true;
  for (Qt::Key key : {Qt::Key_F6, Qt::Key_F7}) press(key, Qt::NoModifier);
  EXPECT_EQ(Hits(), "") << "without a folder bar neither folder nor query keys answer";
  ParSet(e.RootNow.props, "root_toolbar_show", "1");
  press(Qt::Key_F6, Qt::NoModifier);
  EXPECT_EQ(Hits(), "folder");
  press(Qt::Key_F7, Qt::NoModifier);
  EXPECT_EQ(Hits(), "query");
  window_->UserButtonBars[2].shown = false;
  SetVarValue(GlobalVarStore(), "hits", "", true);
  press(Qt::Key_F7, Qt::NoModifier);
  EXPECT_EQ(Hits(), "");
}

// A right click opens the button editor on that bar (full rights first, a beep when the
// properties dialog is open); the folder bar is stored in the folder, the query bar in the
// query, which runs again; a folder that shows its parent's bar beeps.
TEST_F(ButtonBarTest, RightClicksOpenTheEditorOrBeep) {
  Engine& e = Eng();
  std::vector<int> opened;
  WindowHosts().showDatabaseProps = [&](int page) {
    ASSERT_EQ(page, 3);
    const int bar = window_->ButtonsEditorBar;
    opened.push_back(bar);
    EXPECT_TRUE(window_->DatabasePropsShown);
    window_->UserButtonBars[static_cast<size_t>(bar)].buttons[0].caption = "Edited " + std::to_string(bar);
  };
  QTest::mouseClick(c().ubPic[0], Qt::RightButton, {}, Centre(0, 0));
  EXPECT_EQ(opened, std::vector<int>{0});
  EXPECT_EQ(e.HeadData.buttons[0].caption, "Edited 0") << "bar 0 goes back into the head";
  EXPECT_FALSE(window_->DatabasePropsShown);

  window_->DatabasePropsShown = true;
  const int beeps = window_->BeepCount;
  EXPECT_FALSE(window_->ShowUserButtonsEditor(0));
  EXPECT_EQ(window_->BeepCount, beeps + 1);
  window_->DatabasePropsShown = false;

  // Bar 1: a folder with its own bar, then one that shows its parent's.
  ParSet(e.RootNow.props, "root_toolbar_show", "1");
  ParSet(e.RootNow.props, "root_toolbar", SerializeButtonBar(Bar({Slot("Folder", Hit("folder"))})));
  window_->frSetRoot(e.RootNow.id, 0, false);
  ASSERT_TRUE(c().ubPic[1]->isVisible());
  ASSERT_GT(G(1, 0).width, 0);
  ui::test::saveGallery(*window_, "MainForm", "buttonbars_folder");
  QTest::mouseClick(c().ubPic[1], Qt::RightButton, {}, Centre(1, 0));
  EXPECT_EQ(opened.back(), 1);
  EXPECT_EQ(ParseButtonBar(ParGet(e.RootNow.props, "root_toolbar")).buttons[0].caption, "Edited 1");
  RootRecord stored;
  e.neLoadRoot(e.RootNow.id, stored, false, true);
  EXPECT_EQ(ParseButtonBar(ParGet(stored.props, "root_toolbar")).buttons[0].caption, "Edited 1") << "the folder was saved";
  ParSet(e.RootNow.props, "root_toolbar_show", "2");
  window_->ubPic_MouseUp(1, 2, 100, 100);
  EXPECT_EQ(window_->BeepCount, beeps + 2);
  EXPECT_EQ(opened.size(), 2u);

  // Bar 2: the query whose results show its bar.
  const int16_t slot = e.HeadData.queryCount;
  neAddFormQuery(e.HeadData, slot, e.RecordNow.formId);
  ++e.HeadData.queryCount;
  QueryDef& q = e.HeadData.queries[static_cast<size_t>(slot)];
  ParSet(q.props, "rep_toolbar_show", "1");
  ParSet(q.props, "rep_toolbar", SerializeButtonBar(Bar({Slot("Query", Hit("query"))})));
  int runs = 0;
  QHosts().showQueryResults = [&](const QueryDef&, const std::vector<int32_t>&, int32_t, bool) { ++runs; };
  RunQuery(q.id, e.RecordNow.id, nullptr, false);
  ASSERT_TRUE(window_->UserButtonBars[2].shown);
  EXPECT_EQ(c().ubPic[2]->Tag, QString::number(q.id));
  const int runsBefore = runs;
  window_->ubPic_MouseUp(2, 2, 100, 100);
  EXPECT_EQ(opened.back(), 2);
  EXPECT_EQ(ParseButtonBar(ParGet(q.props, "rep_toolbar")).buttons[0].caption, "Edited 2");
  EXPECT_EQ(runs, runsBefore + 1) << "the query ran again";

  // Without full rights nothing opens and the user is told.
  LogInAsReader();
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  window_->ubPic_MouseUp(0, 2, 100, 100);
  EXPECT_EQ(opened.size(), 3u);
}

// The bar timer runs only while it has something to watch or run; the lamp timer only
// while the status bar animates or a tree click waits; the user timers only while the
// database has timers.
TEST_F(ButtonBarTest, TimersRunOnlyWithWork) {
  Engine& e = Eng();
  window_->UpdateIdleTimers();
  EXPECT_FALSE(c().vzTimer->isActive()) << "nothing to watch";
  EXPECT_FALSE(c().TimersTimer->isActive()) << "the sample has no user timers";
  EXPECT_FALSE(c().NetTimer->isActive()) << "not shared";
  EXPECT_TRUE(c().SecTimer->isActive()) << "the attachment watch of an open database";

  // The lamp timer ends once the status bar's idle text is drawn; a hint or a tree click
  // starts it again.
  StatusBar().StatusText.clear();
  StatusBar().IdleTicks = 0;
  window_->UpdateIdleTimers();
  EXPECT_TRUE(c().animTimer->isActive()) << "the idle text is still to come";
  EXPECT_TRUE(ui::test::waitUntil([&] { return !c().animTimer->isActive(); }));
  EXPECT_FALSE(c().animTimer->isActive());
  StartStatusHint(QStringLiteral("Saved"));
  EXPECT_TRUE(c().animTimer->isActive());
  StatusBar().StatusText.clear();
  StatusBar().IdleTicks = 11;
  window_->UpdateIdleTimers();
  EXPECT_FALSE(c().animTimer->isActive());
  RootRecord top;
  e.neLoadRoot(kTopFolderId, top, false, true);
  int32_t other = 0;
  for (int32_t id : top.subFolderIds)
    if (id != e.RootNow.id) other = id;
  ASSERT_GT(other, 0);
  c().MainList->setSelectedKey(QStringLiteral("root%1").arg(other));
  window_->MainList_NodeClick(QStringLiteral("root%1").arg(other));
  EXPECT_TRUE(c().animTimer->isActive());
  EXPECT_TRUE(ui::test::waitUntil([&] { return e.RootNow.id == other; }));
  EXPECT_EQ(e.RootNow.id, other) << "the waiting click opened the folder";

  // The pointer over a bar starts the bar timer; leaving stops it at the next tick.
  PointAt(*c().ubPic[0], Centre(0, 0));
  EXPECT_TRUE(c().vzTimer->isActive());
  window_->TrackButtonBarLeave(c().MainGrid);
  window_->UpdateIdleTimers();
  EXPECT_FALSE(c().vzTimer->isActive());
  // A key pressed in the active window starts it; the tick that reads it stops it.
  QTest::keyPress(c().MainGrid, Qt::Key_F9);
  EXPECT_TRUE(c().vzTimer->isActive());
  window_->vzTimer_Timer();
  QTest::keyRelease(c().MainGrid, Qt::Key_F9);
  EXPECT_FALSE(c().vzTimer->isActive());
  // While another window is active neither keys nor the pointer over a bar wake it.
  QWidget elsewhere;
  elsewhere.show();
  window_->TimersIgnoreActiveWindow = false;
  QApplication::setActiveWindow(&elsewhere);
  ASSERT_EQ(QApplication::activeWindow(), &elsewhere);
  QTest::keyPress(c().MainGrid, Qt::Key_F9);
  EXPECT_FALSE(c().vzTimer->isActive());
  QTest::keyRelease(c().MainGrid, Qt::Key_F9);
  QApplication::setActiveWindow(window_.get());
  window_->TimersIgnoreActiveWindow = true;

  // A user timer in the database starts the user-timer tick.
  TimerEntry timer;
  timer.id = 1;
  timer.enabled = true;
  e.TimerTable.push_back(timer);
  e.timerCount = 1;
  window_->UpdateIdleTimers();
  EXPECT_TRUE(c().TimersTimer->isActive());
}

// The script behind a button of the shown folder's bar, edited under Design > Edit scripts
// (which stores it in the folder and then reloads the bars), is what the button runs next.
TEST_F(ButtonBarTest, AFolderButtonsEditedScriptIsWhatItRunsNext) {
  Engine& e = Eng();
  const int32_t id = e.RootNow.id;
  ASSERT_GT(id, 0);
  RootRecord folder;
  e.neLoadRoot(id, folder, false, true);
  ParSet(folder.props, "root_toolbar", SerializeButtonBar(Bar({Slot("Folder", Hit("old"), 0, 117)})));
  ParSet(folder.props, "root_toolbar_show", "1");
  ASSERT_TRUE(e.neSaveRoot(id, folder));
  window_->frSetRoot(id, 0, false);
  ASSERT_EQ(window_->UserButtonBars[1].buttons[0].action, Hit("old"));
  const std::string key = txtGetBytes(1799, 6) + "::" + e.RootNow.name + ": 0 - Folder::" + std::to_string(id);
  ScriptRun().ScriptOpText = Hit("new");
  ProcessAllScripts("set_script", key);
  ASSERT_TRUE(CHosts().loadUserButtonBar);
  CHosts().loadUserButtonBar();
  EXPECT_EQ(window_->UserButtonBars[1].buttons[0].action, Hit("new"));
  // The folder the window holds writes the new script back, not the old one.
  ASSERT_TRUE(e.neSaveRoot(id, e.RootNow));
  RootRecord back;
  e.neLoadRoot(id, back, false, true);
  EXPECT_EQ(ParseButtonBar(ParGet(back.props, "root_toolbar")).buttons[0].action, Hit("new"));
}

// A button whose script moves the shown folder under another moves its node in the folder
// tree too: the node leaves its old place, stands under the new parent (brought out of a
// collapsed one) and stays selected, for the folder is still the one shown.
TEST_F(ButtonBarTest, AScriptThatMovesTheShownFolderMovesItsNodeInTheTree) {
  Engine& e = Eng();
  ui::TreeView& tree = *c().MainList;
  const struct {
    const char* target;
    bool collapsed;  // the new parent's children are not listed yet
  } cases[] = {{"Rooms", false}, {"Guests", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.target);
    const int32_t target = FolderNamed(k.target);
    ASSERT_GT(target, 0);
    std::string name = std::string("Moved to ") + k.target;
    const int32_t moved = CreateFolder(kTopFolderId, -1, 0, name);
    ASSERT_TRUE(tree.Exists(FolderNodeKey(moved)));
    ASSERT_EQ(tree.Exists(PlaceholderKey(target)), k.collapsed);
    BarToHead(Bar({Slot("Move", BuildActionString("moveroot", {std::to_string(target)}))}), e.HeadData);
    CHosts().loadUserButtonBar();
    window_->frSetRoot(moved, 0, false);
    ASSERT_EQ(tree.SelectedKey(), FolderNodeKey(moved));
    QTest::mouseClick(c().ubPic[0], Qt::LeftButton, {}, Centre(0, 0));
    RootRecord stored;
    e.neLoadRoot(moved, stored, false, true);
    ASSERT_EQ(stored.parentId, target) << "the script moved the folder";
    EXPECT_EQ(e.RootNow.id, moved);
    QTreeWidgetItem* node = tree.Node(FolderNodeKey(moved));
    ASSERT_NE(node, nullptr) << "the shown folder keeps a node";
    EXPECT_EQ(node->parent(), tree.Node(FolderNodeKey(target))) << "the node stands under the new parent";
    EXPECT_EQ(tree.indexOfTopLevelItem(node), -1) << "no node stays at the old place";
    EXPECT_EQ(tree.SelectedKey(), FolderNodeKey(moved));
  }
  ui::test::saveGallery(*window_, "MainForm", "folder_moved_by_script");
}

// A button whose script renames the shown folder with a name that cannot be used says why
// in the words of the menu's rename, asks nothing (the name came with the script) and
// leaves the old name on disk, on the node and on the strip; a usable name is stored.
TEST_F(ButtonBarTest, AScriptRenamingTheFolderToANameThatCannotBeUsedSaysWhyAndAsksNothing) {
  Engine& e = Eng();
  ui::TreeView& tree = *c().MainList;
  const int32_t folder = FolderNamed("Guests");
  ASSERT_GT(folder, 0);
  window_->frSetRoot(folder, 0, false);
  const struct {
    const char* what;
    std::string name;
    int message;  // sub-number of language text 2675; -1: the name is stored
  } cases[] = {
      {"blanks only", "   ", 0},
      {"a tab alone", "\t", 0},
      {"a tab inside", "Guest\tbook", 2},
      {"a line break inside", "Two\nlines", 2},
      {"a usable name", "Visitors", -1},
  };
  std::string name = "Guests";
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    BarToHead(Bar({Slot("Rename", BuildActionString("nameroot", {k.name}))}), e.HeadData);
    CHosts().loadUserButtonBar();
    const size_t logged = answers_.Log().size();
    if (k.message >= 0) answers_.Add(Answer::Press(platform::dialogs::kOk));
    QTest::mouseClick(c().ubPic[0], Qt::LeftButton, {}, Centre(0, 0));
    QApplication::processEvents();
    EXPECT_EQ(answers_.Remaining(), 0) << "the refusal was not said";
    ASSERT_EQ(answers_.Log().size(), logged + (k.message >= 0 ? 1 : 0)) << "a question or a second box showed";
    if (k.message >= 0) {
      EXPECT_EQ(answers_.Log().back().kind, platform::dialogs::Kind::MessageBox);
      EXPECT_EQ(answers_.Log().back().text, txtGet(2675, k.message));
      EXPECT_FALSE(txtGet(2675, k.message).isEmpty());
    } else {
      name = k.name;
    }
    EXPECT_EQ(Dialogs().gPresetInputCount, 0);
    RootRecord stored;
    ASSERT_TRUE(e.neReadRoot(folder, stored));
    EXPECT_EQ(stored.name, name);
    EXPECT_EQ(e.RootNow.name, name);
    ASSERT_NE(tree.Node(FolderNodeKey(folder)), nullptr);
    EXPECT_EQ(tree.Node(FolderNodeKey(folder))->text(0).toStdString(), name);
  }
  ui::test::saveGallery(*window_, "MainForm", "folder_renamed_by_script");
}

// A button whose script makes a folder holds the name, given by the script or typed at its
// question, to the rule of the menu's new folder and rename: a name with nothing in it or
// with a control character (which would split the fields of the notices between shared
// copies) is refused in the same words and no folder is made; a usable one is made and shown.
TEST_F(ButtonBarTest, AScriptMakingAFolderWithANameThatCannotBeUsedSaysWhyAndMakesNone) {
  Engine& e = Eng();
  ui::TreeView& tree = *c().MainList;
  const int32_t parent = FolderNamed("Guests");
  ASSERT_GT(parent, 0);
  const struct {
    const char* what;
    std::string name;    // the script's name; empty: the user is asked
    const char* typed;   // what the user types at the question
    int message;         // sub-number of language text 2675; -1: the folder is made
  } cases[] = {
      {"blanks only", "   ", nullptr, 0},
      {"a tab alone", "\t", nullptr, 0},
      {"a tab inside", "Guest\tbook", nullptr, 2},
      {"a line break inside", "Two\nlines", nullptr, 2},
      {"blanks typed at the question", "", "   ", 0},
      {"a usable name", "Visitors", nullptr, -1},
      {"a usable name typed at the question", "", "Old friends", -1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    window_->frSetRoot(parent, 0, false);
    RootRecord before;
    ASSERT_TRUE(e.neReadRoot(parent, before));
    BarToHead(Bar({Slot("New folder", BuildActionString("addroot", {std::to_string(parent), k.name, ""}))}),
              e.HeadData);
    CHosts().loadUserButtonBar();
    const size_t logged = answers_.Log().size();
    if (k.typed) {
      const QString typed = QString::fromUtf8(k.typed);
      answers_.Add(Answer::Modal(1, [typed](QDialog& d) {
        auto& f = dynamic_cast<InputForm&>(d);
        f.Text1->clear();
        QTest::keyClicks(f.Text1, typed);
        f.OkButt->click();
      }));
    }
    if (k.message >= 0) answers_.Add(Answer::Press(platform::dialogs::kOk));
    QTest::mouseClick(c().ubPic[0], Qt::LeftButton, {}, Centre(0, 0));
    QApplication::processEvents();
    EXPECT_EQ(answers_.Remaining(), 0) << "the question or the refusal did not show";
    ASSERT_EQ(answers_.Log().size(), logged + (k.typed ? 1 : 0) + (k.message >= 0 ? 1 : 0))
        << "a question or a box too many showed";
    RootRecord after;
    ASSERT_TRUE(e.neReadRoot(parent, after));
    if (k.message >= 0) {
      EXPECT_EQ(answers_.Log().back().kind, platform::dialogs::Kind::MessageBox);
      EXPECT_EQ(answers_.Log().back().text, txtGet(2675, k.message));
      EXPECT_FALSE(txtGet(2675, k.message).isEmpty());
      EXPECT_EQ(after.subFolderIds, before.subFolderIds) << "a folder was made";
      EXPECT_EQ(e.RootNow.id, parent);
    } else {
      ASSERT_EQ(after.subFolderIds.size(), before.subFolderIds.size() + 1);
      const int32_t made = after.subFolderIds.back();
      RootRecord folder;
      ASSERT_TRUE(e.neReadRoot(made, folder));
      EXPECT_EQ(folder.name, k.name.empty() ? std::string(k.typed) : k.name);
      EXPECT_EQ(e.RootNow.id, made) << "the new folder is not shown";
      ASSERT_NE(tree.Node(FolderNodeKey(made)), nullptr);
    }
  }
  ui::test::saveGallery(*window_, "MainForm", "folder_made_by_script");
}

// A button whose script deletes the shown folder throws it into the recycle bin; there it
// deletes it for good after asking, which waits for the database held alone: while it is
// shared the user is told so, as at the Delete key of the tree, and the folder stays.
TEST_F(ButtonBarTest, AButtonDeletingABinFolderWhileSharedSaysWhyItKeepsIt) {
  Engine& e = Eng();
  ui::TreeView& tree = *c().MainList;
  const int32_t bin = e.HeadData.recycleBinId;
  ASSERT_GT(bin, 0);
  std::string name = "Old guests";
  const int32_t old = CreateFolder(kTopFolderId, -1, 0, name);
  ASSERT_TRUE(tree.Exists(FolderNodeKey(old)));
  BarToHead(Bar({Slot("Throw away", BuildActionString("delroot", {}))}), e.HeadData);
  CHosts().loadUserButtonBar();
  const auto showFolder = [&] {
    QTreeWidgetItem* node = tree.Node(FolderNodeKey(old));
    ASSERT_NE(node, nullptr);
    if (node->parent() != nullptr) node->parent()->setExpanded(true);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(node).center());
    ASSERT_TRUE(ui::test::waitUntil([&] { return e.RootNow.id == old; }));
  };
  const auto parentOf = [&](int32_t id) {
    RootRecord f;
    e.neLoadRoot(id, f, false, true);
    return f.parentId;
  };
  showFolder();
  QTest::mouseClick(c().ubPic[0], Qt::LeftButton, {}, Centre(0, 0));
  ASSERT_EQ(parentOf(old), bin) << "thrown into the bin without a question";

  showFolder();
  e.NetMode = 1;
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  QTest::mouseClick(c().ubPic[0], Qt::LeftButton, {}, Centre(0, 0));
  e.NetMode = 0;
  ASSERT_EQ(answers_.Remaining(), 0) << "the refusal was not told";
  EXPECT_EQ(answers_.Log().back().text, txtGet(1850, 2));
  EXPECT_EQ(answers_.Log().back().style, 64);
  EXPECT_TRUE(e.neIsRootElement(old));
  EXPECT_EQ(parentOf(old), bin);
  EXPECT_EQ(e.RootNow.id, old);
  ui::test::saveGallery(*window_, "MainForm", "bin_folder_kept_while_shared");

  // Held alone, the question names the folder and Yes deletes it.
  answers_.Add(Answer::Press(platform::dialogs::kYes));
  QTest::mouseClick(c().ubPic[0], Qt::LeftButton, {}, Centre(0, 0));
  ASSERT_EQ(answers_.Remaining(), 0);
  EXPECT_TRUE(answers_.Log().back().text.contains(QStringLiteral("Old guests")));
  EXPECT_FALSE(e.neIsRootElement(old));
  EXPECT_FALSE(tree.Exists(FolderNodeKey(old)));
}

// A folder that shows its parent's bar, under a parent without one, has no bar: neither the
// bar of the folder shown before it nor that bar's hot keys.
TEST_F(ButtonBarTest, AFolderInheritingFromAParentWithoutABarShowsNoBarOfAnotherFolder) {
  Engine& e = Eng();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  std::string first = "With a bar", second = "Inheriting";
  const int32_t own = CreateFolder(kTopFolderId, -1, 0, first);
  const int32_t inheriting = CreateFolder(kTopFolderId, -1, 0, second);
  ASSERT_GT(own, 0);
  ASSERT_GT(inheriting, 0);
  RootRecord folder;
  e.neLoadRoot(own, folder, false, true);
  ParSet(folder.props, "root_toolbar", SerializeButtonBar(Bar({Slot("Own", Hit("own"), 0, 117)})));
  ParSet(folder.props, "root_toolbar_show", "1");
  ASSERT_TRUE(e.neSaveRoot(own, folder));
  e.neLoadRoot(inheriting, folder, false, true);
  ParSet(folder.props, "root_toolbar_show", "2");
  ASSERT_TRUE(e.neSaveRoot(inheriting, folder));
  window_->frSetRoot(own, 0, false);
  QApplication::processEvents();
  ASSERT_TRUE(c().ubPic[1]->isVisible());
  window_->frSetRoot(inheriting, 0, false);
  QApplication::processEvents();
  EXPECT_FALSE(c().ubPic[1]->isVisible()) << "the bar of the folder shown before";
  EXPECT_FALSE(window_->RunHotKey(117));
  EXPECT_EQ(Hits(), "");
}

// The folder strip draws the mark of a folder bar only where there is a bar: a folder that
// shows its parent's bar, under a parent without one, draws its strip as a folder without a bar.
TEST_F(ButtonBarTest, TheFolderStripMarksABarOnlyWhereOneIsShown) {
  Engine& e = Eng();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  std::string name = "Plain";
  const int32_t id = CreateFolder(kTopFolderId, -1, 0, name);
  ASSERT_GT(id, 0);
  std::map<std::string, QImage> strips;
  for (const char* show : {"0", "2", "1"}) {
    RootRecord folder;
    e.neLoadRoot(id, folder, false, true);
    ParSet(folder.props, "root_toolbar_show", show);
    ASSERT_TRUE(e.neSaveRoot(id, folder));
    window_->frSetRoot(id, 0, false);
    QApplication::processEvents();
    strips[show] = c().RootInfPic->grab().toImage();
    if (std::string(show) == "2") {
      EXPECT_TRUE(ui::test::saveGallery(*c().RootInfPic, "MainForm", "strip_inherited_no_bar"));
    }
  }
  EXPECT_FALSE(c().ubPic[1]->isHidden()) << "a bar of its own shows";
  EXPECT_TRUE(strips["1"] != strips["0"]) << "a folder with a bar has the mark";
  EXPECT_TRUE(strips["2"] == strips["0"]) << "no bar, no mark";
}

// Copying, listing and deleting many files put up the please-wait bar in the status bar's
// place once the work has taken a second: its caption names the work without a percentage
// (the number of files is not known beforehand), and bar and caption go with the work, the
// window's input back.
TEST_F(ButtonBarTest, LongFileActionsShowThePleaseWaitBarNamingTheirWork) {
  QTemporaryDir files;
  ASSERT_TRUE(files.isValid());
  const std::string from = files.filePath("from").toStdString(), to = files.filePath("to").toStdString();
  ASSERT_TRUE(QDir().mkpath(files.filePath("from")));
  constexpr int kFiles = 40;
  for (int i = 0; i < kFiles; ++i) {
    QFile f(files.filePath(QStringLiteral("from/f%1.txt").arg(i, 2, 10, QLatin1Char('0'))));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // One clock for the work and the display, moving a tenth of a second at every reading, so
  // the work takes its seconds without the test waiting for them.
  static os::ManualClock* clock = nullptr;
  os::ManualClock manual(std::chrono::milliseconds(100));
  clock = &manual;
  struct Seen {
    QString caption;
    int bar;
    bool panel;
    QRect panelAt, statusAt;
  };
  std::vector<Seen> seen;
  ProgressWatch watch([&](ProgressView step, double, const std::string&) {
    if (step != ProgressView::kUpdate) return;
    seen.push_back({c().PleaseWaitText->text(), c().PleaseWaitBar->value(), c().PleaseWaitPic->isVisible(),
                    c().PleaseWaitPic->geometry(), c().MainStatus->geometry()});
    if (seen.size() == 1) ui::test::saveGallery(*window_, "MainForm", "file_work");
  });
  SetProgressClock(clock);
  ScriptRun().clock = [] { return std::chrono::duration<double>(clock->Now().time_since_epoch()).count(); };

  const struct {
    const char* action;
    std::vector<std::string> params;
    QString caption;
  } cases[] = {
      {"copyfiles", {from, to, "*.txt", "no"}, "Copying files. Please wait..."},
      {"listfiles", {from, "*.txt", "no"}, "Listing files. Please wait..."},
      {"deletefiles", {from, "*.txt", "no"}, "Deleting files. Please wait..."},
  };
  answers_.Add(Answer::Press(platform::dialogs::kYes));  // the file system, once for this computer
  for (const auto& work : cases) {
    SCOPED_TRACE(work.action);
    seen.clear();
    BarToHead(Bar({Slot("Files", BuildActionString(work.action, work.params))}), Eng().HeadData);
    CHosts().loadUserButtonBar();
    QTest::mouseClick(c().ubPic[0], Qt::LeftButton, {}, Centre(0, 0));
    ASSERT_FALSE(seen.empty()) << "no bar while the files were worked on";
    for (const Seen& s : seen) {
      EXPECT_EQ(s.caption, work.caption);
      EXPECT_TRUE(s.panel);
      // In the status bar's place, as wide as it.
      EXPECT_EQ(s.panelAt.topLeft(), s.statusAt.topLeft());
      EXPECT_GE(s.panelAt.width(), s.statusAt.width());
      EXPECT_GE(s.bar, 5);
      EXPECT_LE(s.bar, 94);
    }
    EXPECT_TRUE(c().PleaseWaitPic->isHidden()) << "the bar stayed after the work";
    EXPECT_FALSE(Progress().ProgressBusy) << "the window's input stayed off";
  }
  EXPECT_EQ(QDir(files.filePath("to")).entryList(QDir::Files).size(), kFiles);
  EXPECT_TRUE(QDir(files.filePath("from")).entryList(QDir::Files).isEmpty());
}

// A button whose action opens a file too small to be a database: the opening closed the
// database that was open, so the window shows that none is open (not the closed
// database's folders, which could no longer be read).
TEST_F(ButtonBarTest, OpeningAFileTooSmallForADatabaseEndsInTheNoDatabaseView) {
  ASSERT_GT(c().MainList->NodeCount(), 0);
  QTemporaryDir dir;
  const QString small = dir.filePath(QStringLiteral("note.qen"));
  QFile file(small);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(100, 'x'));
  file.close();
  BarToHead(Bar({Slot("Open", BuildActionString("opendb", {small.toStdString()}))}), Eng().HeadData);
  CHosts().loadUserButtonBar();
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  QTest::mouseClick(c().ubPic[0], Qt::LeftButton, {}, Centre(0, 0));
  EXPECT_EQ(answers_.Remaining(), 0);
  EXPECT_TRUE(Eng().NoDatabaseOpen);
  EXPECT_FALSE(c().MainList->isVisible()) << "the closed database's folders are still shown";
  EXPECT_FALSE(c().MainGrid->isVisible());
  EXPECT_FALSE(window_->windowTitle().contains(QStringLiteral("Hotel.qen"))) << window_->windowTitle().toStdString();
}

}  // namespace button_bars_test_detail
}  // namespace qen::test

namespace qen::test {
namespace window_caption_test_detail {

// The caption names the database, the silent mode, and while shared the port and the
// addresses a copy connects to and the copies connected; a client names the share it is
// connected to.
TEST_F(MainWindowTest, CaptionNamesTheDatabaseAndTheShare) {
  StartWithSample();
  Engine& e = Eng();
  const QString title = ProgramTitle();
  EXPECT_EQ(window_->windowTitle(), "Hotel.qen - " + title);
  ParSet(e.HeadData.props, "nomessages", "1");
  window_->frSetCaption();
  EXPECT_EQ(window_->windowTitle(), "Hotel.qen: " + txtGet(307, 2) + " - " + title);
  ParSet(e.HeadData.props, "nomessages", "0");

  net::NetModule& network = net::NetModule::Instance();
  // The sample's users have no passwords: shared knowingly, on this computer only.
  network.ShareWithoutPasswords = true;
  const bool shared = network.netShare(0, "127.0.0.1");
  network.ShareWithoutPasswords = false;
  ASSERT_TRUE(shared);
  const int32_t port = network.SharePort();
  ASSERT_GT(port, 0);
  // The store names every address of the computer; the share listens on 127.0.0.1 only,
  // and that is where a copy connects.
  network.Dispatch(100, 0, "10.0.0.5|192.168.1.9");
  const QString served = "Hotel.qen - Server(" + QString::number(port) + "):127.0.0.1 (" + txtGet(1854, 1);
  EXPECT_EQ(window_->windowTitle(), served + ": 0) - " + title);
  network.netAddClient(7);
  network.netAddClient(8);
  EXPECT_EQ(window_->windowTitle(), served + ": 2) - " + title);
  network.netRemoveClient(7);
  EXPECT_EQ(window_->windowTitle(), served + ": 1) - " + title);
  network.ClientTable.clear();
  network.netStopShare();
  EXPECT_EQ(e.NetMode, 0);
  EXPECT_EQ(window_->windowTitle(), "Hotel.qen - " + title);

  // A client shows the share it is connected to, not a file name.
  network.NetHost = "10.1.2.3";
  network.NetPort = 2000;
  e.NetMode = 2;
  window_->frSetCaption();
  EXPECT_EQ(window_->windowTitle(), "10.1.2.3:2000 - " + title);
  e.NetMode = 0;
  network.NetHost.clear();
  network.NetPort = 0;

  window_->CloseDatabase();
  EXPECT_EQ(window_->windowTitle(), title);
}

}  // namespace window_caption_test_detail
}  // namespace qen::test

namespace qen::test {
namespace move_to_form_test_detail {

using platform::dialogs::Answer;

// "Move to another form" from the record menu runs from the bar timer once the menu has
// closed: the user picks the form and matches the fields; matched fields carry their
// value under the target's field, unmatched ones are emptied. A cancelled pick, or a
// shared database, changes nothing.
TEST_F(MainWindowTest, MoveToAnotherFormRunsFromTheBarTimer) {
  StartWithSample();
  Engine& e = Eng();
  ASSERT_GE(e.HeadData.formCount, 2);
  const UserForm source = e.FormTable[static_cast<size_t>(window_->FormFormI) + 1];
  const UserForm target = e.FormTable[source.id == e.FormTable[1].id ? 2 : 1];
  const int32_t recordId = e.RecordNow.id;
  const int32_t nameField = source.elements[0].id;
  const std::string name = GetRecordField(e.RecordNow, nameField);
  ASSERT_FALSE(name.empty());
  c().MainGrid->selectRange(c().MainGrid->findRecordRow(recordId), c().MainGrid->findRecordRow(recordId));

  const auto pickForm = [](int32_t formId, bool ok) {
    return Answer::Modal(ok ? 1 : 2, [formId, ok](QDialog& d) {
      auto& picker = static_cast<SelectFieldForm&>(d);
      picker.lv1->setSelectedKey(QStringLiteral("ffff%1").arg(formId));
      ui::DialogDriver::clickButton(d, ok ? "OkButt" : "CancelButt");
    });
  };
  // Cancelled at the form: nothing changes.
  answers_.Add(pickForm(target.id, false));
  window_->MenuCommand(QStringLiteral("mnuRecOp"), 2);
  EXPECT_EQ(window_->PendingRecordCommand, 1);
  EXPECT_TRUE(c().vzTimer->isActive()) << "the waiting command wakes the bar timer";
  window_->vzTimer_Timer();
  EXPECT_EQ(window_->PendingRecordCommand, 0);
  DbRecord record;
  e.neLoadYqRec(recordId, record, true);
  EXPECT_EQ(record.formId, source.id);

  // Picked and matched: the name goes to the target's first field, the rest is emptied.
  int32_t nameTarget = 0;
  answers_.Add(pickForm(target.id, true));
  answers_.Add(Answer::Modal(1, [&](QDialog& d) {
    auto& f = static_cast<SelectFieldForm&>(d);
    f.lv1->setSelectedKey(QStringLiteral("eeee%1").arg(nameField));
    if (QTreeWidgetItem* item = f.lv1->currentItem()) item->setSelected(true);
    f.FieldMatchItemClick(f.lv1->SelectedKey());
    f.ChooseTargetField(1);
    ui::DialogDriver::clickButton(d, "OkButt");
  }));
  window_->MenuCommand(QStringLiteral("mnuRecOp"), 2);
  EXPECT_TRUE(ui::test::waitUntil([&] { return window_->PendingRecordCommand == 0; }));
  ASSERT_FALSE(FieldMatch().table.empty());
  nameTarget = FieldMatch().table[0];
  ASSERT_GT(nameTarget, 0);
  e.neLoadYqRec(recordId, record, true);
  EXPECT_EQ(record.formId, target.id);
  EXPECT_EQ(GetRecordField(record, nameTarget), name);
  for (int32_t id : record.fieldIds) {
    if (id == nameTarget || id < 0) continue;
    bool inTarget = false;
    for (const FormElement& el : target.elements) inTarget = inTarget || el.id == id;
    EXPECT_TRUE(inTarget) << "field " << id << " of the old form stayed";
  }
  EXPECT_TRUE(std::is_sorted(record.fieldIds.begin(), record.fieldIds.end()));

  // Shared: refused with the network message.
  e.NetMode = 1;
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  window_->PendingRecordCommand = 1;
  window_->vzTimer_Timer();
  e.NetMode = 0;
  DbRecord after;
  e.neLoadYqRec(recordId, after, true);
  EXPECT_EQ(after.formId, target.id);
  EXPECT_EQ(after.fieldIds, record.fieldIds);
}

}  // namespace move_to_form_test_detail
}  // namespace qen::test
