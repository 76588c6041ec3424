/*
 * Calls onTimer on each QTimer timeout; both setters go through apply(), where start() also
 * restarts a running countdown, even with an unchanged interval.
 */
#include "platform/ui/timer.h"


namespace qen::ui {

// ---- Timer

Timer::Timer(QObject* parent) : QObject(parent) {
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (onTimer) onTimer();
  });
}

void Timer::setInterval(int ms) {
  interval_ = ms < 0 ? 0 : ms;
  apply();
}

void Timer::setEnabled(bool on) {
  enabled_ = on;
  apply();
}

void Timer::apply() {
  if (enabled_ && interval_ > 0) {
    timer_.start(interval_);
  } else {
    timer_.stop();
  }
}

}  // namespace qen::ui
