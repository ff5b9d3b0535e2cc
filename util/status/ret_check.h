// RET_CHECK: the engine's soft assertion. Where a broken internal condition
// should not crash the process, the enclosing function returns an INTERNAL
// status saying where and what failed, logged at ERROR with a stack trace
// (or at FATAL, ending the process, while ret_check_abort_on_failure is on).
//
//   RET_CHECK(index < size) << "index " << index;
//   // INTERNAL "RET_CHECK failure (file.cc:12) index < size index 9"
//   RET_CHECK_NE(model_fb, nullptr);
//   // "RET_CHECK failure (file.cc:13) model_fb != nullptr (0 vs. nullptr) "
//   RET_CHECK_OK(Prepare());
//   // "RET_CHECK failure (file.cc:14) Prepare() returned generic::not_found: M "
//   RET_CHECK_FAIL() << "unreachable";
//
// The enclosing function returns absl::Status or absl::StatusOr<T>.
#ifndef TOLVA_UTIL_STATUS_RET_CHECK_H_
#define TOLVA_UTIL_STATUS_RET_CHECK_H_

#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>

#include "absl/base/optimization.h"
#include "absl/flags/declare.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/types/source_location.h"
#include "util/status/status_builder.h"

// When true a failed RET_CHECK is logged at FATAL, which ends the process
// (default false).
ABSL_DECLARE_FLAG(bool, ret_check_abort_on_failure);

namespace util {
namespace internal_status_macros_ret_check {

// Slow paths: an INTERNAL builder with the message "RET_CHECK failure (",
// file, ":", line, ") ", then what failed, ready for more text.
StatusBuilder RetCheckFailSlowPath(absl::SourceLocation location);
// A failed boolean condition, given its text.
StatusBuilder RetCheckFailSlowPath(absl::SourceLocation location, const char* condition);
// A failed comparison, given its composed text; takes and frees `message`.
StatusBuilder RetCheckFailSlowPath(absl::SourceLocation location, std::string* message);
// An expression that returned the non-OK `status`.
StatusBuilder RetCheckFailSlowPath(absl::SourceLocation location, const char* expression,
                                   const absl::Status& status);

// Called with the location of every failure from then on. Installed at most
// once per process; a null action or a second one is a fatal error.
using RetCheckFailureAction = void (*)(absl::SourceLocation location);
void InstallRetCheckFailureAction(RetCheckFailureAction action);

// Composes "<expression> (<value 1> vs. <value 2>)".
class CheckOpMessageBuilder {
 public:
  explicit CheckOpMessageBuilder(const char* expression_text);
  // The stream for the first value.
  std::ostream* ForVar1() { return &stream_; }
  // Writes the separator and returns the stream for the second value.
  std::ostream* ForVar2();
  // Finishes the text; the caller owns the string.
  std::string* NewString();

