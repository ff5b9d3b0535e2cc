// Dispatch groups: track a set of work items and act when all have finished.
//
//   auto group = platform::dispatch::Group::Create();
//   group->Async(queue, [] { ... });
//   group->Enter();  StartAsync([group] { group->Leave(); });
//   group->Notify(MainQueue(), [] { /* everything above has finished */ });
//   group->Wait(absl::Seconds(5));
#ifndef TOLVA_PLATFORM_DISPATCH_GROUP_H_
#define TOLVA_PLATFORM_DISPATCH_GROUP_H_

#include <memory>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "platform/dispatch/queue.h"

namespace platform::dispatch {

class Group : public std::enable_shared_from_this<Group> {
 public:
  static std::shared_ptr<Group> Create();

  // Counts one more item in flight. Every Enter() needs one Leave(); a Leave()
  // without an Enter() is fatal.
  void Enter();
  void Leave();

  // Enters, queues `work` on `queue`, and leaves once it has run.
  void Async(const std::shared_ptr<Queue>& queue, Work work);

  // Queues `work` on `queue` once no item is in flight (at once when none is).
  // Each notification runs once.
  void Notify(std::shared_ptr<Queue> queue, Work work);

  // Waits until no item is in flight or `timeout` has passed; true when none
  // is in flight.
  bool Wait(absl::Duration timeout = absl::InfiniteDuration());

 private:
  Group() = default;

  struct Pending {
    std::shared_ptr<Queue> queue;
    Work work;
  };

  absl::Mutex mu_;
  int count_ ABSL_GUARDED_BY(mu_) = 0;
  std::vector<Pending> notifications_ ABSL_GUARDED_BY(mu_);
};

}  // namespace platform::dispatch

#endif  // TOLVA_PLATFORM_DISPATCH_GROUP_H_
