/*
 * Exercises the stack-class arithmetic and the life of pool threads: reuse, shutdown, reaping and
 * statistics. Tests start real threads, post closures and poll the pool's counts until they
 * settle, since a thread goes idle some time after its closure returns. Reaper passes are called
 * directly, so their returned pauses can be checked without waiting for them.
 */
#include "thread/fiber/fiber_thread_pool.h"

#include <atomic>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/synchronization/notification.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"

namespace thread {
namespace {

using internal::InternalRequestedStackSizeToStackSizeClass;
using internal::StackSizeToStackSizeClass;

TEST(StackSizeClassTest, RequestsMapToTheirClass) {
  struct Case {
    size_t requested, default_size;
    int size_class;
  };
  // The first case goes through both fallbacks: 0 with no default becomes 1998848, which is
  // clamped to 65536, class 4. The pair 16384 and 16385 pins the rounding up at a class boundary.
  for (const Case& c : {Case{0, 0, 4}, Case{5000, 65536, 1}, Case{100000, 65536, 4},
                        Case{1, 65536, 0}, Case{16384, 65536, 2}, Case{16385, 65536, 3},
                        Case{0, 8192, 1}}) {
    EXPECT_EQ(InternalRequestedStackSizeToStackSizeClass(c.requested, c.default_size),
              c.size_class)
        << c.requested << " " << c.default_size;
  }
  EXPECT_EQ(StackSizeToStackSizeClass(4096), 0);
  EXPECT_EQ(StackSizeToStackSizeClass(65536), 4);
  EXPECT_EQ(internal::StackSizeClassToStackSize(2), 16384u);
}

// Waits (bounded) until the pool has this many idle and active threads.
bool WaitForCounts(const CommonFiberThreadPool& pool, int idle, int active) {
  // The limit turns a thread that never settles into a failed assertion instead of a hang.
  const absl::Time give_up = absl::Now() + absl::Seconds(30);
  while (absl::Now() < give_up) {
    const CommonFiberThreadPool::Stats stats = pool.GetPoolStats();
    if (stats.num_idle == idle && stats.num_active == active) return true;
    absl::SleepFor(absl::Milliseconds(1));
  }
  return false;
}

// The thread deletes itself when it leaves the pool, so callers must not free it or use the
// pointer after that.
CommonFiberNoncooperativeThread* StartThread(CommonFiberThreadPool* pool, size_t stack_size) {
  thread::Options options;
  options.set_stack_size(stack_size);
  auto* t = new CommonFiberNoncooperativeThread(options, "test-fiber", pool);
  pool->AddNewActiveThread(t);
  t->Start();
  return t;
}

class FiberThreadPoolTest : public testing::Test {
 protected:
  // Restores the flags after each test, so changed limits don't leak into the next one.
  absl::FlagSaver flags_;
};

TEST_F(FiberThreadPoolTest, FinishedThreadGoesIdleAndIsReusedForItsClass) {
  CommonFiberThreadPool pool("reuse");
  CommonFiberNoncooperativeThread* t = StartThread(&pool, 16384);
  EXPECT_EQ(t->stack_size_class(), 2);
  std::atomic<int> runs{0};
  t->PostWork([&] { ++runs; });
  ASSERT_TRUE(WaitForCounts(pool, 1, 0));
  EXPECT_EQ(pool.TryGetIdleThread(4), nullptr);  // another class
  CommonFiberThread* again = pool.TryGetIdleThread(2);
  EXPECT_EQ(again, t);
  // Posting is valid again because TryGetIdleThread has just made the thread active.
  t->PostWork([&] { ++runs; });
  ASSERT_TRUE(WaitForCounts(pool, 1, 0));
  EXPECT_EQ(runs.load(), 2);
}

TEST_F(FiberThreadPoolTest, ThreadFinishingDuringShutdownDeletesItself) {
  CommonFiberThreadPool pool("shutdown");
  CommonFiberNoncooperativeThread* t = StartThread(&pool, 65536);
  absl::Notification release;
  std::atomic<bool> ran{false};
  t->PostWork([&] {
    release.WaitForNotificationWithTimeout(absl::Seconds(30));
    ran.store(true);
  });
  // PostWork has returned, so the thread already holds the closure and is active. This call must
  // come back while the closure is still blocked, or the notification below would never be sent.
  pool.WaitForThreads();
  release.Notify();
  ASSERT_TRUE(WaitForCounts(pool, 0, 0));
  EXPECT_TRUE(ran.load());
  // No thread may become idle any more.
  EXPECT_EQ(pool.TryGetIdleThread(4), nullptr);
}

TEST_F(FiberThreadPoolTest, ReaperReleasesOneExpiredThreadAboveTheFloorPerPass) {
  // No reaper of its own while the threads are made; they expire at once.
  absl::SetFlag(&FLAGS_switchto_domain_min_idle_threads, 100);
  absl::SetFlag(&FLAGS_switchto_domain_idle_thread_timeout_ms, 0);
  CommonFiberThreadPool pool("reap");
  // Nothing is taken from the idle ring here, so each round creates a new thread and six end up
  // idle.
  for (int i = 0; i < 6; ++i) StartThread(&pool, 65536)->PostWork([] {});
  ASSERT_TRUE(WaitForCounts(pool, 6, 0));
  absl::SetFlag(&FLAGS_switchto_domain_min_idle_threads, 5);
  // The floor is max(5, int(6 * 0.999)) = 5, so one thread goes and the default death interval is
  // returned. The next pass finds five threads, none above the floor.
  EXPECT_EQ(pool.PeriodicReleaseIdleThreads(), absl::Milliseconds(5000));
  ASSERT_TRUE(WaitForCounts(pool, 5, 0));
  EXPECT_EQ(pool.PeriodicReleaseIdleThreads(), absl::InfiniteDuration());
  EXPECT_EQ(pool.GetPoolStats().release_passes, 2);
}

TEST_F(FiberThreadPoolTest, YoungIdleThreadsAboveTheFloorAreCheckedAgainInASecond) {
  absl::SetFlag(&FLAGS_switchto_domain_min_idle_threads, 100);
  CommonFiberThreadPool pool("young");
  for (int i = 0; i < 3; ++i) StartThread(&pool, 8192)->PostWork([] {});
  ASSERT_TRUE(WaitForCounts(pool, 3, 0));
  absl::SetFlag(&FLAGS_switchto_domain_min_idle_threads, 1);
  // The floor is max(1, int(3 * 0.999)) = 2, so one thread is above it, but with the default
  // timeout of a minute none has expired.
  EXPECT_EQ(pool.PeriodicReleaseIdleThreads(), absl::Seconds(1));
  EXPECT_EQ(pool.GetPoolStats().num_idle, 3);
}

TEST_F(FiberThreadPoolTest, StatsListEveryPool) {
  CommonFiberThreadPool pool("listed");
  // The call creates the default pool if no one has yet; without it the second search could fail.
  GetPreemptiveThreadPool();
  bool found_mine = false, found_default = false;
  for (const CommonFiberThreadPool::Stats& stats : CommonFiberThreadPool::GetStats()) {
    if (stats.pool == &pool && stats.name == "listed") found_mine = true;
    if (stats.name == "default-preemptive-thread-pool") found_default = true;
  }
  EXPECT_TRUE(found_mine);
  EXPECT_TRUE(found_default);
}

}  // namespace
}  // namespace thread
