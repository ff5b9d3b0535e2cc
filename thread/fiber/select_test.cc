/*
 * Exercises selects over the fixed cases and permanent events: polling, real and simulated
 * deadlines, wake-ups from another thread, fairness of the random choice, and the fatal check for
 * a blocking select without cases. Expected results are positions in the caller's list, whatever
 * order the shuffle offered them in. Timing checks use exact lower bounds at the deadline and
 * generous upper bounds, so a slow machine does not fail them.
 */
#include "thread/fiber/select.h"

#include <atomic>
#include <thread>
#include <vector>

#include "absl/synchronization/notification.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"
#include "testing/fixtures/threadsafe_death_test.h"
#include "util/time/simulated_clock.h"

namespace thread {
namespace {

constexpr absl::Duration kSelectWait = absl::Seconds(30);

TEST(SelectTest, AlwaysSelectableAloneFiresAtOnce) {
  const absl::Time start = absl::Now();
  EXPECT_EQ(SelectUntil(nullptr, absl::InfiniteFuture(), {AlwaysSelectableCase()}), 0);
  EXPECT_EQ(SelectUntil(nullptr, absl::InfinitePast(), {AlwaysSelectableCase()}), 0);
  EXPECT_LT(absl::Now() - start, absl::Seconds(5));
}

TEST(SelectTest, NonSelectableAloneTimesOutAtTheDeadline) {
  const absl::Time start = absl::Now();
  const absl::Time deadline = start + absl::Milliseconds(100);
  // The case registers nowhere and cannot fire, so only the timeout can end this wait.
  EXPECT_EQ(SelectUntil(nullptr, deadline, {NonSelectableCase()}), -1);
  EXPECT_GE(absl::Now(), deadline);
}

TEST(SelectTest, PastDeadlinePollsWithoutBlocking) {
  PermanentEvent never;
  const absl::Time start = absl::Now();
  EXPECT_EQ(SelectUntil(nullptr, absl::InfinitePast(), {never.OnEvent(), NonSelectableCase()}),
            -1);
  // A finite deadline in the past is not the polling value. This select registers with the event,
  // times out at once and must withdraw before `never` is destroyed.
  EXPECT_EQ(SelectUntil(nullptr, absl::Now() - absl::Seconds(1), {never.OnEvent()}), -1);
  EXPECT_EQ(SelectUntil(nullptr, absl::InfinitePast(),
                        {never.OnEvent(), NonSelectableCase(), AlwaysSelectableCase()}),
            2);
  EXPECT_LT(absl::Now() - start, absl::Seconds(5));
}

TEST(SelectTest, NoCasesPollsToMinusOneAndSleepsToTheDeadline) {
  EXPECT_EQ(SelectUntil(nullptr, absl::InfinitePast(), {}), -1);
  const absl::Time deadline = absl::Now() + absl::Milliseconds(20);
  // With no cases the timeout stores n = 0 as the pick; since 0 is not below n, it is reported as
  // -1 and not as case 0.
  EXPECT_EQ(SelectUntil(nullptr, deadline, {}), -1);
  EXPECT_GE(absl::Now(), deadline);
}

TEST(SelectTest, EventNotifiedBeforeTheSelectFiresDuringThePoll) {
  PermanentEvent event;
  event.Notify();
  // The first call left no waiters, and a notified event accepts no new ones, so the second has
  // nobody to wake.
  event.Notify();  // harmless
  EXPECT_TRUE(event.HasBeenNotified());
  EXPECT_EQ(SelectUntil(nullptr, absl::InfiniteFuture(), {NonSelectableCase(), event.OnEvent()}),
            1);
}

TEST(SelectTest, EventNotifiedWhileWaitingWakesTheSelect) {
  PermanentEvent event;
  PermanentEvent other;
  // -2 is a value no select returns, so it means that the waiter has not finished.
  std::atomic<int> fired{-2};
  std::thread waiter([&] {
    fired.store(SelectUntil(nullptr, absl::Now() + kSelectWait, {other.OnEvent(), event.OnEvent()}));
  });
  // Gives the waiter time to block. If it is slower, it finds the event already notified and the
  // result is still 1.
  absl::SleepFor(absl::Milliseconds(20));
  event.Notify();
  waiter.join();
  EXPECT_EQ(fired.load(), 1);
  // The select left no waiter behind on the other event.
  other.Notify();
}

TEST(SelectTest, TwoReadyCasesAreChosenAboutEquallyOften) {
  int counts[2] = {0, 0};
  for (int i = 0; i < 2000; ++i) {
    const int fired =
        SelectUntil(nullptr, absl::InfinitePast(), {AlwaysSelectableCase(), AlwaysSelectableCase()});
    ASSERT_TRUE(fired == 0 || fired == 1);
    ++counts[fired];
  }
  // About 1000 each are expected from 2000 polls; 700 leaves ample room for chance but would catch
  // a fixed preference.
  EXPECT_GT(counts[0], 700);
  EXPECT_GT(counts[1], 700);
}

TEST(SelectTest, ConcurrentSelectsShareTheShuffleSafely) {
  // Many cases (more than fit inline) from eight threads at once: every
  // select fires exactly one valid case, and every case gets its turn.
  constexpr int kThreads = 8;
  // Six exceeds the four states kept inline, so every select here uses the heap array.
  constexpr int kCases = 6;
  // One row per thread, so the counters need no synchronisation; they are summed after the joins.
  std::vector<std::vector<int>> counts(kThreads, std::vector<int>(kCases));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      CaseList cases(kCases, AlwaysSelectableCase());
      for (int i = 0; i < 3000; ++i) {
        const int fired = SelectUntil(nullptr, absl::InfiniteFuture(), cases);
        if (fired >= 0 && fired < kCases) ++counts[t][fired];
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int c = 0; c < kCases; ++c) {
    int total = 0;
    for (int t = 0; t < kThreads; ++t) total += counts[t][c];
    // 8 threads times 3000 selects over 6 cases average 4000 per case, so 1000 only catches a
    // starved case.
    EXPECT_GT(total, 1000) << "case " << c;
  }
  int all = 0;
  for (const auto& per_thread : counts) {
    for (int n : per_thread) all += n;
  }
  // Fails if any select returned an index outside the list, since those are not counted.
  EXPECT_EQ(all, kThreads * 3000);
}

TEST(SelectTest, SimulatedClockDeadlineFollowsTheSimulatedTime) {
  util::SimulatedClock clock(absl::FromUnixSeconds(1000));
  std::atomic<int> fired{-2};
  std::thread waiter([&] {
    fired.store(SelectUntil(&clock, absl::FromUnixSeconds(1060), {NonSelectableCase()}));
  });
  // Waits until the select is asleep on the simulated clock, so the check for -2 concerns a
  // blocked select and not a thread that has yet to start.
  clock.WaitUntilThreadsAsleep(1);
  absl::SleepFor(absl::Milliseconds(20));
  EXPECT_EQ(fired.load(), -2);  // real time passing does not end it
  // 1000 + 60 reaches the deadline of 1060 exactly, which is enough to end the wait.
  clock.AdvanceTime(absl::Seconds(60));
  waiter.join();
  EXPECT_EQ(fired.load(), -1);
}

class SelectDeathTest : public tolva_testing::ThreadsafeDeathTest {};

TEST_F(SelectDeathTest, BlockingSelectWithoutCasesDies) {
  EXPECT_DEATH(Select({}), "No cases provided");
}

}  // namespace
}  // namespace thread
