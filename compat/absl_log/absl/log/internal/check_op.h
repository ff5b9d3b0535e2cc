// Internal machinery behind CHECK_EQ and friends; include absl/log/check.h.
#ifndef TOLVA_COMPAT_ABSL_LOG_INTERNAL_CHECK_OP_H_
#define TOLVA_COMPAT_ABSL_LOG_INTERNAL_CHECK_OP_H_

#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

#include "absl/base/config.h"
#include "absl/base/optimization.h"
#include "absl/log/internal/log_message.h"
#include "absl/strings/string_view.h"

// CHECK_OK is used where a status exists, so its types are only declared.
namespace absl {
// Turns a comparison, status or null check into an optional failure text. Each helper returns null
// when the check holds and a heap string when it fails; the macros at the end run the helper in a
// while header and, on a non-null result, build a fatal message object from the string. Further
// operands can then be streamed into that object, and its destructor ends the process. Passing
// checks therefore format nothing, and the compared expressions are evaluated once.
ABSL_NAMESPACE_BEGIN
class Status;
template <typename T>
class StatusOr;
ABSL_NAMESPACE_END
}  // namespace absl

namespace absl {
namespace log_internal {

// Chosen when os << v does not compile for T; the specialization below drops out of overload
// choice instead of raising an error.
template <typename T, typename = void>
struct IsStreamable : std::false_type {};
template <typename T>
struct IsStreamable<T, std::void_t<decltype(std::declval<std::ostream&>()
                                            << std::declval<const T&>())>>
    : std::true_type {};

void WriteCharValue(std::ostream& os, char c);
void WriteCharValue(std::ostream& os, signed char c);
void WriteCharValue(std::ostream& os, unsigned char c);

// Branch order matters: characters are streamable too, so they must be caught before the generic
// stream branch or a newline would appear raw. Unscoped enums stream through their integer
// conversion, while scoped enums lack one and are cast to their underlying type.
template <typename T>
void WriteCheckOpValue(std::ostream& os, const T& v) {
  if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char> ||
                std::is_same_v<T, unsigned char>) {
    WriteCharValue(os, v);
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    os << "nullptr";
  } else if constexpr (std::is_enum_v<T> && !IsStreamable<T>::value) {
    os << static_cast<std::underlying_type_t<T>>(v);
  } else if constexpr (IsStreamable<T>::value) {
    os << v;
  } else {
    os << "(unprintable value)";
  }
}

// "expr (v1 vs. v2)"; leaked on purpose, the process is about to end.
template <typename T1, typename T2>
ABSL_ATTRIBUTE_NOINLINE std::string* MakeCheckOpString(const T1& v1, const T2& v2,
                                                       const char* exprtext) {
  std::ostringstream os;
  os << exprtext << " (";
  WriteCheckOpValue(os, v1);
  os << " vs. ";
  WriteCheckOpValue(os, v2);
  os << ")";
  return new std::string(os.str());
}

// Applies the operator as written rather than a negated opposite, so Check_LE on a NaN fails. The
// formatting sits in a separate noinline function to keep the inlined passing path small.
#define ABSL_LOG_INTERNAL_DEFINE_CHECK_OP_IMPL(name, op)                     \
  template <typename T1, typename T2>                                        \
  inline std::string* name##Impl(const T1& v1, const T2& v2,                 \
                                 const char* exprtext) {                     \
    if (ABSL_PREDICT_TRUE(v1 op v2)) return nullptr;                         \
    return MakeCheckOpString(v1, v2, exprtext);                              \
  }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
// Inside the templates a literal is no longer a constant, so size() == 3 would raise a sign
// warning. Only the warning is silenced: Check_LT of -1 and 1u still converts -1 to 4294967295 and
// fails.
ABSL_LOG_INTERNAL_DEFINE_CHECK_OP_IMPL(Check_EQ, ==)
ABSL_LOG_INTERNAL_DEFINE_CHECK_OP_IMPL(Check_NE, !=)
ABSL_LOG_INTERNAL_DEFINE_CHECK_OP_IMPL(Check_LE, <=)
ABSL_LOG_INTERNAL_DEFINE_CHECK_OP_IMPL(Check_LT, <)
ABSL_LOG_INTERNAL_DEFINE_CHECK_OP_IMPL(Check_GE, >=)
ABSL_LOG_INTERNAL_DEFINE_CHECK_OP_IMPL(Check_GT, >)
#pragma GCC diagnostic pop
#undef ABSL_LOG_INTERNAL_DEFINE_CHECK_OP_IMPL

