/*
 * Checks executors, delayed work and cancellation mostly by deciding by hand when a task runs.
 * HeldTaskExecutor queues every task and ignores its due time, so a test can run a task, drop it,
 * or cancel it first. The cancellation tests follow a handle from AddCancellable through Cancel to
 * the later run or destruction of the queued task, while CountedWork tells whether the closure ran
 * and whether it still exists. Where threads or the timer take part, notifications fix the order,
 * so results are read only after the work that wrote them.
 */
#include "thread/executor.h"

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/synchronization/notification.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/context/context.h"
#include "base/context/to_callback.h"
#include "gtest/gtest.h"
#include "thread/live_thread.h"
#include "util/time/simulated_clock.h"

namespace {

// Keeps every piece of work until the test runs or drops it; its clock is
// simulated.
class HeldTaskExecutor : public thread::Executor {
 public:
  // No lock guards the queue, so a test must not touch the executor from two threads at once.
  void Schedule(absl::AnyInvocable<void() &&> f) override { held_.push_back(std::move(f)); }
  bool TrySchedule(absl::AnyInvocable<void() &&> f) override {
    Schedule(std::move(f));
    return true;
  }
  bool ScheduleIfReadyToRun(absl::AnyInvocable<void() &&>) override { return false; }
  // The time is only recorded. Tasks leave in the order they arrived, so one due in an hour can be
  // run at once.
  void ScheduleAt(absl::Time when, absl::AnyInvocable<void() &&> f) override {
    times_.push_back(when);
    Schedule(std::move(f));
  }
  int num_pending_closures() const override { return static_cast<int>(held_.size()); }
  util::Clock* clock() override { return &clock_; }

  // Needs a non-empty queue. The task is off the queue before the caller gets it, so work that
  // schedules more while running doesn't disturb the entry being taken. A caller that discards the
  // result destroys the task unrun.
  absl::AnyInvocable<void() &&> Take() {
    absl::AnyInvocable<void()&&> f = std::move(held_.front());
    held_.erase(held_.begin());
    return f;
  }
  // The callable is &&-qualified and so must be called as an rvalue, which the temporary from
  // Take() is. It dies at the end of the statement, so the task's captures are gone when this
  // returns.
  void RunNext() { Take()(); }
  const std::vector<absl::Time>& times() const { return times_; }
  util::SimulatedClock& sim() { return clock_; }

