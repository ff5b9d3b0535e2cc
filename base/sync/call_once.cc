/*
 * Runs an initialiser once per control word by passing it to Abseil's CallOnceImpl.
 */
#include "base/sync/call_once.h"

#include "absl/base/call_once.h"

static_assert(base::kOnceDone == absl::base_internal::kOnceDone,
              "the control word must use Abseil's done state");

void OstrandOnceInternalInit(std::atomic<uint32_t>* control, void (*init)(),
                             void (*init_with_arg)(void*), void* arg,
                             absl::base_internal::SchedulingMode mode) {
  // A non-null `init` wins, and `init_with_arg` and `arg` are then unused.
  if (init != nullptr) {
    absl::base_internal::CallOnceImpl(control, mode, init);
  } else {
    absl::base_internal::CallOnceImpl(control, mode, init_with_arg, arg);
  }
}

// `init` must not be null, as the alternative passed along is null.
void OstrandOnceInternalInitSchedCoopAndKernel(std::atomic<uint32_t>* control, void (*init)()) {
  OstrandOnceInternalInit(control, init, nullptr, nullptr,
                          absl::base_internal::SCHEDULE_COOPERATIVE_AND_KERNEL);
}
