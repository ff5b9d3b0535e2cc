/*
 * Counts items in flight under a mutex and queues the waiting notifications when the count falls
 * to 0. Work is always queued after the lock is released, so a queue's Async() never runs under
 * it.
 */
#include "platform/dispatch/group.h"

#include <utility>

#include "absl/log/check.h"

namespace platform::dispatch {

std::shared_ptr<Group> Group::Create() { return std::shared_ptr<Group>(new Group); }

void Group::Enter() {
  absl::MutexLock lock(&mu_);
  ++count_;
}

void Group::Leave() {
  std::vector<Pending> due;
  {
    absl::MutexLock lock(&mu_);
    CHECK_GT(count_, 0) << "Group::Leave without a matching Enter";
    // Taking the whole list leaves it empty, so each notification is queued once.
    if (--count_ == 0) due.swap(notifications_);
  }
  for (Pending& pending : due) pending.queue->Async(std::move(pending.work));
}

void Group::Async(const std::shared_ptr<Queue>& queue, Work work) {
  Enter();
  queue->Async([self = shared_from_this(), work = std::move(work)]() mutable {
    work();
    // Destroys what the work captured before the group can report it finished.
    work = nullptr;
    self->Leave();
  });
}

void Group::Notify(std::shared_ptr<Queue> queue, Work work) {
  {
    absl::MutexLock lock(&mu_);
    if (count_ > 0) {
      notifications_.push_back(Pending{std::move(queue), std::move(work)});
      return;
    }
  }
  queue->Async(std::move(work));
}

bool Group::Wait(absl::Duration timeout) {
  absl::MutexLock lock(&mu_);
  return mu_.AwaitWithTimeout(
      absl::Condition(+[](int* count) { return *count == 0; }, &count_), timeout);
}

}  // namespace platform::dispatch
