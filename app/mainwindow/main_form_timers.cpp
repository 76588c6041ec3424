// The user timers' tick: each due timer runs its action; the last run is noted before the
// action runs, and a tick that arrives while an action is still running (a box it shows
// lets timers fire) does nothing, so no timer runs twice over itself. When the action
// returns, its end becomes the last run: the interval counts from the user's OK.
#include <QApplication>
#include <QScopedValueRollback>
#include <QWidget>

#include "app/commands/dialog_state.h"
#include "app/commands/main_window_states.h"
#include "app/commands/progress.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/mainwindow/user_timers.h"
#include "app/core/property_string.h"
#include "app/core/conversions/number_text.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/timer.h"

namespace qen {

namespace main_form_timers_detail {

// The timers' own editor changes what the timers run and when, and the database's
// properties who they run for: while either is open no timer runs behind it.
bool TimerSettingsOpen() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && (w->objectName() == QLatin1String("TimerForm") || w->objectName() == QLatin1String("DBProps")))
      return true;
  }
  return false;
}

}  // namespace main_form_timers_detail

int MainForm::TimersTimer_Timer(const QDateTime& now) {
  Engine& e = Eng();
  // A long operation lets events run from its first steps on, before its bar shows: no
  // timer's action runs in the middle of its work.
  const ProgressState& work = Progress();
  if (timersRunning_ || DesignerOpen() || e.NoDatabaseOpen || e.ImportSourceOpen || work.ProgressShown ||
      work.ProgressBusy || main_form_timers_detail::TimerSettingsOpen())
    return 0;
  QScopedValueRollback<bool> busy(timersRunning_, true);
  int ran = 0;
  for (size_t i = 0; i < e.TimerTable.size() && static_cast<int>(i) < e.timerCount; ++i) {
    TimerEntry& timer = e.TimerTable[i];
    const int check = static_cast<int>(ccTextToNumber(ParGet(timer.props, "dont_check_active")));
    if (check == 0 && !TimersIgnoreActiveWindow && QApplication::activeWindow() != this) continue;
    if (!timer.enabled || !e.neIsAllowedForUser(timer.props, true)) continue;
    if (!TimerIsDue(timer, now)) continue;
    timer.lastRun = TimerTimeText(now);
    const std::string action = timer.action;
    ++ran;
    const QDateTime started = UserTimersClock()();
    {
      // A timer that runs whatever window is active works in the background: the user may
      // be typing elsewhere, and its action must leave the keyboard where it is.
      QScopedValueRollback<bool> quiet(Dialogs().gSuppressFocus, Dialogs().gSuppressFocus || check == 1);
      if (Hosts().runActionString) Hosts().runActionString(action);
    }
    // The action may have changed the table (a timer deleted, the database closed).
    if (i < e.TimerTable.size() && e.TimerTable[i].lastRun == TimerTimeText(now))
      e.TimerTable[i].lastRun = TimerRunEnd(now, started, UserTimersClock()());
  }
  return ran;
}

void MainForm::BackupTimer_Timer() {
  if (backupRunning_) return;
  QScopedValueRollback<bool> running(backupRunning_, true);
  const bool busy = timersRunning_ || DesignerOpen() || !c_->PleaseWaitPic->isHidden() ||
                    QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr;
  Eng().neIntervalBackupMinute(busy);
}

}  // namespace qen
