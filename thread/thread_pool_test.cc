/*
 * These tests drive ThreadPool through its public interface, covering order, context, capacity,
 * shutdown, watchdogs and fatal misuse. Notifications and blocking counters hold workers at known
 * points, so results do not hang on sleeps. Shared pointers captured by closures show through
 * their use count whether refused or abandoned work was destroyed. Where shutdown itself is under
 * test, the pool sits in an inner scope and the checks follow its destructor.
 */
#include "thread/thread_pool.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/synchronization/blocking_counter.h"
#include "absl/synchronization/notification.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/context/context.h"
#include "base/context/to_callback.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/threadsafe_death_test.h"
#include "thread/live_thread.h"
#include "thread/watchdog.h"
#include "util/time/simulated_clock.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(ThreadPoolTest, ZeroThreadsWarnsAndRunsOneWorker) {
  LogCapture log;
  ThreadPool pool("X", 0);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("Attempted to create ThreadPool (name: X) with num_threads=0, falling "
                          "back to num_threads=1."));
  EXPECT_EQ(pool.num_threads(), 1);
  pool.StartWorkers();
  absl::Notification ran;
  std::string name;
  pool.Schedule([&] {
    name = thread::DebugName();
    ran.Notify();
  });
  ran.WaitForNotification();
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix
  // "X/".
  EXPECT_EQ(name.rfind("X/", 0), 0u) << name;
}

TEST(ThreadPoolTest, WorkQueuedBeforeStartRunsInOrderInItsSchedulersContext) {
  ThreadPool pool(1);
  // The vectors need no lock: a single worker writes them, and they are read only after
  // done.Wait().
  std::vector<int> order;
  const absl::Time deadline = absl::Now() + absl::Hours(2);
  std::vector<absl::Time> deadlines;
  absl::BlockingCounter done(100);
  {
    // The scope closes before StartWorkers, so the deadline the closures see must have been
    // captured when they were scheduled.
    base::WithDeadline scope(deadline);
    for (int i = 0; i < 100; ++i) {
      pool.Schedule([&, i] {
        order.push_back(i);
        deadlines.push_back(base::CurrentContext().deadline());
        EXPECT_EQ(thread::Executor::CurrentExecutor(), &pool);
        done.DecrementCount();
      });
    }
  }
  EXPECT_EQ(pool.queue_count(), 100);
  EXPECT_EQ(pool.num_pending_closures(), 100);
  pool.StartWorkers();
  done.Wait();
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(order[i], i);
    EXPECT_EQ(deadlines[i], deadline);
  }
}

TEST(ThreadPoolTest, ReadyToRunNeedsMoreIdleWorkersThanQueuedClosures) {
  absl::Notification release;
  auto blocker = [&release] { release.WaitForNotification(); };
  {
    // Workers that were never started are not idle, so num_idle_ is 0 and the closure is refused.
    ThreadPool unstarted(2);
    EXPECT_FALSE(unstarted.ScheduleIfReadyToRun([] {}));  // no idle worker
  }
  {
    ThreadPool one(1);
    one.StartWorkers();
    one.WaitForIdleWorkersForTesting(1);
    // Whether or not the worker woke yet: one idle worker with one queued
    // closure, or no idle worker.
    one.Schedule(blocker);
    EXPECT_FALSE(one.ScheduleIfReadyToRun([] {}));
    // The pool's destructor joins the worker, which is blocked on this notification, so it has to
    // come before the scope ends.
    release.Notify();
  }
  absl::Notification release_two;
  {
    ThreadPool two(2);
    two.StartWorkers();
    two.WaitForIdleWorkersForTesting(2);
    // Two idle workers and one queued closure, or one idle and none queued.
    two.Schedule([&release_two] { release_two.WaitForNotification(); });
    absl::Notification ran;
    // Two idle against one queued, or one against none, both leave a worker to spare, so the
    // answer does not depend on timing.
    EXPECT_TRUE(two.ScheduleIfReadyToRun([&ran] { ran.Notify(); }));
    ran.WaitForNotification();
    release_two.Notify();
  }
}

