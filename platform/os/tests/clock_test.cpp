/*
 * Checks that the system clock does not run backwards between two reads and that a manual clock
 * moves by exact amounts.
 */
#include <gtest/gtest.h>

#include "platform/os/clock.h"

namespace {

TEST(ClockTest, SystemClockIsMonotonicAndManualClockMovesOnlyAsTold) {
  auto* sys = qen::os::SystemClock();
  auto a = sys->Now();
  EXPECT_LE(a, sys->Now());

  qen::os::ManualClock still;
  auto t0 = still.Now();
  EXPECT_EQ(still.Now(), t0);
  still.Advance(std::chrono::seconds(5));
  EXPECT_EQ(still.Now() - t0, std::chrono::seconds(5));

  // Built with a step, the clock advances per read: s0, then s0+10 s, then s0+20 s.
  qen::os::ManualClock stepping(std::chrono::seconds(10));
  auto s0 = stepping.Now();
  EXPECT_EQ(stepping.Now() - s0, std::chrono::seconds(10));
  EXPECT_EQ(stepping.Now() - s0, std::chrono::seconds(20));
}

}  // namespace
