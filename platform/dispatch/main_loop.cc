#include "platform/dispatch/main_loop.h"

#include <algorithm>
#include <chrono>

#include "absl/log/check.h"
#include "platform/dispatch/internal/main_queue.h"
#include "platform/dispatch/queue.h"

namespace platform::dispatch {
namespace {

using internal::MainQueueImpl;

constexpr absl::Duration kPollInterval = absl::Milliseconds(5);

}  // namespace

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
