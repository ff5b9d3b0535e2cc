// The main queue's own class: work waits in it until the main thread takes
// it (main_loop.h). Not for use outside platform/dispatch.
#ifndef TOLVA_PLATFORM_DISPATCH_INTERNAL_MAIN_QUEUE_H_
#define TOLVA_PLATFORM_DISPATCH_INTERNAL_MAIN_QUEUE_H_

#include <deque>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "platform/dispatch/queue.h"

namespace platform::dispatch::internal {

class MainQueueImpl : public Queue {
 public:
  MainQueueImpl() : Queue("main") {}

  // The process's one main queue, the one MainQueue() returns.
  static MainQueueImpl& Get();

  void Async(Work work) override;

  // Takes the next item, waiting until `deadline` (or for ever, or not at
  // all). Returns false when there is none, or when a stop was requested and
  // `honor_stop` is set; the stop is then consumed.
  bool Take(absl::Time deadline, bool honor_stop, Work* work);

  void Stop();

  void Run(Work& work) { RunWork(work); }

 private:
  bool HasItems() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_) { return !items_.empty(); }
  bool HasItemsOrStop() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_) {
    return !items_.empty() || stop_;
  }

  absl::Mutex mu_;
  std::deque<Work> items_ ABSL_GUARDED_BY(mu_);
  bool stop_ ABSL_GUARDED_BY(mu_) = false;
};

}  // namespace platform::dispatch::internal

#endif  // TOLVA_PLATFORM_DISPATCH_INTERNAL_MAIN_QUEUE_H_