TEST(ThreadPoolTest, BoundedQueueRefusesOrWaits) {
  ThreadPool pool(1);
  pool.SetQueueCapacity(2);
  EXPECT_EQ(pool.queue_capacity(), 2);
  std::atomic<int> runs{0};
  pool.Schedule([&runs] { ++runs; });
  pool.Schedule([&runs] { ++runs; });
  // The test holds one reference and the closure a second; a count back at 1 proves that the
  // refused closure was deleted.
  auto token = std::make_shared<int>(0);
  EXPECT_FALSE(pool.TrySchedule([&runs, token] { ++runs; }));
  EXPECT_EQ(token.use_count(), 1);  // destroyed unrun
  EXPECT_EQ(pool.queue_count(), 2);
  std::atomic<bool> third_queued{false};
  // With two closures queued and no worker running, this Schedule would block the test thread, so
  // it gets its own. If the thread gets going only after StartWorkers, it may find room at once,
  // and the test still holds.
  std::thread scheduler([&] {
    pool.Schedule([&runs] { ++runs; });  // waits for room
    third_queued = true;
  });
  pool.StartWorkers();
  scheduler.join();
  EXPECT_TRUE(third_queued);
}

TEST(ThreadPoolTest, DestructionRunsQueuedAndDelayedWorkThenJoins) {
  std::atomic<int> queued_runs{0}, delayed_runs{0};
  absl::Notification started, release;
  {
    ThreadPool pool("draining", 2);
    pool.StartWorkers();
    pool.Schedule([&] {
      started.Notify();
      release.WaitForNotification();
    });
    // Once this returns, one of the two workers is held inside the blocking closure.
    started.WaitForNotification();
    for (int i = 0; i < 200; ++i) pool.Schedule([&queued_runs] { ++queued_runs; });
    // Due in an hour, these can run during the test only because the destructor flushes delayed
    // work into the queue.
    pool.ScheduleAfterForMigration(absl::Hours(1), [&delayed_runs] { ++delayed_runs; });
    pool.ScheduleAt(absl::Now() + absl::Hours(1), [&delayed_runs] { ++delayed_runs; });
    release.Notify();
  }
  EXPECT_EQ(queued_runs.load(), 200);
  EXPECT_EQ(delayed_runs.load(), 2);
}

