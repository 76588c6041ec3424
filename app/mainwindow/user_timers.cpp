/*
 * Works out when a user timer is due, as text. TimerDueTime reads the schedule kind and its
 * settings from the timer's property string and gives a due time or none; TimerIsDue then compares
 * that text with the tick and the last run. After the action, TimerRunEnd gives the new last run,
 * which the next check depends on.
 */
#include "app/mainwindow/user_timers.h"

#include "app/core/property_string.h"
#include "app/engine/engine_types.h"
#include "app/core/conversions/number_text.h"

namespace qen {

namespace user_timers_detail {

int Num(const std::string& props, const char* key) { return static_cast<int>(ccTextToNumber(ParGet(props, key))); }

QTime TimeOfDay(const std::string& props) {
  const QTime t = QTime::fromString(QString::fromStdString(ParGet(props, "per_time")), QStringLiteral("hh:mm:ss"));
  // Missing or unreadable text means midnight, so the timer is due from the day's start.
  return t.isValid() ? t : QTime(0, 0, 0);
}

}  // namespace user_timers_detail

std::string TimerTimeText(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString(); }

std::optional<std::string> TimerDueTime(const TimerEntry& timer, const QDateTime& now) {
  using namespace user_timers_detail;
  const int kind = Num(timer.props, "per");
  // A timer that has never run is due at once, whatever its weekday, day or hour; this also keeps
  // empty text away from the parsing below.
  if (timer.lastRun.empty() && kind != 0) return TimerTimeText(now);
  switch (kind) {
    case 1: {
      const QDateTime last = QDateTime::fromString(QString::fromStdString(timer.lastRun), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
      if (!last.isValid()) return TimerTimeText(now);
      return TimerTimeText(last.addSecs(Num(timer.props, "per_sec")));
    }
    case 2: {
      const std::string week = ParGet(timer.props, "per_week");
      const int day = now.date().dayOfWeek();  // 1 Monday .. 7 Sunday
      // "0000010" means Saturday only (day 6, index 5); days past the end of a short string count
      // as off.
      if (static_cast<int>(week.size()) < day || week[static_cast<size_t>(day - 1)] != '1') return std::nullopt;
      return TimerTimeText(QDateTime(now.date(), TimeOfDay(timer.props)));
    }
    case 3: {
      const int perDay = Num(timer.props, "per_day");
      if (now.date().day() != perDay) return std::nullopt;
      const QDate last = QDate::fromString(QString::fromStdString(timer.lastRun.substr(0, 10)), QStringLiteral("yyyy-MM-dd"));
      if (!last.isValid()) return TimerTimeText(now);
      // The due month follows the last run's: 15 December gives 15 January of the next year.
      const int month = last.month() == 12 ? 1 : last.month() + 1;
      const int year = last.month() == 12 ? last.year() + 1 : last.year();
      const QDate due(year, month, perDay);
      if (!due.isValid()) return std::nullopt;
      return TimerTimeText(QDateTime(due, TimeOfDay(timer.props)));
    }
    default:
      return std::nullopt;
  }
}

std::function<QDateTime()>& UserTimersClock() {
  static std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
  return clock;
}

int& IntervalBackupMinuteMs() {
  static int ms = 60000;
  return ms;
}

std::string TimerRunEnd(const QDateTime& tick, const QDateTime& started, const QDateTime& finished) {
  // A clock set back gives a negative difference, and the tick then stands unchanged.
  const qint64 took = started.isValid() && finished.isValid() ? started.secsTo(finished) : 0;
  return TimerTimeText(took > 0 ? tick.addSecs(took) : tick);
}

bool TimerIsDue(const TimerEntry& timer, const QDateTime& now) {
  const std::optional<std::string> due = TimerDueTime(timer, now);
  // Text order equals time order because the fields are zero-padded from year to second. Due
  // 08:00:00 with last run 08:00:05 that day is false.
  return due && *due <= TimerTimeText(now) && *due > timer.lastRun;
}

}  // namespace qen
