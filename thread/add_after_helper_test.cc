/*
 * Exercises the helper with a hand-driven timing executor, so that a delay of an hour costs no
 * waiting. Work goes from the helper into ManualTimingExecutor's list, and RunAll() sends it on to
 * the add function, where Handed counts the arrival and runs the task. The last test uses the real
 * timer thread instead. The timing executor and Handed are declared before the helper, whose
 * destructor may still hand tasks over.
 */
#include "thread/add_after_helper.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/synchronization/notification.h"
#include "absl/time/time.h"
#include "base/context/to_callback.h"
#include "gtest/gtest.h"
#include "thread/executor.h"
#include "thread/live_thread.h"

namespace {

// A timing executor whose time passes only when the test says so.
class ManualTimingExecutor : public thread::Executor {
 public:
  void Schedule(absl::AnyInvocable<void() &&> f) override { waiting_.push_back(std::move(f)); }
  bool TrySchedule(absl::AnyInvocable<void() &&> f) override {
    Schedule(std::move(f));
    return true;
  }
  bool ScheduleIfReadyToRun(absl::AnyInvocable<void() &&>) override { return false; }
  void ScheduleAfterForMigration(absl::Duration, absl::AnyInvocable<void() &&> f) override {
    Schedule(std::move(f));
  }
  void ScheduleAt(absl::Time, absl::AnyInvocable<void() &&> f) override { Schedule(std::move(f)); }
  int num_pending_closures() const override { return static_cast<int>(waiting_.size()); }

  // The time of everything waiting has come.
  void RunAll() {
    std::vector<absl::AnyInvocable<void() &&>> due;
    // Swapping first lets a task schedule more work without disturbing the loop; that work waits
    // for the next RunAll().
    due.swap(waiting_);
    for (auto& f : due) std::move(f)();
  }
  // Destroys the waiting runners unrun, which gives back their references.
  void DropAll() { waiting_.clear(); }

 private:
  std::vector<absl::AnyInvocable<void() &&>> waiting_;
};

// What reached the add function, run at once.
struct Handed {
  int tasks = 0;
  thread::AddAfterHelper::AddFunction Add() {
    // The returned function keeps a pointer to this Handed, which must outlive the helper.
    return [this](absl::AnyInvocable<void() &&> task) {
      ++tasks;
      std::move(task)();
    };
  }
};

TEST(AddAfterHelperTest, ShutdownHandsWaitingTasksOverOnceAndEarly) {
  ManualTimingExecutor timing;
  Handed handed;
  int runs = 0;
  thread::AddAfterHelper helper(&timing, handed.Add());
  helper.ScheduleAddAfter(absl::Hours(1), ToCallback([&runs] { ++runs; }));
  helper.ScheduleAddAfterAt(absl::Now() + absl::Hours(1), [&runs] { ++runs; });
  EXPECT_EQ(handed.tasks, 0);
  EXPECT_FALSE(helper.IsShuttingDown());
  helper.ShutdownAndRunPendingImmediately();
  EXPECT_TRUE(helper.IsShuttingDown());
  EXPECT_EQ(handed.tasks, 2);
  EXPECT_EQ(runs, 2);
  // The runners are still in the list, but their closures have run already, so both counts stay at
  // 2.
  timing.RunAll();  // the hour has passed: nothing more
  EXPECT_EQ(handed.tasks, 2);
  EXPECT_EQ(runs, 2);
}

TEST(AddAfterHelperTest, TasksDueBeforeShutdownAreHandedOverOnce) {
  ManualTimingExecutor timing;
  Handed handed;
  {
    thread::AddAfterHelper helper(&timing, handed.Add());
    helper.ScheduleAddAfterAt(absl::Now(), [] {});
    timing.RunAll();
    EXPECT_EQ(handed.tasks, 1);
  }  // the destructor shuts down: nothing left to hand over
  EXPECT_EQ(handed.tasks, 1);
}

TEST(AddAfterHelperTest, AfterShutdownWorkIsDestroyedUnrun) {
  ManualTimingExecutor timing;
  Handed handed;
  thread::AddAfterHelper helper(&timing, handed.Add());
  helper.ShutdownAndRunPendingImmediately();
  auto token = std::make_shared<int>(0);
  int runs = 0;
  helper.ScheduleAddAfter(absl::ZeroDuration(), ToCallback([&runs, token] { ++runs; }));
  helper.ScheduleAddAfterAt(absl::Now(), [&runs, token] { ++runs; });
  // Both lambdas held a copy of token; a count of 1 shows that both are gone, the one-shot closure
  // included.
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_EQ(timing.num_pending_closures(), 0);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(handed.tasks, 0);
}

TEST(AddAfterHelperTest, RepeatableClosureIsRunButNotOwned) {
  ManualTimingExecutor timing;
  Handed handed;
  int runs = 0;
  std::unique_ptr<Closure> repeatable(NewPermanentCallback(
      +[](int* n) { ++*n; }, &runs));
  thread::AddAfterHelper helper(&timing, handed.Add());
  // The same pointer is queued twice: if the first run deleted the closure, the second would touch
  // freed memory.
  helper.ScheduleAddAfter(absl::ZeroDuration(), repeatable.get());
  helper.ScheduleAddAfter(absl::ZeroDuration(), repeatable.get());
  timing.RunAll();
  EXPECT_EQ(runs, 2);
}

TEST(AddAfterHelperTest, TaskDroppedByTheTimingExecutorIsStillHandedOverAtShutdown) {
  ManualTimingExecutor timing;
  Handed handed;
  thread::AddAfterHelper helper(&timing, handed.Add());
  int runs = 0;
  helper.ScheduleAddAfterAt(absl::Now(), [&runs] { ++runs; });
  // Only the runner's reference goes; the entry in pending_ keeps the task alive for shutdown.
  timing.DropAll();
  EXPECT_EQ(runs, 0);
  helper.ShutdownAndRunPendingImmediately();
  EXPECT_EQ(runs, 1);
}

TEST(AddAfterHelperTest, WithoutAnExecutorTasksFireOnTheTimerThread) {
  absl::Notification handed_over;
  std::string name;
  thread::AddAfterHelper helper(nullptr, [&](absl::AnyInvocable<void() &&> task) {
    name = thread::DebugName();
    std::move(task)();
    // Notified last, so that name is written before the test thread reads it.
    handed_over.Notify();
  });
  helper.ScheduleAddAfter(absl::ZeroDuration(), ToCallback([] {}));
  handed_over.WaitForNotification();
  // rfind() with position 0 can match at the start alone, which makes this a prefix test.
  EXPECT_EQ(name.rfind("timedcall/", 0), 0u) << name;
}

}  // namespace
