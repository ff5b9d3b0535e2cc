/*
 * Follows fences from creation to release: who receives a failure, when each kind of callback
 * runs, and how long attached resources live. Waits go either through one WaitHandle polled
 * repeatedly or through WaitOn, which makes a new handle for each call. Two tests use a second
 * thread, one to notify late and one to wait where a deadlock could occur. A test that notifies
 * its fence also has to wait on it, or the fence's destructor aborts the run.
 */
#include "vantor/device/inference/sync/fence.h"

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/status/status.h"
#include "absl/time/clock.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/threadsafe_death_test.h"
#include "vantor/device/inference/buffers/buffer.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using ::testing::ElementsAre;

// With a fresh handle per call, a second call shows what a new waiter sees on a resolved fence,
// not what a used handle remembers.
absl::Status WaitOn(Fence* fence, absl::Time deadline = absl::InfiniteFuture()) {
  WaitHandle handle = fence->OnNotify();
  WaitHandle* handles[] = {&handle};
  return WaitHandle::WaitAll(handles, deadline);
}

TEST(FenceTest, AFailedFenceFailsTheFirstWaitOnly) {
  ref_ptr<Fence> fence = make_ref<Fence>("step");
  WaitHandle handle = fence->OnNotify();
  EXPECT_EQ(*handle.TryWait(), false);  // never notified
  EXPECT_FALSE(fence->is_bound());
  ASSERT_TRUE(fence->Fail(absl::ResourceExhaustedError("out of memory")).ok());
  EXPECT_TRUE(fence->is_bound());
  absl::StatusOr<bool> first = handle.TryWait();
  EXPECT_EQ(first.status().code(), absl::StatusCode::kResourceExhausted);
  EXPECT_EQ(first.status().message(), "out of memory");
  EXPECT_EQ(*handle.TryWait(), true);
  // Resolving leaves status_ in place, so the failure can still be read after waits have begun to
  // succeed.
  EXPECT_EQ(fence->status().code(), absl::StatusCode::kResourceExhausted);
}

