/*
 * Builds the status that a failed RET_CHECK returns. The comparison macros first compose a heap
 * string through CheckOpMessageBuilder and the MakeCheckOpValueString overloads; the slow-path
 * overloads then add their detail to one common builder. The installed failure action and the
 * abort flag are process-wide and are read at each failure.
 */
#include "util/status/ret_check.h"

#include <atomic>
#include <memory>

#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "util/status/status.h"

ABSL_FLAG(bool, ret_check_abort_on_failure, false,
          "End the process when a RET_CHECK fails instead of returning INTERNAL.");

namespace util {
namespace internal_status_macros_ret_check {
namespace {

// Null until an action is installed, then never changed again.
std::atomic<RetCheckFailureAction> failure_action{nullptr};

// Takes an int so that all three character types share it: 'a' prints in quotes, a newline as
// "char value 10".
void WriteCharValue(std::ostream* os, int value, const char* kind) {
  if (value >= 32 && value <= 126) {
    *os << "'" << static_cast<char>(value) << "'";
  } else {
    *os << kind << " value " << value;
  }
}

// Streaming a null C string is undefined behaviour, so null is written as a word.
void WriteCString(std::ostream* os, const char* value) {
  if (value == nullptr) {
    *os << "nullptr";
  } else {
    *os << value;
  }
}

}  // namespace

// The other overloads all start here. The action runs before the builder exists, so it is called
// even when the failure is then logged at FATAL and ends the process.
StatusBuilder RetCheckFailSlowPath(absl::SourceLocation location) {
  if (RetCheckFailureAction action = failure_action.load(std::memory_order_acquire)) {
    action(location);
  }
  StatusBuilder builder = InternalErrorBuilder(location);
  builder.SetLogging(absl::GetFlag(FLAGS_ret_check_abort_on_failure) ? absl::LogSeverity::kFatal
                                                                     : absl::LogSeverity::kError)
      .SetStackTraceLogged();
  builder << "RET_CHECK failure (" << location.file_name() << ":" << location.line() << ") ";
  return builder;
}

StatusBuilder RetCheckFailSlowPath(absl::SourceLocation location, const char* condition) {
  return std::move(RetCheckFailSlowPath(location) << condition << " ");
}

StatusBuilder RetCheckFailSlowPath(absl::SourceLocation location, std::string* message) {
  // Takes ownership at once, so the string is freed on every way out, after its text has been
  // copied into the builder.
  std::unique_ptr<std::string> owned(message);
  return std::move(RetCheckFailSlowPath(location) << *owned << " ");
}

StatusBuilder RetCheckFailSlowPath(absl::SourceLocation location, const char* expression,
                                   const absl::Status& status) {
  return std::move(RetCheckFailSlowPath(location)
                   << expression << " returned " << StatusToString(status) << " ");
}

void InstallRetCheckFailureAction(RetCheckFailureAction action) {
  CHECK(action != nullptr);
  RetCheckFailureAction expected = nullptr;
  // The exchange succeeds only from null, so of two threads installing at once one wins and the
  // other ends the process here.
  CHECK(failure_action.compare_exchange_strong(expected, action, std::memory_order_acq_rel))
      << "a RET_CHECK failure action is already installed";
}

CheckOpMessageBuilder::CheckOpMessageBuilder(const char* expression_text) {
  stream_ << expression_text << " (";
}

std::ostream* CheckOpMessageBuilder::ForVar2() {
  stream_ << " vs. ";
  return &stream_;
}

// Appends the closing parenthesis to the stream itself, so call it once, after both values are
// written.
std::string* CheckOpMessageBuilder::NewString() {
  stream_ << ")";
  return new std::string(stream_.str());
}

void MakeCheckOpValueString(std::ostream* os, char value) {
  WriteCharValue(os, value, "char");
}
void MakeCheckOpValueString(std::ostream* os, signed char value) {
  WriteCharValue(os, value, "signed char");
}
void MakeCheckOpValueString(std::ostream* os, unsigned char value) {
  WriteCharValue(os, value, "unsigned char");
}
void MakeCheckOpValueString(std::ostream* os, std::nullptr_t) { *os << "nullptr"; }
void MakeCheckOpValueString(std::ostream* os, const char* value) { WriteCString(os, value); }
void MakeCheckOpValueString(std::ostream* os, char* value) { WriteCString(os, value); }
void MakeCheckOpValueString(std::ostream* os, const signed char* value) {
  WriteCString(os, reinterpret_cast<const char*>(value));
}
void MakeCheckOpValueString(std::ostream* os, signed char* value) {
  WriteCString(os, reinterpret_cast<const char*>(value));
}
void MakeCheckOpValueString(std::ostream* os, const unsigned char* value) {
  WriteCString(os, reinterpret_cast<const char*>(value));
}
void MakeCheckOpValueString(std::ostream* os, unsigned char* value) {
  WriteCString(os, reinterpret_cast<const char*>(value));
}

}  // namespace internal_status_macros_ret_check
}  // namespace util
