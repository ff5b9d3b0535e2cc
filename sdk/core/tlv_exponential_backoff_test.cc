/*
 * Checks the growth of the backoff, the counting of rounds and the drawn delays without waiting
 * for them. Most tests use a subclass that stores each delay and drops the block, often with a
 * fixed random source, so that the expected delays can be worked out by hand. The last test uses
 * the real class and a real queue to see that blocks do run.
 */
#include "sdk/core/tlv_exponential_backoff.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "absl/synchronization/notification.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"
#include "platform/dispatch/queue.h"

namespace {

// Records the delays instead of waiting them out.
class RecordingBackoff : public TLVExponentialBackoff {
 public:
  using TLVExponentialBackoff::TLVExponentialBackoff;
  using TLVExponentialBackoff::dispatchBlock;

  // The two-argument overload of the base class ends here through the virtual call, so the delay
  // it drew is what gets stored. The block is destroyed unrun.
  void dispatchBlock(platform::dispatch::Work block,
                     const std::shared_ptr<platform::dispatch::Queue>& queue,
                     double delay) override {
    delays.push_back(delay);
  }

  std::vector<double> delays;
};

TEST(TLVExponentialBackoffTest, DoublesFromOneUpToSixtyAndResets) {
  TLVExponentialBackoff backoff;
  EXPECT_EQ(backoff.currentBackoff(), 0);
  std::vector<double> sequence;
  for (int i = 0; i < 9; ++i) {
    backoff.increase();
    sequence.push_back(backoff.currentBackoff());
  }
  // The seventh increase would give 64 and is cut to 60, where the value stays.
  EXPECT_EQ(sequence, (std::vector<double>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
  backoff.reset();
  EXPECT_EQ(backoff.currentBackoff(), 0);
  backoff.increase();
  EXPECT_EQ(backoff.currentBackoff(), 1);
}

// Attempts dispatched between two changes of the backoff form one round:
// however many of them fail, they grow it once.
TEST(TLVExponentialBackoffTest, TheFailuresOfOneRoundGrowItOnce) {
  // The highest draw makes the factor 1, so each recorded delay equals the backoff at that moment.
  RecordingBackoff backoff([] { return UINT32_MAX; });
  auto queue = platform::dispatch::NewSerialQueue("backoff.test");
  std::vector<uint64_t> first;
  for (int i = 0; i < 3; ++i) first.push_back(backoff.dispatchBlock([] {}, queue));
  std::vector<bool> grew;
  // All three attempts carry the same round. The first report advances the counter, so the other
  // two no longer match it.
  for (uint64_t round : first) grew.push_back(backoff.increaseOnceForRound(round));
  EXPECT_EQ(grew, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(backoff.currentBackoff(), 1);

  const uint64_t second = backoff.dispatchBlock([] {}, queue);
  EXPECT_NE(second, first[0]);
  EXPECT_TRUE(backoff.increaseOnceForRound(second));
  EXPECT_EQ(backoff.currentBackoff(), 2);
  // A success in between ends the round too.
  const uint64_t third = backoff.dispatchBlock([] {}, queue);
  backoff.reset();
  EXPECT_FALSE(backoff.increaseOnceForRound(third));
  EXPECT_EQ(backoff.currentBackoff(), 0);
  // Three dispatches before any failure, one at backoff 1 and one at backoff 2.
  EXPECT_EQ(backoff.delays, (std::vector<double>{0, 0, 0, 1, 2}));
}

TEST(TLVExponentialBackoffTest, DelayIsTheRandomFactorTimesTheBackoff) {
  uint32_t next = UINT32_MAX;
  // The lambda captures by reference, so later assignments to `next` change the following draws.
  RecordingBackoff backoff([&] { return next; });
  auto queue = platform::dispatch::NewSerialQueue("backoff.test");
  backoff.dispatchBlock([] {}, queue);  // no failure yet: no delay, whatever the draw
  backoff.increase();
  backoff.dispatchBlock([] {}, queue);  // factor 1
  // From 1 these eight steps give 2, 4, 8, 16, 32, 60, 60, 60.
  for (int i = 0; i < 8; ++i) backoff.increase();
  backoff.dispatchBlock([] {}, queue);
  next = 0;
  backoff.dispatchBlock([] {}, queue);
  // Integer division gives 2147483647, a little under half the range, so the delay falls just
  // short of 30 and is compared with a tolerance.
  next = UINT32_MAX / 2;
  backoff.dispatchBlock([] {}, queue);
  backoff.reset();
  next = UINT32_MAX;
  backoff.dispatchBlock([] {}, queue);
  ASSERT_EQ(backoff.delays.size(), 6u);
  EXPECT_EQ(backoff.delays[0], 0);
  EXPECT_EQ(backoff.delays[1], 1);
  EXPECT_EQ(backoff.delays[2], 60);
  EXPECT_EQ(backoff.delays[3], 0);
  EXPECT_NEAR(backoff.delays[4], 30, 1e-6);
  EXPECT_EQ(backoff.delays[5], 0);
}

TEST(TLVExponentialBackoffTest, SystemRandomFactorStaysInTheUnitInterval) {
  RecordingBackoff backoff;
  auto queue = platform::dispatch::NewSerialQueue("backoff.test");
  backoff.increase();
  for (int i = 0; i < 200; ++i) backoff.dispatchBlock([] {}, queue);
  for (int i = 0; i < 10; ++i) backoff.increase();
  for (int i = 0; i < 200; ++i) backoff.dispatchBlock([] {}, queue);
  for (size_t i = 0; i < backoff.delays.size(); ++i) {
    EXPECT_GE(backoff.delays[i], 0);
    // The first 200 delays were drawn at backoff 1, the rest at 60.
    EXPECT_LE(backoff.delays[i], i < 200 ? 1 : 60);
  }
  // 200 draws that all fall in the lower half would mean a broken source.
  bool upper_half = false;
  // With a uniform source, 200 draws all miss the upper half with a chance of about 1 in 2^200.
  for (size_t i = 200; i < backoff.delays.size(); ++i) upper_half |= backoff.delays[i] > 30;
  EXPECT_TRUE(upper_half);
}

TEST(TLVExponentialBackoffTest, RunsWorkOnTheQueue) {
  TLVExponentialBackoff backoff;
  auto queue = platform::dispatch::NewSerialQueue("backoff.test");
  absl::Notification done;
  bool on_queue = false;
  // The backoff is still 0, so this takes the path without a delay. The block refers to locals,
  // which is why the test waits for it.
  backoff.dispatchBlock(
      [&] {
        on_queue = queue->IsCurrent();
        done.Notify();
      },
      queue);
  ASSERT_TRUE(done.WaitForNotificationWithTimeout(absl::Seconds(10)));
  EXPECT_TRUE(on_queue);

  absl::Notification delayed;
  // An explicit delay bypasses the backoff and exercises the timed path with 10 milliseconds.
  backoff.dispatchBlock([&] { delayed.Notify(); }, queue, 0.01);
  EXPECT_TRUE(delayed.WaitForNotificationWithTimeout(absl::Seconds(10)));
}

}  // namespace
