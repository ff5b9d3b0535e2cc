/*
 * Runs fibers, bundles and channel writes to check who may join and delete a fiber, how
 * cancellation and deadlines travel to children, and when a thread has a fiber at all. Bodies run
 * apart from the test and report through atomics, many starting at -1 so that a body that never
 * ran is told from one that saw false. Join() or JoinAll() comes before the results are read and
 * before captured locals go away. Sleeps that must be cut short ask for 30 seconds, so a lost
 * cancellation shows up as a wrong result instead of a hang. Misuse that ends the process is left
 * to the death tests.
 */
#include "thread/fiber/fiber.h"

#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>

#include "absl/synchronization/notification.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/context/context.h"
#include "base/init/ostrand_initializer.h"
#include "gtest/gtest.h"
#include "testing/fixtures/threadsafe_death_test.h"
#include "thread/fiber/channel.h"
#include "thread/fiber/fiber_thread_pool.h"
#include "thread/thread.h"

namespace thread {
namespace {

constexpr absl::Duration kLongWait = absl::Seconds(30);

// The calling thread's context with another deadline.
base::Context ContextWithDeadline(absl::Time deadline) {
  base::Context context = base::CurrentContext();
  // Only the local copy changes. The deadline takes effect once the copy is installed with
  // WithContext or passed in TreeOptions.
  context.SwapDeadline(&deadline);
  return context;
}

TEST(FiberTypeTest, NamesParseAndValidity) {
  fiber::FiberType type = fiber::FIBER_TYPE_UNKNOWN;
  EXPECT_TRUE(fiber::FiberType_Parse("FIBER_TYPE_ASYNC", &type));
  EXPECT_EQ(type, 7);
  EXPECT_FALSE(fiber::FiberType_Parse("FIBER_TYPE_async", &type));
  EXPECT_FALSE(fiber::FiberType_Parse("", &type));
  // Numbers outside 0 to 7 give an empty name instead of failing.
  EXPECT_EQ(fiber::FiberType_Name(8), "");
  EXPECT_EQ(fiber::FiberType_Name(-1), "");
  EXPECT_EQ(fiber::FiberType_Name(4), "FIBER_TYPE_BUNDLE_ROOT");
  EXPECT_TRUE(fiber::FiberType_IsValid(0));
  EXPECT_TRUE(fiber::FiberType_IsValid(7));
  EXPECT_FALSE(fiber::FiberType_IsValid(8));
}

TEST(FiberOptionsTest, StackSizeIsRaisedToTheSmallestClass) {
  // Zero stays zero and means no request, while 1 is raised to 4096. 65536 is the largest size
  // accepted; one byte more is fatal, as the death test below shows.
  EXPECT_EQ(FiberOptions().SetStackSize(0).GetStackSize(), 0u);
  EXPECT_EQ(FiberOptions().SetStackSize(1).GetStackSize(), 4096u);
  EXPECT_EQ(FiberOptions().SetStackSize(65536).GetStackSize(), 65536u);
}

TEST(FiberOptionsTest, InternedNamesAreSharedAndReadBack) {
  FiberOptions empty;
  empty.SetInternedName("");
  // An empty name is not interned: the pointer stays null, and name() still reads as empty.
  EXPECT_EQ(empty.interned_name(), nullptr);
  EXPECT_EQ(empty.name(), "");
  FiberOptions a, b;
  a.SetInternedName("decoder");
  b.SetInternedName(std::string("decoder"));
  // Compares pointers, not text: equal names share one stored copy whether they came from a
  // literal or a std::string.
  EXPECT_EQ(a.interned_name(), b.interned_name());
  EXPECT_EQ(a.name(), "decoder");
  // Longer than one length byte holds.
  const std::string long_name(300, 'x');
  FiberOptions c;
  c.SetInternedName(long_name);
  EXPECT_EQ(c.name(), long_name);
  EXPECT_NE(c.interned_name(), a.interned_name());
}

TEST(FiberTest, NormalFiberRunsItsBodyAndJoins) {
  std::atomic<int> runs{0};
  std::atomic<bool> saw_itself{false};
  FiberOptions options;
  options.SetInternedName("worker");
  Fiber* f = new Fiber(
      NormalFiberType(),
      [&] {
        ++runs;
        saw_itself.store(Fiber::IsFiber() && Fiber::Current()->options().name() == "worker");
      },
      options);
  // Must come before the delete, because destroying an unjoined normal fiber is fatal.
  f->Join();
  EXPECT_EQ(f->state(), Fiber::JOINED);
  delete f;
  EXPECT_EQ(runs.load(), 1);
  EXPECT_TRUE(saw_itself.load());
}

TEST(FiberTest, CancelReachesRunningDescendants) {
  std::atomic<bool> child_saw_cancel{false};
  absl::Notification child_started;
  Fiber* parent = new Fiber(
      NormalFiberType(),
      [&] {
        Fiber* child = new Fiber(
            NormalFiberType(),
            [&] {
              child_started.Notify();
              child_saw_cancel.store(!CancellableSleepFor(kLongWait));
            },
            FiberOptions());
        child->Join();
        delete child;
      },
      FiberOptions());
  // Waits until the child runs, so the cancellation has to travel down from a parent that is
  // itself blocked in Join(). If it lands just before the child's sleep begins, that sleep still
  // returns false at once.
  ASSERT_TRUE(child_started.WaitForNotificationWithTimeout(kLongWait));
  const absl::Time start = absl::Now();
  parent->Cancel();
  parent->Join();
  delete parent;
  EXPECT_TRUE(child_saw_cancel.load());
  // The limit lies below the 30 second sleep, so a child that slept to the end fails here.
  EXPECT_LT(absl::Now() - start, absl::Seconds(20));
}

TEST(FiberTest, PlainThreadIsNotCancelledAndGetsNoFiberFromAsking) {
  std::atomic<int> checks{0};
  std::thread t([&] {
    // This and the next check belong together: asking Cancelled() answers false and must not give
    // the thread a fiber.
    if (!Cancelled()) ++checks;
    if (!Fiber::IsFiber()) ++checks;
    OnCancel();  // makes the dynamic fiber
    if (Fiber::IsFiber()) ++checks;
    // Takes the dynamic fiber away from this thread again, so the last of the four checks finds
    // none.
    internal::FiberHelpers::ReleaseDynamicallyCreatedFiber(nullptr);
    if (!Fiber::IsFiber()) ++checks;
  });
  t.join();
  EXPECT_EQ(checks.load(), 4);
}

TEST(FiberTest, CancellableSleepEndsAtTheDeadlineOrAtOnceWhenCancelled) {
  std::atomic<int> result{-1};
  Fiber* f = new Fiber(
      NormalFiberType(),
      [&] {
        const absl::Time deadline = absl::Now() + absl::Milliseconds(20);
        // True means the sleep lasted until its deadline, false that cancellation ended it early.
        const bool slept = CancellableSleepUntil(deadline);
        result.store(slept && absl::Now() >= deadline ? 1 : 0);
      },
      FiberOptions());
  f->Join();
  delete f;
  EXPECT_EQ(result.load(), 1);

  Bundle bundle;
  // Cancelled before anything is added, so the fiber below is cancelled from its first step and
  // its long sleep returns at once.
  bundle.CancelAll();
  std::atomic<int> cancelled_result{-1};
  bundle.Add([&] {
    const absl::Time start = absl::Now();
    const bool slept = CancellableSleepFor(kLongWait);
    cancelled_result.store(!slept && Cancelled() && absl::Now() - start < absl::Seconds(5));
  });
  bundle.JoinAll();
  EXPECT_EQ(cancelled_result.load(), 1);
}

TEST(FiberTest, InfinitePastContextCancelsTheNewFiber) {
  std::atomic<int> cancelled{-1};
  TreeOptions options;
  // A deadline that has already passed when the fiber is made cancels it, so the body sees this
  // without any Cancel() call.
  options.set_context(ContextWithDeadline(absl::InfinitePast()));
  Fiber root(RootFiberType(), std::move(options), [&] { cancelled.store(Cancelled()); }, false);
  root.Join();
  EXPECT_EQ(cancelled.load(), 1);
}

TEST(FiberTest, ChildKeepsTheEarlierParentDeadline) {
  const absl::Time parent_deadline = absl::Now() + absl::Hours(1);
  std::atomic<bool> ok{false};
  TreeOptions options;
  options.set_context(ContextWithDeadline(parent_deadline));
  Fiber root(
      RootFiberType(), options,
      [&] {
        // The child is made under a context that ends 2 hours from now, but its parent ends after
        // 1 hour. The earlier one wins, so the child gets 1 hour.
        base::WithContext later(ContextWithDeadline(parent_deadline + absl::Hours(1)));
        Fiber child(
            NormalFiberType(), [] {}, FiberOptions());
        ok.store(child.deadline() == parent_deadline);
        child.Join();
      },
      false);
  root.Join();
  EXPECT_EQ(root.deadline(), parent_deadline);
  EXPECT_TRUE(ok.load());
}

TEST(FiberTest, DeadlineCancelsTheFiber) {
  std::atomic<int> saw{-1};
  // The fiber takes its deadline from the context current where it is made. The deadline falls
  // after 30 milliseconds, long before the sleep's own end, so it counts as cancellation and the
  // sleep returns false.
  base::WithContext soon(ContextWithDeadline(absl::Now() + absl::Milliseconds(30)));
  Fiber* f = new Fiber(
      NormalFiberType(), [&] { saw.store(!CancellableSleepFor(kLongWait) && Cancelled()); },
      FiberOptions());
  f->Join();
  delete f;
  EXPECT_EQ(saw.load(), 1);
}

TEST(FiberTest, RootMayBeJoinedFromAnotherFiber) {
  std::atomic<int> runs{0};
  // A root may be joined by a fiber that isn't its parent; for a normal fiber the same call is
  // fatal.
  Fiber* root = new Fiber(RootFiberType(), TreeOptions(), [&] { ++runs; }, false);
  Fiber* joiner = new Fiber(
      NormalFiberType(), [root] { root->Join(); }, FiberOptions());
  // Once the joiner is done the root has been joined too, which is what allows deleting it below.
  joiner->Join();
  delete joiner;
  delete root;
  EXPECT_EQ(runs.load(), 1);
}

TEST(FiberTest, ChildFiberScopedStartsWhenAsked) {
  std::atomic<int> order{0};
  std::atomic<int> child_ran_at{-1};
  Fiber* f = new Fiber(
      NormalFiberType(),
      [&] {
        // Nothing runs until `start` is called. Both sides take a number from `order`: the body
        // takes 0 after its sleep and the child then gets 1. A child started too early would take
        // 0 itself.
        absl::AnyInvocable<void() &&> start =
            ChildFiberScoped([&] { child_ran_at.store(order.fetch_add(1)); });
        absl::SleepFor(absl::Milliseconds(10));
        order.fetch_add(1);  // the child has not started yet
        std::move(start)();
      },
      FiberOptions());
  f->Join();  // also waits for the detached child
  delete f;
  EXPECT_EQ(child_ran_at.load(), 1);
}

TEST(FiberTest, DistinctFiberScopeSwapsTheCurrentFiber) {
  Fiber* outer = Fiber::Current();
  {
    // The inner block ends the scope before the last check, which expects the outer fiber back.
    DistinctFiberScope scope(FiberOptions().SetInternedName("scoped"));
    EXPECT_NE(Fiber::Current(), outer);
    EXPECT_EQ(Fiber::Current()->options().name(), "scoped");
  }
  EXPECT_EQ(Fiber::Current(), outer);
}

TEST(BundleTest, EmptyBundleJoinsAtOnce) {
  Bundle bundle;
  const absl::Time start = absl::Now();
  bundle.JoinAll();
  EXPECT_LT(absl::Now() - start, absl::Seconds(5));
}

TEST(BundleTest, JoinAllWaitsForEveryFiber) {
  std::atomic<int> done{0};
  Bundle bundle;
  for (int i = 0; i < 50; ++i) {
    bundle.Add([&] {
      absl::SleepFor(absl::Milliseconds(1));
      ++done;
    });
  }
  EXPECT_TRUE(bundle.IsDescendantAdd());
  bundle.JoinAll();
  EXPECT_EQ(done.load(), 50);
}

TEST(BundleTest, FiberAddedAfterCancelAllStartsCancelled) {
  Bundle bundle;
  bundle.CancelAll();
  EXPECT_TRUE(bundle.Cancelled());
  std::atomic<int> saw{-1};
  // Cancellation sticks to the bundle and covers fibers added later, not just those present at
  // CancelAll().
  bundle.Add([&] { saw.store(Cancelled()); });
  bundle.JoinAll();
  EXPECT_EQ(saw.load(), 1);
}

TEST(BundleTest, OnJoinableFiresOnceTheFibersAreDone) {
  Bundle bundle;
  absl::Notification release;
  bundle.Add([&] { release.WaitForNotificationWithTimeout(kLongWait); });
  const Case joinable = bundle.OnJoinable();
  // A deadline in the infinite past makes this a poll: -1 means no case was ready. The later call
  // returns 0, the index of the case that fired.
  EXPECT_EQ(SelectUntil(nullptr, absl::InfinitePast(), {joinable}), -1);
  release.Notify();
  EXPECT_EQ(SelectUntil(nullptr, absl::Now() + kLongWait, {joinable}), 0);
  // `release` is declared after the bundle and so destroyed before it; the fiber using it has to
  // be finished by then.
  bundle.JoinAll();
}

TEST(BundleTest, ProxyAddsWorkThatTheBundleWaitsFor) {
  std::atomic<int> done{0};
  Bundle bundle;
  auto* proxy = new BundleProxy(&bundle);
  std::thread other([&] {
    for (int i = 0; i < 5; ++i) proxy->Add([&] { ++done; });
    proxy->Finished();
  });
  // The other thread uses the proxy until Finished() returns, so it is joined before the proxy is
  // deleted.
  other.join();
  delete proxy;
  bundle.JoinAll();
  EXPECT_EQ(done.load(), 5);
}

TEST(ChannelFiberTest, WriteUnlessCancelledInACancelledFiberLeavesTheChannelAlone) {
  // With room for 200 values the write would never have to wait, so only the cancellation can make
  // it return false.
  Channel<int> ch(200);
  Bundle bundle;
  bundle.CancelAll();
  std::atomic<int> wrote{-1};
  bundle.Add([&] { wrote.store(ch.writer().WriteUnlessCancelledOrExpired(5)); });
  bundle.JoinAll();
  EXPECT_EQ(wrote.load(), 0);
  int v;
  bool ok = false;
  EXPECT_EQ(SelectUntil(nullptr, absl::InfinitePast(), {ch.ReadCase(&v, &ok)}), -1);
}

TEST(ChannelFiberTest, WriteUnlessCancelledOrExpiredWritesOrGivesUpAtTheDeadline) {
  Channel<int> ch(1);
  EXPECT_TRUE(ch.writer().WriteUnlessCancelledOrExpired(1));
  // Full now: the next write waits until the context's deadline.
  std::atomic<int> wrote{-1};
  {
    base::WithContext soon(ContextWithDeadline(absl::Now() + absl::Milliseconds(30)));
    Fiber* f = new Fiber(
        NormalFiberType(), [&] { wrote.store(ch.writer().WriteUnlessCancelledOrExpired(2)); },
        FiberOptions());
    f->Join();
    delete f;
  }
  EXPECT_EQ(wrote.load(), 0);
  int v = 0;
  // The value read is the first one; the write that gave up did not replace it.
  EXPECT_TRUE(ch.Get(&v));
  EXPECT_EQ(v, 1);
}

// A thread that leaves Run() through pthread_exit with a dynamic fiber.
class ExitingThread : public Thread {
 public:
  ExitingThread() : Thread(thread::Options().set_joinable(true), "exiting") {}
  static std::atomic<Fiber*> fiber;

