// Dispatch queues: the main queue, serial queues with labels and the global
// concurrent queues, all running plain closures.
//
//   auto queue = platform::dispatch::NewSerialQueue("com.example.work");
//   queue->Async([] { ... });                       // runs in submission order
//   queue->AsyncAfter(absl::Seconds(2), [] { ... });
//   platform::dispatch::MainQueue()->Async([] { ... });  // runs when the main
//                                                        // thread pumps it
//
// Work on serial and global queues runs on a shared pool of worker threads
// that grows while every worker is busy, so work that blocks on other work
// does not starve the queues. The main queue runs only on the main thread
// (the process's first thread), while it runs the main loop of main_loop.h.
//
// Queues are reference counted; queued work keeps its queue alive, so a
// serial queue may be dropped by its owner while work is still queued.
#ifndef TOLVA_PLATFORM_DISPATCH_QUEUE_H_
#define TOLVA_PLATFORM_DISPATCH_QUEUE_H_

#include <memory>
#include <string>

#include "absl/functional/any_invocable.h"
#include "absl/time/time.h"

namespace platform::dispatch {

using Work = absl::AnyInvocable<void()>;

// Quality of service of the global concurrent queues. Every class is served
// by the same workers; the class names the queue and nothing else.
enum class Qos { kBackground, kUtility, kDefault, kUserInitiated, kUserInteractive };

class Queue : public std::enable_shared_from_this<Queue> {
 public:
  virtual ~Queue() = default;
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  const std::string& label() const { return label_; }

  // Queues `work` and returns at once.
  virtual void Async(Work work) = 0;

  // Queues `work` once `delay` has passed (measured on the monotonic clock).
  void AsyncAfter(absl::Duration delay, Work work);

  // Queues `work` and waits until it has run. Calling it from work running
  // on the same serial queue (or on the main thread for the main queue)
  // would wait for ever, and is fatal instead.
  void Sync(Work work);

  // True when the calling thread is running work of this queue.
  bool IsCurrent() const;

 protected:
  explicit Queue(std::string label) : label_(std::move(label)) {}

  // Runs one work item with this queue marked as the current one.
  void RunWork(Work& work);

 private:
  const std::string label_;
};

// The queue that the main thread runs (label "main").
std::shared_ptr<Queue> MainQueue();

// The global concurrent queue of a quality-of-service class (labels
// "global.background", "global.utility", "global.default",
// "global.user-initiated", "global.user-interactive").
std::shared_ptr<Queue> GlobalQueue(Qos qos = Qos::kDefault);

// A new serial queue: its work runs one item at a time, in submission order.
std::shared_ptr<Queue> NewSerialQueue(std::string label);

// True on the process's first thread, the one that runs the main queue.
bool IsMainThread();

// Label of the queue whose work the calling thread runs, "main" while the
// main thread pumps the main queue, and "" elsewhere.
std::string CurrentQueueLabel();

}  // namespace platform::dispatch

#endif  // TOLVA_PLATFORM_DISPATCH_QUEUE_H_
