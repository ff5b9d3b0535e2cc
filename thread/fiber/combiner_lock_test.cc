/*
 * Checks the lock's results, its mutual exclusion and its back-off bit, and the stack's order, its
 * waiting pop and its two kinds of storage. The threaded lock test relies on a plain counter: a
 * lost or doubled run would show up as a gap or a repeat in the collected values. The blocking
 * test needs real time to pass before it can tell that a pop is still waiting.
 */
#include "thread/fiber/combiner_lock.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include "absl/synchronization/notification.h"
#include "absl/time/time.h"
#include "base/scheduling/domain.h"
#include "gtest/gtest.h"

namespace thread {
namespace internal {
namespace {

using base::scheduling::Schedulable;
using base::scheduling::Slot;

TEST(CombinerLockTest, UncontendedCallRunsOnceOnTheCallerAndLeavesTheLockFree) {
  CombinerLock lock;
  int runs = 0;
  std::thread::id ran_on;
  const int result = lock.Execute([&] {
    ++runs;
    ran_on = std::this_thread::get_id();
    // `runs` is already 1 here, so a single run gives 41 + 1 = 42.
    return 41 + runs;
  });
  EXPECT_EQ(result, 42);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_EQ(lock.queue_word(), 0u);
}

TEST(CombinerLockTest, EightThreadsIncrementOnceEachCallAndGetTheirOwnResults) {
  constexpr int kThreads = 8;
  constexpr int kCalls = 20000;
  CombinerLock lock;
  int64_t counter = 0;  // only touched under the lock
  std::vector<std::vector<int64_t>> results(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      // Holds the threads back until all 8 exist, so that their calls overlap and requests are
      // really pushed to a holder.
      while (ready.load() < kThreads) {
      }
      for (int i = 0; i < kCalls; ++i) {
        results[t].push_back(static_cast<int64_t>(lock.ExecuteLocked(
            [](void* p) -> uintptr_t { return ++*static_cast<int64_t*>(p); }, &counter)));
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, int64_t{kThreads} * kCalls);
  EXPECT_EQ(lock.queue_word(), 0u);
  // Every call saw a distinct value: each got the result of its own run.
  std::vector<int64_t> all;
  for (const auto& r : results) {
    // The counter only grows, so one thread's successive results must rise even when other threads
    // ran its calls.
    EXPECT_TRUE(std::is_sorted(r.begin(), r.end()));
    all.insert(all.end(), r.begin(), r.end());
  }
  std::sort(all.begin(), all.end());
  std::vector<int64_t> expected(all.size());
  // The expected values are 1 to 8 * 20000 = 160000, each exactly once.
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(all, expected);
}

TEST(CombinerLockTest, MemberFunctionsApplyUnderTheLock) {
  struct Counter {
    uintptr_t Add(int n) { return total += n; }
    uintptr_t total = 0;
  } counter;
  CombinerLock lock;
  EXPECT_EQ(lock.InternalApply<int>(&counter, &Counter::Add, 5), 5u);
  EXPECT_EQ(lock.InternalApply<int>(&counter, &Counter::Add, 7), 12u);
}

// The waiter word goes from 0 to 2 on the first wake-up, to 3 when Wait sets bit 0, to 4 on the
// wake-up that returns true, and to 6 on the last one.
TEST(CombinerLockTest, WakeWaitersCountsAndClearsTheBackOffBit) {
  CombinerLock lock;
  EXPECT_FALSE(lock.WakeWaiters());
  std::atomic<uint32_t> done{0};
  lock.Wait(&done);  // sets the back-off bit and sleeps briefly
  EXPECT_TRUE(lock.WakeWaiters());
  EXPECT_FALSE(lock.WakeWaiters());
}

TEST(FixedSlotStackTest, PopsInReverseOrderOfPushes) {
  Schedulable a(Schedulable::kManagingSlot), b(Schedulable::kManagingSlot);
  FixedSlotStack stack(4);
  EXPECT_FALSE(stack.places_on_heap());
  stack.Push(Slot(&a));
  stack.Push(Slot(&b));
  EXPECT_EQ(stack.Pop().get(), &b);
  EXPECT_EQ(stack.Pop().get(), &a);
}

// The early Pop lowers the height to -1 and waits at place 3 of 4; the Push then reads -1 and
// fills that same place.
TEST(FixedSlotStackTest, PopOnAnEmptyStackReturnsOnlyAfterTheNextPush) {
  Schedulable a(Schedulable::kManagingSlot);
  FixedSlotStack stack(4);
  std::atomic<Schedulable*> popped{nullptr};
  absl::Notification started;
  std::thread popper([&] {
    started.Notify();
    popped.store(stack.Pop().get());
  });
  started.WaitForNotification();
  // Gives a Pop that wrongly returned early enough time to show itself in `popped`.
  absl::SleepFor(absl::Milliseconds(50));
  EXPECT_EQ(popped.load(), nullptr);
  stack.Push(Slot(&a));
  const absl::Time give_up = absl::Now() + absl::Seconds(30);
  while (popped.load() == nullptr && absl::Now() < give_up) absl::SleepFor(absl::Milliseconds(1));
  ASSERT_EQ(popped.load(), &a);
  popper.join();
}

TEST(FixedSlotStackTest, LargeCapacityKeepsItsPlacesOnTheHeap) {
  Schedulable a(Schedulable::kManagingSlot);
  // 40 is above the 32 inline places, so the array is allocated.
  FixedSlotStack stack(40);
  EXPECT_TRUE(stack.places_on_heap());
  for (int i = 0; i < 40; ++i) stack.Push(Slot(&a));
  for (int i = 0; i < 40; ++i) EXPECT_EQ(stack.Pop().get(), &a);
}

}  // namespace
}  // namespace internal
}  // namespace thread