TEST(FenceTest, NotifiesOnce) {
  ref_ptr<Fence> fence = make_ref<Fence>();
  EXPECT_EQ(fence->DebugString(), "");
  EXPECT_EQ(fence->status().code(), absl::StatusCode::kUnavailable);
  ASSERT_TRUE(fence->Notify().ok());
  absl::Status again = fence->Notify();
  EXPECT_EQ(again.code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(again.message(), "Fence already bound to fd or already notified");
  ASSERT_TRUE(WaitOn(fence.get()).ok());
  // Refused now because has_notified_ is set; the second Notify above was refused because a
  // descriptor was already bound.
  EXPECT_EQ(fence->Fail(absl::InternalError("x")).code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_TRUE(WaitOn(fence.get()).ok());
}

TEST(FenceTest, AWaiterBlocksUntilAnotherThreadNotifies) {
  ref_ptr<Fence> fence = make_ref<Fence>("async");
  // A wait that times out leaves the fence unbound and unresolved, so the same fence can still be
  // notified and waited on below.
  EXPECT_EQ(WaitOn(fence.get(), absl::Now() + absl::Milliseconds(10)).message(),
            "Timeout expired waiting for sync handle");
  std::thread notifier([&] {
    absl::SleepFor(absl::Milliseconds(20));
    ASSERT_TRUE(fence->Notify().ok());
  });
  EXPECT_TRUE(WaitOn(fence.get()).ok());
  notifier.join();
}

// A submission held back until someone waits: the fence's pre-wait callback
// flushes it, and the flushed work notifies that same fence.
TEST(FenceTest, APreWaitCallbackMayNotifyItsOwnFence) {
  ref_ptr<Fence> fence = make_ref<Fence>("deferred");
  int flushes = 0;
  // The fence stores the callback, so a ref_ptr captured in it would make the fence hold a
  // reference to itself until it is resolved.
  Fence* raw = fence.get();
  ASSERT_TRUE(fence
                  ->AddPreWaitCallback([raw, &flushes](const absl::Status&) {
                    ++flushes;
                    // This call and Notify both lock the fence's mutex, so they would deadlock if
                    // AcquireFdForWait held it while running callbacks.
                    absl::Status attached =
                        raw->AttachResourceSet(std::make_unique<ResourceSet>());
                    if (!attached.ok()) return attached;
                    return raw->Notify();
                  })
                  .ok());
  // On another thread, so that a deadlock fails the test instead of
  // hanging it; the promise outlives a stuck waiter.
  auto done = std::make_shared<std::promise<absl::Status>>();
  std::future<absl::Status> result = done->get_future();
  std::thread([fence, done] { done->set_value(WaitOn(fence.get())); }).detach();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the waiter deadlocked in its own pre-wait callback";
  EXPECT_TRUE(result.get().ok());
  // One flush is enough: the callback binds the fence, and the AcquireFdForWait call that ran it
  // then finds the binding.
  EXPECT_EQ(flushes, 1);
  // Resolved: the callback is gone.
  EXPECT_TRUE(WaitOn(fence.get()).ok());
  EXPECT_EQ(flushes, 1);
}

TEST(FenceTest, PreWaitCallbacksRunOnEveryWaitUntilResolved) {
  ref_ptr<Fence> fence = make_ref<Fence>("flush");
  std::vector<std::string> calls;
  ASSERT_TRUE(fence
                  ->AddPreWaitCallback([&](const absl::Status& status) {
                    calls.push_back(std::string(absl::StatusCodeToString(status.code())));
                    return absl::OkStatus();
                  })
                  .ok());
  WaitHandle handle = fence->OnNotify();
  EXPECT_EQ(*handle.TryWait(), false);
  EXPECT_EQ(*handle.TryWait(), false);
  ASSERT_TRUE(fence->Notify().ok());
  EXPECT_EQ(*handle.TryWait(), true);
  EXPECT_EQ(*handle.TryWait(), true);
  // Three entries for four TryWait calls: two on the unbound fence see the initial UNAVAILABLE,
  // the third sees OK and resolves the fence, and the fourth adds nothing.
  EXPECT_THAT(calls, ElementsAre("UNAVAILABLE", "UNAVAILABLE", "OK"));
  // Dropped once resolved.
  ASSERT_TRUE(fence->AddPreWaitCallback([&](const absl::Status&) {
                      calls.push_back("late");
                      return absl::OkStatus();
                    })
                  .ok());
  EXPECT_EQ(*handle.TryWait(), true);
  EXPECT_EQ(calls.size(), 3u);
}

TEST(FenceTest, APreWaitFailureEndsTheWait) {
  ref_ptr<Fence> fence = make_ref<Fence>("flush fails");
  // The callback tests 2, 1 and then 0 against zero, so the first two waits get ABORTED and the
  // third gets through.
  int failures = 2;
  ASSERT_TRUE(fence
                  ->AddPreWaitCallback([&failures](const absl::Status&) {
                    return failures-- > 0 ? absl::AbortedError("flush") : absl::OkStatus();
                  })
                  .ok());
  ASSERT_TRUE(fence->Notify().ok());
  EXPECT_EQ(WaitOn(fence.get()).code(), absl::StatusCode::kAborted);
  // Still unresolved: the next wait runs the callback again.
  EXPECT_EQ(WaitOn(fence.get()).code(), absl::StatusCode::kAborted);
  EXPECT_TRUE(WaitOn(fence.get()).ok());
}

TEST(FenceTest, PostNotifyCallbacksRunOnceInOrderUntilOneFails) {
  ref_ptr<Fence> fence = make_ref<Fence>("post");
  std::vector<std::string> calls;
  auto record = [&](std::string name, absl::Status result) {
    // name and result are copied because they are parameters of record, gone by the time the fence
    // calls this lambda.
    return [&calls, name, result](const absl::Status& status) {
      calls.push_back(name + ":" + std::string(status.message()));
      return result;
    };
  };
  ASSERT_TRUE(fence->AddPostNotifyCallback(record("a", absl::OkStatus())).ok());
  ASSERT_TRUE(fence->AddPostNotifyCallback(record("b", absl::CancelledError("b"))).ok());
  ASSERT_TRUE(fence->AddPostNotifyCallback(record("c", absl::OkStatus())).ok());
  ASSERT_TRUE(fence->Fail(absl::UnknownError("device")).ok());
  absl::Status waited = WaitOn(fence.get());
  // The callback's error takes the place of the fence's own UNKNOWN, since OnPostNotify is checked
  // before status_.
  EXPECT_EQ(waited.code(), absl::StatusCode::kCancelled);
  // b fails, so c is dropped: it runs neither now nor on the second wait.
  EXPECT_THAT(calls, ElementsAre("a:device", "b:device"));
  EXPECT_TRUE(WaitOn(fence.get()).ok());
  EXPECT_EQ(calls.size(), 2u);

  // On a resolved fence a callback runs at once and its result is returned.
  EXPECT_EQ(fence->AddPostNotifyCallback(record("d", absl::NotFoundError("d"))).code(),
            absl::StatusCode::kNotFound);
  EXPECT_THAT(calls, ElementsAre("a:device", "b:device", "d:device"));
}

TEST(FenceTest, ResourcesLiveUntilTheFenceIsResolved) {
  ref_ptr<Fence> fence = make_ref<Fence>("resources");
  std::shared_ptr<Buffer> buffer = Buffer::Allocate(MemoryType::kHostLocal, BufferUsage::kAll, 8);
  std::weak_ptr<Buffer> watch = buffer;
  auto resources = std::make_unique<ResourceSet>();
  // The test's own reference is moved into the set, so watch can show when the set lets go.
  resources->Add(std::shared_ptr<Resource>(std::move(buffer)));
  ASSERT_TRUE(fence->AttachResourceSet(std::move(resources)).ok());
  ASSERT_TRUE(fence->Notify().ok());
  // Notifying alone frees nothing; the waiter that resolves the fence does.
  EXPECT_FALSE(watch.expired());
  ASSERT_TRUE(WaitOn(fence.get()).ok());
  EXPECT_TRUE(watch.expired());
}

TEST(FenceTest, AnUnboundFenceMayBeFreedWithItsResources) {
  std::shared_ptr<Buffer> buffer = Buffer::Allocate(MemoryType::kHostLocal, BufferUsage::kAll, 8);
  std::weak_ptr<Buffer> watch = buffer;
  {
    ref_ptr<Fence> fence = make_ref<Fence>("never bound");
    auto resources = std::make_unique<ResourceSet>();
    resources->Add(std::shared_ptr<Resource>(std::move(buffer)));
    ASSERT_TRUE(fence->AttachResourceSet(std::move(resources)).ok());
  }
  // The destructor accepts a fence that was not bound, and the sets it owns go with it.
  EXPECT_TRUE(watch.expired());
}

using FenceDeathTest = tolva_testing::ThreadsafeDeathTest;

// The fence is created inside the death statement, so the failed CHECK in its destructor ends the
// child process and not the test run.
TEST_F(FenceDeathTest, FreeingANotifiedFenceNobodyWaitedOnStopsTheProcess) {
  EXPECT_DEATH(
      {
        ref_ptr<Fence> fence = make_ref<Fence>("forgotten");
        fence->Notify().IgnoreError();
      },
      "Fence freed without waiting; all fences must be waited upon after notification");
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
