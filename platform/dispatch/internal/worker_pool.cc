#include "platform/dispatch/internal/worker_pool.h"

#include <thread>
#include <utility>

namespace platform::dispatch::internal {
namespace {
constexpr absl::Duration kIdleTimeout = absl::Seconds(10);
}  // namespace

WorkerPool& WorkerPool::Get() {
  static WorkerPool* pool = new WorkerPool;
  return *pool;
}

void WorkerPool::Submit(Work work) {
  absl::MutexLock lock(&mu_);
  tasks_.push_back(std::move(work));
  // Every waiting task needs an idle thread of its own; idle_ only drops when
  // a woken thread takes its task, so the comparison holds between the two.
  if (static_cast<int>(tasks_.size()) > idle_ && threads_ < kMaxThreads) {
    ++threads_;
    std::thread([this] { Loop(); }).detach();
    return;
  }
  cv_.Signal();
}

void WorkerPool::Loop() {
  absl::MutexLock lock(&mu_);
  while (true) {
    while (tasks_.empty()) {
      ++idle_;
      bool timed_out = cv_.WaitWithTimeout(&mu_, kIdleTimeout);
      --idle_;
      if (timed_out && tasks_.empty()) {
        --threads_;
        return;
      }
    }
    Work work = std::move(tasks_.front());
    tasks_.pop_front();
    mu_.Unlock();
    work();
    work = nullptr;
    mu_.Lock();
  }
}

}  // namespace platform::dispatch::internal
