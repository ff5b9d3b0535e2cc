// The user id the process works for: the task's production user id when
// the cluster environment gives one ("OSTRAND_PRODUCTION_UID", read once per
// process), else the effective user id.
#ifndef TOLVA_BASE_LOGGING_EFFECTIVE_USER_H_
#define TOLVA_BASE_LOGGING_EFFECTIVE_USER_H_

#include <cstdint>
#include <optional>

namespace base {
namespace internal {

// Always present on this platform.
std::optional<uint64_t> GetEffectiveUserId();

}  // namespace internal
}  // namespace base

#endif  // TOLVA_BASE_LOGGING_EFFECTIVE_USER_H_
