// Call-once on a bare control word: runs a function exactly once per word,
// however many threads race to it; every caller returns only after the run
// has finished and sees its writes. Singletons and lazily built tables use
// it with a zero-initialised word in static storage:
//
//   static std::atomic<uint32_t> once{0};
//   static Table* table;
//   static void BuildTable() { table = new Table(...); }
//   ...
//   base::CallOnce(&once, BuildTable);   // inline test, then the slow path
//
// The word holds the states of Abseil's call-once; kOnceDone when done.
#ifndef TOLVA_BASE_SYNC_CALL_ONCE_H_
#define TOLVA_BASE_SYNC_CALL_ONCE_H_

#include <atomic>
#include <cstdint>

#include "absl/base/internal/scheduling_mode.h"
#include "absl/base/optimization.h"

namespace base {
// The control word's value once the function has run.
inline constexpr uint32_t kOnceDone = 221;
}  // namespace base

// Runs `init` once on `control` when it is non-null, otherwise
// `init_with_arg(arg)`. In SCHEDULE_KERNEL_ONLY mode cooperative rescheduling
// stays disabled while the function runs. The function must not call the same
// call-once again (it would wait for itself).
void OstrandOnceInternalInit(std::atomic<uint32_t>* control, void (*init)(),
                             void (*init_with_arg)(void*), void* arg,
                             absl::base_internal::SchedulingMode mode);

// The slow path of singletons and lazy tables.
void OstrandOnceInternalInitSchedCoopAndKernel(std::atomic<uint32_t>* control, void (*init)());

namespace base {

// The inline call-site test: calls out only while `control` is not done.
inline void CallOnce(std::atomic<uint32_t>* control, void (*init)()) {
  if (ABSL_PREDICT_FALSE(control->load(std::memory_order_acquire) != kOnceDone)) {
    OstrandOnceInternalInitSchedCoopAndKernel(control, init);
  }
}

inline void CallOnce(std::atomic<uint32_t>* control, void (*init_with_arg)(void*), void* arg) {
  if (ABSL_PREDICT_FALSE(control->load(std::memory_order_acquire) != kOnceDone)) {
    OstrandOnceInternalInit(control, nullptr, init_with_arg, arg,
                            absl::base_internal::SCHEDULE_COOPERATIVE_AND_KERNEL);
  }
}

}  // namespace base

#endif  // TOLVA_BASE_SYNC_CALL_ONCE_H_
