// The process's hooks into Abseil's raw logger: raw records get the logging
// layer's own prefix (marked "RAW: ") and obey its severity settings, and a
// fatal raw record dumps the stack before the process aborts.
//
//   base_raw_log::raw_log_internal::InstallVeskHooks();   // at start-up
#ifndef TOLVA_BASE_LOGGING_RAW_LOGGING_HOOKS_H_
#define TOLVA_BASE_LOGGING_RAW_LOGGING_HOOKS_H_

#include "absl/base/log_severity.h"

namespace base_raw_log {
namespace raw_log_internal {

// Registers the two hooks below, once per process; later calls do nothing.
void InstallVeskHooks();

// Whether a raw record is written: not below the minimum log level, and,
// once logging is initialised, information and warning records only when
// they reach the standard-error threshold. When it is, writes the prefix
// at *buffer and advances *buffer and *size past it.
bool FilterAndPrefix(absl::LogSeverity severity, const char* file, int line, char** buffer,
                     int* size);

// Writes the stack to standard error, tells the logging layer that the
// abort needs no second dump, and aborts.
[[noreturn]] void AbortWithStack(const char* file, int line, const char* buffer_start,
                                 const char* prefix_end, const char* buffer_end);

}  // namespace raw_log_internal
}  // namespace base_raw_log

#endif  // TOLVA_BASE_LOGGING_RAW_LOGGING_HOOKS_H_
