// Waits of the network and mail code: they let pending window events run (socket data
// arrives through them), sleep briefly between rounds and read the replaceable
// monotonic clock, so tests pass long time-outs without waiting for them.
#pragma once

#include <functional>

namespace qen::os {
class Clock;
}

namespace qen::net {

// The clock of every network wait; the system's steady clock unless a test set another.
os::Clock* NetClock();
// nullptr restores the system clock.
void SetNetClock(os::Clock* clock);

// Lets window events run until done() holds or `seconds` have passed on NetClock().
// True when done() held.
bool WaitUntil(const std::function<bool()>& done, double seconds);

}  // namespace qen::net
