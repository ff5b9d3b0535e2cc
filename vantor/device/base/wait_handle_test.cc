/*
 * Exercises wait handles, the reset event behind many of them, and the reference counting that
 * keeps waited-on objects alive. A typical test makes a handle, puts its address in an array and
 * passes that to the static wait functions, which answer with a status, a bool or the index of a
 * ready handle. Tests that block are released from a second thread, which sets an event or sends
 * signals, so a lost wake-up shows as a hang rather than a failed check. The signal test shares an
 * atomic counter with its handler and restores the old handler at its end.
 */
#include "vantor/device/base/wait_handle.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vantor {
namespace device {
namespace {

// Hands out a descriptor the test chooses; counts its own deletion.
class FdObject : public WaitableObject {
 public:
  FdObject(int fd, int* deleted = nullptr) : fd_(fd), deleted_(deleted) {}
  // The counter is borrowed, so it has to outlive the object; null means the test does not track
  // deletion.
  ~FdObject() override {
    if (deleted_ != nullptr) ++*deleted_;
  }
  std::string DebugString() const override { return "fd"; }
  absl::StatusOr<std::pair<FdType, int>> AcquireFdForWait(absl::Time) override {
    return std::make_pair(FdType::kPipe, fd_);
  }
  // Any wake on the descriptor counts as satisfied, which leaves the poll itself as the thing
  // under test.
  absl::StatusOr<bool> TryResolveWakeOnFd(int) override { return true; }

