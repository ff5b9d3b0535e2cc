// CHECK and its comparison forms: fatal when the condition does not hold.
//
//   CHECK(ptr != nullptr) << "no table";   // "Check failed: ptr != nullptr no table"
//   CHECK_EQ(a, b);                        // "Check failed: a == b (1 vs. 2)"
//   CHECK_OK(status);                      // "Check failed: status is OK (...)"
//   DCHECK_LT(i, n);                       // checked in debug builds only
//
// QCHECK forms end the process without a stack trace; PCHECK appends errno.
#ifndef TOLVA_COMPAT_ABSL_LOG_CHECK_H_
#define TOLVA_COMPAT_ABSL_LOG_CHECK_H_

#include "absl/log/internal/check_op.h"
#include "absl/log/internal/log_message.h"

// The condition is passed twice, once to be evaluated and once as #condition, its source text for
// the failure message. The class argument selects how the process ends, which is the sole
// difference from QCHECK.
#define CHECK(condition) \
  ABSL_LOG_INTERNAL_CHECK_IMPL(ABSL_LOG_INTERNAL_FATAL_CLASS, condition, #condition)
#define QCHECK(condition) \
  ABSL_LOG_INTERNAL_CHECK_IMPL(ABSL_LOG_INTERNAL_QFATAL_CLASS, condition, #condition)
// Written out instead of using the shared CHECK macro so that WithPerror() can be applied to the
// message before stream() is handed to the caller's << operands. The condition is negated because
// the message is built only on failure.
#define PCHECK(condition)                                      \
  ABSL_LOG_INTERNAL_CONDITION(ABSL_PREDICT_FALSE(!(condition))) \
  ::absl::log_internal::LogMessageFatal(__FILE__, __LINE__, #condition).WithPerror().stream()

// Each comparison form supplies a Check_ function name and the matching operator; the two have to
// agree.
#define CHECK_EQ(a, b) ABSL_LOG_INTERNAL_CHECK_OP_IMPL(ABSL_LOG_INTERNAL_FATAL_CLASS, Check_EQ, ==, a, b)
#define CHECK_NE(a, b) ABSL_LOG_INTERNAL_CHECK_OP_IMPL(ABSL_LOG_INTERNAL_FATAL_CLASS, Check_NE, !=, a, b)
#define CHECK_LE(a, b) ABSL_LOG_INTERNAL_CHECK_OP_IMPL(ABSL_LOG_INTERNAL_FATAL_CLASS, Check_LE, <=, a, b)
#define CHECK_LT(a, b) ABSL_LOG_INTERNAL_CHECK_OP_IMPL(ABSL_LOG_INTERNAL_FATAL_CLASS, Check_LT, <, a, b)
#define CHECK_GE(a, b) ABSL_LOG_INTERNAL_CHECK_OP_IMPL(ABSL_LOG_INTERNAL_FATAL_CLASS, Check_GE, >=, a, b)
#define CHECK_GT(a, b) ABSL_LOG_INTERNAL_CHECK_OP_IMPL(ABSL_LOG_INTERNAL_FATAL_CLASS, Check_GT, >, a, b)
#define QCHECK_EQ(a, b) ABSL_LOG_INTERNAL_CHECK_OP_IMPL(ABSL_LOG_INTERNAL_QFATAL_CLASS, Check_EQ, ==, a, b)
#define QCHECK_NE(a, b) ABSL_LOG_INTERNAL_CHECK_OP_IMPL(ABSL_LOG_INTERNAL_QFATAL_CLASS, Check_NE, !=, a, b)
#define QCHECK_LE(a, b) ABSL_LOG_INTERNAL_CHECK_OP_IMPL(ABSL_LOG_INTERNAL_QFATAL_CLASS, Check_LE, <=, a, b)
#define QCHECK_LT(a, b) ABSL_LOG_INTERNAL_CHECK_OP_IMPL(ABSL_LOG_INTERNAL_QFATAL_CLASS, Check_LT, <, a, b)
#define QCHECK_GE(a, b) ABSL_LOG_INTERNAL_CHECK_OP_IMPL(ABSL_LOG_INTERNAL_QFATAL_CLASS, Check_GE, >=, a, b)
#define QCHECK_GT(a, b) ABSL_LOG_INTERNAL_CHECK_OP_IMPL(ABSL_LOG_INTERNAL_QFATAL_CLASS, Check_GT, >, a, b)

// These compare the text of C strings, the CASE forms ignoring case. The operator given here could
// not do that by itself, since == on two char pointers compares addresses.
#define CHECK_STREQ(a, b) ABSL_LOG_INTERNAL_CHECK_OP_IMPL(ABSL_LOG_INTERNAL_FATAL_CLASS, Check_STREQ, ==, a, b)
#define CHECK_STRNE(a, b) ABSL_LOG_INTERNAL_CHECK_OP_IMPL(ABSL_LOG_INTERNAL_FATAL_CLASS, Check_STRNE, !=, a, b)
#define CHECK_STRCASEEQ(a, b) ABSL_LOG_INTERNAL_CHECK_OP_IMPL(ABSL_LOG_INTERNAL_FATAL_CLASS, Check_STRCASEEQ, ==, a, b)
#define CHECK_STRCASENE(a, b) ABSL_LOG_INTERNAL_CHECK_OP_IMPL(ABSL_LOG_INTERNAL_FATAL_CLASS, Check_STRCASENE, !=, a, b)

#define CHECK_OK(status) ABSL_LOG_INTERNAL_CHECK_OK_IMPL(ABSL_LOG_INTERNAL_FATAL_CLASS, status)
#define QCHECK_OK(status) ABSL_LOG_INTERNAL_CHECK_OK_IMPL(ABSL_LOG_INTERNAL_QFATAL_CLASS, status)

#ifdef NDEBUG
// The condition is still compiled, so it cannot go stale and its variables count as used, but
// false && keeps it from being evaluated: DCHECK(++n > 0) leaves n unchanged here. Streamed
// operands fall in the loop body, which never runs. A while, unlike an if, cannot capture a
// following else. The variadic parameter accepts conditions whose own macros expand to text with
// commas.
#define ABSL_LOG_INTERNAL_DCHECK_NOP(...) \
  while (false && (__VA_ARGS__)) ABSL_LOG_INTERNAL_CHECK_FAIL(ABSL_LOG_INTERNAL_FATAL_CLASS, "")
#define DCHECK(condition) ABSL_LOG_INTERNAL_DCHECK_NOP(condition)
// The parentheses keep each operand whole: without them, x & 1 compared with 0 would parse as x &
// (1 == 0).
#define DCHECK_EQ(a, b) ABSL_LOG_INTERNAL_DCHECK_NOP((a) == (b))
#define DCHECK_NE(a, b) ABSL_LOG_INTERNAL_DCHECK_NOP((a) != (b))
#define DCHECK_LE(a, b) ABSL_LOG_INTERNAL_DCHECK_NOP((a) <= (b))
#define DCHECK_LT(a, b) ABSL_LOG_INTERNAL_DCHECK_NOP((a) < (b))
#define DCHECK_GE(a, b) ABSL_LOG_INTERNAL_DCHECK_NOP((a) >= (b))
#define DCHECK_GT(a, b) ABSL_LOG_INTERNAL_DCHECK_NOP((a) > (b))
// The argument must still be something AsStatus accepts, though it is not evaluated.
#define DCHECK_OK(status) ABSL_LOG_INTERNAL_DCHECK_NOP(true || ::absl::log_internal::AsStatus(status).ok())
// The pointer comparison only has to compile; no text is compared in this build.
#define DCHECK_STREQ(a, b) ABSL_LOG_INTERNAL_DCHECK_NOP(true || ((a) == (b)))
#define DCHECK_STRNE(a, b) ABSL_LOG_INTERNAL_DCHECK_NOP(true || ((a) != (b)))
#else
// Here the arguments are evaluated and a failure is fatal, so a condition must not carry side
// effects that the program relies on: they would vanish under NDEBUG.
#define DCHECK(condition) CHECK(condition)
#define DCHECK_EQ(a, b) CHECK_EQ(a, b)
#define DCHECK_NE(a, b) CHECK_NE(a, b)
#define DCHECK_LE(a, b) CHECK_LE(a, b)
#define DCHECK_LT(a, b) CHECK_LT(a, b)
#define DCHECK_GE(a, b) CHECK_GE(a, b)
#define DCHECK_GT(a, b) CHECK_GT(a, b)
#define DCHECK_OK(status) CHECK_OK(status)
#define DCHECK_STREQ(a, b) CHECK_STREQ(a, b)
#define DCHECK_STRNE(a, b) CHECK_STRNE(a, b)
#endif

#endif  // TOLVA_COMPAT_ABSL_LOG_CHECK_H_
