#include "platform/os/clock.h"

namespace qen::os {
namespace clock_detail {

class SteadyClock final : public Clock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
};

}  // namespace clock_detail

// Never destroyed: a thread that still runs while the program's static objects go (a
// share thread at exit) may still ask it for the time.
Clock* SystemClock() {
  static clock_detail::SteadyClock* const clock = new clock_detail::SteadyClock;
  return clock;
}

}  // namespace qen::os
