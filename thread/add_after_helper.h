// Gives an executor that can only queue work for immediate running (a
// thread pool) the delayed operations of thread::Executor: each delayed task
// waits on a timing executor (the timer thread, unless another is given)
// and is handed to the owner's add function when its time comes. Tasks
// still waiting when the helper shuts down are all handed over at once,
// never dropped.
//
//   thread::AddAfterHelper delayed(nullptr, [this](absl::AnyInvocable<void() &&> task) {
//     ForcePut(ToClosure(std::move(task)));
//   });
//   delayed.ScheduleAddAfterAt(absl::Now() + absl::Minutes(1), [] { Refresh(); });
//   ...
//   delayed.ShutdownAndRunPendingImmediately();   // hands Refresh over now
//
// After shutdown no task is accepted: new ones are destroyed unrun.
#ifndef TOLVA_THREAD_ADD_AFTER_HELPER_H_
#define TOLVA_THREAD_ADD_AFTER_HELPER_H_

#include <cstdint>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/functional/any_invocable.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "base/context/callback.h"

namespace util {
namespace callback {
class CancellableClosure;
}  // namespace callback
}  // namespace util

namespace thread {

class Executor;

class AddAfterHelper {
 public:
  using AddFunction = absl::AnyInvocable<void(absl::AnyInvocable<void() &&>)>;

  // A null `executor` selects the timer thread.
  AddAfterHelper(Executor* executor, AddFunction add);
  // Shuts down first, unless that was done.
  ~AddAfterHelper();
  AddAfterHelper(const AddAfterHelper&) = delete;
  AddAfterHelper& operator=(const AddAfterHelper&) = delete;

  // A one-shot `c` is owned; a repeatable one is only run.
  void ScheduleAddAfter(absl::Duration delay, Closure* c);
  void ScheduleAddAfterAt(absl::Time when, absl::AnyInvocable<void() &&> task);

  // Hands every waiting task to the add function now, in the calling
  // thread (waiting for one whose hand-over is under way), and refuses all
  // later ones.
  void ShutdownAndRunPendingImmediately();
  bool IsShuttingDown() const;

 private:
  // Registers `task`; null, with the task destroyed, after shutdown.
  util::callback::CancellableClosure* AddTaskForCompletion(absl::AnyInvocable<void() &&> task);
  void CompleteAndRemoveFromMap(int64_t n, absl::AnyInvocable<void() &&> task);
  // The task the timing executor runs; releases the runner's reference when
  // destroyed unrun.
  static absl::AnyInvocable<void() &&> RunnerTask(util::callback::CancellableClosure* cc);

  mutable absl::Mutex mu_;
  Executor* const executor_;
  AddFunction add_;
  int64_t sequence_ ABSL_GUARDED_BY(mu_) = 0;
  bool shutting_down_ ABSL_GUARDED_BY(mu_) = false;
  // Each entry holds one reference.
  absl::flat_hash_map<int64_t, util::callback::CancellableClosure*> pending_ ABSL_GUARDED_BY(mu_);
};

}  // namespace thread

#endif  // TOLVA_THREAD_ADD_AFTER_HELPER_H_
