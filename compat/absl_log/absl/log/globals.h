// Process-wide logging settings: the least severity logged, the least
// severity copied to standard error, and the verbosity of VLOG.
//
// Verbosity starts from the environment: TOLVA_V=<level> sets the global
// level, TOLVA_VMODULE=<pattern>=<level>,... sets levels by file, where the
// pattern is matched (with * and ?) against the file's base name without
// extension, or against its path when the pattern holds a "/".
#ifndef TOLVA_COMPAT_ABSL_LOG_GLOBALS_H_
#define TOLVA_COMPAT_ABSL_LOG_GLOBALS_H_

#include "absl/base/log_severity.h"
#include "absl/strings/string_view.h"

namespace absl {

absl::LogSeverityAtLeast MinLogLevel();
void SetMinLogLevel(absl::LogSeverityAtLeast severity);

absl::LogSeverityAtLeast StderrThreshold();
void SetStderrThreshold(absl::LogSeverityAtLeast severity);

// Returns the previous global level.
int SetGlobalVLogLevel(int log_level);
// Returns the previous level of the pattern, or the global level.
int SetVLogLevel(absl::string_view module_pattern, int log_level);

namespace log_internal {
// The verbosity in force for a source file (as written in __FILE__).
int VLogLevelForFile(absl::string_view file);
}  // namespace log_internal

}  // namespace absl

#endif  // TOLVA_COMPAT_ABSL_LOG_GLOBALS_H_
