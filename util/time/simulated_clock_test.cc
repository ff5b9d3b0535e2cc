#include "util/time/simulated_clock.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace util {
namespace {

const absl::Time kStart = absl::FromUnixSeconds(1000);

TEST(SimulatedClockTest, SleeperWakesWhenTheTimeReachesItsDeadline) {
  SimulatedClock clock(kStart);
  EXPECT_EQ(clock.TimeNow(), kStart);
  std::atomic<bool> awake{false};
  std::thread sleeper([&] {
    clock.Sleep(absl::Seconds(5));
    awake = true;
  });
  clock.WaitUntilThreadsAsleep(1);
  EXPECT_EQ(clock.GetEarliestWakeupTime(), kStart + absl::Seconds(5));
  EXPECT_EQ(clock.AdvanceTime(absl::Seconds(4)), 0);
  EXPECT_FALSE(awake);
  EXPECT_EQ(clock.AdvanceTime(absl::Seconds(1)), 1);
  sleeper.join();
  EXPECT_TRUE(awake);
  EXPECT_EQ(clock.GetEarliestWakeupTime(), std::nullopt);
  EXPECT_EQ(clock.TimeNow(), kStart + absl::Seconds(5));
}

TEST(SimulatedClockTest, WaitEndsWhenItsConditionHoldsWithoutTimeMoving) {
  SimulatedClock clock(kStart);
  absl::Mutex mu;
  bool ready = false;
  bool result = false;
  std::thread waiter([&] {
    absl::MutexLock lock(&mu);
    result = clock.AwaitWithDeadline(&mu, absl::Condition(&ready), kStart + absl::Hours(1));
  });
  clock.WaitUntilThreadsAsleep(1);
  {
    absl::MutexLock lock(&mu);
    ready = true;
  }
  waiter.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(clock.TimeNow(), kStart);
  // The entry left behind is skipped when its deadline comes.
  EXPECT_EQ(clock.SetTime(kStart + absl::Hours(2)), 1);
}

TEST(SimulatedClockTest, WaitUntilThreadsAsleepCountsCallsSinceTheLastCatchUp) {
  SimulatedClock clock(kStart);
  std::vector<std::thread> sleepers;
  const auto start_sleeper = [&](int seconds) {
    sleepers.emplace_back([&clock, seconds] { clock.SleepUntil(kStart + absl::Seconds(seconds)); });
  };
  start_sleeper(1);
  start_sleeper(2);
  clock.WaitUntilThreadsAsleep(2);
  start_sleeper(3);  // only after the first two are counted
  clock.WaitUntilThreadsAsleep(1);
  EXPECT_EQ(clock.SetTime(kStart + absl::Seconds(3)), 3);
  for (std::thread& t : sleepers) t.join();

  // A deadline already passed returns at once, but counts as a call.
  clock.SleepUntil(kStart);
  clock.SleepUntil(kStart);
  LogCapture log;
  clock.WaitUntilThreadsAsleep(1);  // two happened: cannot be exact
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              testing::ElementsAre("Equality condition can never be satisfied: exp_await_calls=4 "
                                   "num_await_calls_=5"));
  clock.SleepUntil(kStart);
  clock.CatchUpThreadsAsleep();
  clock.SleepUntil(kStart);
  clock.WaitUntilThreadsAsleep(1);
}

TEST(SimulatedClockTest, DestroyingTheClockWakesItsSleepers) {
  auto clock = std::make_unique<SimulatedClock>(kStart);
  auto woke = std::make_shared<absl::Notification>();
  std::thread sleeper([&clock, woke] {
    clock->Sleep(absl::Hours(24));
    woke->Notify();
  });
  clock->WaitUntilThreadsAsleep(1);
  // A woken sleeper touches only what it shares with the clock's wake-up.
  clock.reset();
  const bool woken = woke->WaitForNotificationWithTimeout(absl::Seconds(30));
  EXPECT_TRUE(woken) << "the sleeper still sleeps on the destroyed clock";
  // A sleeper still blocked would hang the join: leave it to the process's end.
  if (woken) {
    sleeper.join();
  } else {
    sleeper.detach();
  }
}

}  // namespace
}  // namespace util
