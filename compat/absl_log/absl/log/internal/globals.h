// State of the logging layer that the process's failure hooks read: whether
// absl::InitializeLog() has run, whether the stack has already been dumped
// for the failure about to abort, the last fatal message, and how the stack
// trace of a fatal record is written.
#ifndef TOLVA_COMPAT_ABSL_LOG_INTERNAL_GLOBALS_H_
#define TOLVA_COMPAT_ABSL_LOG_INTERNAL_GLOBALS_H_

#include "absl/strings/string_view.h"

namespace absl {
namespace log_internal {

// False until absl::InitializeLog() has run.
bool IsInitialized();
void SetInitialized();

// Set by a failure path that has written the stack trace itself, so that
// the abort signal's handler does not write it a second time. Returns the
// previous setting.
bool SetSuppressSigabortTrace(bool suppress);
bool SuppressSigabortTrace();

// The last fatal record as written to standard error (prefix, message and
// line end; at most 4 KiB); empty before any. Reading takes no lock and does
// not allocate, so a failure handler may call it.
absl::string_view LastFatalMessage();

// Whether the stack trace of a fatal record names the functions (default
// true), and the most frames it prints (default 64). Async-signal-safe.
bool ShouldSymbolizeLogStackTrace();
void EnableSymbolizeLogStackTrace(bool on_off);
int MaxFramesInLogStackTrace();
void SetMaxFramesInLogStackTrace(int max_num_frames);

}  // namespace log_internal
}  // namespace absl

#endif  // TOLVA_COMPAT_ABSL_LOG_INTERNAL_GLOBALS_H_
