#include "util/blocking_refcount.h"

#include <atomic>
#include <thread>
#include <vector>

#include "absl/time/clock.h"
#include "gtest/gtest.h"

namespace util {
namespace {

TEST(BlockingRefcountTest, ZeroCountReturnsAtOnce) {
  BlockingRefcount count;
  EXPECT_TRUE(count.WaitForZero());
  EXPECT_TRUE(count.WaitForZeroWithDeadline(absl::InfinitePast()));
  EXPECT_TRUE(count.WaitCondition());
}

TEST(BlockingRefcountTest, DeadlineInThePastOnNonZeroCountFails) {
  BlockingRefcount count;
  count.Increment(2);
  EXPECT_FALSE(count.WaitForZeroWithDeadline(absl::Now() - absl::Seconds(1)));
  EXPECT_FALSE(count.WaitForZeroWithTimeout(absl::Milliseconds(5)));
  // The waiter flag stays set until the last reference goes.
  EXPECT_FALSE(count.WaitCondition());
  count.Decrement();
  EXPECT_FALSE(count.WaitCondition());
  count.Decrement();
  EXPECT_TRUE(count.WaitCondition());
  EXPECT_TRUE(count.WaitForZeroWithDeadline(absl::InfinitePast()));
}

// Returns once a thread waits for zero: the waiter sets its flag before it
// blocks.
void BlockingRefcountTestAwaitWaiter(const BlockingRefcount& count) {
  while (count.WaitCondition()) std::this_thread::yield();
}

TEST(BlockingRefcountTest, WaiterWakesOnlyAfterTheLastDecrement) {
  BlockingRefcount count;
  count.Increment(3);
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    EXPECT_TRUE(count.WaitForZero());
    woke = true;
  });
  BlockingRefcountTestAwaitWaiter(count);
  for (int i = 0; i < 2; ++i) {
    count.Decrement();
    // The flag the waiter blocks on stays set until the last reference goes.
    EXPECT_FALSE(count.WaitCondition()) << "after decrement " << i + 1;
    EXPECT_FALSE(woke.load()) << "after decrement " << i + 1;
  }
  count.Decrement();
  waiter.join();
  EXPECT_TRUE(woke.load());
  EXPECT_TRUE(count.WaitCondition());

  // Reusable once back at zero: the worker lets go once this thread waits.
  count.Increment();
  std::thread worker([&] {
    BlockingRefcountTestAwaitWaiter(count);
    count.Decrement();
  });
  EXPECT_TRUE(count.WaitForZeroWithTimeout(absl::Seconds(30)));
  worker.join();
  EXPECT_TRUE(count.WaitCondition());
}

TEST(BlockingRefcountTest, ManyWorkersOneWaiter) {
  BlockingRefcount count;
  constexpr int kTasks = 64;
  count.Increment(kTasks);
  std::atomic<int> done{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < kTasks; ++i) {
    workers.emplace_back([&] {
      done.fetch_add(1);
      count.Decrement();
    });
  }
  EXPECT_TRUE(count.WaitForZero());
  EXPECT_EQ(done.load(), kTasks);
  for (auto& t : workers) t.join();
}

}  // namespace
}  // namespace util
