// LOG, VLOG and their conditional and rate-limited forms.
//
//   LOG(INFO) << "loaded " << n << " entries";
//   LOG_IF(WARNING, n == 0) << "empty table";
//   VLOG(2) << "detail";                 // only when verbosity >= 2 here
//   LOG_EVERY_N(ERROR, 100) << "still failing";
//   LOG(FATAL) << "cannot go on";        // logs, then aborts
//
// Records go to standard error (from StderrThreshold() up) and to every
// registered LogSink.
#ifndef TOLVA_COMPAT_ABSL_LOG_LOG_H_
#define TOLVA_COMPAT_ABSL_LOG_LOG_H_

#include "absl/log/internal/log_message.h"

// Builds logging statements out of a condition and a temporary message object. The severity word
// is pasted onto a macro name that creates the object, operands are streamed into it, and its
// destructor sends the record at the end of the statement. When the condition is false, neither
// the object nor the streamed operands are evaluated. Verbose and rate-limited forms keep their
// state in a static variable belonging to the call site.
#define LOG(severity) \
  ABSL_LOG_INTERNAL_CONDITION(true) ABSL_LOG_INTERNAL_MESSAGE_##severity.stream()
#define LOG_IF(severity, condition) \
  ABSL_LOG_INTERNAL_CONDITION(condition) ABSL_LOG_INTERNAL_MESSAGE_##severity.stream()
#define PLOG(severity)                                                     \
  ABSL_LOG_INTERNAL_CONDITION(true)                                        \
  ABSL_LOG_INTERNAL_MESSAGE_##severity.WithPerror().stream()
#define PLOG_IF(severity, condition)                                       \
  ABSL_LOG_INTERNAL_CONDITION(condition)                                   \
  ABSL_LOG_INTERNAL_MESSAGE_##severity.WithPerror().stream()

// The lambda makes a function-local static usable inside an expression, giving each expansion its
// own cached level. The level argument stays outside the lambda, so it may name local variables
// without a capture.
#define VLOG_IS_ON(verbose_level)                                          \
  ([]() -> ::absl::log_internal::VLogSite& {                               \
    static ::absl::log_internal::VLogSite site(__FILE__);                  \
    return site;                                                           \
  }().IsEnabled(verbose_level))
// These records carry INFO severity, so a minimum log level of WARNING drops them even when the
// verbosity allows them.
#define VLOG(verbose_level)                                                \
  ABSL_LOG_INTERNAL_CONDITION(VLOG_IS_ON(verbose_level))                   \
  ABSL_LOG_INTERNAL_MESSAGE_INFO.WithVerbosity(verbose_level).stream()
// The condition is tested first; when it is false the site's cached level is not consulted.
#define VLOG_IF(verbose_level, condition)                                  \
  ABSL_LOG_INTERNAL_CONDITION((condition) && VLOG_IS_ON(verbose_level))    \
  ABSL_LOG_INTERNAL_MESSAGE_INFO.WithVerbosity(verbose_level).stream()

#ifdef NDEBUG
// Operands still compile in release builds, which keeps their variables used, but they are not
// evaluated. DLOG(FATAL) therefore does not end the process there.
#define DLOG(severity) LOG_IF(severity, false)
#define DLOG_IF(severity, condition) LOG_IF(severity, false && (condition))
#define DVLOG(verbose_level) VLOG_IF(verbose_level, false)
#else
#define DLOG(severity) LOG(severity)
#define DLOG_IF(severity, condition) LOG_IF(severity, condition)
#define DVLOG(verbose_level) VLOG(verbose_level)
#endif

// Rate-limited forms; each call site keeps its own counter.
#define ABSL_LOG_INTERNAL_RATE(severity, condition, should)                \
  ABSL_LOG_INTERNAL_CONDITION((condition) && ([&]() -> bool {             \
                                return should;                             \
                              }()))                                        \
  ABSL_LOG_INTERNAL_MESSAGE_##severity.stream()
// Yields a pointer to a static that starts at zero; threads passing the same call site share it,
// hence the atomic.
#define ABSL_LOG_INTERNAL_COUNTER(type) \
  ([]() -> std::atomic<type>* { static std::atomic<type> c{0}; return &c; }())

// The first call logs: with n = 100, calls 1, 101 and 201 produce records.
#define LOG_EVERY_N(severity, n)                                           \
  ABSL_LOG_INTERNAL_RATE(severity, true,                                   \
      ::absl::log_internal::ShouldLogEveryN(ABSL_LOG_INTERNAL_COUNTER(uint32_t), (n)))
#define LOG_FIRST_N(severity, n)                                           \
  ABSL_LOG_INTERNAL_RATE(severity, true,                                   \
      ::absl::log_internal::ShouldLogFirstN(ABSL_LOG_INTERNAL_COUNTER(uint32_t), (n)))
#define LOG_EVERY_POW_2(severity)                                          \
  ABSL_LOG_INTERNAL_RATE(severity, true,                                   \
      ::absl::log_internal::ShouldLogEveryPow2(ABSL_LOG_INTERNAL_COUNTER(uint32_t)))
// The counter holds the time before which the site stays quiet; its initial 0 lets the first call
// through.
#define LOG_EVERY_N_SEC(severity, n_seconds)                               \
  ABSL_LOG_INTERNAL_RATE(severity, true,                                   \
      ::absl::log_internal::ShouldLogEveryNSec(ABSL_LOG_INTERNAL_COUNTER(int64_t), (n_seconds)))
// Only calls whose condition holds advance the counter. With n = 3 and the condition true on calls
// 2, 5, 6 and 9, records come from calls 2 and 9.
#define LOG_IF_EVERY_N(severity, condition, n)                             \
  ABSL_LOG_INTERNAL_RATE(severity, condition,                              \
      ::absl::log_internal::ShouldLogEveryN(ABSL_LOG_INTERNAL_COUNTER(uint32_t), (n)))
#define LOG_IF_FIRST_N(severity, condition, n)                             \
  ABSL_LOG_INTERNAL_RATE(severity, condition,                              \
      ::absl::log_internal::ShouldLogFirstN(ABSL_LOG_INTERNAL_COUNTER(uint32_t), (n)))

#endif  // TOLVA_COMPAT_ABSL_LOG_LOG_H_
