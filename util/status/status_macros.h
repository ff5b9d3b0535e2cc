// Return-if-error macros. A failed status is wrapped in a util::StatusBuilder
// at the caller's location, so that text can be added on the way up:
//
//   RETURN_IF_ERROR(file.Open(path)) << "opening " << path;
//   ASSIGN_OR_RETURN(Model model, LoadModel(path));
//   ASSIGN_OR_RETURN(int n, Count(), _.SetLogging(absl::LogSeverity::kError) << "counting");
//
// In a function that returns something other than a status, say what to
// return with a policy (util/status/status_builder.h):
//
//   RETURN_IF_ERROR(Init()).With(status_macros::Return(false));
#ifndef TOLVA_UTIL_STATUS_STATUS_MACROS_H_
#define TOLVA_UTIL_STATUS_STATUS_MACROS_H_

#include <optional>
#include <utility>

#include "absl/base/optimization.h"
#include "absl/status/status.h"
#include "absl/types/source_location.h"
#include "util/status/status_builder.h"

namespace util {
namespace status_macro_internal {

// Holds the expression's status, or its builder when it gave one; true while
// that is OK. A builder for a status is made only on the error path, as
// making and destroying one at every successful call costs two calls.
class StatusAdaptorForMacros {
 public:
  StatusAdaptorForMacros(const absl::Status& status, absl::SourceLocation location)
      : status_(status), location_(location) {}
  StatusAdaptorForMacros(absl::Status&& status, absl::SourceLocation location)
      : status_(std::move(status)), location_(location) {}
  StatusAdaptorForMacros(const StatusBuilder& builder, absl::SourceLocation location)
      : builder_(builder), location_(location) {}
  StatusAdaptorForMacros(StatusBuilder&& builder, absl::SourceLocation location)
      : builder_(std::move(builder)), location_(location) {}

  StatusAdaptorForMacros(const StatusAdaptorForMacros&) = delete;
  StatusAdaptorForMacros& operator=(const StatusAdaptorForMacros&) = delete;

  explicit operator bool() const {
    return ABSL_PREDICT_TRUE(builder_.has_value() ? builder_->ok() : status_.ok());
  }

  StatusBuilder&& Consume() {
    if (!builder_.has_value()) builder_.emplace(std::move(status_), location_);
    return std::move(*builder_);
  }

 private:
  absl::Status status_;
  std::optional<StatusBuilder> builder_;
  absl::SourceLocation location_;
};

}  // namespace status_macro_internal
}  // namespace util

#define RETURN_IF_ERROR(expr)                                                   \
  STATUS_MACROS_IMPL_ELSE_BLOCKER_                                              \
  if (::util::status_macro_internal::StatusAdaptorForMacros                     \
          status_macro_internal_adaptor = {(expr), ::absl::SourceLocation::current()}) { \
  } else /* NOLINT */                                                           \
    return status_macro_internal_adaptor.Consume()

// ASSIGN_OR_RETURN(lhs, rexpr) and ASSIGN_OR_RETURN(lhs, rexpr, error_expression):
// on failure the function returns `error_expression`, in which `_` names the
// builder of the failed status (by default `_` itself is returned).
#define ASSIGN_OR_RETURN(...)                                                   \
  STATUS_MACROS_IMPL_GET_VARIADIC_(__VA_ARGS__, STATUS_MACROS_IMPL_ASSIGN_OR_RETURN_3_, \
                                   STATUS_MACROS_IMPL_ASSIGN_OR_RETURN_2_)     \
  (__VA_ARGS__)

// Internals.
#define STATUS_MACROS_IMPL_GET_VARIADIC_(_1, _2, _3, NAME, ...) NAME
#define STATUS_MACROS_IMPL_ASSIGN_OR_RETURN_2_(lhs, rexpr)                     \
  STATUS_MACROS_IMPL_ASSIGN_OR_RETURN_(                                         \
      STATUS_MACROS_IMPL_CONCAT_(status_macro_internal_statusor_, __LINE__), lhs, rexpr, _)
#define STATUS_MACROS_IMPL_ASSIGN_OR_RETURN_3_(lhs, rexpr, error_expression)  \
  STATUS_MACROS_IMPL_ASSIGN_OR_RETURN_(                                         \
      STATUS_MACROS_IMPL_CONCAT_(status_macro_internal_statusor_, __LINE__), lhs, rexpr, \
      error_expression)
#define STATUS_MACROS_IMPL_ASSIGN_OR_RETURN_(statusor, lhs, rexpr, error_expression) \
  auto statusor = (rexpr);                                                      \
  if (ABSL_PREDICT_FALSE(!statusor.ok())) {                                     \
    ::util::StatusBuilder _(std::move(statusor).status(),                       \
                            ::absl::SourceLocation::current());                 \
    (void)_;                                                                    \
    return (error_expression);                                                  \
  }                                                                             \
  lhs = std::move(statusor).value()

#define STATUS_MACROS_IMPL_CONCAT_INNER_(x, y) x##y
#define STATUS_MACROS_IMPL_CONCAT_(x, y) STATUS_MACROS_IMPL_CONCAT_INNER_(x, y)

// Keeps an `else` after the macro from binding to the macro's own `if`.
#define STATUS_MACROS_IMPL_ELSE_BLOCKER_ \
  switch (0)                             \
  case 0:                                \
  default:  // NOLINT

#endif  // TOLVA_UTIL_STATUS_STATUS_MACROS_H_
