// Internal machinery behind LOG and CHECK; include absl/log/log.h instead.
#ifndef TOLVA_COMPAT_ABSL_LOG_INTERNAL_LOG_MESSAGE_H_
#define TOLVA_COMPAT_ABSL_LOG_INTERNAL_LOG_MESSAGE_H_

#include <atomic>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

#include "absl/base/attributes.h"
#include "absl/base/log_severity.h"
#include "absl/strings/string_view.h"

// Every file that logs includes this header: it declares only what LOG and
// CHECK expand to, so that logging does not pull in the time and sink
// headers.
namespace absl {
class LogSink;

namespace log_internal {

class LogMessage {
 public:
  LogMessage(const char* file, int line, absl::LogSeverity severity);
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  ~LogMessage();

  LogMessage& AtLocation(absl::string_view file, int line);
  LogMessage& NoPrefix();
  LogMessage& WithVerbosity(int verbose_level);
  LogMessage& WithPerror();  // appends ": <strerror(errno)> [<errno>]"
  LogMessage& ToSinkOnly();  // not to standard error; sinks only
  // Also to `sink` (not owned), besides standard error and the registered sinks.
  LogMessage& ToSinkAlso(absl::LogSink* sink);
  // To `sink` alone: neither standard error nor the registered sinks.
  LogMessage& ToSinkOnly(absl::LogSink* sink);

  std::ostream& stream() { return stream_; }

 protected:
  // Sends the record to standard error and the sinks; for fatal severities
  // also runs the fatal path (stack trace, abort).
  void Flush();
  [[noreturn]] void FailWithoutStackTrace();
  [[noreturn]] void FailQuietly();

  bool fatal_quietly_ = false;

 private:
  const char* file_;
  int line_;
  absl::LogSeverity severity_;
  int verbose_level_ = -1;  // LogEntry::kNoVerbosityLevel
  bool prefix_ = true;
  bool perror_ = false;
  bool to_stderr_ = true;
  bool to_registered_sinks_ = true;
  absl::LogSink* extra_sink_ = nullptr;
  int saved_errno_;
  int64_t timestamp_ns_;  // since the Unix epoch
  std::ostringstream stream_;
  bool flushed_ = false;
};

// Fatal messages do not return.
class LogMessageFatal : public LogMessage {
 public:
  LogMessageFatal(const char* file, int line);
  LogMessageFatal(const char* file, int line, absl::string_view failure_msg);
  [[noreturn]] ~LogMessageFatal();
};

class LogMessageQuietlyFatal : public LogMessage {
 public:
  LogMessageQuietlyFatal(const char* file, int line);
  LogMessageQuietlyFatal(const char* file, int line, absl::string_view failure_msg);
  [[noreturn]] ~LogMessageQuietlyFatal();
};

// Turns a stream expression into void, so it can stand in "cond ? (void)0 : ...".
struct Voidify {
  void operator&&(std::ostream&) const {}
};

// Per call site state of LOG_EVERY_N and friends.
bool ShouldLogEveryN(std::atomic<uint32_t>* counter, uint32_t n);
bool ShouldLogFirstN(std::atomic<uint32_t>* counter, uint32_t n);
bool ShouldLogEveryPow2(std::atomic<uint32_t>* counter);
bool ShouldLogEveryNSec(std::atomic<int64_t>* next_cycles, double seconds);

// A VLOG call site caches the level in force for its file until the
// settings change.
class VLogSite {
 public:
  explicit constexpr VLogSite(const char* file) : file_(file) {}
  bool IsEnabled(int level) {
    int cached = level_.load(std::memory_order_relaxed);
    if (ABSL_PREDICT_FALSE(cached == kUninitialized) ||
        ABSL_PREDICT_FALSE(generation_.load(std::memory_order_acquire) !=
                           CurrentGeneration())) {
      cached = Refresh();
    }
    return cached >= level;
  }

 private:
  static constexpr int kUninitialized = -1000;
  static uint32_t CurrentGeneration();
  int Refresh();

  const char* file_;
  std::atomic<int> level_{kUninitialized};
  std::atomic<uint32_t> generation_{0};
};

absl::LogSeverity NormalizeSeverity(absl::LogSeverity s);
// DFATAL: fatal in debug builds, ERROR otherwise.
#ifdef NDEBUG
inline constexpr absl::LogSeverity kLogDebugFatal = absl::LogSeverity::kError;
#else
inline constexpr absl::LogSeverity kLogDebugFatal = absl::LogSeverity::kFatal;
#endif

}  // namespace log_internal
}  // namespace absl

#define ABSL_LOG_INTERNAL_CONDITION(condition) \
  switch (0)                                   \
  case 0:                                      \
  default:                                     \
    !(condition) ? (void)0 : ::absl::log_internal::Voidify()&&

#define ABSL_LOG_INTERNAL_MESSAGE_INFO \
  ::absl::log_internal::LogMessage(__FILE__, __LINE__, ::absl::LogSeverity::kInfo)
#define ABSL_LOG_INTERNAL_MESSAGE_WARNING \
  ::absl::log_internal::LogMessage(__FILE__, __LINE__, ::absl::LogSeverity::kWarning)
#define ABSL_LOG_INTERNAL_MESSAGE_ERROR \
  ::absl::log_internal::LogMessage(__FILE__, __LINE__, ::absl::LogSeverity::kError)
#define ABSL_LOG_INTERNAL_MESSAGE_FATAL \
  ::absl::log_internal::LogMessageFatal(__FILE__, __LINE__)
#define ABSL_LOG_INTERNAL_MESSAGE_QFATAL \
  ::absl::log_internal::LogMessageQuietlyFatal(__FILE__, __LINE__)
#define ABSL_LOG_INTERNAL_MESSAGE_DFATAL \
  ::absl::log_internal::LogMessage(__FILE__, __LINE__, ::absl::log_internal::kLogDebugFatal)
#define ABSL_LOG_INTERNAL_MESSAGE_LEVEL(severity)                             \
  ::absl::log_internal::LogMessage(__FILE__, __LINE__,                        \
                                   ::absl::log_internal::NormalizeSeverity(severity))

#endif  // TOLVA_COMPAT_ABSL_LOG_INTERNAL_LOG_MESSAGE_H_
