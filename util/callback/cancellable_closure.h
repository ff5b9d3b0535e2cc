// A one-shot Closure shared between the party that schedules it and the
// executor that runs it. The executor just runs it; the scheduler can still
// cancel it (getting the inner closure back), run it early in its own
// thread, or wait until it has completed. Each party holds one reference
// and drops it: the runner by Run(), the creator by Unref().
//
//   auto* cc = util::callback::CancellableClosure::New(ToCallback([] { Work(); }));
//   executor->Schedule([cc] { cc->Run(); });
//   ...
//   Closure* mine = nullptr;
//   if (cc->Cancel(&mine) == 1) delete mine;   // withdrawn before it ran
//   cc->Unref();
//
// The inner closure runs with no lock held. Closures made by ToCallback
// carry the context they were made in, so the wrapper needs none of its
// own.
#ifndef TOLVA_UTIL_CALLBACK_CANCELLABLE_CLOSURE_H_
#define TOLVA_UTIL_CALLBACK_CANCELLABLE_CLOSURE_H_

#include <cstdint>
#include <limits>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "base/context/callback.h"

namespace util {
namespace callback {

class CancellableClosure : public Closure {
 public:
  // WaitUntil's mode bit: run a pending closure in the calling thread.
  static constexpr int kRunInCaller = 1;
  // WaitUntil's deadline without a limit.
  static constexpr int64_t kForever = std::numeric_limits<int64_t>::max();

  enum State : int32_t { kPending = 0, kCancelled = 1, kRunning = 2, kDone = 3 };

  // Wraps `closure` (owned); two references, pending.
  static CancellableClosure* New(Closure* closure);

  bool IsRepeatable() const override { return false; }
  // Always fatal: the wrapper runs once.
  void CheckIsRepeatable() const override;
  // The runner's side: runs the closure unless it was cancelled or has
  // run, then drops the runner's reference.
  void Run() override;

  // Pending: hands the closure to *out (the caller owns it) and answers 1.
  // Otherwise *out is null and the answer is 0 (running), 2 (cancelled) or
  // 3 (done).
  int Cancel(Closure** out);

  // With kRunInCaller and the closure pending, runs it here and answers
  // true. Otherwise waits until it is cancelled or done, at most until
  // `deadline_ms` milliseconds after the Unix epoch (kForever: no limit), and
  // answers whether it is.
  bool WaitUntil(int64_t deadline_ms, int mode);

  void Ref();
  // Drops a reference; the last one deletes the object.
  void Unref();

 private:
  explicit CancellableClosure(Closure* closure) : closure_(closure) {}
  // Deletes a closure that never ran.
  ~CancellableClosure() override;

  // Enters and leaves with mu_ held; the closure runs without it.
  void RunInternal() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_);
  void UnrefAndUnlock() ABSL_UNLOCK_FUNCTION(mu_);

  absl::Mutex mu_;
  int32_t refcount_ ABSL_GUARDED_BY(mu_) = 2;
  int32_t state_ ABSL_GUARDED_BY(mu_) = kPending;
  Closure* closure_ ABSL_GUARDED_BY(mu_);
};

// Whether *state is cancelled or done: the condition WaitUntil waits for.
bool IsComplete(int* state);

}  // namespace callback
}  // namespace util

#endif  // TOLVA_UTIL_CALLBACK_CANCELLABLE_CLOSURE_H_
