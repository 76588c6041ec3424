// When user timers are due, as a table of timers and times; and the tick's guard against
// running a timer again from inside its own action.
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "app/commands/input_form.h"
#include "app/commands/progress.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/engine/engine_types.h"
#include "app/scripts/action_text.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/mainwindow/user_timers.h"
#include "platform/os/clock.h"
#include "app/runforms/form_host.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

TimerEntry Timer(const std::string& kind, const std::string& lastRun, std::initializer_list<std::pair<const char*, const char*>> keys = {}) {
  TimerEntry t;
  t.enabled = true;
  ParSet(t.props, "per", kind);
  for (const auto& [k, v] : keys) ParSet(t.props, k, v);
  t.lastRun = lastRun;
  return t;
}

// The database's only timer: every `seconds` seconds, whichever window is active, it runs
// `action`.
void OnlyTimer(const char* seconds, const std::string& action) {
  TimerEntry timer = Timer("1", "", {{"per_sec", seconds}, {"dont_check_active", "1"}});
  timer.action = action;
  Eng().TimerTable.assign(1, timer);
  Eng().timerCount = 1;
}

QDateTime At(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), "yyyy-MM-dd hh:mm:ss"); }

TEST(UserTimers, DueRules) {
  struct Case {
    const char* what;
    TimerEntry timer;
    const char* now;
    bool due;
  };
  const Case cases[] = {
      {"kind 0 never runs", Timer("0", ""), "2026-12-14 10:00:00", false},
      {"a new timer of any kind runs at once", Timer("3", "", {{"per_day", "1"}}), "2026-12-14 10:00:00", true},
      {"kind 1 before its seconds", Timer("1", "2026-12-14 10:00:00", {{"per_sec", "10"}}), "2026-12-14 10:00:09", false},
      {"kind 1 after its seconds", Timer("1", "2026-12-14 10:00:00", {{"per_sec", "10"}}), "2026-12-14 10:00:10", true},
      {"kind 1 with 0 seconds: once per tick",
       Timer("1", "2026-12-14 10:00:00", {{"per_sec", "0"}}), "2026-12-14 10:00:00", false},
      {"kind 2 on a marked Monday after its time",
       Timer("2", "2026-12-11 09:00:00", {{"per_week", "1111100"}, {"per_time", "09:00:00"}}), "2026-12-14 09:00:01", true},
      {"kind 2 before its time", Timer("2", "2026-12-11 09:00:00", {{"per_week", "1111100"}, {"per_time", "09:00:00"}}),
       "2026-12-14 08:59:59", false},
      {"kind 2 skips Saturday", Timer("2", "2026-12-11 09:00:00", {{"per_week", "1111100"}, {"per_time", "09:00:00"}}),
       "2026-12-19 10:00:00", false},
      {"kind 2 already ran today", Timer("2", "2026-12-14 09:00:05", {{"per_week", "1111111"}, {"per_time", "09:00:00"}}),
       "2026-12-14 12:00:00", false},
      {"kind 3: the month after December is January",
       Timer("3", "2026-12-15 09:00:00", {{"per_day", "15"}, {"per_time", "09:00:00"}}), "2027-01-15 09:00:00", true},
      {"kind 3 on another day", Timer("3", "2026-12-15 09:00:00", {{"per_day", "15"}, {"per_time", "09:00:00"}}),
       "2027-01-14 09:00:00", false},
      {"kind 3 in the same month", Timer("3", "2026-12-15 09:00:00", {{"per_day", "15"}, {"per_time", "09:00:00"}}),
       "2026-12-15 10:00:00", false},
      {"unknown kind", Timer("7", "2026-12-15 09:00:00"), "2026-12-15 10:00:00", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TimerIsDue(c.timer, At(c.now)), c.due);
  }
}

