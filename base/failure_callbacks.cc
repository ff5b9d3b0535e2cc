/*
 * Keeps two lists of failure callbacks, each behind an atomic pointer, and runs them when the
 * process fails. Registering and cancelling take a mutex, detach the list, edit it and put it
 * back; a run detaches the list without the mutex and does not put it back, which is why its
 * entries run at most once. The first registration also installs a log sink that runs the
 * signal-safe list and then the general one on a fatal record.
 */
#include "base/failure_callbacks.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "absl/base/const_init.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/log_severity.h"
#include "absl/debugging/leak_check.h"
#include "absl/flags/flag.h"
#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"
#include "absl/synchronization/mutex.h"
#include "base/call_once.h"
#include "base/stack_trace.h"

// ExecuteFailureCallbacks does not consult this flag. Callbacks still run when it is true, and one
// that dumps diagnostics has to check it itself.
ABSL_FLAG(bool, suppress_failure_output, false,
          "Failure callbacks do not dump diagnostics such as the debug event "
          "ring.");

namespace {

// arg is passed through and never freed here, so it must stay valid until the entry has run or
// been cancelled.
struct Entry {
  FailureCallback function;
  void* arg;
  int ticket;
};
using FailureList = std::vector<Entry>;

// A list is swapped out to null while it changes, so that a failure handler
// running meanwhile sees no list rather than a half-changed one.
std::atomic<FailureList*> safe_failure_functions{nullptr};
std::atomic<FailureList*> failure_functions{nullptr};
// Serializes edits of both lists and the ticket counter. Constant initialization lets static
// initializers elsewhere register callbacks before this file's dynamic initialization.
ABSL_CONST_INIT absl::Mutex failure_mutex(absl::kConstInit);
int ticket_number ABSL_GUARDED_BY(failure_mutex) = 0;

// A fatal log record is a failure of the process: the log layer hands the
// record to every sink before it aborts, and this sink runs the callbacks.
class FatalLogFailureHook : public absl::LogSink {
 public:
  void Send(const absl::LogEntry& entry) override {
    if (entry.log_severity() != absl::LogSeverity::kFatal) return;
    base::SignalThatProcessIsDying();
    base::internal::ExecuteFailureCallbacks(0, nullptr, nullptr, base::internal::SAFE);
    base::internal::ExecuteFailureCallbacks(0, nullptr, nullptr, base::internal::UNSAFE);
  }
};

std::atomic<uint32_t> hook_once{0};

void InstallFatalLogHook() {
  // Leaked on purpose: a registered sink must outlive its registration, and this one is never
  // removed.
  static FatalLogFailureHook* hook = absl::IgnoreLeak(new FatalLogFailureHook);
  absl::AddLogSink(hook);
}

int Register(std::atomic<FailureList*>* list_pointer, FailureCallback function, void* arg) {
  base::CallOnce(&hook_once, InstallFatalLogHook);
  absl::MutexLock lock(&failure_mutex);
  FailureList* list = list_pointer->exchange(nullptr, std::memory_order_acq_rel);
  // With the mutex held no other edit is in progress, so null means that nothing was registered
  // yet or that a run took the list.
  if (list == nullptr) list = absl::IgnoreLeak(new FailureList);
  const int ticket = ++ticket_number;
  list->push_back({function, arg, ticket});
  // The release store pairs with the acquiring exchange in a run, which then sees the complete new
  // entry.
  list_pointer->store(list, std::memory_order_release);
  return ticket;
}

bool Cancel(std::atomic<FailureList*>* list_pointer, int ticket) {
  absl::MutexLock lock(&failure_mutex);
  FailureList* list = list_pointer->exchange(nullptr, std::memory_order_acq_rel);
  if (list == nullptr) return false;
  // remove_if keeps the remaining entries in order, so registration order survives a cancellation.
  // With no match the erase below covers an empty range.
  auto removed = std::remove_if(list->begin(), list->end(),
                                [ticket](const Entry& e) { return e.ticket == ticket; });
  const bool found = removed != list->end();
  list->erase(removed, list->end());
  list_pointer->store(list, std::memory_order_release);
  return found;
}

}  // namespace

int RunOnFailure(FailureCallback function, void* arg) {
  return Register(&failure_functions, function, arg);
}

int RunSignalSafeOnFailure(FailureCallback function, void* arg) {
  return Register(&safe_failure_functions, function, arg);
}

bool CancelRunOnFailure(int ticket) { return Cancel(&failure_functions, ticket); }

bool CancelRunSignalSafeOnFailure(int ticket) { return Cancel(&safe_failure_functions, ticket); }

namespace base {
namespace internal {

void ExecuteFailureCallbacks(int signo, siginfo_t* siginfo, void* ucontext, IsSafeType safe) {
  // Raw logging bypasses the log sinks, so a run started from FatalLogFailureHook::Send does not
  // enter the hook again.
  ABSL_RAW_LOG(INFO, "%s",
               safe == SAFE ? "ExecuteFailureCallbacks() safe" : "ExecuteFailureCallbacks() unsafe");
  std::atomic<FailureList*>& list_pointer =
      safe == SAFE ? safe_failure_functions : failure_functions;
  // A list object is never freed: a registration may be holding it.
  FailureList* list = list_pointer.exchange(nullptr, std::memory_order_acq_rel);
  if (list == nullptr) return;
  // The shared pointer is null during the loop, so a callback that registers another one starts a
  // new list and does not disturb this vector.
  for (const Entry& entry : *list) {
    entry.function(FailureContext{signo, siginfo, ucontext, entry.arg});
  }
}

}  // namespace internal
}  // namespace base