 private:
  std::vector<absl::AnyInvocable<void() &&>> held_;
  std::vector<absl::Time> times_;
  // Starts at 1000 s after the epoch and moves only when told to, so due times can be compared
  // exactly.
  util::SimulatedClock clock_{absl::FromUnixSeconds(1000)};
};

// A closure that counts its runs and shows whether it still exists.
struct CountedWork {
  int runs = 0;
  // One reference belongs to this member and one to each live closure from Make: with two closures
  // outstanding the count is 3.
  std::shared_ptr<int> token = std::make_shared<int>(0);
  // The closure also holds `this`, so this object must outlive any run of it.
  Closure* Make() {
    return ToCallback([this, t = token] { ++runs; });
  }
  // Also true before the first Make, so it tells something only once a closure has been made.
  bool released() const { return token.use_count() == 1; }
};

TEST(InlineExecutorTest, RunsInTheCallerAsTheCurrentExecutorAlsoWhenNested) {
  for (bool synchronized : {false, true}) {
    std::unique_ptr<thread::InlineExecutor> outer(
        synchronized ? thread::NewSynchronizedInlineExecutor() : thread::NewInlineExecutor());
    thread::InlineExecutor* inner = thread::SingletonInlineExecutor();
    EXPECT_EQ(inner, thread::SingletonInlineExecutor());
    thread::Executor *in_outer = nullptr, *in_inner = nullptr, *after_inner = nullptr;
    std::thread::id ran_on;
    // Capturing locals by reference works because Schedule runs the work before it returns.
    outer->Schedule([&] {
      in_outer = thread::Executor::CurrentExecutor();
      ran_on = std::this_thread::get_id();
      inner->Schedule([&] { in_inner = thread::Executor::CurrentExecutor(); });
      // Must be `outer` again: the nested call has to put back the previous executor, not just
      // clear the slot to null.
      after_inner = thread::Executor::CurrentExecutor();
    });
    EXPECT_EQ(in_outer, outer.get());
    EXPECT_EQ(in_inner, inner);
    EXPECT_EQ(after_inner, outer.get());
    EXPECT_EQ(thread::Executor::CurrentExecutor(), nullptr);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    int runs = 0;
    // Both calls run the work before they return, so a plain int is enough for the count.
    EXPECT_TRUE(outer->TrySchedule([&runs] { ++runs; }));
    EXPECT_TRUE(outer->ScheduleIfReadyToRun([&runs] { ++runs; }));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(outer->num_pending_closures(), 0);
    EXPECT_TRUE(thread::InlineExecutorInternal::IsInlineExecutor(outer.get()));
  }
  HeldTaskExecutor held;
  EXPECT_FALSE(thread::InlineExecutorInternal::IsInlineExecutor(&held));
  EXPECT_FALSE(thread::InlineExecutorInternal::IsInlineExecutor(nullptr));
}

TEST(InlineExecutorTest, DelayedWorkRunsOnTheTimerThroughTheExecutor) {
  thread::InlineExecutor* inline_executor = thread::SingletonInlineExecutor();
  absl::Notification ran;
  thread::Executor* current = nullptr;
  std::string name;
  // Even a zero delay goes to the timer thread and not to the caller, which the thread name below
  // confirms.
  inline_executor->ScheduleAfterForMigration(absl::ZeroDuration(), [&] {
    current = thread::Executor::CurrentExecutor();
    name = thread::DebugName();
    // Comes last: once notified, the test thread reads `current` and `name`, and the locals
    // captured here may go away.
    ran.Notify();
  });
  ran.WaitForNotification();
  EXPECT_EQ(current, inline_executor);
  // With start position 0, rfind can match only at the very beginning, so this is a prefix test:
  // "timedcall/1" gives 0, "x/timedcall/1" gives npos.
  EXPECT_EQ(name.rfind("timedcall/", 0), 0u) << name;
}

TEST(ExecutorTest, DelayRunsOnTheTimerInTheCallersContextEvenWhenNegative) {
  const absl::Time deadline = absl::Now() + absl::Hours(5);
  absl::Notification ran;
  absl::Time seen;
  {
    base::WithDeadline scope(deadline);
    // A delay of minus one hour counts as zero. The scope ends right after this call and the wait
    // is outside it, so the closure can see the deadline only if Delay captured the context when
    // called.
    thread::Executor::Delay(-absl::Hours(1), [&] {
      seen = base::CurrentContext().deadline();
      ran.Notify();
    });
  }
  ran.WaitForNotification();
  EXPECT_EQ(seen, deadline);
  absl::Notification until;
  // Two seconds after the epoch is long past, so this runs without a real wait.
  thread::Executor::DelayUntil(absl::UnixEpoch() + absl::Seconds(2), [&until] { until.Notify(); });
  until.WaitForNotification();
}

TEST(ExecutorTest, DefaultDelayIsScheduleAtOnTheExecutorsClockAndScheduleManyKeepsOrder) {
  HeldTaskExecutor held;
  // HeldTaskExecutor doesn't override this method, so the base version runs: it reads the
  // simulated clock, 1000 s, adds 7 s and passes 1007 s to ScheduleAt.
  held.ScheduleAfterForMigration(absl::Seconds(7), [] {});
  ASSERT_EQ(held.times().size(), 1u);
  EXPECT_EQ(held.times()[0], held.sim().TimeNow() + absl::Seconds(7));
  // Empties the queue so that only the ScheduleMany work is in it below.
  held.RunNext();

  std::vector<int> order;
  std::vector<absl::AnyInvocable<void() &&>> work;
  for (int i = 0; i < 3; ++i) work.push_back([&order, i] { order.push_back(i); });
  // The span is mutable because each element is moved out; the callables left in `work` must not
  // be called afterwards.
  held.ScheduleMany(absl::MakeSpan(work));
  while (held.num_pending_closures() > 0) held.RunNext();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(CancelTest, NullHandleIsAlwaysCancelled) {
  // A non-null marker that is never dereferenced; it shows that Cancel itself writes null.
  Closure* out = reinterpret_cast<Closure*>(8);
  EXPECT_TRUE(thread::Cancel(0, absl::ZeroDuration(), &out));
  EXPECT_EQ(out, nullptr);
  // 255 is the largest null handle. The hour must not be waited out, since there is nothing to
  // wait for.
  EXPECT_TRUE(thread::Cancel(255, absl::Hours(1), &out));
  EXPECT_FALSE(thread::internal::IsActiveExecutorHandle(0));
}

TEST(CancelTest, PendingClosureIsWithdrawnAndTheLaterRunDoesNothing) {
  HeldTaskExecutor held;
  CountedWork work;
  thread::ExecutorHandle handle = 0;
  thread::AddCancellable(&held, absl::Hours(1), work.Make(), &handle);
  EXPECT_GE(handle, 256u);
  EXPECT_TRUE(thread::internal::IsActiveExecutorHandle(handle));
  Closure* out = nullptr;
  EXPECT_TRUE(thread::Cancel(handle, absl::ZeroDuration(), &out));
  ASSERT_NE(out, nullptr);
  // Non-null again, so the null seen below must come from the second Cancel, which still answers
  // true for a closure already withdrawn.
  Closure* again = reinterpret_cast<Closure*>(8);
  EXPECT_TRUE(thread::Cancel(handle, absl::ZeroDuration(), &again));
  EXPECT_EQ(again, nullptr);
  // Cancelling doesn't take the task out of the executor's queue. It still runs later and must
  // find its closure gone.
  held.RunNext();
  EXPECT_EQ(work.runs, 0);
  EXPECT_FALSE(thread::internal::IsActiveExecutorHandle(handle));
  // Running the closure also destroys it, so it must not be deleted afterwards; released() below
  // confirms this.
  out->Run();  // the caller owns it now
  EXPECT_EQ(work.runs, 1);
  EXPECT_TRUE(work.released());
}

TEST(CancelTest, RunningClosureIsWaitedForOnlyWithATimeout) {
  HeldTaskExecutor held;
  absl::Notification started, release;
  bool finished = false;
  thread::ExecutorHandle handle = 0;
  thread::AddCancellableAt(&held, absl::InfiniteFuture(), ToCallback([&] {
    started.Notify();
    release.WaitForNotification();
    finished = true;
  }),
                           &handle);
  std::thread runner([&held] { held.RunNext(); });
  // From here the closure is certainly running and blocked on `release`, so Cancel can't withdraw
  // it.
  started.WaitForNotification();
  Closure* out = nullptr;
  EXPECT_FALSE(thread::Cancel(handle, absl::ZeroDuration(), &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_TRUE(thread::internal::IsActiveExecutorHandle(handle));
  // Another thread has to release the closure, as this one is about to block in Cancel. Whether
  // the release comes before or during that wait, the answer is the same.
  std::thread releaser([&release] { release.Notify(); });
  EXPECT_TRUE(thread::Cancel(handle, absl::Hours(1), &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_TRUE(finished);
  // Cancel waits for the closure, not for RunNext to return, so the thread must be joined before
  // `held` goes away.
  runner.join();
  releaser.join();
  // Ended: cancelled with nothing to hand back.
  EXPECT_TRUE(thread::Cancel(handle, absl::ZeroDuration(), &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(thread::internal::IsActiveExecutorHandle(handle));
}

TEST(CancelTest, TaskDestroyedUnrunTakesItsClosureAlong) {
  for (bool at : {false, true}) {
    HeldTaskExecutor held;
    CountedWork work;
    thread::ExecutorHandle handle = 0;
    if (at) {
      thread::AddCancellableAt(&held, absl::Now(), work.Make(), &handle);
    } else {
      thread::AddCancellable(&held, absl::ZeroDuration(), work.Make(), &handle);
    }
    // The returned callable is a temporary, destroyed unrun at the end of this statement.
    held.Take();  // dropped by the executor
    EXPECT_TRUE(work.released()) << at;
    EXPECT_FALSE(thread::internal::IsActiveExecutorHandle(handle));
    Closure* out = nullptr;
    // The handle was issued, so it is not fatal; it counts as finished, with nothing to give back.
    EXPECT_TRUE(thread::Cancel(handle, absl::ZeroDuration(), &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(work.runs, 0);
  }
}

TEST(CancelTest, HandlesSpreadOverShardsStayDistinct) {
  HeldTaskExecutor held;
  std::vector<thread::ExecutorHandle> handles(50);
  // Shared by all 50 closures, so its run count is their total.
  CountedWork work;
  for (auto& handle : handles)
    thread::AddCancellable(&held, absl::ZeroDuration(), work.Make(), &handle);
  // std::unique drops only adjacent equal values, so duplicates must be brought together first. It
  // returns end() when there were none.
  std::sort(handles.begin(), handles.end());
  EXPECT_EQ(std::unique(handles.begin(), handles.end()), handles.end());
  while (held.num_pending_closures() > 0) held.RunNext();
  EXPECT_EQ(work.runs, 50);
}

TEST(CancelDeathTest, HandleNeverIssuedIsFatal) {
  Closure* out = nullptr;
  // This is 2^48: above the null range, with a zero low byte and 2^40 above it, far more than the
  // number of handles issued here.
  const thread::ExecutorHandle never = (thread::ExecutorHandle{1} << 40) << 8;
  EXPECT_DEATH(thread::Cancel(never, absl::ZeroDuration(), &out), "shard_key < shard->next_key");
  EXPECT_DEATH(thread::SingletonInlineExecutor()->Schedule(nullptr), "Scheduled an empty callable");
}

}  // namespace