TEST_F(MainWindowTest, ATimerDoesNotRunAgainFromInsideItsOwnAction) {
  StartWithSample();
  Engine& e = Eng();
  window_->TimersIgnoreActiveWindow = true;
  OnlyTimer("1", "tick");
  int runs = 0;
  int inner = -1;
  std::string lastRunSeen;
  Hosts().runActionString = [&](const std::string&) {
    ++runs;
    lastRunSeen = e.TimerTable[0].lastRun;
    // A box shown by the action lets the next tick arrive: it must do nothing.
    inner = window_->TimersTimer_Timer(At("2026-12-14 10:00:05"));
    return std::string();
  };
  EXPECT_EQ(window_->TimersTimer_Timer(At("2026-12-14 10:00:00")), 1);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(lastRunSeen, "2026-12-14 10:00:00") << "the last run is noted before the action runs";
  EXPECT_EQ(window_->TimersTimer_Timer(At("2026-12-14 10:00:00")), 0);
  EXPECT_EQ(window_->TimersTimer_Timer(At("2026-12-14 10:00:01")), 1);
  e.TimerTable[0].enabled = false;
  EXPECT_EQ(window_->TimersTimer_Timer(At("2026-12-14 10:00:09")), 0);
}

// A timer every 10 seconds whose action shows a box: the user reads it for 15 seconds.
// The interval counts from the OK, so the next tick does not show the box again at once.
TEST_F(MainWindowTest, ATimerThatShowsABoxCountsItsIntervalFromTheOk) {
  StartWithSample();
  Engine& e = Eng();
  window_->TimersIgnoreActiveWindow = true;
  OnlyTimer("10", BuildActionString("show", {"Caf\xE9 ouvert", "Timer"}));
  // The clock is read when the box comes up and when the action returns.
  std::vector<QDateTime> reads = {At("2026-12-14 10:00:00"), At("2026-12-14 10:00:15"), At("2026-12-14 10:00:25"),
                                  At("2026-12-14 10:00:27")};
  size_t next = 0;
  const auto saved = UserTimersClock();
  UserTimersClock() = [&] { return reads[std::min(next++, reads.size() - 1)]; };
  answers_.Add(platform::dialogs::Answer::Press(kIdOk));
  EXPECT_EQ(window_->TimersTimer_Timer(At("2026-12-14 10:00:00")), 1);
  EXPECT_EQ(e.TimerTable[0].lastRun, "2026-12-14 10:00:15");
  EXPECT_EQ(window_->TimersTimer_Timer(At("2026-12-14 10:00:16")), 0) << "shown again a second after the OK";
  EXPECT_EQ(window_->TimersTimer_Timer(At("2026-12-14 10:00:24")), 0);
  answers_.Add(platform::dialogs::Answer::Press(kIdOk));
  EXPECT_EQ(window_->TimersTimer_Timer(At("2026-12-14 10:00:25")), 1);
  EXPECT_EQ(e.TimerTable[0].lastRun, "2026-12-14 10:00:27");
  ASSERT_EQ(answers_.Log().size(), 2u);
  EXPECT_TRUE(answers_.Log()[0].text.contains(QStringLiteral("ouvert")));
  UserTimersClock() = saved;
}

