// util::StatusBuilder: how engine code makes and passes up a failure. A
// builder starts from a status (or a canonical code) and the caller's source
// location, takes message text with <<, may be told how to join that text to
// the status's own message and whether to log the result, and becomes an
// absl::Status or absl::StatusOr<T> when returned.
//
//   return util::InvalidArgumentErrorBuilder() << "bad width " << width;
//
//   absl::Status s = Load();
//   if (!s.ok()) {
//     return util::StatusBuilder(s).SetLogging(absl::LogSeverity::kWarning)
//            << "while loading " << path;   // message "<s's message>; while loading ..."
//   }
//
// A builder over an OK status is free: it allocates nothing, ignores what is
// streamed into it and finishes as OK. The return-if-error macros are in
// util/status/status_macros.h.
#ifndef TOLVA_UTIL_STATUS_STATUS_BUILDER_H_
#define TOLVA_UTIL_STATUS_STATUS_BUILDER_H_

#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "absl/base/log_severity.h"
#include "absl/log/log_sink.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/time/time.h"
#include "absl/types/source_location.h"

namespace util {

class StatusBuilder {
 public:
  // How streamed text joins the status's message: ANNOTATE puts "; " between
  // them (or uses the text alone for an empty message), APPEND and PREPEND
  // put the text after or before the message without a separator.
  enum class MessageJoinStyle { ANNOTATE = 0, APPEND = 1, PREPEND = 2 };

  // Empty location, behaves as OK.
  StatusBuilder();
  StatusBuilder(const absl::Status& status,
                absl::SourceLocation location = absl::SourceLocation::current());
  StatusBuilder(absl::Status&& status,
                absl::SourceLocation location = absl::SourceLocation::current());
  // A new status with `code` and an empty message.
  explicit StatusBuilder(absl::StatusCode code,
                         absl::SourceLocation location = absl::SourceLocation::current());

  StatusBuilder(const StatusBuilder& other);
  StatusBuilder& operator=(const StatusBuilder& other);
  StatusBuilder(StatusBuilder&&) noexcept;
  StatusBuilder& operator=(StatusBuilder&&) noexcept;
  // A builder destroyed without being finished logs nothing.
  ~StatusBuilder();

  bool ok() const { return rep_ == nullptr; }
  // The code of the status being built.
  absl::StatusCode code() const;

  // Streams with the default formatting of a standard output stream.
  template <typename T>
  StatusBuilder& operator<<(const T& value) & {
    if (rep_ != nullptr) stream() << value;
    return *this;
  }
  template <typename T>
  StatusBuilder&& operator<<(const T& value) && {
    return std::move(*this << value);
  }

  // Options; each does nothing on an OK builder.
  StatusBuilder& SetJoinStyle(MessageJoinStyle style) &;
  StatusBuilder&& SetJoinStyle(MessageJoinStyle style) &&;
  // Log at `severity` when finished.
  StatusBuilder& SetLogging(absl::LogSeverity severity) &;
  StatusBuilder&& SetLogging(absl::LogSeverity severity) &&;
  // Log at INFO when the verbosity in force for the builder's file is at
  // least `verbose_level`.
  StatusBuilder& SetVLogging(int verbose_level) &;
  StatusBuilder&& SetVLogging(int verbose_level) &&;
  // Log the 1st, (n+1)th, (2n+1)th... finish of this call site.
  StatusBuilder& SetLoggingEveryN(absl::LogSeverity severity, int n) &;
  StatusBuilder&& SetLoggingEveryN(absl::LogSeverity severity, int n) &&;
  // Log the first finish of this call site and then at most once per period.
  StatusBuilder& SetLoggingEveryPeriod(absl::LogSeverity severity, absl::Duration period) &;
  StatusBuilder&& SetLoggingEveryPeriod(absl::LogSeverity severity, absl::Duration period) &&;
  StatusBuilder& SetNoLogging() &;
  StatusBuilder&& SetNoLogging() &&;
  // Adds the current stack trace to the log record; turns logging on at INFO
  // when it was off.
  StatusBuilder& SetStackTraceLogged() &;
  StatusBuilder&& SetStackTraceLogged() &&;
  // Also sends the record to `sink` (not owned); only to it when
  // `also_to_default_log` is false.
  StatusBuilder& SetLogSink(absl::LogSink* sink, bool also_to_default_log = true) &;
  StatusBuilder&& SetLogSink(absl::LogSink* sink, bool also_to_default_log = true) &&;

  // Finishing: joins the streamed text, logs as configured and adds the
  // builder's location. The const form finishes a copy and leaves the builder
  // as it was; the rvalue form leaves it empty (finishing again gives OK).
  operator absl::Status() const&;
  operator absl::Status() &&;

