#include "network/net_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>

#include "platform/os/clock.h"

namespace qen::net {

namespace net_wait_detail {
std::atomic<os::Clock*> g_clock{nullptr};
}  // namespace net_wait_detail

os::Clock* NetClock() {
  os::Clock* c = net_wait_detail::g_clock.load();
  return c ? c : os::SystemClock();
}

void SetNetClock(os::Clock* clock) { net_wait_detail::g_clock.store(clock); }

bool WaitUntil(const std::function<bool()>& done, double seconds) {
  os::Clock* clock = NetClock();
  const auto start = clock->Now();
  const auto limit = std::chrono::duration_cast<os::Clock::Duration>(std::chrono::duration<double>(seconds));
  // A short repeating timer bounds each blocking round, so the wait wakes at once for
  // socket data and at least every few milliseconds to look at the clock.
  QTimer tick;
  tick.setInterval(5);
  const bool haveLoop = QCoreApplication::instance() != nullptr;
  if (haveLoop) tick.start();
  while (!done()) {
    if (clock->Now() - start >= limit) return false;
    if (haveLoop) {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    } else {
      QThread::msleep(5);
    }
  }
  return true;
}

}  // namespace qen::net
