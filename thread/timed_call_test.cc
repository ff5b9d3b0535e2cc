/*
 * Checks when calls fire, which deadline() value they end with, and what may be done to a call
 * while its function runs. The tests share the real process-wide timer thread and wall clock: a
 * deadline long past makes a call fire at once, and one a day ahead keeps it armed. Notifications
 * order the test thread against the timer thread.
 */
#include "thread/timed_call.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "absl/synchronization/notification.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/time/walltime.h"
#include "gtest/gtest.h"
#include "testing/fixtures/threadsafe_death_test.h"
#include "thread/live_thread.h"

namespace {

// Long past but positive: due at the timer thread's next pass.
constexpr double kPastDeadline = 1.0;
// How long a call whose deadline has passed may take to run, on a loaded
// machine.
constexpr absl::Duration kFiresWithin = absl::Seconds(30);

double TomorrowDeadline() { return base::ToWallTime(absl::Now() + absl::Hours(24)); }

TEST(TimedCallTest, PastDeadlineFiresOnTheTimerThreadAndEndsFired) {
  absl::Notification fired;
  std::string name;
  TimedCall call(kPastDeadline, [&] {
    name = thread::DebugName();
    fired.Notify();
  });
  fired.WaitForNotification();
  // Waits for the function to return; a fired call stays fired.
  call.Set(0, nullptr);
  // Either Set() found -1 already, or Remove() waited for the function and Thread() stored -1; the
  // deadline of 0 then overwrites neither.
  EXPECT_EQ(call.deadline(), -1);
  EXPECT_EQ(name.rfind("timedcall/", 0), 0u) << name;
}

// Re-arms itself once with a new deadline, then with 0.
struct Rearming {
  TimedCall call;
  std::atomic<int> runs{0};
  absl::Notification second;
  void Fire() {
    // fetch_add() returns the count before the increment: 0 in the first run, which re-arms, and 1
    // in the second.
    if (runs.fetch_add(1) == 0) {
      call.Set(kPastDeadline, [this] { Fire(); });
    } else {
      // Called on the timer thread, so Remove() does not wait; `deadline_` stays 0 and becomes -1
      // once Fire() has returned.
      call.Set(0, [this] { Fire(); });
      second.Notify();
    }
  }
};

TEST(TimedCallTest, FunctionThatRearmsItsCallFiresAgainAndZeroEndsFired) {
  Rearming rearming;
  rearming.call.Set(kPastDeadline, [&rearming] { rearming.Fire(); });
  rearming.second.WaitForNotification();
  rearming.call.Set(0, nullptr);  // waits for the second run to return
  EXPECT_EQ(rearming.runs.load(), 2);
  EXPECT_EQ(rearming.call.deadline(), -1);
}

TEST(TimedCallTest, NumScheduledCountsArmedCallsOnly) {
  // Other calls in the process may be armed too, so counts are compared with this start value.
  const size_t baseline = TimedCall::NumScheduled();
  TimedCall later(TomorrowDeadline(), [] {});
  EXPECT_EQ(TimedCall::NumScheduled(), baseline + 1);
  EXPECT_GT(later.deadline(), 0);

  absl::Notification counted;
  size_t while_running = 0;
  TimedCall now(kPastDeadline, [&] {
    while_running = TimedCall::NumScheduled();
    counted.Notify();
  });
  counted.WaitForNotification();
  // Only `later` is counted: Thread() takes `now` out of the heap before running its function.
  EXPECT_EQ(while_running, baseline + 1);

  // A deadline of 0 disarms and replaces the function.
  bool replacement_ran = false;
  later.Set(0, [&replacement_ran] { replacement_ran = true; });
  EXPECT_EQ(later.deadline(), -2);
  EXPECT_EQ(TimedCall::NumScheduled(), baseline);
  absl::AnyInvocable<void()&&> f = later.f();
  ASSERT_TRUE(f != nullptr);
  std::move(f)();
  EXPECT_TRUE(replacement_ran);
  // The first f() moved the function out, so nothing is left to return.
  EXPECT_TRUE(later.f() == nullptr);
}

TEST(TimedCallTest, EqualDeadlinesBothFire) {
  absl::Notification a_fired, b_fired;
  // The calls are declared after the notifications they capture, so they are destroyed first, each
  // waiting for its function if that still runs.
  TimedCall a(kPastDeadline, [&] { a_fired.Notify(); });
  TimedCall b(kPastDeadline, [&] { b_fired.Notify(); });
  EXPECT_TRUE(a_fired.WaitForNotificationWithTimeout(kFiresWithin));
  EXPECT_TRUE(b_fired.WaitForNotificationWithTimeout(kFiresWithin));
}

TEST(TimedCallTest, DestroyingFromAnotherThreadWaitsForTheRunningFunction) {
  absl::Notification started, release;
  std::atomic<bool> returned{false};
  auto* call = new TimedCall(kPastDeadline, [&] {
    started.Notify();
    release.WaitForNotification();
    returned = true;
  });
  started.WaitForNotification();
  bool returned_before_destroyed = false;
  std::thread destroyer([&] {
    delete call;
    // Holds whether the delete began before or after the release: in the first case the destructor
    // waits, in the second the function may already be done.
    returned_before_destroyed = returned.load();
  });
  release.Notify();
  destroyer.join();
  EXPECT_TRUE(returned_before_destroyed);
}

TEST(TimedCallTest, DestroyingFromItsOwnFunctionLeavesTheTimerRunning) {
  // Shared with the calls, which a timer that fails here may run late.
  auto destroyed = std::make_shared<absl::Notification>();
  auto* call = new TimedCall;
  // Deleting the call here leaves `destroyed` usable, since the running closure no longer lives
  // inside the call.
  call->Set(kPastDeadline, [call, destroyed] {
    delete call;
    destroyed->Notify();
  });
  ASSERT_TRUE(destroyed->WaitForNotificationWithTimeout(kFiresWithin));
  auto next = std::make_shared<absl::Notification>();
  // A second call can fire only if the loop went on after its current call was deleted.
  TimedCall::RunAt(kPastDeadline, [next] { next->Notify(); });
  EXPECT_TRUE(next->WaitForNotificationWithTimeout(kFiresWithin))
      << "the timer stopped with the call that destroyed itself";
}

class TimedCallDeathTest : public tolva_testing::ThreadsafeDeathTest {};

TEST_F(TimedCallDeathTest, RunAtNeedsAPositiveDeadline) {
  // The expected text is the condition printed by the CHECK in DoRunAt(), which fails before Set()
  // is reached.
  EXPECT_DEATH(TimedCall::RunAt(0, [] {}), "deadline > 0");
  EXPECT_DEATH(TimedCall::RunAt(-5, [] {}), "deadline > 0");
}

}  // namespace
