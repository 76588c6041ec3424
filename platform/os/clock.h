// The monotonic clock used for every wait and time-out. Tests replace it with a
// ManualClock so that a 30-second time-out passes without waiting 30 seconds.
#ifndef QEN_PLATFORM_OS_CLOCK_H
#define QEN_PLATFORM_OS_CLOCK_H

#include <atomic>
#include <chrono>

namespace qen::os {

class Clock {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual TimePoint Now() = 0;
};

// std::chrono::steady_clock.
Clock* SystemClock();

// A clock that moves only when told to, and optionally by a fixed step at every reading,
// so code that polls it sees time pass quickly. Safe to read from several threads.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(Duration step_per_read = Duration::zero()) : step_(step_per_read.count()) {}
  TimePoint Now() override { return TimePoint(Duration(now_.fetch_add(step_) + step_)); }
  void Advance(Duration d) { now_.fetch_add(d.count()); }

 private:
  std::atomic<Duration::rep> now_{0};
  Duration::rep step_;
};

}  // namespace qen::os

#endif