// A long operation lets the window's events run from its first steps on, before its
// please-wait bar shows: a timer's tick that comes then must not run its action in the
// middle of the work. Once the work has ended the timer runs.
TEST_F(MainWindowTest, ATimerWaitsWhileALongOperationRuns) {
  StartWithSample();
  window_->TimersIgnoreActiveWindow = true;
  OnlyTimer("1", "tick");
  int runs = 0;
  Hosts().runActionString = [&](const std::string&) {
    ++runs;
    return std::string();
  };
  os::ManualClock clock;
  SetProgressClock(&clock);
  struct Restore {
    ~Restore() {
      SetProgressClock(nullptr);
      ResetProgress();
    }
  } restore;
  int ranInside = -1;
  bool barShown = true;
  {
    ProgressScope work;
    work.Report(10, std::string(), false);  // the first step only notes when the work began
    clock.Advance(std::chrono::milliseconds(600));
    // The tick arrives with the events the work lets run half a second on.
    QTimer::singleShot(0, window_.get(), [&] {
      barShown = c().PleaseWaitPic->isVisible();
      ranInside = window_->TimersTimer_Timer(At("2026-12-14 10:00:00"));
    });
    work.Report(20, std::string(), false);
    ASSERT_TRUE(Progress().ProgressShown);
  }
  EXPECT_FALSE(barShown) << "the tick was meant to come before the bar shows";
  EXPECT_EQ(ranInside, 0) << "the timer ran inside the work";
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(window_->TimersTimer_Timer(At("2026-12-14 10:00:00")), 1);
  EXPECT_EQ(runs, 1);
}

// A timer that also runs while another window is active may take the keyboard from where
// the user has it only when it waits for the main window; otherwise its action leaves the
// caret where the user put it. Each action below moves the focus when it runs in the
// foreground, so each case shows the background run keeps it.
TEST_F(MainWindowTest, ABackgroundTimersActionLeavesTheCaretWhereTheUserHasIt) {
  ASSERT_GT(ShowSampleOnScreen(), 0u);
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  Engine& e = Eng();
  const FormElement* field = nullptr;
  const int formIndex = e.FindFormIndex(e.RecordNow.formId);
  ASSERT_GE(formIndex, 0);
  for (const FormElement& el : e.FormTable[static_cast<size_t>(formIndex) + 1].elements)
    if (el.kind == kElText && field == nullptr) field = &el;
  ASSERT_NE(field, nullptr) << "the sample's form has no text field";
  QWidget* fieldControl = c().FormArea->ElementControl(field->id);
  ASSERT_NE(fieldControl, nullptr);
  struct Case {
    const char* what;
    std::string action;
    QWidget* foreground;  // where the action puts the focus when it may (null: off the tree)
    bool asks;            // the action opens the field's text editor, which is cancelled
  };
  const Case cases[] = {
      {"a field opened for editing",
       BuildActionString("openchangeel", {std::to_string(field->id) + " " + std::to_string(e.RecordNow.formId)}),
       fieldControl, true},
      {"the selected record deleted", BuildActionString("delrec", {}), c().MainGrid, false},
      {"the next part of the form shown, its first field ready", BuildActionString("tabnext", {}), nullptr, false},
  };
  QDateTime now = At("2026-12-14 10:00:00");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (const char* background : {"1", "0"}) {
      SCOPED_TRACE(background);
      OnlyTimer("1", k.action);
      ParSet(e.TimerTable[0].props, "dont_check_active", background);
      // The user clicks into the folder tree.
      ui::TreeView& tree = *c().MainList;
      ASSERT_NE(tree.currentItem(), nullptr);
      QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(tree.currentItem()).center());
      QCoreApplication::processEvents();
      ASSERT_EQ(QApplication::focusWidget(), &tree);
      if (k.asks) {
        answers_.Add(platform::dialogs::Answer::Modal(QDialog::Rejected, [](QDialog& d) {
          static_cast<InputForm&>(d).CancelButt->click();
        }));
      }
      now = now.addSecs(60);
      ASSERT_EQ(window_->TimersTimer_Timer(now), 1);
      QCoreApplication::processEvents();
      QWidget* after = QApplication::focusWidget();
      const std::string where = after != nullptr ? after->objectName().toStdString() : std::string("nothing");
      if (std::string(background) == "1") {
        EXPECT_EQ(after, &tree) << "the caret is in " << where;
      } else if (k.foreground != nullptr) {
        EXPECT_EQ(after, k.foreground) << "the caret is in " << where;
      } else {
        EXPECT_NE(after, &tree) << "the foreground action left the caret in the tree";
      }
    }
  }
}

}  // namespace
}  // namespace qen::test
