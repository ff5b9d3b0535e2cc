// absl::LogEntry: one finished log record, as handed to every LogSink.
#ifndef TOLVA_COMPAT_ABSL_LOG_LOG_ENTRY_H_
#define TOLVA_COMPAT_ABSL_LOG_LOG_ENTRY_H_

#include <string>

#include "absl/base/log_severity.h"
#include "absl/strings/string_view.h"
#include "absl/time/time.h"

namespace absl {

namespace log_internal {
// Holds one log record as a single string of prefix, message and newline, together with its
// metadata. LogMessage fills the private fields while flushing and passes the entry to sinks by
// const reference. The text accessors cut views out of that one string, so a sink that keeps text
// beyond the call must copy it.
class LogMessage;
}  // namespace log_internal

class LogEntry {
 public:
  static constexpr int kNoVerbosityLevel = -1;

  absl::string_view source_filename() const { return full_filename_; }
  absl::string_view source_basename() const { return base_filename_; }
  int source_line() const { return line_; }
  bool prefix() const { return prefix_; }
  absl::LogSeverity log_severity() const { return severity_; }
  int verbosity() const { return verbose_level_; }
  absl::Time timestamp() const { return timestamp_; }
  long tid() const { return tid_; }
  // The message alone.
  absl::string_view text_message() const {
    // With a 40-byte prefix and the message "hi", the text has 43 bytes and this takes 2 from
    // offset 40. The final newline guarantees that the subtraction cannot wrap for an empty
    // message.
    return absl::string_view(text_).substr(prefix_len_, text_.size() - prefix_len_ - 1);
  }
  // "I1214 08:34:09.123456   12345 file.cc:12] message".
  absl::string_view text_message_with_prefix() const {
    return absl::string_view(text_).substr(0, text_.size() - 1);
  }
  absl::string_view text_message_with_prefix_and_newline() const { return text_; }
  // Filled only for fatal records.
  absl::string_view stacktrace() const { return stacktrace_; }

 private:
  friend class log_internal::LogMessage;
  LogEntry() = default;

  absl::string_view full_filename_;
  absl::string_view base_filename_;
  int line_ = 0;
  bool prefix_ = true;
  absl::LogSeverity severity_ = absl::LogSeverity::kInfo;
  int verbose_level_ = kNoVerbosityLevel;
  absl::Time timestamp_;
  long tid_ = 0;
  std::string text_;  // prefix + message + "\n"
  // Zero when the record was written without a prefix.
  size_t prefix_len_ = 0;
  // Kept apart from the text, and left empty for quietly fatal records.
  std::string stacktrace_;
};

}  // namespace absl

#endif  // TOLVA_COMPAT_ABSL_LOG_LOG_ENTRY_H_
