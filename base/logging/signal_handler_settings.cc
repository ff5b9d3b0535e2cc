/*
 * Defines the failure-signal flags, a set of constant answers, and two queries over one shared
 * atomic, failed_tid. One query compares it with the calling thread's id, the other with the idle
 * value -1. No function here reads the flags, so setting them does not change the answers.
 */
#include "base/logging/signal_handler_settings.h"

#include <csignal>

#include "absl/base/internal/sysinfo.h"
#include "absl/flags/flag.h"

ABSL_FLAG(bool, skip_address_map, false, "Leave the address map out of thread-stack summaries.");
ABSL_FLAG(bool, dump_all_maps_on_failure, false, "Dump every memory map on failure.");
ABSL_FLAG(bool, install_signal_handlers, false, "Install the failure signal handlers.");
ABSL_FLAG(std::string, install_named_signal_handlers, "failure,profiling,stackdump",
          "The signal handlers to install, by name.");
ABSL_FLAG(bool, use_alternate_stack_for_signal_handlers, true,
          "Run signal handlers on the alternate signal stack.");
ABSL_FLAG(bool, alarm_on_failure, true, "Set an alarm while the failure handler runs.");

namespace base {
namespace internal {

std::atomic<int32_t> failed_tid{-1};

}  // namespace internal
}  // namespace base

bool ShouldInstallDefaultSignalHandler(absl::string_view /*signal_name*/, int /*signal_number*/) {
  return false;
}

bool UseAlternateStackForSignal(int /*signal_number*/) { return false; }

// glibc computes SIGRTMIN at run time because it reserves some real-time signals for itself, so
// this value cannot serve as a compile-time constant or case label.
int RunInThreadSignalNumber() { return SIGRTMIN + 3; }

// Thread ids are positive, so the idle value -1 matches no caller.
bool InFailureSignalHandler() {
  return base::internal::failed_tid.load(std::memory_order_acquire) ==
         static_cast<int32_t>(absl::base_internal::GetTID());
}

bool IsFailureSignalHandlerRunning() {
  return base::internal::failed_tid.load(std::memory_order_acquire) != -1;
}
