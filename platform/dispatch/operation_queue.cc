/*
 * Keeps a count of pending operations around a queue that does the actual running. AddOperation
 * raises the count and queues a wrapper; the wrapper runs the operation and lowers the count, and
 * WaitUntilAllOperationsAreFinished blocks until it is zero. The wrapper holds the shared State,
 * never the OperationQueue itself.
 */
#include "platform/dispatch/operation_queue.h"

#include <utility>

#include "absl/base/thread_annotations.h"
#include "absl/log/check.h"
#include "absl/synchronization/mutex.h"

namespace platform::dispatch {

// Shared with the queued operations, so that they may outlive the object.
struct OperationQueue::State {
  State(std::string name, std::shared_ptr<Queue> queue)
      : name(std::move(name)), queue(std::move(queue)) {}

  const std::string name;
  const std::shared_ptr<Queue> queue;
  absl::Mutex mu;
  int count ABSL_GUARDED_BY(mu) = 0;
};

OperationQueue::OperationQueue(std::string name)
    : state_(std::make_shared<State>(name, NewSerialQueue(name))) {}

OperationQueue::OperationQueue(std::string name, std::shared_ptr<Queue> underlying_queue)
    : state_(std::make_shared<State>(std::move(name), std::move(underlying_queue))) {}

OperationQueue::~OperationQueue() = default;

const std::string& OperationQueue::name() const { return state_->name; }

void OperationQueue::AddOperation(Work operation) {
  {
    // Counted before Async, because the wrapper may finish on another thread before Async returns;
    // counting later could show a waiter zero while work is pending.
    absl::MutexLock lock(&state_->mu);
    ++state_->count;
  }
  state_->queue->Async([state = state_, operation = std::move(operation)]() mutable {
    operation();
    // Captured state is destroyed before the count drops, so a released waiter knows those
    // destructors have run.
    operation = nullptr;
    absl::MutexLock lock(&state->mu);
    --state->count;
  });
}

int OperationQueue::OperationCount() const {
  absl::MutexLock lock(&state_->mu);
  return state_->count;
}

void OperationQueue::WaitUntilAllOperationsAreFinished() {
  CHECK(!state_->queue->IsCurrent())
      << "an operation of \"" << state_->name << "\" waits for itself";
  absl::MutexLock lock(&state_->mu);
  state_->mu.Await(absl::Condition(+[](int* count) { return *count == 0; }, &state_->count));
}

}  // namespace platform::dispatch
