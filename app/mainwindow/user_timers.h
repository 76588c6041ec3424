// When the database's user timers are due: the schedule rules as a pure function of the
// timer and the time now, so that tests choose the time.
#pragma once

#include <QDateTime>

#include <functional>
#include <optional>
#include <string>

namespace qen {

struct TimerEntry;

// "yyyy-mm-dd hh:mm:ss", the form in which last runs are kept.
std::string TimerTimeText(const QDateTime& t);

// The due time of the timer at `now`; none when it has none today (kind 0, another
// weekday or day of the month, an unknown kind).
std::optional<std::string> TimerDueTime(const TimerEntry& timer, const QDateTime& now);

// Whether the timer runs at this tick: it has a due time, the due time has come and it is
// later than the last run. (Enabled state, groups and the active window are the caller's.)
bool TimerIsDue(const TimerEntry& timer, const QDateTime& now);

// The clock read before and after a timer's action, to learn how long it took (the
// current date and time; tests put a clock of their own here).
std::function<QDateTime()>& UserTimersClock();

// The length in milliseconds of one minute of the database's backup interval (60000; tests
// shorten it).
int& IntervalBackupMinuteMs();

// The last run to keep once a timer's action has returned: the tick's time plus the time
// the action took, so that an action that waited for the user (a message box left open
// longer than the interval) is not due again at once after the OK.
std::string TimerRunEnd(const QDateTime& tick, const QDateTime& started, const QDateTime& finished);

}  // namespace qen
