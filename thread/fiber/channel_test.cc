/*
 * Checks channels for blocking, order, closing and destruction, both within one thread and between
 * two. A SelectUntil with a deadline in the infinite past serves as a poll: it completes a ready
 * case or returns -1 without waiting. Tests of blocking start a thread, sleep briefly and check
 * that it has not got through, then unblock it and wait for its flag. The sleeps only make the
 * blocked state likely; outside the death tests, a slow thread doesn't make a check fail.
 */
#include "thread/fiber/channel.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "absl/synchronization/notification.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"
#include "testing/fixtures/threadsafe_death_test.h"

namespace thread {
namespace {

// Waits (bounded) until `flag` is set.
bool WaitFor(const std::atomic<bool>& flag) {
  // Bounds the wait so that a lost wakeup fails the test instead of hanging it.
  const absl::Time give_up = absl::Now() + absl::Seconds(30);
  while (!flag.load() && absl::Now() < give_up) absl::SleepFor(absl::Milliseconds(1));
  return flag.load();
}

TEST(ChannelTest, RendezvousWriteWaitsForAReader) {
  Channel<int> ch(0);
  Writer<int> w = ch.writer();
  int v = 5;
  // Nobody reads: a polling write does not happen.
  EXPECT_EQ(SelectUntil(nullptr, absl::InfinitePast(), {ch.WriteCase(&v)}), -1);
  std::atomic<bool> written{false};
  std::thread writer([&] {
    w.Write(7);
    written.store(true);
  });
  absl::SleepFor(absl::Milliseconds(30));
  EXPECT_FALSE(written.load());
  int got = 0;
  EXPECT_TRUE(ch.Get(&got));
  EXPECT_EQ(got, 7);
  // Get can return before the writer thread has set its flag, so this waits and doesn't check at
  // once.
  EXPECT_TRUE(WaitFor(written));
  writer.join();
}

TEST(ChannelTest, ThirdWriteIntoCapacityTwoWaitsUntilARead) {
  Channel<int> ch(2);
  Writer<int> w = ch.writer();
  w.Write(1);
  w.Write(2);
  std::atomic<bool> third_done{false};
  std::thread writer([&] {
    w.Write(3);
    third_done.store(true);
  });
  absl::SleepFor(absl::Milliseconds(50));
  EXPECT_FALSE(third_done.load());
  int v = 0;
  // Takes 1 from slot 0, so the head moves to slot 1 with one value left. The waiting 3 then goes
  // to slot (1 + 1) % 2 = 0, behind the 2.
  ASSERT_TRUE(ch.Get(&v));
  EXPECT_EQ(v, 1);
  // The read moved the waiting value into the buffer.
  EXPECT_TRUE(WaitFor(third_done));
  writer.join();
  ASSERT_TRUE(ch.Get(&v));
  EXPECT_EQ(v, 2);
  ASSERT_TRUE(ch.Get(&v));
  EXPECT_EQ(v, 3);
  bool ok = true;
  // An empty channel that is still open gives -1; a closed one would complete the read with `ok`
  // false.
  EXPECT_EQ(SelectUntil(nullptr, absl::InfinitePast(), {ch.ReadCase(&v, &ok)}), -1);
}

TEST(ChannelTest, ClosedChannelDrainsThenReportsClosedAtOnce) {
  Channel<int> ch(3);
  Writer<int> w = ch.writer();
  w.Write(10);
  w.Write(20);
  ch.Close();
  int v = 0;
  EXPECT_TRUE(ch.Get(&v));
  EXPECT_EQ(v, 10);
  EXPECT_TRUE(ch.Get(&v));
  EXPECT_EQ(v, 20);
  // A marker: the read that reports the close must leave the target as it is.
  v = -1;
  EXPECT_FALSE(ch.Get(&v));
  EXPECT_EQ(v, -1);
}

TEST(ChannelTest, CloseWakesAWaitingReaderWithOkFalse) {
  Channel<int> ch(0);
  // Starts at neither possible answer, so 0 can only come from a Get that returned false.
  std::atomic<int> result{-1};
  std::thread reader([&] {
    int v;
    result.store(ch.Get(&v) ? 1 : 0);
  });
  // Normally lets the reader join the ring. If it comes after the close instead, it sees the
  // closed channel and the result is still 0.
  absl::SleepFor(absl::Milliseconds(30));
  ch.Close();
  reader.join();
  EXPECT_EQ(result.load(), 0);
}

TEST(ChannelTest, ReadAndWriteOfOneSelectNeverMatchEachOther) {
  Channel<int> ch(0);
  int in = 1, out = 0;
  bool ok = false;
  // The deadline lies ahead, so both cases get registered and each meets the other in the channel.
  // They share one selector, so they are no match and the select times out.
  EXPECT_EQ(SelectUntil(nullptr, absl::Now() + absl::Milliseconds(30),
                        {ch.ReadCase(&out, &ok), ch.WriteCase(&in)}),
            -1);
  EXPECT_FALSE(ok);
  // Nothing stayed registered: a later write finds no phantom reader.
  EXPECT_EQ(SelectUntil(nullptr, absl::InfinitePast(), {ch.WriteCase(&in)}), -1);
}

TEST(ChannelTest, SelectPicksTheReadyChannel) {
  Channel<int> a(1), b(1);
  b.writer().Write(9);
  int va = 0, vb = 0;
  bool ok_a = false, ok_b = false;
  // Returns the position in the case list: `a` is empty, so the result is 1, for `b`.
  EXPECT_EQ(SelectUntil(nullptr, absl::Now() + absl::Seconds(30),
                        {a.ReadCase(&va, &ok_a), b.ReadCase(&vb, &ok_b)}),
            1);
  EXPECT_TRUE(ok_b);
  EXPECT_EQ(vb, 9);
}

TEST(ChannelTest, ManyValuesBetweenThreadsArriveInOrder) {
  Channel<int> ch(200);
  constexpr int kValues = 20000;
  std::thread writer([&] {
    Writer<int> w = ch.writer();
    for (int i = 0; i < kValues; ++i) w.Write(i);
    // Closed by the writing thread after its last Write has returned, so no writer can be waiting.
    // The close is what ends the read loop, after the buffer is drained.
    ch.Close();
  });
  int expected = 0;
  int v;
  while (ch.Get(&v)) {
    ASSERT_EQ(v, expected);
    ++expected;
  }
  writer.join();
  EXPECT_EQ(expected, kValues);
}

TEST(ChannelTest, DestroyingAChannelDestroysEachBufferedValueOnce) {
  auto token = std::make_shared<int>(0);
  {
    Channel<std::function<void()>> ch(4);
    Writer<std::function<void()>> w = ch.writer();
    for (int i = 0; i < 3; ++i) w.Write([token] {});
    // The local token and three buffered callables make 4. The read moves one out and clearing `f`
    // drops it, leaving 3; destroying the channel drops the other two, leaving 1.
    EXPECT_EQ(token.use_count(), 4);
    std::function<void()> f;
    ASSERT_TRUE(ch.Get(&f));
    f = nullptr;
    EXPECT_EQ(token.use_count(), 3);
  }
  EXPECT_EQ(token.use_count(), 1);
}

class ChannelDeathTest : public tolva_testing::ThreadsafeDeathTest {};

TEST_F(ChannelDeathTest, CloseWithABlockedWriterDies) {
  // The sleep matters here: Close is fatal only once the writer is waiting in the ring. Were it
  // still on its way, Close would succeed and the later write would die with a different message.
  EXPECT_DEATH(
      {
        Channel<int> ch(0);
        std::thread writer([&] { ch.writer().Write(1); });
        absl::SleepFor(absl::Milliseconds(300));
        ch.Close();
        writer.join();
      },
      "Calling Close\\(\\) on channel with blocked writers");
}

TEST_F(ChannelDeathTest, WriteToAClosedChannelAndSecondCloseDie) {
  // Capacity 1 leaves room for the value, so only the closed state can stop this write.
  EXPECT_DEATH(
      {
        Channel<int> ch(1);
        ch.Close();
        ch.writer().Write(1);
      },
      "Calling Write\\(\\) on closed channel");
  EXPECT_DEATH(
      {
        Channel<int> ch(1);
        ch.Close();
        ch.Close();
      },
      "Calling Close\\(\\) on closed channel");
}

}  // namespace
}  // namespace thread
