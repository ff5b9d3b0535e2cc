// A serial operation queue: operations run one at a time, in the order they
// were added, and callers can wait until every added operation has finished.
//
//   platform::dispatch::OperationQueue queue("com.example.fileio");
//   queue.AddOperation([] { ... });
//   queue.WaitUntilAllOperationsAreFinished();
//
// Operations still queued when the object is destroyed run all the same.
//
// A queue made over an underlying serial queue runs its operations there, so
// they are serialised with everything else queued on that queue:
//
//   auto serial = platform::dispatch::NewSerialQueue("com.example.work");
//   platform::dispatch::OperationQueue operations("com.example.work", serial);
#ifndef TOLVA_PLATFORM_DISPATCH_OPERATION_QUEUE_H_
#define TOLVA_PLATFORM_DISPATCH_OPERATION_QUEUE_H_

#include <memory>
#include <string>

#include "platform/dispatch/queue.h"

namespace platform::dispatch {

class OperationQueue {
 public:
  explicit OperationQueue(std::string name);
  // Runs the operations on `underlying_queue`, which must be serial.
  OperationQueue(std::string name, std::shared_ptr<Queue> underlying_queue);
  ~OperationQueue();
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  const std::string& name() const;

  void AddOperation(Work operation);

  // Operations added and not yet finished.
  int OperationCount() const;

  // Blocks until OperationCount() is 0. Must not be called from an operation
  // or from other work of the underlying queue.
  void WaitUntilAllOperationsAreFinished();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform::dispatch

#endif  // TOLVA_PLATFORM_DISPATCH_OPERATION_QUEUE_H_
