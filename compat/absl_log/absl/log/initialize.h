// absl::InitializeLog: logging works before it is called; the call marks
// the layer initialised (absl::log_internal::IsInitialized()), after which
// the raw logger's hooks hold back information and warning records below
// the standard-error threshold.
#ifndef TOLVA_COMPAT_ABSL_LOG_INITIALIZE_H_
#define TOLVA_COMPAT_ABSL_LOG_INITIALIZE_H_

namespace absl {
void InitializeLog();
}  // namespace absl

#endif  // TOLVA_COMPAT_ABSL_LOG_INITIALIZE_H_
