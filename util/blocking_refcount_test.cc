#include "util/blocking_refcount.h"

#include <atomic>
#include <thread>
#include <vector>

#include "absl/synchronization/notification.h"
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

TEST(BlockingRefcountTest, WaiterWakesOnlyAfterTheLastDecrement) {
  BlockingRefcount count;
  count.Increment(3);
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    EXPECT_TRUE(count.WaitForZero());
    woke = true;
  });
  for (int i = 0; i < 2; ++i) {
    absl::SleepFor(absl::Milliseconds(20));
    count.Decrement();
    absl::SleepFor(absl::Milliseconds(20));
    EXPECT_FALSE(woke.load()) << "after decrement " << i + 1;
  }
  count.Decrement();
  waiter.join();
  EXPECT_TRUE(woke.load());
  EXPECT_TRUE(count.WaitCondition());

  // Reusable once back at zero.
  count.Increment();
  std::thread worker([&] {
    absl::SleepFor(absl::Milliseconds(10));
    count.Decrement();
  });
  EXPECT_TRUE(count.WaitForZeroWithTimeout(absl::Seconds(30)));
  worker.join();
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
