/*
 * Exercises the calibration and both scope timers against real sleeps. Bounds on measured time are
 * loose, because a sleep can overrun and the clocks can drift. Logging is checked through a
 * LogCapture that is alive while the timers are destroyed, since the destructor is where
 * ElapsedTimer logs.
 */
#include "base/time/cycle_timer.h"

#include <string>
#include <vector>

#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"
#include "absl/strings/match.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace {

TEST(CycleTimerTest, CalibrationIsConsistent) {
  CycleTimerRoot::Init();
  // A repeated call has to be harmless, as each ElapsedTimer constructor makes one.
  CycleTimerRoot::Init();
  const double cps = CycleTimerRoot::cycles_per_second();
  ASSERT_GT(cps, 0);
  EXPECT_DOUBLE_EQ(CycleTimerRoot::seconds_per_cycle() * cps, 1.0);
  EXPECT_DOUBLE_EQ(CycleTimerRoot::cycles_per_ms() * 1000, cps);
  EXPECT_DOUBLE_EQ(CycleTimerRoot::ms_per_cycle() * CycleTimerRoot::cycles_per_ms(), 1.0);
  EXPECT_DOUBLE_EQ(CycleTimerRoot::cycles_per_usec() * 1e6, cps);
  EXPECT_DOUBLE_EQ(CycleTimerRoot::usec_per_cycle() * CycleTimerRoot::cycles_per_usec(), 1.0);

  // Cycles measure real time. The rate is measured at start-up, which on a
  // busy virtual machine can be a good way off: only its order is checked.
  const int64_t c0 = CycleTimerRoot::Now();
  absl::SleepFor(absl::Milliseconds(50));
  const double seconds =
      (CycleTimerRoot::Now() - c0) * CycleTimerRoot::seconds_per_cycle();
  // Half of the 50 ms sleep; the upper bound is a hundred times the sleep.
  EXPECT_GT(seconds, 0.025);
  EXPECT_LT(seconds, 5.0);
}

TEST(CycleTimerTest, ScopedWallTimeAccumulates) {
  // Starting from 1.0 instead of zero shows that the destructor adds to the total and does not
  // overwrite it.
  double total = 1.0;
  {
    ScopedWallTime timer(&total);
    absl::SleepFor(absl::Milliseconds(10));
  }
  // The wall clock may be slewed while the test sleeps.
  EXPECT_GT(total, 1.005);
  EXPECT_LT(total, 3.0);
}

TEST(CycleTimerTest, ElapsedTimerLogsOnlyPastItsThreshold) {
  LogCapture capture;
  {
    ElapsedTimer slow("slow step", 0.001);
    absl::SleepFor(absl::Milliseconds(5));
    EXPECT_TRUE(slow.running());
  }
  { ElapsedTimer fast("fast step", 100.0); }
  {
    // With a threshold of zero, a running timer would log after this sleep, so the silence can
    // only come from Stop().
    ElapsedTimer stopped("stopped step", 0.0);
    absl::SleepFor(absl::Milliseconds(2));
    stopped.Stop();
    EXPECT_FALSE(stopped.running());
    EXPECT_GT(stopped.ElapsedSeconds(), 0.001);
  }
  const std::vector<std::string> messages = capture.Messages();
  // Just the slow timer may have logged: the fast one stayed under 100 s and the third was
  // stopped.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(absl::StartsWith(messages[0], "slow step: ")) << messages[0];
  EXPECT_TRUE(absl::EndsWith(messages[0], " ms (elapsed)")) << messages[0];
}

}  // namespace