  // Finishes a copy (so it logs) and returns what `policy` gives; with the
  // return-if-error macros this lets a function that returns no status leave
  // with a logged failure:
  //   RETURN_IF_ERROR(Init()).With(status_macros::ReturnVoid());
  template <typename Policy>
  auto With(Policy&& policy) const -> decltype(std::forward<Policy>(policy)()) {
    static_cast<void>(static_cast<absl::Status>(*this));
    return std::forward<Policy>(policy)();
  }

  // The text of the status that finishing would give, without logging; "OK"
  // for an OK builder.
  std::string ToString() const;

 private:
  struct Rep;
  enum class LogMode { NO_LOG = 0, LOG = 1, VLOG = 2, LOG_EVERY_N = 3, LOG_EVERY_PERIOD = 4 };

  std::ostream& stream();
  absl::Status CreateStatusAndConditionallyLog() &&;
  void ConditionallyLog(const absl::Status& result) const;

  absl::SourceLocation location_;
  std::unique_ptr<Rep> rep_;
};

// Writes util::StatusToString of the finished builder (a copy for the const
// form, which therefore logs as the builder is configured).
std::ostream& operator<<(std::ostream& os, const StatusBuilder& builder);
std::ostream& operator<<(std::ostream& os, StatusBuilder&& builder);

// Builders of a new status with the code in the name and an empty message.
StatusBuilder CancelledErrorBuilder(absl::SourceLocation location = absl::SourceLocation::current());
StatusBuilder UnknownErrorBuilder(absl::SourceLocation location = absl::SourceLocation::current());
StatusBuilder InvalidArgumentErrorBuilder(
    absl::SourceLocation location = absl::SourceLocation::current());
StatusBuilder DeadlineExceededErrorBuilder(
    absl::SourceLocation location = absl::SourceLocation::current());
StatusBuilder NotFoundErrorBuilder(absl::SourceLocation location = absl::SourceLocation::current());
StatusBuilder AlreadyExistsErrorBuilder(
    absl::SourceLocation location = absl::SourceLocation::current());
StatusBuilder PermissionDeniedErrorBuilder(
    absl::SourceLocation location = absl::SourceLocation::current());
StatusBuilder ResourceExhaustedErrorBuilder(
    absl::SourceLocation location = absl::SourceLocation::current());
StatusBuilder FailedPreconditionErrorBuilder(
    absl::SourceLocation location = absl::SourceLocation::current());
StatusBuilder AbortedErrorBuilder(absl::SourceLocation location = absl::SourceLocation::current());
StatusBuilder OutOfRangeErrorBuilder(absl::SourceLocation location = absl::SourceLocation::current());
StatusBuilder UnimplementedErrorBuilder(
    absl::SourceLocation location = absl::SourceLocation::current());
StatusBuilder InternalErrorBuilder(absl::SourceLocation location = absl::SourceLocation::current());
StatusBuilder UnavailableErrorBuilder(
    absl::SourceLocation location = absl::SourceLocation::current());
StatusBuilder DataLossErrorBuilder(absl::SourceLocation location = absl::SourceLocation::current());
StatusBuilder UnauthenticatedErrorBuilder(
    absl::SourceLocation location = absl::SourceLocation::current());

// A builder over util::ErrnoToCanonicalStatus(errno_value, message).
StatusBuilder ErrnoToCanonicalStatusBuilder(
    int errno_value, absl::string_view message,
    absl::SourceLocation location = absl::SourceLocation::current());

namespace status_builder_internal {
// The status with `text` joined to its message in `style`.
absl::Status JoinMessageToStatus(absl::Status status, absl::string_view text,
                                 StatusBuilder::MessageJoinStyle style);
}  // namespace status_builder_internal

}  // namespace util

namespace status_macros {
namespace internal_return {
// A policy for StatusBuilder::With that returns the value it was made with.
template <typename T>
class ReturnImpl {
 public:
  explicit ReturnImpl(T value) : value_(std::move(value)) {}
  T operator()() && { return std::move(value_); }
  T operator()() const& { return value_; }

 private:
  T value_;
};
}  // namespace internal_return

// RETURN_IF_ERROR(Load()).With(status_macros::Return(false));
template <typename T>
internal_return::ReturnImpl<std::decay_t<T>> Return(T&& value) {
  return internal_return::ReturnImpl<std::decay_t<T>>(std::forward<T>(value));
}

// A policy for StatusBuilder::With in functions that return nothing.
struct ReturnVoid {
  void operator()() const {}
};
}  // namespace status_macros

#endif  // TOLVA_UTIL_STATUS_STATUS_BUILDER_H_