 private:
  std::ostringstream stream_;
};

// How a value of a failed comparison is printed: characters 32 to 126 in
// single quotes, other characters as "char value " and the number, null as
// "nullptr", C strings as their text, anything else as streamed.
template <typename T>
void MakeCheckOpValueString(std::ostream* os, const T& value) {
  *os << value;
}
void MakeCheckOpValueString(std::ostream* os, char value);
void MakeCheckOpValueString(std::ostream* os, signed char value);
void MakeCheckOpValueString(std::ostream* os, unsigned char value);
void MakeCheckOpValueString(std::ostream* os, std::nullptr_t value);
void MakeCheckOpValueString(std::ostream* os, const char* value);
void MakeCheckOpValueString(std::ostream* os, char* value);
void MakeCheckOpValueString(std::ostream* os, const signed char* value);
void MakeCheckOpValueString(std::ostream* os, signed char* value);
void MakeCheckOpValueString(std::ostream* os, const unsigned char* value);
void MakeCheckOpValueString(std::ostream* os, unsigned char* value);

template <typename T1, typename T2>
std::string* MakeCheckOpString(const T1& v1, const T2& v2, const char* expression_text) {
  CheckOpMessageBuilder builder(expression_text);
  MakeCheckOpValueString(builder.ForVar1(), v1);
  MakeCheckOpValueString(builder.ForVar2(), v2);
  return builder.NewString();
}

// Null when the comparison holds, else its text.
#define TOLVA_RET_CHECK_DEFINE_OP_IMPL(name, op)                                    \
  template <typename T1, typename T2>                                               \
  inline std::string* name##Impl(const T1& v1, const T2& v2, const char* text) {    \
    if (ABSL_PREDICT_TRUE(v1 op v2)) return nullptr;                                \
    return MakeCheckOpString(v1, v2, text);                                         \
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
TOLVA_RET_CHECK_DEFINE_OP_IMPL(Check_EQ, ==)
TOLVA_RET_CHECK_DEFINE_OP_IMPL(Check_NE, !=)
TOLVA_RET_CHECK_DEFINE_OP_IMPL(Check_LE, <=)
TOLVA_RET_CHECK_DEFINE_OP_IMPL(Check_LT, <)
TOLVA_RET_CHECK_DEFINE_OP_IMPL(Check_GE, >=)
TOLVA_RET_CHECK_DEFINE_OP_IMPL(Check_GT, >)
#pragma GCC diagnostic pop
#undef TOLVA_RET_CHECK_DEFINE_OP_IMPL

inline const absl::Status& AsStatus(const absl::Status& status) { return status; }
template <typename T>
const absl::Status& AsStatus(const absl::StatusOr<T>& status_or) {
  return status_or.status();
}

}  // namespace internal_status_macros_ret_check
}  // namespace util

#define RET_CHECK(condition)                                                   \
  while (ABSL_PREDICT_FALSE(!(condition)))                                     \
  return ::util::internal_status_macros_ret_check::RetCheckFailSlowPath(       \
      ::absl::SourceLocation::current(), #condition)

#define RET_CHECK_FAIL()                                                       \
  return ::util::internal_status_macros_ret_check::RetCheckFailSlowPath(       \
      ::absl::SourceLocation::current())

#define TOLVA_RET_CHECK_OP(name, op, lhs, rhs)                                 \
  while (std::string* ret_check_op_message =                                   \
             ::util::internal_status_macros_ret_check::name##Impl(             \
                 (lhs), (rhs), #lhs " " #op " " #rhs))                         \
  return ::util::internal_status_macros_ret_check::RetCheckFailSlowPath(       \
      ::absl::SourceLocation::current(), ret_check_op_message)

#define RET_CHECK_EQ(lhs, rhs) TOLVA_RET_CHECK_OP(Check_EQ, ==, lhs, rhs)
#define RET_CHECK_NE(lhs, rhs) TOLVA_RET_CHECK_OP(Check_NE, !=, lhs, rhs)
#define RET_CHECK_LE(lhs, rhs) TOLVA_RET_CHECK_OP(Check_LE, <=, lhs, rhs)
#define RET_CHECK_LT(lhs, rhs) TOLVA_RET_CHECK_OP(Check_LT, <, lhs, rhs)
#define RET_CHECK_GE(lhs, rhs) TOLVA_RET_CHECK_OP(Check_GE, >=, lhs, rhs)
#define RET_CHECK_GT(lhs, rhs) TOLVA_RET_CHECK_OP(Check_GT, >, lhs, rhs)

#define RET_CHECK_OK(status)                                                   \
  for (const ::absl::Status ret_check_ok_status =                              \
           ::util::internal_status_macros_ret_check::AsStatus(status);         \
       ABSL_PREDICT_FALSE(!ret_check_ok_status.ok());)                         \
  return ::util::internal_status_macros_ret_check::RetCheckFailSlowPath(       \
      ::absl::SourceLocation::current(), #status, ret_check_ok_status)

#endif  // TOLVA_UTIL_STATUS_RET_CHECK_H_
