// ABSL_LOG and friends: the same as the macros of absl/log/log.h, under
// names that cannot clash with other libraries' LOG.
#ifndef TOLVA_COMPAT_ABSL_LOG_ABSL_LOG_H_
#define TOLVA_COMPAT_ABSL_LOG_ABSL_LOG_H_

#include "absl/log/internal/log_message.h"

#define ABSL_LOG(severity) \
  ABSL_LOG_INTERNAL_CONDITION(true) ABSL_LOG_INTERNAL_MESSAGE_##severity.stream()
#define ABSL_LOG_IF(severity, condition) \
  ABSL_LOG_INTERNAL_CONDITION(condition) ABSL_LOG_INTERNAL_MESSAGE_##severity.stream()

#endif  // TOLVA_COMPAT_ABSL_LOG_ABSL_LOG_H_
