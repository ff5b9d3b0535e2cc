/*
 * Tests serial, main and global queues, delayed work, groups and operation queues. Several tests
 * hold work back with a notification, so that the state under test exists before it is checked.
 * Main-queue work runs only when the test body, on the main thread, runs the main loop or drains
 * that queue, so its plain locals need no lock. Locals shared with other threads are atomic,
 * guarded by a mutex, or read after a call that waits for the work.
 */
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "absl/synchronization/notification.h"
#include "gtest/gtest.h"
#include "platform/dispatch/group.h"
#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/operation_queue.h"
#include "platform/dispatch/queue.h"
#include "testing/fixtures/threadsafe_death_test.h"

namespace platform::dispatch {
namespace {

TEST(SerialQueueTest, RunsItemsOneAtATimeInSubmissionOrder) {
  auto queue = NewSerialQueue("test.serial");
  std::vector<int> order;
  std::atomic<int> in_flight{0};
  std::atomic<int> most_in_flight{0};
  for (int i = 0; i < 500; ++i) {
    queue->Async([&, i] {
      int now = ++in_flight;
      if (now > most_in_flight) most_in_flight = now;
      order.push_back(i);
      --in_flight;
    });
  }
  std::string label;
  bool on_main = true;
  // Sync() comes after all 500 items on a serial queue, so once it returns `order` is complete and
  // can be read without a lock.
  queue->Sync([&] {
    label = CurrentQueueLabel();
    on_main = IsMainThread();
  });
  ASSERT_EQ(order.size(), 500u);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(most_in_flight, 1);
  EXPECT_EQ(label, "test.serial");
  EXPECT_FALSE(on_main);
  EXPECT_TRUE(IsMainThread());
  EXPECT_EQ(CurrentQueueLabel(), "");
}

TEST(SerialQueueTest, QueuedWorkKeepsTheQueueAlive) {
  absl::Notification release;
  absl::Notification second_ran;
  {
    auto queue = NewSerialQueue("test.dropped");
    // Holds the queue busy while its last handle in the test goes out of scope, with the second
    // item still waiting.
    queue->Async([&] { release.WaitForNotification(); });
    queue->Async([&] { second_ran.Notify(); });
  }
  release.Notify();
  EXPECT_TRUE(second_ran.WaitForNotificationWithTimeout(absl::Seconds(10)));
}

class SerialQueueDeathTest : public tolva_testing::ThreadsafeDeathTest {};

TEST_F(SerialQueueDeathTest, SyncFromOwnWorkIsFatal) {
  // The body runs in a child process, which must die with a message matching the pattern.
  EXPECT_DEATH(
      {
        auto queue = NewSerialQueue("test.self");
        queue->Sync([&] { queue->Sync([] {}); });
      },
      "would wait for ever");
}

TEST(MainQueueTest, PumpRunsWorkFromOtherThreadsOnTheMainThread) {
  bool ran = false;
  bool ran_on_main = false;
  std::string label;
  GlobalQueue()->Async([&] {
    MainQueue()->Async([&] {
      ran_on_main = IsMainThread();
      label = CurrentQueueLabel();
      // Set last, so the other two values are filled in once the pump sees it.
      ran = true;
    });
  });
  ASSERT_TRUE(RunMainLoopUntil([&] { return ran; }, absl::Seconds(10)));
  EXPECT_TRUE(ran_on_main);
  EXPECT_EQ(label, "main");
}

TEST(MainQueueTest, PumpGivesUpAfterTheTimeout) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(RunMainLoopUntil([] { return false; }, absl::Milliseconds(50)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST(MainQueueTest, DrainRunsReadyWorkAndWhatItQueues) {
  std::vector<int> order;
  MainQueue()->Async([&] {
    order.push_back(1);
    MainQueue()->Async([&] { order.push_back(3); });
  });
  MainQueue()->Async([&] { order.push_back(2); });
  // Item 3 is queued while item 1 runs, so it lands behind item 2, and the drain counts it too.
  EXPECT_EQ(DrainMainQueue(), 3);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(DrainMainQueue(), 0);
}

TEST(MainQueueTest, MainLoopRunsUntilStoppedAndKeepsAnEarlyStop) {
  // A stop asked for before the loop runs is kept.
  StopMainLoop();
  // Returns by using up the early stop; the next RunMainLoop() therefore needs a stop of its own.
  RunMainLoop();

  std::vector<int> order;
  MainQueue()->Async([&] { order.push_back(1); });
  MainQueue()->Async([&] {
    order.push_back(2);
    StopMainLoop();
  });
  MainQueue()->Async([&] { order.push_back(3); });
  RunMainLoop();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  // The stop is honoured before item 3 is taken, so that item stays queued for this drain.
  EXPECT_EQ(DrainMainQueue(), 1);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(AsyncAfterTest, RunsWhenDueInDeadlineOrder) {
  auto queue = NewSerialQueue("test.after");
  std::mutex mu;
  std::vector<int> order;
  auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration first_elapsed{};
  // The later deadline is submitted first, so plain submission order would give {2, 1}.
  queue->AsyncAfter(absl::Milliseconds(120), [&] {
    std::lock_guard<std::mutex> lock(mu);
    order.push_back(2);
  });
  queue->AsyncAfter(absl::Milliseconds(40), [&] {
    std::lock_guard<std::mutex> lock(mu);
    first_elapsed = std::chrono::steady_clock::now() - start;
    order.push_back(1);
  });
  MainQueue()->AsyncAfter(absl::Milliseconds(10), [] {});
  ASSERT_TRUE(RunMainLoopUntil(
      [&] {
        std::lock_guard<std::mutex> lock(mu);
        return order.size() == 2;
      },
      absl::Seconds(10)));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_GE(first_elapsed, std::chrono::milliseconds(40));
}

TEST(GlobalQueueTest, GrowsSoThatBlockedWorkDoesNotStarveOtherWork) {
  constexpr int kBlocked = 40;  // each holds a worker until released
  absl::Notification release;
  std::atomic<int> finished{0};
  for (int i = 0; i < kBlocked; ++i) {
    GlobalQueue(i % 2 ? Qos::kUtility : Qos::kUserInitiated)->Async([&] {
      release.WaitForNotification();
      ++finished;
    });
  }
  // This item can only run if the pool did not wait for the blocked ones.
  auto* releaser = GlobalQueue(Qos::kBackground).get();
  releaser->Async([&] { release.Notify(); });
  // Reaching 40 needs the releaser to run while the others still hold their workers.
  ASSERT_TRUE(RunMainLoopUntil([&] { return finished == kBlocked; }, absl::Seconds(20)));
  EXPECT_EQ(GlobalQueue(Qos::kBackground)->label(), "global.background");
}

TEST(GroupTest, NotifiesOnceAllWorkHasLeftAndWaitSeesIt) {
  auto group = Group::Create();
  std::atomic<int> done{0};
  for (int i = 0; i < 20; ++i) group->Async(GlobalQueue(), [&] { ++done; });
  group->Enter();
  int notified = 0;
  int done_when_notified = -1;
  group->Notify(MainQueue(), [&] {
    ++notified;
    done_when_notified = done;
  });
  // The explicit Enter() keeps the count at 1 or more, so this wait times out even when all 20
  // items have finished.
  EXPECT_FALSE(group->Wait(absl::Milliseconds(20)));  // still entered
  group->Leave();
  EXPECT_TRUE(group->Wait(absl::Seconds(10)));
  // Wait() can return before Leave() has queued the notification, as that happens after the lock
  // is released, hence the pump.
  ASSERT_TRUE(RunMainLoopUntil([&] { return notified > 0; }, absl::Seconds(10)));
  DrainMainQueue();
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(done_when_notified, 20);

  // An idle group notifies at once.
  bool idle_notified = false;
  // With a count of 0 Notify() queues the work itself, so one drain is enough.
  group->Notify(MainQueue(), [&] { idle_notified = true; });
  DrainMainQueue();
  EXPECT_TRUE(idle_notified);
}

TEST(OperationQueueTest, RunsOperationsSeriallyAndWaits) {
  OperationQueue queue("test.operations");
  absl::Notification gate;
  std::vector<int> order;
  queue.AddOperation([&] {
    gate.WaitForNotification();
    order.push_back(1);
  });
  queue.AddOperation([&] { order.push_back(2); });
  // The gate holds the first operation, so neither can have finished: the count includes one that
  // may already be running.
  EXPECT_EQ(queue.OperationCount(), 2);
  gate.Notify();
  queue.WaitUntilAllOperationsAreFinished();
  EXPECT_EQ(queue.OperationCount(), 0);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(queue.name(), "test.operations");
}

TEST(OperationQueueTest, RunsOnItsUnderlyingQueueInOrderWithItsOtherWork) {
  auto serial = NewSerialQueue("test.underlying");
  OperationQueue queue("test.operations", serial);
  absl::Notification gate;
  std::vector<std::string> order;
  // Occupies the serial queue until all three pieces are submitted, so the order depends on
  // submission alone.
  serial->Async([&] {
    gate.WaitForNotification();
    order.push_back("work");
  });
  queue.AddOperation([&] { order.push_back(CurrentQueueLabel()); });
  serial->Async([&] { order.push_back("later work"); });
  gate.Notify();
  queue.WaitUntilAllOperationsAreFinished();
  // Waits for "later work", which is not an operation and so is not covered by the wait above.
  serial->Sync([] {});
  EXPECT_EQ(order, (std::vector<std::string>{"work", "test.underlying", "later work"}));
}

}  // namespace
}  // namespace platform::dispatch
