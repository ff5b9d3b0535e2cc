// Work to run when the process fails. Any part of the process may register a
// callback; a fatal log record runs every registered callback once, on the
// failing thread, before the process ends.
//
//   void DumpRing(FailureContext context) { ... context.arg ... }
//   int ticket = RunOnFailure(DumpRing, ring);
//   ...
//   CancelRunOnFailure(ticket);   // no longer wanted
//
// Two lists are kept: one for callbacks that are safe inside a signal handler
// and one for the rest. Tickets count up across both lists, from 1. Beside
// them: one crash-data callback, the debugger hook (which on this platform
// only reports that debugging is not supported: no debugger command is ever
// run), the failure handler's flags and settings, and the report of
// process-state changes.
#ifndef TOLVA_BASE_LOGGING_FAILURE_CALLBACKS_H_
#define TOLVA_BASE_LOGGING_FAILURE_CALLBACKS_H_

#include <atomic>
#include <csignal>
#include <cstdint>
#include <string>

#include "absl/flags/declare.h"
#include "absl/strings/string_view.h"
#include "base/flags/process_state.h"

// When true, failure callbacks that would dump diagnostics (the debug event
// ring) stay quiet.
ABSL_DECLARE_FLAG(bool, suppress_failure_output);
// Must stay empty: any other value ends the process, since no debugger is
// started on this platform.
ABSL_DECLARE_FLAG(std::string, debugger_command);
ABSL_DECLARE_FLAG(bool, infinite_loop_on_signal);       // false
ABSL_DECLARE_FLAG(int32_t, stacktrace_timeout);         // 300
ABSL_DECLARE_FLAG(bool, test_indicate_sighandler_done);  // false
ABSL_DECLARE_FLAG(int32_t, coredump_timeout);           // 300

// What a failure callback receives.
struct FailureContext {
  int signo;           // the failure's signal, 0 for a fatal log record
  siginfo_t* siginfo;  // may be null
  void* ucontext;      // may be null
  void* arg;           // the pointer given at registration
};

using FailureCallback = void (*)(FailureContext);

// Appends to the general list and returns the entry's ticket.
int RunOnFailure(FailureCallback function, void* arg);
// Appends to the signal-safe list and returns the entry's ticket.
int RunSignalSafeOnFailure(FailureCallback function, void* arg);

// Remove every entry of the list that holds `ticket`; true when one was removed.
bool CancelRunOnFailure(int ticket);
bool CancelRunSignalSafeOnFailure(int ticket);

// The invoker name a fatal-signal handler passes to InvokeDebugger; it is
// compared by address.
extern const char kFailureSignalHandlerName[];

// With an empty debugger_command (the only value this platform accepts),
// only a fatal-signal handler with OSTRAND_DEBUG_ON_FAILURE set gets as far
// as InvokeDebuggerWithCommand, which logs. Dies when `invoker_name` is null.
void InvokeDebugger(const char* invoker_name);
// Logs at ERROR that starting a debugger is not supported; runs nothing.
void InvokeDebuggerWithCommand(const char* command, const char* invoker_name);

// The process's hook for dumping every thread's stack from a failure
// handler, given the signal context; DefaultStackDumper does nothing.
using StackDumper = void (*)(void* ucontext);
void DefaultStackDumper(void* ucontext);
extern std::atomic<StackDumper> thread_stack_dumper;

// The alternate signal stack a thread needs: 128 KiB rounded up to whole
// pages (no allocator on this platform asks for more).
int GetRequiredAlternateSignalStackSize();
// False: threads set up no alternate signal stack.
bool UseAlternateSignalHandlerStack();
int GetMainThreadPid();
void SetStackContentsNumWordsInFailureHandlerForTesting(int num_words);

namespace base {

// What the crash-data callback receives.
struct CrashData {
  siginfo_t* siginfo;
  void* ucontext;
  int signo;
  int detail;  // passed through from the failure handler

  // Stores the one callback; a later call replaces it, null clears it.
  static void SetCallback(void (*callback)(const CrashData*));
};

namespace process_state {

// Logs at verbosity 1 "Process state change notification: <name> <detail>";
// false, with nothing logged, for a null message.
bool ReportChange(const NotificationMessage* message, const char* detail);

}  // namespace process_state

namespace internal {

// Whether a debugger command names only the remote-debugging agent, its
// switches and its options with plain values.
bool DebuggerCommandFollowsAllowedPattern(absl::string_view command);

// Passes the stack of a signal context (null: the calling stack) to
// Abseil's debug stack-trace hook, writing to standard error; nothing when
// no hook is set.
void EmitSymbolizerURL(void* ucontext);

// Runs the crash-data callback at most once. Takes no lock.
void ExecuteCrashDataCallback(int signo, siginfo_t* siginfo, void* ucontext, int detail);

enum IsSafeType { UNSAFE = 0, SAFE = 1 };

// Runs the list of that kind in registration order. Each list runs at most
// once: it is taken away by the run, and later registrations start a new one.
// Takes no lock, so a failure handler may call it.
void ExecuteFailureCallbacks(int signo, siginfo_t* siginfo, void* ucontext, IsSafeType safe);

}  // namespace internal
}  // namespace base

#endif  // TOLVA_BASE_LOGGING_FAILURE_CALLBACKS_H_
