// Runs a function at a wall-clock deadline on the one process-wide timer
// thread, "timedcall" (started on first use, 64 KiB stack, never stopped).
//
//   TimedCall call;
//   call.Set(base::ToWallTime(absl::Now() + absl::Seconds(5)), [] { Tick(); });
//   ...
//   call.Set(0, nullptr);   // disarms
//
//   TimedCall::RunAt(base::ToWallTime(when), [] { Once(); });   // fire and forget
//
// Deadlines are seconds since the Unix epoch as a double
// (base::ToWallTime). A call can be armed, re-armed, disarmed and destroyed
// from any thread, also from inside its own function; disarming or
// destroying it from another thread while its function runs waits until the
// function has returned. Functions run one at a time, without any lock held;
// calls with equal deadlines fire in no fixed order.
#ifndef TOLVA_THREAD_TIMED_CALL_H_
#define TOLVA_THREAD_TIMED_CALL_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "absl/functional/any_invocable.h"

class TimedCall {
 public:
  // Not armed.
  TimedCall();
  TimedCall(double deadline, absl::AnyInvocable<void() &&> f);
  // Disarms first, waiting for a running function unless called from it.
  ~TimedCall();
  TimedCall(const TimedCall&) = delete;
  TimedCall& operator=(const TimedCall&) = delete;

  // Disarms, replaces the function, and arms the call when `deadline` > 0.
  // With `no_wait`, a running function is not waited for.
  void Set(double deadline, absl::AnyInvocable<void() &&> f, int no_wait);
  void Set(double deadline, absl::AnyInvocable<void() &&> f) { Set(deadline, std::move(f), 0); }

  // > 0 armed; 0 running now; -1 fired; -2 not armed.
  double deadline() const;
  // Moves the function out, leaving it empty.
  absl::AnyInvocable<void() &&> f();
  // Back to not armed, without locking: only for a call no thread can see.
  void Initialize();

  // How many calls are armed; a running one is not.
  static size_t NumScheduled();
  // Runs `f` once at `deadline` (> 0) without a TimedCall kept by the caller.
  static void RunAt(double deadline, absl::AnyInvocable<void() &&> f);
  static void DoRunAt(double deadline, absl::AnyInvocable<void() &&> f);

 private:
  friend struct TimedCallCompare;
  friend struct TimedCallLinkAccess;

  // Creates the timer's state and starts its thread, once; under its mutex.
  static void InitTimedCall();
  // The timer thread's loop.
  static void Thread();
  // Disarms; the caller holds the timer's mutex.
  void Remove(int no_wait);

  double deadline_ = -2;
  absl::AnyInvocable<void() &&> f_;
  int64_t heap_index_ = -1;
  std::atomic<bool> scheduled_{false};
};

namespace timed_call_internal {
void TimedCallRunAt(double deadline, absl::AnyInvocable<void() &&> f);
}  // namespace timed_call_internal

#endif  // TOLVA_THREAD_TIMED_CALL_H_
