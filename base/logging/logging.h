// The process base's layer over logging: the initialisation that process
// start-up runs once the flags are parsed, counters of the messages and bytes
// logged per severity, and the routing of Abseil's own internal messages into
// normal logging (installed when the program is loaded).
//
//   base_logging::logging_internal::SetLoggingFlagsParsed();   // flags parsed
//   base_logging::Finisher finish = base_logging::Initialize();
//   ...
//   int64_t errors = base_logging::LoggedMessages(absl::LogSeverity::kError);
#ifndef TOLVA_BASE_LOGGING_LOGGING_H_
#define TOLVA_BASE_LOGGING_LOGGING_H_

#include <cstdint>
#include <string>

#include "absl/base/log_severity.h"
#include "absl/strings/string_view.h"

namespace base_logging {

// Work to run once start-up has finished; null when there is none.
using Finisher = void (*)();

// Dies unless the logging flags are marked parsed (after the command line
// was parsed: start-up does both in that order). When --logtostderr or
// --alsologtostderr and also --stderrthreshold were given on the command
// line, the standard-error threshold becomes --stderrthreshold's value.
// Initialises Abseil logging and, once per process, starts counting every
// logged message. Returns the finisher (null here).
Finisher Initialize();

// Counts since Initialize(), by severity; a severity below INFO counts as
// INFO and one above FATAL as ERROR.
int64_t LoggedMessages(absl::LogSeverity severity);
// The bytes of the formatted lines: prefix, message and newline.
int64_t LoggedBytes(absl::LogSeverity severity);

}  // namespace base_logging

// No remote debug logging here: returns null.
base_logging::Finisher InitializeRemoteDebugLogging();

// Status reports for a work-queue supervisor; there is none, so it does
// nothing.
void WorkQueueStatusMessage(absl::string_view message);

// Abseil's internal log function: logs `message` at the severity (normalised)
// as if written at `file`:`line`.
class VeskAbseilInternalLog {
 public:
  static void Hook(absl::LogSeverity severity, const char* file, int line,
                   const std::string& message);
};

#endif  // TOLVA_BASE_LOGGING_LOGGING_H_