 private:
  int fd_;
  int* deleted_;
};

// The pointers refer to elements inside the vector, so it must not grow or be destroyed while they
// are in use.
std::vector<WaitHandle*> Pointers(std::vector<WaitHandle>& handles) {
  std::vector<WaitHandle*> pointers;
  for (WaitHandle& handle : handles) pointers.push_back(&handle);
  return pointers;
}

TEST(WaitHandleTest, NothingToWaitFor) {
  // Waiting for all of nothing is already satisfied, even when the deadline lies in the past.
  // WaitAny has no index to return for an empty list, so it reports an argument error instead.
  EXPECT_TRUE(WaitHandle::WaitAll({}, absl::InfiniteFuture()).ok());
  EXPECT_TRUE(WaitHandle::WaitAll({}, absl::InfinitePast()).ok());

  absl::StatusOr<int> any = WaitHandle::WaitAny({}, absl::InfiniteFuture());
  EXPECT_EQ(any.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(any.status().message(), "At least one wait handle is required for WaitAny");

  // Empty handles only: nothing is polled, even with an infinite deadline.
  WaitHandle a, b;
  WaitHandle* empty[] = {&a, &b};
  EXPECT_TRUE(WaitHandle::WaitAll(empty, absl::InfiniteFuture()).ok());
  EXPECT_EQ(*WaitHandle::TryWaitAll(empty), true);
  // With nothing but empty handles, the first of them is reported as ready.
  EXPECT_EQ(*WaitHandle::WaitAny(empty, absl::InfiniteFuture()), 0);
}

TEST(WaitHandleTest, AlwaysObjects) {
  WaitHandle signaling = WaitHandle::AlwaysSignaling();
  WaitHandle failing = WaitHandle::AlwaysFailing();
  EXPECT_EQ(signaling.DebugString(), "signal");
  EXPECT_EQ(failing.DebugString(), "fail");
  EXPECT_EQ(*signaling.TryWait(), true);
  // A second try succeeds as well: asking does not use up the signal.
  EXPECT_EQ(*signaling.TryWait(), true);

  WaitHandle* both[] = {&signaling, &failing};
  absl::StatusOr<int> any = WaitHandle::WaitAny(both, absl::InfiniteFuture());
  // The failure wins although the handle at index 0 is ready.
  EXPECT_EQ(any.status().code(), absl::StatusCode::kInternal);
  EXPECT_EQ(any.status().message(), "AlwaysFailingObject");
  EXPECT_EQ(WaitHandle::WaitAll(both, absl::InfiniteFuture()).message(), "AlwaysFailingObject");
  EXPECT_EQ(failing.TryWait().status().message(), "AlwaysFailingObject");

  WaitHandle empty;
  WaitHandle* second[] = {&empty, &signaling};
  // The empty handle at index 0 is passed over once another handle has something to wait on,
  // unlike the case where both are empty.
  EXPECT_EQ(*WaitHandle::WaitAny(second, absl::InfiniteFuture()), 1);
  EXPECT_EQ(*WaitHandle::TryWaitAny(second), 1);

  // Every call hands out a new handle on the one object.
  EXPECT_EQ(WaitHandle::AlwaysSignaling().object(), signaling.object());
  EXPECT_NE(WaitHandle::AlwaysSignaling().id(), signaling.id());
}

// Follows one object through move construction, move assignment and disposal. Construction carries
// the id along and leaves the source at id 0, while assignment moves the object but lets the
// target keep its own id.
TEST(WaitHandleTest, MovingAndDisposing) {
  int deleted = 0;
  WaitHandle a(make_ref<FdObject>(-1, &deleted));
  const uint64_t a_id = a.id();
  WaitHandle b(std::move(a));
  EXPECT_EQ(b.id(), a_id);
  EXPECT_EQ(a.id(), 0u);
  EXPECT_EQ(a.object(), nullptr);
  EXPECT_EQ(a.DebugString(), "wh_0");

  WaitHandle c;
  const uint64_t c_id = c.id();
  c = std::move(b);
  EXPECT_EQ(c.id(), c_id);
  EXPECT_NE(b.id(), a_id);
  EXPECT_EQ(b.DebugString(), absl::StrCat("wh_", b.id()));
  EXPECT_EQ(c.DebugString(), "fd");
  EXPECT_EQ(deleted, 0);
  // Dispose drops the last reference, so the deletion shows here and not when c leaves its scope.
  c.Dispose();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(c.object(), nullptr);
}

TEST(ManualResetEventTest, SetTwiceResetOnceIsClear) {
  ManualResetEvent event("wake");
  WaitHandle handle = event.OnSet();
  EXPECT_EQ(*handle.TryWait(), false);
  ASSERT_TRUE(event.Set().ok());
  ASSERT_TRUE(event.Set().ok());
  // Waiting does not clear it.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(*handle.TryWait(), true);
  ASSERT_TRUE(event.Reset().ok());
  EXPECT_EQ(*handle.TryWait(), false);
  WaitHandle* handles[] = {&handle};
  // The event is clear, so this wait has to run into its 20 ms deadline; an infinite one would
  // hang.
  EXPECT_EQ(WaitHandle::WaitAll(handles, absl::Now() + absl::Milliseconds(20)).code(),
            absl::StatusCode::kDeadlineExceeded);
  // Nothing ready is a normal answer here, given as -1 and not as an error status.
  EXPECT_EQ(*WaitHandle::TryWaitAny(handles), -1);
  ASSERT_TRUE(event.Reset().ok());  // already clear
}

// More Set calls than the pipe holds bytes: the event stays set instead of
// blocking the caller.
TEST(ManualResetEventTest, SettingAFullPipeDoesNotBlock) {
  ManualResetEvent event("full");
  // A Linux pipe holds 65536 bytes by default, so 70000 calls go past the point where a blocking
  // write would stop.
  for (int i = 0; i < 70000; ++i) ASSERT_TRUE(event.Set().ok()) << i;
  EXPECT_EQ(*event.OnSet().TryWait(), true);
  // One Reset has to clear the whole backlog, not just the trace of a single Set.
  ASSERT_TRUE(event.Reset().ok());
  EXPECT_EQ(*event.OnSet().TryWait(), false);
}

TEST(ManualResetEventTest, WaitAnyNamesTheSetOne) {
  ManualResetEvent first("first"), second("second");
  std::vector<WaitHandle> handles;
  handles.push_back(first.OnSet());
  handles.push_back(second.OnSet());
  std::vector<WaitHandle*> pointers = Pointers(handles);
  std::thread setter([&] {
    // The pause makes it likely that the main thread is already blocked when the event is set.
    absl::SleepFor(absl::Milliseconds(20));
    ASSERT_TRUE(second.Set().ok());
  });
  EXPECT_EQ(*WaitHandle::WaitAny(absl::MakeSpan(pointers), absl::InfiniteFuture()), 1);
  setter.join();
}

TEST(ManualResetEventTest, MoreHandlesThanFitInPlace) {
  std::vector<std::unique_ptr<ManualResetEvent>> events;
  std::vector<WaitHandle> handles;
  for (int i = 0; i < 40; ++i) {
    // Each event sits behind its own pointer, so growth of the vector does not move it.
    events.push_back(std::make_unique<ManualResetEvent>());
    handles.push_back(events.back()->OnSet());
  }
  std::vector<WaitHandle*> pointers = Pointers(handles);
  EXPECT_EQ(*WaitHandle::TryWaitAll(absl::MakeSpan(pointers)), false);
  std::thread setter([&] {
    for (auto& event : events) ASSERT_TRUE(event->Set().ok());
  });
  // The events are set one after another, so the wait may wake with some still clear and must go
  // on until the rest have followed.
  EXPECT_TRUE(WaitHandle::WaitAll(absl::MakeSpan(pointers), absl::InfiniteFuture()).ok());
  setter.join();
}

TEST(ManualResetEventTest, DebugTextAndMoves) {
  ManualResetEvent named("named");
  EXPECT_EQ(named.DebugString(), "named");

  ManualResetEvent unnamed;
  const std::string text = unnamed.DebugString();
  EXPECT_THAT(text, ::testing::MatchesRegex("pipe_[0-9]+_[0-9]+"));

  ManualResetEvent moved(std::move(unnamed));
  EXPECT_EQ(moved.DebugString(), text);
  // The moved-from event has given up both descriptors, which its text shows as -1.
  EXPECT_EQ(unnamed.DebugString(), "pipe_-1_-1");

  // The source of an assignment gets a fresh pipe and works on.
  ManualResetEvent target("target");
  ASSERT_TRUE(moved.Set().ok());
  target = std::move(moved);
  EXPECT_EQ(target.DebugString(), text);
  // The set state travels with the pipe: the target reads as set and the source, on its new pipe,
  // as clear.
  EXPECT_EQ(*target.OnSet().TryWait(), true);
  EXPECT_EQ(*moved.OnSet().TryWait(), false);
  ASSERT_TRUE(moved.Set().ok());
  EXPECT_EQ(*moved.OnSet().TryWait(), true);
  // Assigning an event to itself must keep the pipe and its set state.
  target = std::move(target);
  EXPECT_EQ(*target.OnSet().TryWait(), true);
}

TEST(ManualResetEventTest, DisposeWakesAndClosesThePipe) {
  auto event = make_ref<ManualResetEvent>("gone");
  WaitHandle handle = event->OnSet();
  event->Dispose();
  EXPECT_EQ(event->DebugString(), "gone");
  // Nothing left to poll: the handle has nothing to wait on.
  EXPECT_EQ(*handle.TryWait(), true);
}

// A descriptor in trouble gives the poll's error flags as a status.
TEST(WaitHandleTest, PollErrorFlagsBecomeStatuses) {
  int hung_up[2];
  ASSERT_EQ(pipe(hung_up), 0);
  close(hung_up[1]);  // the read end sees POLLHUP without data
  int closed[2];      // numbers nothing opens again before the waits
  ASSERT_EQ(pipe(closed), 0);
  close(closed[0]);
  close(closed[1]);

  // A closed number is used and not -1, because poll ignores negative descriptors and would report
  // no error for them.
  struct Case {
    int fd;
    absl::StatusCode code;
  } cases[] = {{closed[0], absl::StatusCode::kInvalidArgument},
               {hung_up[0], absl::StatusCode::kCancelled}};
  for (const Case& c : cases) {
    WaitHandle handle(make_ref<FdObject>(c.fd));
    WaitHandle* handles[] = {&handle};
    absl::Status status = WaitHandle::WaitAll(handles, absl::InfiniteFuture());
    EXPECT_EQ(status.code(), c.code) << c.fd << ": " << status;
    EXPECT_EQ(status.message(), "");
  }
  close(hung_up[0]);
}

// Atomic because the handler writes it on the waiting thread while the interrupter reads it.
std::atomic<int> interrupts{0};
void CountInterrupt(int) { interrupts.fetch_add(1); }

TEST(WaitHandleTest, InterruptedPollIsRepeated) {
  interrupts.store(0);
  struct sigaction action = {};
  action.sa_handler = &CountInterrupt;
  sigemptyset(&action.sa_mask);
  struct sigaction old_action;
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old_action), 0);