 protected:
  void Run() override {
    // The exit handler has no captures and finds its thread through this thread_local, which stays
    // null on other threads.
    exiting = this;
    fiber.store(Fiber::Current());
    // Leaves without returning from Run(), so clearing the thread's fiber is up to the exit
    // handlers.
    pthread_exit(nullptr);
  }

 public:
  static thread_local ExitingThread* exiting;
  // Set by a handler registered after the fiber module's.
  static std::atomic<int> fiber_after_exit_handlers;
};
thread_local ExitingThread* ExitingThread::exiting = nullptr;
std::atomic<Fiber*> ExitingThread::fiber{nullptr};
// -1 means the handler never ran, 0 that the fiber was already cleared, 1 that the thread still
// had it.
std::atomic<int> ExitingThread::fiber_after_exit_handlers{-1};

TEST(FiberTest, ThreadExitHandlerClearsTheExitingThreadsFiber) {
  // Makes sure the fiber module's exit handler is registered first. The handler added next checks
  // its effect and so relies on coming after it.
  OstrandInitializer::RequireNamed(base::internal::LiteralTag(), "module",
                                   "fiber_thread_exit_handler");
  Thread::RegisterExitHandler([] {
    if (ExitingThread::exiting != nullptr) {
      ExitingThread::fiber_after_exit_handlers.store(Fiber::IsFiber() ? 1 : 0);
    }
  });
  ExitingThread t;
  t.Start();
  t.Join();
  EXPECT_EQ(ExitingThread::fiber_after_exit_handlers.load(), 0);
  // Kept (not deleted) with the thread gone: still ours to release.
  Fiber* kept = ExitingThread::fiber.exchange(nullptr);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(internal::FiberHelpers::GetFiberType(kept), fiber::FIBER_TYPE_DYNAMIC);
  // A dynamic fiber can be deleted without Join(), unlike a normal one.
  delete kept;
}

class FiberDeathTest : public tolva_testing::ThreadsafeDeathTest {};

TEST_F(FiberDeathTest, OversizeStackDies) {
  EXPECT_DEATH(FiberOptions().SetStackSize(65537),
               "Stack size must be less than or equal to 2\\^16 bytes");
}

TEST_F(FiberDeathTest, AddingAfterJoinAllDies) {
  EXPECT_DEATH(
      {
        Bundle bundle;
        bundle.JoinAll();
        bundle.Add([] {});
      },
      "state_ == RUNNING");
}

// The sleep gives the body ample time to finish, showing that a finished fiber still has to be
// joined before it is deleted.
TEST_F(FiberDeathTest, DeletingAnUnjoinedNormalFiberDies) {
  EXPECT_DEATH(
      {
        Fiber* f = new Fiber(
            NormalFiberType(), [] {}, FiberOptions());
        absl::SleepFor(absl::Milliseconds(50));
        delete f;
      },
      "attempting to destroy an unjoined Fiber\\.");
}

TEST_F(FiberDeathTest, JoinFromANonParentDies) {
  EXPECT_DEATH(
      {
        Fiber* f = new Fiber(
            NormalFiberType(), [] {}, FiberOptions());
        std::thread other([f] { f->Join(); });
        other.join();
      },
      "Join\\(\\) called from non-parent fiber");
}

// A new std::thread has no fiber, and ChildFiberScoped() doesn't make one as OnCancel() does.
TEST_F(FiberDeathTest, ScopedChildWithoutAFiberDies) {
  EXPECT_DEATH(
      {
        std::thread plain([] { ChildFiberScoped([] {}); });
        plain.join();
      },
      "The current context must be Fiber::IsFiber\\(\\)");
}

}  // namespace
}  // namespace thread
