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
// and one for the rest. Tickets count up across both lists, from 1.
#ifndef TOLVA_BASE_FAILURE_CALLBACKS_H_
#define TOLVA_BASE_FAILURE_CALLBACKS_H_

#include <csignal>

#include "absl/flags/declare.h"

// When true, failure callbacks that would dump diagnostics (the debug event
// ring) stay quiet.
ABSL_DECLARE_FLAG(bool, suppress_failure_output);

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

namespace base {
namespace internal {

enum IsSafeType { UNSAFE = 0, SAFE = 1 };

// Runs the list of that kind in registration order. Each list runs at most
// once: it is taken away by the run, and later registrations start a new one.
// Takes no lock, so a failure handler may call it.
void ExecuteFailureCallbacks(int signo, siginfo_t* siginfo, void* ucontext, IsSafeType safe);

}  // namespace internal
}  // namespace base

#endif  // TOLVA_BASE_FAILURE_CALLBACKS_H_
