#include "util/blocking_refcount.h"

namespace util {

void BlockingRefcount::WakeWaiter() {
  // The waiter re-evaluates its condition when the mutex is released.
  absl::MutexLock lock(&mu_);
  count_.fetch_and(~kWaiterFlag, std::memory_order_acq_rel);
}

bool BlockingRefcount::WaitForZeroWithDeadline(absl::Time deadline) const {
  absl::MutexLock lock(&mu_);
  int64_t word = count_.load(std::memory_order_acquire);
  if (word == 0) return true;
  if (word >= 0) {
    const int64_t before =
        count_.fetch_or(kWaiterFlag, std::memory_order_acq_rel);
    if (before == 0) {
      // The last reference went between the load and the OR.
      count_.fetch_and(~kWaiterFlag, std::memory_order_acq_rel);
      return true;
    }
  }
  return mu_.AwaitWithDeadline(
      absl::Condition(this, &BlockingRefcount::WaitCondition), deadline);
}

}  // namespace util
