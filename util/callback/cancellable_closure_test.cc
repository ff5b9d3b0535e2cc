/*
 * Exercises the wrapper's state changes and its two references: cancelling before, during and
 * after the run, waiting with and without a deadline, and dropping the references in either order.
 * Tracked supplies closures whose runs and destruction can be observed from outside. Tests that
 * use a second thread join it before the creator's reference is dropped.
 */
#include "util/callback/cancellable_closure.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "absl/synchronization/notification.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/context/to_callback.h"
#include "gtest/gtest.h"

namespace {

using util::callback::CancellableClosure;

// A one-shot closure that counts its runs and notes its deletion.
struct Tracked {
  std::atomic<int> runs{0};
  // The closure from Make() captures a copy of this pointer, so the use count returns to 1 once
  // the closures made here have been destroyed.
  std::shared_ptr<int> alive = std::make_shared<int>(0);
  Closure* Make() {
    return ToCallback([this, token = alive] { runs.fetch_add(1); });
  }
  bool released() const { return alive.use_count() == 1; }
};

TEST(CancellableClosureTest, CancelBeforeTheRunHandsTheClosureBack) {
  Tracked tracked;
  CancellableClosure* cc = CancellableClosure::New(tracked.Make());
  Closure* taken = nullptr;
  EXPECT_EQ(cc->Cancel(&taken), 1);
  ASSERT_NE(taken, nullptr);
  // A non-null start value shows that a Cancel() with nothing to hand over still writes null.
  Closure* out = reinterpret_cast<Closure*>(1);
  EXPECT_EQ(cc->Cancel(&out), 2);  // cancelled, not yet run
  EXPECT_EQ(out, nullptr);
  cc->Run();  // the runner's turn: nothing runs
  EXPECT_EQ(cc->Cancel(&out), 3);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(tracked.runs.load(), 0);
  cc->Unref();
  Closure* handed_back = nullptr;
  {
    CancellableClosure* again = CancellableClosure::New(tracked.Make());
    again->Cancel(&handed_back);
    again->Unref();
    again->Run();  // last reference: freed here
  }
  handed_back->Run();  // the caller owns it
  delete taken;
  EXPECT_EQ(tracked.runs.load(), 1);
}

TEST(CancellableClosureTest, CancelAfterTheRunFindsItDone) {
  Tracked tracked;
  CancellableClosure* cc = CancellableClosure::New(tracked.Make());
  cc->Run();
  Closure* out = nullptr;
  EXPECT_EQ(cc->Cancel(&out), 3);
  EXPECT_EQ(out, nullptr);
  EXPECT_TRUE(cc->WaitUntil(CancellableClosure::kForever, 0));
  cc->Unref();
  EXPECT_EQ(tracked.runs.load(), 1);
  EXPECT_TRUE(tracked.released());
}

TEST(CancellableClosureTest, CancelWhileRunningAnswersZeroAndWaitingEndsWithTheRun) {
  absl::Notification started, release;
  CancellableClosure* cc = CancellableClosure::New(ToCallback([&] {
    started.Notify();
    release.WaitForNotification();
  }));
  std::thread runner([cc] { cc->Run(); });
  // RunInternal() sets the running state before it calls the closure, so after this notification
  // Cancel() cannot find the closure pending.
  started.WaitForNotification();
  Closure* out = reinterpret_cast<Closure*>(1);
  EXPECT_EQ(cc->Cancel(&out), 0);
  EXPECT_EQ(out, nullptr);
  // A deadline already past answers at once.
  EXPECT_FALSE(cc->WaitUntil(absl::ToUnixMillis(absl::Now()) - 1000, 0));
  release.Notify();
  // The closure is no longer pending, so caller mode does not run it a second time and the call
  // waits for the runner thread instead.
  EXPECT_TRUE(cc->WaitUntil(CancellableClosure::kForever, CancellableClosure::kRunInCaller));
  runner.join();
  cc->Unref();
}

TEST(CancellableClosureTest, WaitUntilRunsAPendingClosureInTheCaller) {
  std::thread::id ran_on;
  CancellableClosure* cc =
      CancellableClosure::New(ToCallback([&ran_on] { ran_on = std::this_thread::get_id(); }));
  EXPECT_FALSE(cc->WaitUntil(absl::ToUnixMillis(absl::Now()) - 1000, 0));  // pending, mode 0
  // The run happens inside this call, on this thread, so ran_on can be a plain variable read
  // straight afterwards.
  EXPECT_TRUE(cc->WaitUntil(CancellableClosure::kForever, CancellableClosure::kRunInCaller));
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  std::thread runner([cc] { cc->Run(); });  // only drops its reference
  runner.join();
  cc->Unref();
}

TEST(CancellableClosureTest, FreedOnceWhicheverReferenceGoesLastAndAnUnrunClosureWithIt) {
  Tracked tracked;
  CancellableClosure* first = CancellableClosure::New(tracked.Make());
  first->Unref();
  first->Run();
  CancellableClosure* second = CancellableClosure::New(tracked.Make());
  second->Run();
  second->Unref();
  EXPECT_EQ(tracked.runs.load(), 2);
  // Both references dropped without a run: the closure goes too.
  CancellableClosure* third = CancellableClosure::New(tracked.Make());
  // The count goes from 2 up to 3 and then through 2 and 1 to 0, so the third Unref() is the one
  // that deletes the object.
  third->Ref();
  third->Unref();
  third->Unref();
  third->Unref();
  EXPECT_EQ(tracked.runs.load(), 2);
  EXPECT_TRUE(tracked.released());
}

TEST(CancellableClosureDeathTest, MisuseIsFatal) {
  Tracked tracked;
  CancellableClosure* cc = CancellableClosure::New(tracked.Make());
  // The fatal call takes place in a child process, so the wrapper in this process keeps both
  // references and still needs the two drops below.
  EXPECT_DEATH(cc->CheckIsRepeatable(), "not repeatable");
  EXPECT_FALSE(cc->IsRepeatable());
  cc->Run();
  cc->Unref();
}

}  // namespace
