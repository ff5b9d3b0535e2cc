// absl::InitializeLog: nothing needs to be set up before logging here; the
// call exists so that programs read as they would on a newer Abseil.
#ifndef TOLVA_COMPAT_ABSL_LOG_INITIALIZE_H_
#define TOLVA_COMPAT_ABSL_LOG_INITIALIZE_H_

namespace absl {
void InitializeLog();
}  // namespace absl

#endif  // TOLVA_COMPAT_ABSL_LOG_INITIALIZE_H_
