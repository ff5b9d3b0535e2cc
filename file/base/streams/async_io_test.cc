/*
 * Drives the watcher through the ways its life can end: finished and waited for, abandoned before
 * or after Finish, and detached. Probe and WatcherLog live on the test's stack while the callback
 * and the watcher write to them, so a deletion can still be checked once the object is gone. Apart
 * from the last test, Finish is called on the test's own thread, which fixes the order of steps.
 */
#include "file/base/streams/async_io.h"

#include <thread>

#include "absl/time/clock.h"
#include "gtest/gtest.h"

namespace {

// Notes whether it ran, with what, and whether it was deleted.
struct Probe {
  int runs = 0;
  // Starts true so that a run with false leaves a visible change.
  bool value = true;
  bool deleted = false;
};

class ProbeCallback : public Callback1<bool> {
 public:
  explicit ProbeCallback(Probe* probe) : probe_(probe) {}
  ~ProbeCallback() override { probe_->deleted = true; }
  void Run(bool value) override {
    ++probe_->runs;
    probe_->value = value;
    // A callback that is run deletes itself; one that is dropped is deleted by its holder.
    delete this;
  }

 private:
  Probe* probe_;
};

struct WatcherLog {
  int handled = 0;
  bool deleted = false;
};

class LoggingWatcher : public AsyncIOWatcher {
 public:
  explicit LoggingWatcher(WatcherLog* log) : log_(log) {}
  ~LoggingWatcher() override { log_->deleted = true; }

 protected:
  void HandleFinish() override { ++log_->handled; }

 private:
  WatcherLog* log_;
};

TEST(AsyncIOWatcherTest, FreshWatcher) {
  AsyncIOWatcher watcher;
  EXPECT_EQ(watcher.Bytes(), -1);
  EXPECT_EQ(watcher.Error(), 0);
  EXPECT_FALSE(watcher.IsFinished());
  // Each of these leaves less than 1000 us, so the call gives up without sleeping; 100 ms is slack
  // for a slow machine.
  for (absl::Duration timeout : {absl::ZeroDuration(), absl::Seconds(-1), absl::Microseconds(900)}) {
    const absl::Time before = absl::Now();
    EXPECT_FALSE(watcher.WaitWithTimeout(timeout));
    EXPECT_LT(absl::Now() - before, absl::Milliseconds(100));
  }
  watcher.Finish(5, 12);
  // A finished watcher reports true even with no time left, as finished_ is tested before the
  // deadline.
  EXPECT_TRUE(watcher.WaitWithTimeout(0));
  EXPECT_EQ(watcher.Error(), 5);
  EXPECT_EQ(watcher.Bytes(), 12);
}

TEST(AsyncIOWatcherTest, AbandonBeforeFinish) {
  WatcherLog log;
  Probe probe;
  auto* watcher = new LoggingWatcher(&log);
  watcher->SetAbandonCallback(new ProbeCallback(&probe));
  watcher->Abandon();
  EXPECT_EQ(probe.runs, 1);
  EXPECT_FALSE(probe.value);
  EXPECT_FALSE(log.deleted);
  // Deletes the watcher inside the call, so from here on only the log may be read.
  watcher->Finish(0, 3);
  EXPECT_EQ(log.handled, 0);
  EXPECT_TRUE(log.deleted);
  EXPECT_EQ(probe.runs, 1);
}

TEST(AsyncIOWatcherTest, AbandonAfterFinishDeletesAtOnce) {
  WatcherLog log;
  auto* watcher = new LoggingWatcher(&log);
  watcher->Finish(0, 3);
  EXPECT_EQ(log.handled, 1);
  // Finish has returned, so handled_ is set and Abandon has nothing to wait for.
  watcher->Abandon();
  EXPECT_TRUE(log.deleted);
}

TEST(AsyncIOWatcherTest, DetachLetsTheCompletionDelete) {
  WatcherLog log;
  Probe probe;
  auto* watcher = new LoggingWatcher(&log);
  watcher->SetAbandonCallback(new ProbeCallback(&probe));
  watcher->Detach();
  EXPECT_FALSE(log.deleted);
  watcher->Finish(0, 1);
  EXPECT_EQ(log.handled, 1);
  EXPECT_TRUE(log.deleted);
  // A held callback is deleted unrun once the operation has finished.
  EXPECT_EQ(probe.runs, 0);
  EXPECT_TRUE(probe.deleted);
}

TEST(AsyncIOWatcherTest, CallbacksAreReplacedAndRefusedUnrun) {
  Probe first, second, plain;
  {
    AsyncIOWatcher watcher;
    watcher.SetAbandonCallback(new ProbeCallback(&first));
    watcher.SetAbandonCallback(new ProbeCallback(&second));
    EXPECT_TRUE(first.deleted);
    EXPECT_EQ(first.runs, 0);
    watcher.Finish(0, 0);
  }
  EXPECT_TRUE(second.deleted);
  EXPECT_EQ(second.runs, 0);

  class Plain : public AsyncIO {
   public:
    void Finish(int, int64_t) override {}
  } io;
  io.SetAbandonCallback(new ProbeCallback(&plain));
  EXPECT_TRUE(plain.deleted);
  EXPECT_EQ(plain.runs, 0);
}

TEST(AsyncIOWatcherTest, WaitersWakeOnFinishFromAnotherThread) {
  AsyncIOWatcher watcher;
  std::thread completer([&] {
    absl::SleepFor(absl::Milliseconds(20));
    watcher.Finish(0, 7);
  });
  EXPECT_TRUE(watcher.WaitWithTimeout(absl::Seconds(30)));
  watcher.Wait();
  EXPECT_EQ(watcher.Bytes(), 7);
  // The waiter can wake after the first locked step of Finish, while the second is still to come,
  // so the thread must end before the watcher leaves scope.
  completer.join();
}

}  // namespace