TEST(ThreadPoolTest, UnstartedPoolDestroysItsWorkUnrun) {
  auto token = std::make_shared<int>(0);
  bool ran = false;
  {
    ThreadPool pool(3);
    pool.Schedule([&ran, token] { ran = true; });
    // Covers the second path: the destructor must also destroy work that is still held by the
    // delay helper.
    pool.ScheduleAfterForMigration(absl::Hours(1), [&ran, token] { ran = true; });
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(token.use_count(), 1);
}

TEST(ThreadPoolTest, ScheduleAtBeforeTheFirstSecondIsDueAtOnce) {
  ThreadPool pool(1);
  pool.StartWorkers();
  // All three times lie before epoch plus one second, so ScheduleAt raises each of them to that
  // instant.
  for (absl::Time when :
       {absl::InfinitePast(), absl::UnixEpoch() - absl::Hours(24 * 365 * 100), absl::UnixEpoch()}) {
    // Shared with the work, which a failed wait leaves queued.
    auto ran = std::make_shared<absl::Notification>();
    pool.ScheduleAt(when, [ran] { ran->Notify(); });
    EXPECT_TRUE(ran->WaitForNotificationWithTimeout(absl::Seconds(30)))
        << "work due at " << when << " has not run";
  }
}

TEST(ThreadPoolTest, WorkersWatchdogsCannotExpireWhileWaitingForWork) {
  util::SimulatedClock clock(absl::FromUnixSeconds(1800000000));
  WatchDog::SetClockForTesting(&clock);
  struct Expired {
    std::vector<std::string> names;
    void Record(WatchDog* dog) { names.push_back(dog->name()); }
  } expired;
  std::string worker_name;
  absl::Notification busy, release;
  {
    ThreadPool pool("watched", 1);
    pool.SetWatchdogTimeout(10);
    pool.SetWatchdogCallback(NewPermanentCallback(&expired, &Expired::Record));
    EXPECT_EQ(pool.watchdog_timeout(), 10);
    pool.StartWorkers();
    // A worker marks its watchdog idle before it waits for work, so the clock must not move until
    // the worker counts as idle.
    pool.WaitForIdleWorkersForTesting(1);
    const auto check_at = [&clock](absl::Duration later) {
      clock.AdvanceTime(later);
      WatchDog::CheckAlive();
      WatchDog::CheckAlive();
    };
    // An hour is far beyond the 10 second timeout, yet the idle worker must not be reported.
    check_at(absl::Hours(1));
    EXPECT_THAT(expired.names, testing::IsEmpty());
    pool.Schedule([&] {
      worker_name = thread::DebugName();
      busy.Notify();
      release.WaitForNotification();
    });
    busy.WaitForNotification();
    // The closure is still blocked, so 15 seconds against a timeout of 10 must expire this one
    // watchdog.
    check_at(absl::Seconds(15));
    release.Notify();
  }
  // The simulated clock is detached only after the pool's scope has ended and its worker has been
  // joined.
  WatchDog::SetClockForTesting(nullptr);
  EXPECT_THAT(expired.names, ElementsAre("ThreadPool worker " + worker_name));
}

TEST(ThreadPoolTest, OptionsAndNamesBeforeStart) {
  ThreadPool pool(thread::Options().set_stack_size(300000), "first", 2);
  pool.SetThreadNamePrefix("second");
  pool.SetStackSize(400000);
  pool.SetNiceLevel(1);
  EXPECT_EQ(pool.thread_name_prefix(), "second");
  EXPECT_TRUE(pool.thread_options().joinable());
  EXPECT_EQ(pool.thread_options().stack_size(), 400000u);
  for (int i = 0; i < pool.num_threads(); ++i) {
    EXPECT_EQ(pool.thread(i)->name_prefix(), "second");
    EXPECT_EQ(pool.thread(i)->options().stack_size(), 400000u);
    EXPECT_EQ(pool.thread(i)->options().nice_priority_level(), 1);
  }
  // Matching thread counts and a zero delay are the arguments this constructor accepts without a
  // warning.
  ThreadPool obsolete(5, 2, 2, 0);
  EXPECT_EQ(obsolete.queue_capacity(), 5);
  EXPECT_EQ(obsolete.thread_name_prefix(), "");
}

TEST(ThreadPoolTest, ObsoleteConstructorWarnsAboutUnusedArguments) {
  LogCapture log;
  // 3 differs from 2 and 50 is not zero, so both warnings appear, in the order in which the
  // constructor checks them.
  ThreadPool pool(10, 2, 3, 50);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("Obsolete ThreadPool constructor usage: num_threads=2 and "
                          "normal_threads=3 do not match",
                          "Obsolete ThreadPool constructor usage: normal_delay_msec=50 must be "
                          "zero"));
}

class ThreadPoolDeathTest : public tolva_testing::ThreadsafeDeathTest {};

TEST_F(ThreadPoolDeathTest, MisuseIsFatal) {
  // The expected text is the condition that CHECK_GT prints; -1 passes the zero fallback and fails
  // there.
  EXPECT_DEATH(ThreadPool("negative", -1), "num_threads > 0");
  EXPECT_DEATH(
      {
        ThreadPool pool(1);
        pool.SetQueueCapacity(0);
      },
      "queue_capacity > 0");
  EXPECT_DEATH(
      {
        ThreadPool pool(1);
        pool.StartWorkers();
        pool.SetStackSize(100000);
      },
      "!started_");
  EXPECT_DEATH(
      {
        ThreadPool pool(1);
        pool.StartWorkers();
        pool.StartWorkers();
      },
      "!started_");
  EXPECT_DEATH(
      {
        ThreadPool pool(1);
        pool.SetWatchdogCallback(static_cast<Closure*>(ToCallback([] {})));
      },
      "callback == nullptr \\|\\| callback->IsRepeatable\\(\\)");
  EXPECT_DEATH(
      {
        ThreadPool pool(1);
        pool.SetThreadNamePrefix("not valid");
      },
      "contains a disallowed character");
  EXPECT_DEATH(
      {
        ThreadPool pool(1);
        pool.Schedule(nullptr);
      },
      "Scheduled an empty callable");
}

}  // namespace
