// The process-wide answers about failure signal handling: whether a library
// may install its default handler for a signal, whether handlers run on the
// alternate signal stack, and whether the failure signal handler is running.
// This platform installs no failure signal handler, so the answers are fixed;
// the flags keep their settings for code that reads them.
#ifndef TOLVA_BASE_LOGGING_SIGNAL_HANDLER_SETTINGS_H_
#define TOLVA_BASE_LOGGING_SIGNAL_HANDLER_SETTINGS_H_

#include <atomic>
#include <cstdint>
#include <string>

#include "absl/flags/declare.h"
#include "absl/strings/string_view.h"

// The thread-stack summary leaves out the address map when true (false).
ABSL_DECLARE_FLAG(bool, skip_address_map);
ABSL_DECLARE_FLAG(bool, dump_all_maps_on_failure);                 // false
ABSL_DECLARE_FLAG(bool, install_signal_handlers);                  // false
ABSL_DECLARE_FLAG(std::string, install_named_signal_handlers);     // "failure,profiling,stackdump"
ABSL_DECLARE_FLAG(bool, use_alternate_stack_for_signal_handlers);  // true
ABSL_DECLARE_FLAG(bool, alarm_on_failure);                         // true

// Always false on this platform.
bool ShouldInstallDefaultSignalHandler(absl::string_view signal_name, int signal_number);
// Always false on this platform.
bool UseAlternateStackForSignal(int signal_number);
// The real-time signal of the run-in-thread facility (thread/run_in_thread.h),
// which other signal handlers block while they run.
int RunInThreadSignalNumber();

// Whether the calling thread is the one running the failure signal handler.
bool InFailureSignalHandler();
// Whether any thread runs the failure signal handler.
bool IsFailureSignalHandlerRunning();

namespace base {
namespace internal {

// The thread id of the thread running the failure signal handler; -1 while
// none does. Nothing on this platform records one.
extern std::atomic<int32_t> failed_tid;

}  // namespace internal
}  // namespace base

#endif  // TOLVA_BASE_LOGGING_SIGNAL_HANDLER_SETTINGS_H_
