// The worker threads behind the serial and global queues. Not for use
// outside platform/dispatch.
#ifndef TOLVA_PLATFORM_DISPATCH_INTERNAL_WORKER_POOL_H_
#define TOLVA_PLATFORM_DISPATCH_INTERNAL_WORKER_POOL_H_

#include <deque>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "platform/dispatch/queue.h"

namespace platform::dispatch::internal {

// Runs submitted work on worker threads. A thread is started whenever more
// work waits than threads are idle (up to kMaxThreads), so work that blocks
// until other work has run cannot starve the pool; idle threads end after a
// while.
class WorkerPool {
 public:
  static constexpr int kMaxThreads = 64;

  // The process-wide pool; never destroyed, since its threads outlive main.
  static WorkerPool& Get();

  void Submit(Work work);

 private:
  WorkerPool() = default;
  void Loop();

  absl::Mutex mu_;
  absl::CondVar cv_;
  std::deque<Work> tasks_ ABSL_GUARDED_BY(mu_);
  int threads_ ABSL_GUARDED_BY(mu_) = 0;
  int idle_ ABSL_GUARDED_BY(mu_) = 0;
};

}  // namespace platform::dispatch::internal

#endif  // TOLVA_PLATFORM_DISPATCH_INTERNAL_WORKER_POOL_H_
