// A Thread that runs one callable: the workers of thread pools, the timer
// thread of timed calls and the allocator's background thread.
//
//   ClosureThread worker(thread::Options().set_joinable(true), "worker", [] { Work(); });
//   worker.Start();
//   worker.Join();
#ifndef TOLVA_THREAD_CLOSURE_THREAD_H_
#define TOLVA_THREAD_CLOSURE_THREAD_H_

#include <utility>

#include "absl/functional/any_invocable.h"
#include "absl/strings/string_view.h"
#include "thread/thread.h"

class ClosureThread : public Thread {
 public:
  explicit ClosureThread(absl::AnyInvocable<void()> fn) : fn_(std::move(fn)) {}
  ClosureThread(const thread::Options& options, absl::string_view name_prefix,
                absl::AnyInvocable<void()> fn)
      : Thread(options, name_prefix), fn_(std::move(fn)) {}
  ~ClosureThread() override = default;

 protected:
  void Run() override { fn_(); }

 private:
  absl::AnyInvocable<void()> fn_;
};

#endif  // TOLVA_THREAD_CLOSURE_THREAD_H_
