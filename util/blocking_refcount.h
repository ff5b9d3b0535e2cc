// Counts handed-out pieces of work and lets their owner wait until every
// piece has finished.
//
//   util::BlockingRefcount pending;
//   pending.Increment(tasks.size());
//   for (auto& t : tasks) pool.Schedule([&] { t.Run(); pending.Decrement(); });
//   pending.WaitForZeroWithTimeout(absl::Seconds(5));
//
// Any thread may raise or lower the count without a lock; only the waiter and
// the decrement that ends a wait take the mutex. One waiter at a time. The
// count can be reused once it is back at zero.
#ifndef TOLVA_UTIL_BLOCKING_REFCOUNT_H_
#define TOLVA_UTIL_BLOCKING_REFCOUNT_H_

#include <atomic>
#include <cstdint>

#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"

namespace util {

class BlockingRefcount {
 public:
  BlockingRefcount() = default;
  BlockingRefcount(const BlockingRefcount&) = delete;
  BlockingRefcount& operator=(const BlockingRefcount&) = delete;

  void Increment(int64_t n = 1) {
    count_.fetch_add(n, std::memory_order_acq_rel);
  }
  void Decrement() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == kWaiterFlag + 1) {
      WakeWaiter();
    }
  }

  // True when the count reached zero, false when the deadline passed first
  // (the count is then left as it is).
  bool WaitForZeroWithDeadline(absl::Time deadline) const;
  bool WaitForZeroWithTimeout(absl::Duration timeout) const {
    return WaitForZeroWithDeadline(absl::Now() + timeout);
  }
  // Blocks until the count is zero; always true.
  bool WaitForZero() const {
    return WaitForZeroWithDeadline(absl::InfiniteFuture());
  }

  // No thread is waiting for zero (the waiter flag is clear).
  bool WaitCondition() const {
    return count_.load(std::memory_order_acquire) >= 0;
  }

 private:
  // Bit 63 of the count word: a thread waits for zero.
  static constexpr int64_t kWaiterFlag = INT64_MIN;

  void WakeWaiter();

  mutable absl::Mutex mu_;
  // Bits 0 to 62: outstanding references; bit 63: kWaiterFlag.
  mutable std::atomic<int64_t> count_{0};
};

}  // namespace util

#endif  // TOLVA_UTIL_BLOCKING_REFCOUNT_H_
