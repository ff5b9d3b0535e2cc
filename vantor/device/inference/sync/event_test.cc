/*
 * Exercises Event through its public methods and a WaitHandle: what binding accepts, what a waiter
 * is told, and the debug output. Most steps run on one thread; only the blocking test signals from
 * a second one while the main thread waits. The checks lean on the exact status codes and
 * messages, so rewording an error breaks them.
 */
#include "vantor/device/inference/sync/event.h"

#include <string>
#include <thread>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "gtest/gtest.h"
#include "strings/numbers/ostringstream.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

// A per-evaluation mark stands for the events of evaluations and never
// binds itself, so that nothing can wait on a signal of an earlier one.
TEST(EventTest, APerEvaluationMarkNeverBinds) {
  ref_ptr<Event> mark = make_ref<Event>("e0", Event::Scope::kPerEvaluation);
  EXPECT_EQ(mark->scope(), Event::Scope::kPerEvaluation);
  // Signal and Fail share BindSignalFd, whose scope check returns before live_ is set; hence both
  // refusals and the is_live() result below.
  EXPECT_EQ(mark->Signal().code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(mark->Fail(absl::AbortedError("no")).code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_FALSE(mark->is_live());
  EXPECT_EQ(make_ref<Event>("e1")->scope(), Event::Scope::kShared);
}

TEST(EventTest, BindsOnce) {
  ref_ptr<Event> event = make_ref<Event>("copy");
  EXPECT_FALSE(event->is_live());
  ASSERT_TRUE(event->Signal().ok());
  // Nobody called set_live() here: binding sets the flag.
  EXPECT_TRUE(event->is_live());
  absl::Status again = event->Signal();
  EXPECT_EQ(again.code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(again.message(), "Event already bound to fd or already signaled");
  EXPECT_EQ(event->Fail(absl::AbortedError("late")).code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_TRUE(event->status().ok());  // the first binding stays

  WaitHandle handle = event->OnSignal();
  EXPECT_EQ(*handle.TryWait(), true);
  // Resolved: binding is refused still.
  EXPECT_EQ(event->Signal().code(), absl::StatusCode::kFailedPrecondition);
}

TEST(EventTest, AFailedEventGivesItsStatusToTheWaiterThatResolvesIt) {
  ref_ptr<Event> event = make_ref<Event>("failing");
  // Until it is bound an event carries UNAVAILABLE, so a pending event does not read as a success.
  EXPECT_EQ(event->status().code(), absl::StatusCode::kUnavailable);
  ASSERT_TRUE(event->Fail(absl::DataLossError("queue lost")).ok());
  WaitHandle handle = event->OnSignal();
  absl::StatusOr<bool> first = handle.TryWait();
  EXPECT_EQ(first.status().code(), absl::StatusCode::kDataLoss);
  EXPECT_EQ(first.status().message(), "queue lost");
  // The first TryWait delivered the error; the same handle reports plain completion afterwards.
  EXPECT_EQ(*handle.TryWait(), true);
}

TEST(EventTest, WaitersBlockUntilItIsBound) {
  ref_ptr<Event> event = make_ref<Event>("later");
  WaitHandle handle = event->OnSignal();
  // Polling an unbound event gives false and no error, whereas the WaitAll below runs into its 10
  // ms deadline and gives DEADLINE_EXCEEDED.
  EXPECT_EQ(*handle.TryWait(), false);
  WaitHandle* handles[] = {&handle};
  absl::Status late = WaitHandle::WaitAll(handles, absl::Now() + absl::Milliseconds(10));
  EXPECT_EQ(late.code(), absl::StatusCode::kDeadlineExceeded);
  EXPECT_EQ(late.message(), "Timeout expired waiting for sync handle");

  event->set_live();
  EXPECT_TRUE(event->is_live());
  std::thread signaller([&] {
    absl::SleepFor(absl::Milliseconds(20));
    ASSERT_TRUE(event->Signal().ok());
  });
  // The 0 is the index in handles of the one that finished.
  EXPECT_EQ(*WaitHandle::WaitAny(handles, absl::InfiniteFuture()), 0);
  signaller.join();
}

TEST(EventTest, DebugJson) {
  ref_ptr<Event> a = make_ref<Event>("first");
  ref_ptr<Event> b = make_ref<Event>("se\"cond");
  // Ids come from one process-wide counter, so two events made back to back differ by 1 provided
  // no other thread makes one in between.
  EXPECT_EQ(b->id(), a->id() + 1);
  std::string json;
  TOLVAx_strings::OStringStream out(&json);
  b->SerializeDebugJson(&out);
  EXPECT_EQ(json, absl::StrCat("{\"id\": \"", b->id(), "\", \"debugName\": \"se\"cond\" }"));
  EXPECT_EQ(b->DebugString(), "se\"cond");
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
