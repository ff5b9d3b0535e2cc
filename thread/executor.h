// The one interface through which work is handed to something that runs
// it: a thread pool, an executor that runs work in the caller, or the
// timer. Work is a callable run at most once and destroyed afterwards.
//
//   thread::Executor* executor = pool;
//   executor->Schedule([request] { Serve(request); });
//   executor->ScheduleAfterForMigration(absl::Seconds(5), [] { Retry(); });
//   thread::Executor::Delay(absl::Seconds(1), [] { Tick(); });   // on the timer
//
// A closure scheduled with AddCancellable gets a handle with which Cancel
// withdraws it before it starts, or waits for it to finish:
//
//   thread::ExecutorHandle handle;
//   thread::AddCancellable(executor, absl::Seconds(30), ToCallback([] { Expire(); }), &handle);
//   Closure* withdrawn = nullptr;
//   if (thread::Cancel(handle, absl::ZeroDuration(), &withdrawn)) delete withdrawn;
//
// Scheduling an empty callable is a fatal error.
#ifndef TOLVA_THREAD_EXECUTOR_H_
#define TOLVA_THREAD_EXECUTOR_H_

#include <cstdint>

#include "absl/base/thread_annotations.h"
#include "absl/functional/any_invocable.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "absl/types/span.h"
#include "base/context/callback.h"

namespace util {
class Clock;
}  // namespace util

namespace thread {

class Executor {
 public:
  virtual ~Executor();

  virtual void Schedule(absl::AnyInvocable<void() &&> f) = 0;
  // Schedule for each element, in order, moving each out.
  virtual void ScheduleMany(absl::Span<absl::AnyInvocable<void() &&>> fs);
  // Without blocking: false, with `f` destroyed unrun, when not taken.
  virtual bool TrySchedule(absl::AnyInvocable<void() &&> f) = 0;
  // Only when a runner will take `f` at once; false otherwise.
  virtual bool ScheduleIfReadyToRun(absl::AnyInvocable<void() &&> f) = 0;
  // ScheduleAt(clock()->TimeNow() + delay, f) unless overridden.
  virtual void ScheduleAfterForMigration(absl::Duration delay, absl::AnyInvocable<void() &&> f);
  virtual void ScheduleAt(absl::Time when, absl::AnyInvocable<void() &&> f) = 0;
  virtual int num_pending_closures() const = 0;
  // The real clock unless overridden.
  virtual util::Clock* clock();

  // The executor running the calling thread's current work; null outside.
  static Executor* CurrentExecutor();
  // The calling thread's slot of CurrentExecutor, for runners to set.
  static Executor** CurrentExecutorPointerInternal();

  // Runs `f` on the timer thread after `d` (at least 0), inside the
  // execution context current now.
  static void Delay(absl::Duration d, absl::AnyInvocable<void() &&> f);
  static void DelayUntil(absl::Time t, absl::AnyInvocable<void() &&> f);

  // The process-wide default executor, chosen once by --default_executor;
  // defined with the default thread pool (thread_default_executor).
  static Executor* DefaultExecutor();
  // Installs `e` (not owned) as the default; wins when made before the
  // first DefaultExecutor().
  static void SetDefaultExecutor(Executor* e);
};

// Runs work in the calling thread. The synchronized form runs one piece of
// work at a time across all callers; delayed work runs on the timer thread.
class InlineExecutor : public Executor {
 public:
  explicit InlineExecutor(bool synchronized = false) : synchronized_(synchronized) {}

  void Schedule(absl::AnyInvocable<void() &&> f) override;
  bool TrySchedule(absl::AnyInvocable<void() &&> f) override;
  bool ScheduleIfReadyToRun(absl::AnyInvocable<void() &&> f) override;
  void ScheduleAfterForMigration(absl::Duration delay, absl::AnyInvocable<void() &&> f) override;
  void ScheduleAt(absl::Time when, absl::AnyInvocable<void() &&> f) override;
  int num_pending_closures() const override { return 0; }

 private:
  absl::Mutex mu_;
  const bool synchronized_;
};

// Owned by the caller.
InlineExecutor* NewInlineExecutor();
InlineExecutor* NewSynchronizedInlineExecutor();
// One unsynchronized instance per process, never freed.
InlineExecutor* SingletonInlineExecutor();

class InlineExecutorInternal {
 public:
  // Whether `e` is non-null and an InlineExecutor.
  static bool IsInlineExecutor(const Executor* e);
};

// A cancellable closure's handle; values below 256 are the null handle.
using ExecutorHandle = uint64_t;

// Schedules `c` (owned) on `e` after `delay` and writes its handle to *h.
// A task the executor destroys unrun destroys `c` with it.
void AddCancellable(Executor* e, absl::Duration delay, Closure* c, ExecutorHandle* h);
void AddCancellableAt(Executor* e, absl::Time when, Closure* c, ExecutorHandle* h);

// Answers true when the closure will not run any more: withdrawn now (*out
// receives it, the caller then owns it), withdrawn before, or finished
// (*out null). While it runs, waits up to `timeout` for it to finish and
// answers false when it has not. A handle never issued is fatal.
bool Cancel(ExecutorHandle h, absl::Duration timeout, Closure** out);

namespace internal {
// Whether the handle's closure is pending or running.
bool IsActiveExecutorHandle(ExecutorHandle h);
}  // namespace internal

}  // namespace thread

#endif  // TOLVA_THREAD_EXECUTOR_H_
