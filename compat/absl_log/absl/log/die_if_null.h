// ABSL_DIE_IF_NULL(p): p itself, or a fatal "Check failed: p must be non-null".
#ifndef TOLVA_COMPAT_ABSL_LOG_DIE_IF_NULL_H_
#define TOLVA_COMPAT_ABSL_LOG_DIE_IF_NULL_H_

#include "absl/log/internal/check_op.h"

#define ABSL_DIE_IF_NULL(val) \
  ::absl::log_internal::DieIfNull(__FILE__, __LINE__, #val, (val))

#endif  // TOLVA_COMPAT_ABSL_LOG_DIE_IF_NULL_H_
