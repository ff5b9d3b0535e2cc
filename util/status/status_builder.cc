/*
 * Gathers an error status, streamed text and logging choices, then turns them into one
 * absl::Status when the builder is converted. An empty rep_ stands for OK, so success allocates no
 * Rep and the setters do nothing. Conversion joins the text to the message, logs if the chosen
 * mode allows it, adds the source location and releases the Rep. The rate-limited and verbose
 * modes share process-wide tables, each behind its own mutex.
 */
#include "util/status/status_builder.h"

#include <atomic>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "absl/log/internal/log_message.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "base/logging/stack_trace.h"
#include "util/status/status.h"

namespace util {

// Exists only for a builder that holds an error. The copy constructor is written by hand because
// the stream cannot be copied; a new field must be added to its list, or copies would silently get
// the default.
struct StatusBuilder::Rep {
  explicit Rep(absl::Status s) : status(std::move(s)) {}
  Rep(const Rep& other)
      : status(other.status),
        log_mode(other.log_mode),
        log_severity(other.log_severity),
        verbose_level(other.verbose_level),
        n(other.n),
        period(other.period),
        sink(other.sink),
        join_style(other.join_style),
        log_stack_trace(other.log_stack_trace),
        also_to_default_log(other.also_to_default_log) {
    // The copy writes into a stream of its own, over its own copy of the text.
    if (other.stream != nullptr) {
      // Opening with ate puts the write position at the end. Without it, streaming "d" into a copy
      // of "abc" would give "dbc" instead of "abcd".
      stream = std::make_unique<std::ostringstream>(other.stream->str(), std::ios_base::ate);
    }
  }

  std::string StreamedText() const { return stream != nullptr ? stream->str() : std::string(); }