// C strings compare by content; null pointers compare equal to each other.
std::string* Check_STREQImpl(const char* s1, const char* s2, const char* exprtext);
std::string* Check_STRNEImpl(const char* s1, const char* s2, const char* exprtext);
std::string* Check_STRCASEEQImpl(const char* s1, const char* s2, const char* exprtext);
std::string* Check_STRCASENEImpl(const char* s1, const char* s2, const char* exprtext);

// These overloads return references, not copies; a temporary status stays alive until the full
// expression that formats it ends.
inline const absl::Status& AsStatus(const absl::Status& s) { return s; }
template <typename T>
const absl::Status& AsStatus(const absl::StatusOr<T>& s) {
  return s.status();
}
// "expr is OK (status)" when not OK, else null.
std::string* StatusNotOkMessage(const absl::Status& status, const char* exprtext);

// Lets a bit-field or a static const member without a definition be passed
// by reference.
template <typename T>
inline const T& GetReferenceableValue(const T& t) {
  return t;
}

// For an lvalue argument T deduces to a reference, so the same object comes back; an rvalue is
// moved into the result. The unnamed fatal message dies at its semicolon, so the return is reached
// only for non-null values.
template <typename T>
T DieIfNull(const char* file, int line, const char* exprtext, T&& t) {
  if (ABSL_PREDICT_FALSE(t == nullptr)) {
    LogMessageFatal(file, line, std::string(exprtext) + " must be non-null");
  }
  return std::forward<T>(t);
}

}  // namespace log_internal
}  // namespace absl

#define ABSL_LOG_INTERNAL_CHECK_FAIL(fatal_class, text) \
  fatal_class(__FILE__, __LINE__, text).stream()

#define ABSL_LOG_INTERNAL_CHECK_IMPL(fatal_class, condition, text)             \
  ABSL_LOG_INTERNAL_CONDITION(ABSL_PREDICT_FALSE(!(condition)))                \
  ABSL_LOG_INTERNAL_CHECK_FAIL(fatal_class, text)

// The while scopes the result variable and leaves no if for a following else to bind to. The body
// runs at most once, because the message destructor does not return. With a being 5, comparing a
// and 3 for equality yields "a == 3 (5 vs. 3)".
#define ABSL_LOG_INTERNAL_CHECK_OP_IMPL(fatal_class, name, op, val1, val2)     \
  while (::std::string* absl_log_internal_check_op_result =                    \
             ::absl::log_internal::name##Impl(                                 \
                 ::absl::log_internal::GetReferenceableValue(val1),            \
                 ::absl::log_internal::GetReferenceableValue(val2),            \
                 #val1 " " #op " " #val2))                                     \
  ABSL_LOG_INTERNAL_CHECK_FAIL(fatal_class, *absl_log_internal_check_op_result)

#define ABSL_LOG_INTERNAL_CHECK_OK_IMPL(fatal_class, val)                      \
  while (::std::string* absl_log_internal_check_ok_result =                    \
             ::absl::log_internal::StatusNotOkMessage(                         \
                 ::absl::log_internal::AsStatus(val), #val))                   \
  ABSL_LOG_INTERNAL_CHECK_FAIL(fatal_class, *absl_log_internal_check_ok_result)

#define ABSL_LOG_INTERNAL_FATAL_CLASS ::absl::log_internal::LogMessageFatal
#define ABSL_LOG_INTERNAL_QFATAL_CLASS ::absl::log_internal::LogMessageQuietlyFatal

#endif  // TOLVA_COMPAT_ABSL_LOG_INTERNAL_CHECK_OP_H_
