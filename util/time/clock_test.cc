/*
 * Checks the real clock against absl::Now(), its handling of times already past, and that deleting
 * it kills the process.
 */
#include "util/time/clock.h"

#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "gtest/gtest.h"

namespace util {
namespace {

TEST(RealClockTest, OneProcessWideClockOnRealTime) {
  Clock* clock = Clock::RealClock();
  EXPECT_EQ(clock, Clock::RealClock());
  const absl::Time before = absl::Now();
  const absl::Time read = clock->TimeNow();
  EXPECT_LE(before, read);
  EXPECT_LE(read, absl::Now());
  clock->SleepUntil(read - absl::Hours(1));  // in the past: returns at once

  absl::Mutex mu;
  bool ready = true;
  absl::MutexLock lock(&mu);
  // With a deadline in the infinite past the wait cannot block, so the result is simply the
  // condition's current value: true here, false once `ready` is cleared.
  EXPECT_TRUE(clock->AwaitWithDeadline(&mu, absl::Condition(&ready), absl::InfinitePast()));
  ready = false;
  EXPECT_FALSE(clock->AwaitWithDeadline(&mu, absl::Condition(&ready), absl::InfinitePast()));
}

TEST(RealClockDeathTest, IsNeverDestroyed) {
  EXPECT_DEATH(delete Clock::RealClock(), "RealTimeClock should never be destroyed");
}

}  // namespace
}  // namespace util
