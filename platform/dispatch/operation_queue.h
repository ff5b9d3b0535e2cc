// A serial operation queue: operations run one at a time, in the order they
// were added, and callers can wait until every added operation has finished.
//
//   platform::dispatch::OperationQueue queue("com.example.fileio");
//   queue.AddOperation([] { ... });
//   queue.WaitUntilAllOperationsAreFinished();
//
// Operations still queued when the object is destroyed run all the same.
#ifndef TOLVA_PLATFORM_DISPATCH_OPERATION_QUEUE_H_
#define TOLVA_PLATFORM_DISPATCH_OPERATION_QUEUE_H_

#include <memory>
#include <string>

#include "platform/dispatch/queue.h"

namespace platform::dispatch {

class OperationQueue {
 public:
  explicit OperationQueue(std::string name);
  ~OperationQueue();
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  const std::string& name() const;

  void AddOperation(Work operation);

  // Operations added and not yet finished.
  int OperationCount() const;

  // Blocks until OperationCount() is 0. Must not be called from an operation.
  void WaitUntilAllOperationsAreFinished();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform::dispatch

#endif  // TOLVA_PLATFORM_DISPATCH_OPERATION_QUEUE_H_
