/*
 * Drives monotonic clocks from a SimulatedClock whose time the tests set backward and forward, so
 * each branch of the correction is reached with known numbers. The tests cover the held readings,
 * the counts and callback arguments, the warning text, and state shared between clocks. The
 * synchronized clocks run on real time instead, so their test checks only the order of readings.
 */
#include "util/time/monotonic_clock.h"

#include <memory>
#include <tuple>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"
#include "util/time/simulated_clock.h"

namespace util {
namespace {

absl::Time Sec(int s) { return absl::FromUnixSeconds(s); }

TEST(MonotonicClockTest, BackwardJumpsAreHeldAtTheLatestTimeAndCounted) {
  SimulatedClock raw(Sec(10));
  std::unique_ptr<MonotonicClockImpl> clock(MonotonicClock::CreateMonotonicClock(&raw));
  std::vector<std::tuple<absl::Time, absl::Time, absl::Time>> corrections;
  clock->set_correction_callback([&](absl::Time raw_now, absl::Time last_raw, absl::Time now) {
    corrections.emplace_back(raw_now, last_raw, now);
  });
  std::vector<absl::Time> readings;
  int counts_after[5];
  const int raws[] = {10, 12, 7, 8, 13};
  for (int i = 0; i < 5; ++i) {
    raw.SetTime(Sec(raws[i]));
    readings.push_back(clock->TimeNow());
    // The null second pointer asks for the count alone.
    clock->GetCorrectionMetrics(&counts_after[i], nullptr);
  }
  EXPECT_THAT(readings, testing::ElementsAre(Sec(10), Sec(12), Sec(12), Sec(12), Sec(13)));
  EXPECT_THAT(counts_after, testing::ElementsAre(0, 0, 1, 1, 1));  // nothing at 8
  EXPECT_THAT(corrections, testing::ElementsAre(std::make_tuple(Sec(7), Sec(12), Sec(12))));
  int count;
  double largest;
  clock->GetCorrectionMetrics(&count, &largest);
  EXPECT_EQ(count, 1);
  // The jump from 12 to 7 is 5 seconds. The reading at 8 is also behind 12 but ahead of 7, so it
  // adds nothing.
  EXPECT_EQ(largest, 5.0);
  clock->ResetCorrectionMetrics();
  clock->GetCorrectionMetrics(&count, &largest);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(largest, 0.0);
}

TEST(MonotonicClockTest, DefaultCallbackWarnsAndAnEmptyOneIsSilent) {
  SimulatedClock raw(Sec(100));
  std::unique_ptr<MonotonicClockImpl> clock(MonotonicClock::CreateMonotonicClock(&raw));
  LogCapture log;
  clock->TimeNow();
  raw.SetTime(Sec(97));
  clock->TimeNow();
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              testing::ElementsAre("Time jumped backward: 3s (raw) 3s (monotonic)"));
  // A null callback is empty, so TimeNow still counts the jump to 90 but reports nothing.
  clock->set_correction_callback(nullptr);
  raw.SetTime(Sec(90));
  clock->TimeNow();
  clock->set_default_correction_callback();
  // The silent reading still moved the last raw time to 90, so 80 is a new jump and is reported
  // again.
  raw.SetTime(Sec(80));
  clock->TimeNow();
  // One warning comes from the jump to 97 and one from the jump to 80.
  EXPECT_EQ(log.Messages(absl::LogSeverity::kWarning).size(), 2u);
}

TEST(MonotonicClockTest, ClocksOnOneStateShareTheirLatestTime) {
  SimulatedClock raw(Sec(10));
  monotonic_clock_internal::State* state =
      monotonic_clock_internal::CreateMonotonicClockState(&raw);
  // Clocks made this way have already released the state, so the test keeps ownership and must
  // delete it itself.
  std::unique_ptr<MonotonicClockImpl> a(monotonic_clock_internal::CreateMonotonicClock(state));
  std::unique_ptr<MonotonicClockImpl> b(monotonic_clock_internal::CreateMonotonicClock(state));
  EXPECT_EQ(a->TimeNow(), Sec(10));
  raw.SetTime(Sec(12));
  EXPECT_EQ(b->TimeNow(), Sec(12));
  raw.SetTime(Sec(11));
  // Behind b's reading, but not behind a's last one: held, not a correction.
  EXPECT_EQ(a->TimeNow(), Sec(12));
  int count;
  a->GetCorrectionMetrics(&count, nullptr);
  EXPECT_EQ(count, 0);
  // The clocks go first because they point into the state, which has to outlive them.
  a.reset();
  b.reset();
  monotonic_clock_internal::DeleteMonotonicClockState(state);  // clocks did not own it
}

TEST(MonotonicClockTest, SynchronizedClocksHandOutOneSequence) {
  std::unique_ptr<MonotonicClockImpl> a(MonotonicClock::CreateSynchronizedMonotonicClock());
  std::unique_ptr<MonotonicClockImpl> b(MonotonicClock::CreateSynchronizedMonotonicClock());
  absl::Time latest = absl::InfinitePast();
  for (int i = 0; i < 1000; ++i) {
    // Alternating between the two clocks makes each reading compare with the other clock's latest,
    // which fails if they kept separate greatest times.
    const absl::Time t = (i % 2 == 0 ? a : b)->TimeNow();
    EXPECT_GE(t, latest);
    latest = t;
  }
}

TEST(MonotonicClockTest, SleepsAndWaitsEndAtTheDeadline) {
  SimulatedClock raw(Sec(10));
  std::unique_ptr<MonotonicClockImpl> clock(MonotonicClock::CreateMonotonicClock(&raw));
  // The reading of 10 is already past 5, so the loop never enters the simulated sleep. Nothing
  // here moves the time, so a real sleep would hang the test.
  clock->SleepUntil(Sec(5));
  absl::Mutex mu;
  bool ready = false;
  absl::MutexLock lock(&mu);
  EXPECT_FALSE(clock->AwaitWithDeadline(&mu, absl::Condition(&ready), Sec(9)));
  ready = true;
  // The deadline of 99 is far ahead, but the condition is evaluated first and ends the call before
  // the clock is read.
  EXPECT_TRUE(clock->AwaitWithDeadline(&mu, absl::Condition(&ready), Sec(99)));
}

TEST(MonotonicClockDeathTest, StateNotOwnedCannotBeReleased) {
  std::unique_ptr<MonotonicClockImpl> clock(MonotonicClock::CreateSynchronizedMonotonicClock());
  // The factory already released the state, so a second release fails the CHECK, whose message
  // contains the checked expression.
  EXPECT_DEATH(clock->ReleaseState(), "state_owned_");
}

}  // namespace
}  // namespace util