  ManualResetEvent event("interrupted");
  WaitHandle handle = event.OnSet();
  WaitHandle* handles[] = {&handle};
  // Taken on the thread that will wait, since the signal must interrupt that thread's poll and not
  // the interrupter.
  const pthread_t waiter = pthread_self();
  std::thread interrupter([&] {
    for (int i = 0; i < 3; ++i) {
      absl::SleepFor(absl::Milliseconds(20));
      pthread_kill(waiter, SIGUSR1);
      // A signal sent while the last one is still pending merges with it:
      // on a loaded machine the waiter may not have run in between.
      const absl::Time deadline = absl::Now() + absl::Seconds(10);
      // Holds back the next signal until this one has been counted. The ten-second limit turns a
      // lost signal into a failed count instead of an endless loop.
      while (interrupts.load() < i + 1 && absl::Now() < deadline) {
        absl::SleepFor(absl::Milliseconds(1));
      }
    }
    absl::SleepFor(absl::Milliseconds(20));
    ASSERT_TRUE(event.Set().ok());
  });
  EXPECT_TRUE(WaitHandle::WaitAll(handles, absl::InfiniteFuture()).ok());
  // Joined before the old handler returns, so no late SIGUSR1 can meet the default action, which
  // ends the process.
  interrupter.join();
  EXPECT_EQ(interrupts.load(), 3);
  sigaction(SIGUSR1, &old_action, nullptr);
}

TEST(RefPtrTest, TheLastReferenceDeletes) {
  int deleted = 0;
  ref_ptr<FdObject> object = make_ref<FdObject>(-1, &deleted);
  ref_ptr<WaitableObject> upcast = object;
  ref_ptr<WaitableObject> added = add_ref<WaitableObject>(object.get());
  object.reset();
  // Two of the three references are gone now; the one made by add_ref still keeps the object
  // alive.
  upcast = nullptr;
  EXPECT_EQ(deleted, 0);
  // A move hands over the reference without adding one, so a single reset afterwards deletes the
  // object.
  ref_ptr<WaitableObject> moved = std::move(added);
  EXPECT_EQ(added, nullptr);
  moved.reset();
  EXPECT_EQ(deleted, 1);
}

}  // namespace
}  // namespace device
}  // namespace vantor
