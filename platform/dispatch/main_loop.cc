#include "platform/dispatch/main_loop.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <utility>

#include "absl/base/thread_annotations.h"
#include "absl/log/check.h"
#include "absl/synchronization/mutex.h"
#include "platform/dispatch/queue.h"

namespace platform::dispatch {
namespace {

constexpr absl::Duration kPollInterval = absl::Milliseconds(5);

class MainQueueImpl : public Queue {
 public:
  MainQueueImpl() : Queue("main") {}

  static MainQueueImpl& Get() {
    // Never destroyed: other threads may still queue work while the process
    // exits.
    static auto* queue = new std::shared_ptr<MainQueueImpl>(std::make_shared<MainQueueImpl>());
    return **queue;
  }

  void Async(Work work) override {
    absl::MutexLock lock(&mu_);
    items_.push_back(std::move(work));
  }

  // Takes the next item, waiting until `deadline` (or for ever, or not at
  // all). Returns false when there is none, or when a stop was requested and
  // `honor_stop` is set; the stop is then consumed.
  bool Take(absl::Time deadline, bool honor_stop, Work* work) {
    absl::MutexLock lock(&mu_);
    mu_.AwaitWithDeadline(
        absl::Condition(this, honor_stop ? &MainQueueImpl::HasItemsOrStop
                                         : &MainQueueImpl::HasItems),
        deadline);
    if (honor_stop && stop_) {
      stop_ = false;
      return false;
    }
    if (items_.empty()) return false;
    *work = std::move(items_.front());
    items_.pop_front();
    return true;
  }

  void Stop() {
    absl::MutexLock lock(&mu_);
    stop_ = true;
  }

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

}  // namespace

std::shared_ptr<Queue> MainQueue() {
  MainQueueImpl& queue = MainQueueImpl::Get();
  return queue.shared_from_this();
}

void RunMainLoop() {
  CHECK(IsMainThread()) << "the main loop runs on the main thread";
  MainQueueImpl& queue = MainQueueImpl::Get();
  Work work;
  while (queue.Take(absl::InfiniteFuture(), /*honor_stop=*/true, &work)) {
    queue.Run(work);
  }
}

void StopMainLoop() { MainQueueImpl::Get().Stop(); }

bool RunMainLoopUntil(absl::FunctionRef<bool()> condition, absl::Duration timeout) {
  CHECK(IsMainThread()) << "the main queue is pumped on the main thread";
  MainQueueImpl& queue = MainQueueImpl::Get();
  // The deadline is kept on the monotonic clock: the wall clock can be slewed
  // or stepped while we wait, which would end the wait early or late.
  const auto deadline =
      std::chrono::steady_clock::now() + absl::ToChronoNanoseconds(timeout);
  Work work;
  while (!condition()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return condition();
    // Conditions set by other threads are seen within a poll interval.
    absl::Duration left = absl::FromChrono(deadline - now);
    absl::Time wake = absl::Now() + std::min(left, kPollInterval);
    if (queue.Take(wake, /*honor_stop=*/false, &work)) queue.Run(work);
  }
  return true;
}

int DrainMainQueue() {
  CHECK(IsMainThread()) << "the main queue is pumped on the main thread";
  MainQueueImpl& queue = MainQueueImpl::Get();
  int count = 0;
  Work work;
  while (queue.Take(absl::InfinitePast(), /*honor_stop=*/false, &work)) {
    queue.Run(work);
    ++count;
  }
  return count;
}

}  // namespace platform::dispatch
