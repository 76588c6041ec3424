#include "platform/os/clock.h"

namespace qen::os {
namespace clock_detail {

class SteadyClock final : public Clock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
};

}  // namespace clock_detail

Clock* SystemClock() {
  static clock_detail::SteadyClock clock;
  return &clock;
}

}  // namespace qen::os