  absl::Status status;
  LogMode log_mode = LogMode::NO_LOG;
  absl::LogSeverity log_severity = absl::LogSeverity::kInfo;
  int verbose_level = 0;
  int n = 0;
  absl::Duration period = absl::ZeroDuration();
  std::unique_ptr<std::ostringstream> stream;
  // Borrowed: it is not deleted here and must stay alive until the conversion has logged.
  absl::LogSink* sink = nullptr;
  MessageJoinStyle join_style = MessageJoinStyle::ANNOTATE;
  bool log_stack_trace = false;
  bool also_to_default_log = true;
};

namespace {

using SiteKey = std::pair<std::string, int>;

// Per call site state of the rate-limited log modes, kept for the life of
// the process.
struct PeriodSites {
  absl::Mutex mu;
  // The earliest time at which each site may log again.
  absl::flat_hash_map<SiteKey, absl::Time> next_log ABSL_GUARDED_BY(mu);
};
struct CountSites {
  absl::Mutex mu;
  absl::flat_hash_map<SiteKey, uint32_t> count ABSL_GUARDED_BY(mu);
};
struct VLogSites {
  absl::Mutex mu;
  // Keyed by file alone, without the line, so all builders of a file share one VLogSite.
  absl::flat_hash_map<std::string, absl::log_internal::VLogSite*> site ABSL_GUARDED_BY(mu);
};

// Created once, on first use, and never destroyed, so a builder converted during static
// destruction still finds it. The two functions below work the same way.
PeriodSites& GetPeriodSites() {
  static auto* sites = new PeriodSites;
  return *sites;
}
CountSites& GetCountSites() {
  static auto* sites = new CountSites;
  return *sites;
}
VLogSites& GetVLogSites() {
  static auto* sites = new VLogSites;
  return *sites;
}

// Brings a severity outside the enum back into range: -1 becomes INFO and 7 becomes ERROR. A value
// that is too large thus does not end the process, while kFatal itself passes through.
absl::LogSeverity LoggableSeverity(absl::LogSeverity severity) {
  const int value = static_cast<int>(severity);
  if (value < 0) return absl::LogSeverity::kInfo;
  if (value > static_cast<int>(absl::LogSeverity::kFatal)) return absl::LogSeverity::kError;
  return severity;
}

}  // namespace

StatusBuilder::StatusBuilder() = default;

StatusBuilder::StatusBuilder(const absl::Status& status, absl::SourceLocation location)
    : location_(location), rep_(status.ok() ? nullptr : std::make_unique<Rep>(status)) {}

// The condition is evaluated first, so ok() is read before the status is moved from.
StatusBuilder::StatusBuilder(absl::Status&& status, absl::SourceLocation location)
    : location_(location), rep_(status.ok() ? nullptr : std::make_unique<Rep>(std::move(status))) {}

// NewStatus gets no location because the conversion adds location_ later; passing it here too
// would record it twice. A code of kOk gives an OK builder.
StatusBuilder::StatusBuilder(absl::StatusCode code, absl::SourceLocation location)
    : StatusBuilder(status_internal::NewStatus(code, "", std::nullopt), location) {}

StatusBuilder::StatusBuilder(const StatusBuilder& other)
    : location_(other.location_),
      rep_(other.rep_ == nullptr ? nullptr : std::make_unique<Rep>(*other.rep_)) {}

StatusBuilder& StatusBuilder::operator=(const StatusBuilder& other) {
  if (this == &other) return *this;
  location_ = other.location_;
  rep_ = other.rep_ == nullptr ? nullptr : std::make_unique<Rep>(*other.rep_);
  return *this;
}

// A moved-from builder is left with an empty rep_ and so reads as OK.
StatusBuilder::StatusBuilder(StatusBuilder&&) noexcept = default;
StatusBuilder& StatusBuilder::operator=(StatusBuilder&&) noexcept = default;
StatusBuilder::~StatusBuilder() = default;

absl::StatusCode StatusBuilder::code() const {
  return rep_ == nullptr ? absl::StatusCode::kOk : rep_->status.code();
}

// Requires a builder that holds an error, since rep_ is used without a null test. The stream is
// created on first use, so a builder without extra text does not pay for one.
std::ostream& StatusBuilder::stream() {
  if (rep_->stream == nullptr) rep_->stream = std::make_unique<std::ostringstream>();
  return *rep_->stream;
}

StatusBuilder& StatusBuilder::SetJoinStyle(MessageJoinStyle style) & {
  if (rep_ != nullptr) rep_->join_style = style;
  return *this;
}
StatusBuilder&& StatusBuilder::SetJoinStyle(MessageJoinStyle style) && {
  // Inside the function *this is an lvalue, so this calls the & overload and does not recurse. The
  // other && setters rely on the same rule.
  return std::move(SetJoinStyle(style));
}

// The logging setters replace each other's mode, so the last one called wins. Values left by an
// earlier mode stay in the Rep but are not consulted.
StatusBuilder& StatusBuilder::SetLogging(absl::LogSeverity severity) & {
  if (rep_ == nullptr) return *this;
  rep_->log_mode = LogMode::LOG;
  rep_->log_severity = severity;
  return *this;
}
StatusBuilder&& StatusBuilder::SetLogging(absl::LogSeverity severity) && {
  return std::move(SetLogging(severity));
}

StatusBuilder& StatusBuilder::SetVLogging(int verbose_level) & {
  if (rep_ == nullptr) return *this;
  rep_->log_mode = LogMode::VLOG;
  rep_->verbose_level = verbose_level;
  return *this;
}
StatusBuilder&& StatusBuilder::SetVLogging(int verbose_level) && {
  return std::move(SetVLogging(verbose_level));
}

StatusBuilder& StatusBuilder::SetLoggingEveryN(absl::LogSeverity severity, int n) & {
  if (rep_ == nullptr) return *this;
  rep_->log_mode = LogMode::LOG_EVERY_N;
  rep_->log_severity = severity;
  rep_->n = n;
  return *this;
}
StatusBuilder&& StatusBuilder::SetLoggingEveryN(absl::LogSeverity severity, int n) && {
  return std::move(SetLoggingEveryN(severity, n));
}

StatusBuilder& StatusBuilder::SetLoggingEveryPeriod(absl::LogSeverity severity,
                                                    absl::Duration period) & {
  if (rep_ == nullptr) return *this;
  rep_->log_mode = LogMode::LOG_EVERY_PERIOD;
  rep_->log_severity = severity;
  rep_->period = period;
  return *this;
}
StatusBuilder&& StatusBuilder::SetLoggingEveryPeriod(absl::LogSeverity severity,
                                                     absl::Duration period) && {
  return std::move(SetLoggingEveryPeriod(severity, period));
}

// Changes the mode alone: a sink or stack trace request stays in place and applies again if
// logging is turned on later.
StatusBuilder& StatusBuilder::SetNoLogging() & {
  if (rep_ != nullptr) rep_->log_mode = LogMode::NO_LOG;
  return *this;
}
StatusBuilder&& StatusBuilder::SetNoLogging() && { return std::move(SetNoLogging()); }

StatusBuilder& StatusBuilder::SetStackTraceLogged() & {
  if (rep_ == nullptr) return *this;
  // Turns on INFO logging only if none was chosen, and otherwise keeps the mode and severity. A
  // later SetNoLogging still silences the builder, trace included.
  if (rep_->log_mode == LogMode::NO_LOG) {
    rep_->log_mode = LogMode::LOG;
    rep_->log_severity = absl::LogSeverity::kInfo;
  }
  rep_->log_stack_trace = true;
  return *this;
}
StatusBuilder&& StatusBuilder::SetStackTraceLogged() && { return std::move(SetStackTraceLogged()); }

StatusBuilder& StatusBuilder::SetLogSink(absl::LogSink* sink, bool also_to_default_log) & {
  if (rep_ == nullptr) return *this;
  rep_->sink = sink;
  rep_->also_to_default_log = also_to_default_log;
  return *this;
}
StatusBuilder&& StatusBuilder::SetLogSink(absl::LogSink* sink, bool also_to_default_log) && {
  return std::move(SetLogSink(sink, also_to_default_log));
}

StatusBuilder::operator absl::Status() const& {
  if (rep_ == nullptr) return absl::OkStatus();
  // Converts a copy, so this builder keeps its state and can be converted again. Each such
  // conversion goes through the logging step anew.
  return StatusBuilder(*this).CreateStatusAndConditionallyLog();
}

StatusBuilder::operator absl::Status() && {
  if (rep_ == nullptr) return absl::OkStatus();
  return std::move(*this).CreateStatusAndConditionallyLog();
}

// Gives the text a conversion would produce, but without logging, without adding a location and
// without changing the builder.
std::string StatusBuilder::ToString() const {
  if (rep_ == nullptr) return "OK";
  return StatusToString(status_builder_internal::JoinMessageToStatus(
      rep_->status, rep_->StreamedText(), rep_->join_style));
}

// Requires a non-empty rep_, which both conversion operators test first. Afterwards the builder
// reads as OK.
absl::Status StatusBuilder::CreateStatusAndConditionallyLog() && {
  absl::Status result = status_builder_internal::JoinMessageToStatus(
      std::move(rep_->status), rep_->StreamedText(), rep_->join_style);
  // Must come before the reset below, because the logging settings live in the Rep. The status
  // inside it has been moved from by now, so the joined result is passed in.
  ConditionallyLog(result);
  if (!result.ok()) status_internal::AddSourceLocation(&result, location_);
  rep_.reset();
  return result;
}

// The switch decides whether this call is due, and the code after it writes the record. The table
// locks end with their case blocks, so no log sink runs while one is held.
void StatusBuilder::ConditionallyLog(const absl::Status& result) const {
  const Rep& rep = *rep_;
  // Builders created on the same line of the same file share one counter or timer.
  const SiteKey site(location_.file_name(), static_cast<int>(location_.line()));
  absl::LogSeverity severity = rep.log_severity;
  switch (rep.log_mode) {
    case LogMode::NO_LOG:
      return;
    case LogMode::LOG_EVERY_PERIOD: {
      PeriodSites& sites = GetPeriodSites();
      absl::MutexLock lock(&sites.mu);
      // A new site starts at the epoch, long past, so its first error is logged.
      auto [it, inserted] = sites.next_log.try_emplace(site, absl::UnixEpoch());
      const absl::Time now = absl::Now();
      // With a period of 10 s, a record at 100 s sets the next time to 110 s: an error at 105 s is
      // dropped, and one at 110 s is logged and moves the limit to 120 s.
      if (now < it->second) return;
      it->second = now + rep.period;
      break;
    }
    case LogMode::LOG_EVERY_N: {
      CountSites& sites = GetCountSites();
      absl::MutexLock lock(&sites.mu);
      // The count before the increment is used, and dropped errors count too. With n = 3 the
      // first, fourth and seventh errors are logged; with n of 0 or less, just the first.
      const uint32_t count = sites.count[site]++;
      const bool due = rep.n <= 0 ? count == 0 : count % static_cast<uint32_t>(rep.n) == 0;
      if (!due) return;
      break;
    }
    case LogMode::VLOG: {
      VLogSites& sites = GetVLogSites();
      absl::log_internal::VLogSite* vlog_site;
      {
        absl::MutexLock lock(&sites.mu);
        // The reference points into the map and a later insertion may move the slot, so the
        // pointer is copied out before the lock is released.
        absl::log_internal::VLogSite*& slot = sites.site[location_.file_name()];
        if (slot == nullptr) slot = new absl::log_internal::VLogSite(location_.file_name());
        vlog_site = slot;
      }
      if (!vlog_site->IsEnabled(rep.verbose_level)) return;
      // Verbose records go out at INFO, whatever severity an earlier setter stored.
      severity = absl::LogSeverity::kInfo;
      break;
    }
    case LogMode::LOG:
      break;
  }

  // Formatted only once the record is known to be due, so dropped errors do not pay for it.
  std::string text = StatusToString(result);
  if (rep.log_stack_trace) {
    text += "\n";
    text += base::CurrentStackTrace();
  }
  // A FATAL record ends the process when the message goes out of scope.
  absl::log_internal::LogMessage message(location_.file_name(),
                                         static_cast<int>(location_.line()),
                                         LoggableSeverity(severity));
  if (rep.log_mode == LogMode::VLOG) message.WithVerbosity(rep.verbose_level);
  if (rep.sink != nullptr) {
    // Without a sink neither call is made, and the record takes the default route.
    if (rep.also_to_default_log) {
      message.ToSinkAlso(rep.sink);
    } else {
      message.ToSinkOnly(rep.sink);
    }
  }
  message.stream() << text;
}

std::ostream& operator<<(std::ostream& os, const StatusBuilder& builder) {
  // Printing goes through the conversion, so unlike ToString it can write a log record. The
  // builder is copied and stays usable.
  return os << StatusToString(static_cast<absl::Status>(builder));
}

std::ostream& operator<<(std::ostream& os, StatusBuilder&& builder) {
  return os << StatusToString(static_cast<absl::Status>(std::move(builder)));
}

#define TOLVA_STATUS_BUILDER_FUNCTION(name, code)                \
  StatusBuilder name(absl::SourceLocation location) {            \
    return StatusBuilder(absl::StatusCode::code, location);      \
  }
TOLVA_STATUS_BUILDER_FUNCTION(CancelledErrorBuilder, kCancelled)
TOLVA_STATUS_BUILDER_FUNCTION(UnknownErrorBuilder, kUnknown)
TOLVA_STATUS_BUILDER_FUNCTION(InvalidArgumentErrorBuilder, kInvalidArgument)
TOLVA_STATUS_BUILDER_FUNCTION(DeadlineExceededErrorBuilder, kDeadlineExceeded)
TOLVA_STATUS_BUILDER_FUNCTION(NotFoundErrorBuilder, kNotFound)
TOLVA_STATUS_BUILDER_FUNCTION(AlreadyExistsErrorBuilder, kAlreadyExists)
TOLVA_STATUS_BUILDER_FUNCTION(PermissionDeniedErrorBuilder, kPermissionDenied)
TOLVA_STATUS_BUILDER_FUNCTION(ResourceExhaustedErrorBuilder, kResourceExhausted)
TOLVA_STATUS_BUILDER_FUNCTION(FailedPreconditionErrorBuilder, kFailedPrecondition)
TOLVA_STATUS_BUILDER_FUNCTION(AbortedErrorBuilder, kAborted)
TOLVA_STATUS_BUILDER_FUNCTION(OutOfRangeErrorBuilder, kOutOfRange)
TOLVA_STATUS_BUILDER_FUNCTION(UnimplementedErrorBuilder, kUnimplemented)
TOLVA_STATUS_BUILDER_FUNCTION(InternalErrorBuilder, kInternal)
TOLVA_STATUS_BUILDER_FUNCTION(UnavailableErrorBuilder, kUnavailable)
TOLVA_STATUS_BUILDER_FUNCTION(DataLossErrorBuilder, kDataLoss)
TOLVA_STATUS_BUILDER_FUNCTION(UnauthenticatedErrorBuilder, kUnauthenticated)
#undef TOLVA_STATUS_BUILDER_FUNCTION

StatusBuilder ErrnoToCanonicalStatusBuilder(int errno_value, absl::string_view message,
                                            absl::SourceLocation location) {
  // An errno_value of 0 gives an OK builder, and the message is dropped.
  return StatusBuilder(ErrnoToCanonicalStatus(errno_value, message), location);
}

namespace status_builder_internal {

absl::Status JoinMessageToStatus(absl::Status status, absl::string_view text,
                                 StatusBuilder::MessageJoinStyle style) {
  // With no text, each style returns the status as it is, so no separator is added and no new
  // status is built.
  if (text.empty()) return status;
  switch (style) {
    case StatusBuilder::MessageJoinStyle::ANNOTATE:
      return Annotate(status, text);
    case StatusBuilder::MessageJoinStyle::APPEND:
    case StatusBuilder::MessageJoinStyle::PREPEND: {
      // Neither style adds a separator: message "a" and text "b" give "ab" for APPEND and "ba" for
      // PREPEND, where ANNOTATE gives "a; b".
      const std::string message = style == StatusBuilder::MessageJoinStyle::APPEND
                                      ? absl::StrCat(status.message(), text)
                                      : absl::StrCat(text, status.message());
      absl::Status result = SetMessage(status, message);
      SetCanonicalCode(status.code(), &result);
      return result;
    }
  }
  // Reached only when `style` holds a value outside the enumerators; the text is then left out.
  return status;
}

}  // namespace status_builder_internal
}  // namespace util
