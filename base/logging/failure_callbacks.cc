/*
 * Keeps two lists of failure callbacks and runs them when the process dies. A registration first
 * makes sure that a log sink is installed, then appends to its list under a mutex; a fatal log
 * record reaches that sink, which runs the signal-safe list and then the general one. A run takes
 * no lock: it exchanges the list pointer for null, so two threads failing together cannot both run
 * a list. The crash-data callback is taken from its slot in the same way. The debugger part checks
 * its settings but starts nothing.
 */
#include "base/logging/failure_callbacks.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "absl/base/const_init.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/internal/spinlock.h"
#include "absl/base/log_severity.h"
#include "absl/debugging/internal/examine_stack.h"
#include "absl/debugging/stacktrace.h"
#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_split.h"
#include "absl/synchronization/mutex.h"
#include "base/flags/build_data.h"
#include "base/sync/call_once.h"
#include "base/memory/ignore_leak.h"
#include "base/logging/stack_trace.h"

namespace {

// The stored debugger command; it can only ever be empty here, since the
// flag's change callback refuses any other value.
ABSL_CONST_INIT absl::base_internal::SpinLock debugger_lock(
    absl::kConstInit, absl::base_internal::SCHEDULE_KERNEL_ONLY);
char debugger_command[1024] ABSL_GUARDED_BY(debugger_lock) = "";

// Set in the environment of a process that runs as a cluster task.
constexpr char kClusterTaskVariable[] = "TOLVA_CLUSTER_TASK";

// Declared ahead because the flag definition below names it, while its body reads that same flag.
void OnDebuggerCommandChange();

}  // namespace

ABSL_FLAG(bool, suppress_failure_output, false,
          "Failure callbacks do not dump diagnostics such as the debug event "
          "ring.");
ABSL_FLAG(std::string, debugger_command, "",
          "Not supported on this platform: must stay empty.")
    .OnUpdate(OnDebuggerCommandChange);
ABSL_FLAG(bool, infinite_loop_on_signal, false, "Loop forever in the failure handler.");
ABSL_FLAG(int32_t, stacktrace_timeout, 300, "Seconds the failure handler may spend on traces.");
ABSL_FLAG(bool, test_indicate_sighandler_done, false,
          "Say on standard error when the failure handler is done.");
ABSL_FLAG(int32_t, coredump_timeout, 300, "Seconds the failure handler waits for a core dump.");

namespace {

// Runs when the flag is set. A non-empty value ends the process on either path; the first check
// merely gives a more exact message for a verifiable build running as a cluster task.
void OnDebuggerCommandChange() {
  const std::string cmd = absl::GetFlag(FLAGS_debugger_command);
  if (!cmd.empty() && TOLVAx_BuildData::VerifiableBuild() &&
      std::getenv(kClusterTaskVariable) != nullptr &&
      !base::internal::DebuggerCommandFollowsAllowedPattern(cmd)) {
    LOG(QFATAL) << "--debugger_command is not allowed for verifiable binaries running as a "
                   "cluster task, except to start the remote-debugging agent";
  }
  QCHECK(cmd.empty()) << "--debugger_command is not supported on this platform";
  absl::base_internal::SpinLockHolder holder(&debugger_lock);
  CHECK(cmd.size() < sizeof(debugger_command));
  // The extra byte is the terminating NUL, which is why the size has to be strictly below that of
  // the buffer.
  std::memcpy(debugger_command, cmd.c_str(), cmd.size() + 1);
}

// A single slot that is emptied by exchange, so of several failing threads one at most gets the
// callback.
std::atomic<void (*)(const base::CrashData*)> crash_data_callback{nullptr};

// The remote-debugging agent and what may follow it on its command line.
constexpr char kRemoteDebugAgentPath[] = "/usr/libexec/tolva/remote_debug_agent";
// These are compared with a whole piece of the command. The wait variable is therefore accepted
// with the value 0 and no other.
constexpr absl::string_view kAllowedDebuggerWords[] = {
    "--rollout",
    "--norollout",
    "--justification_required",
    "--nojustification_required",
    "INVOKE_DEBUGGER_WAIT_FOR_ATTACH=0",
    kRemoteDebugAgentPath,
};
constexpr absl::string_view kAllowedDebuggerOptions[] = {
    "listen_port",  "listen_address", "attach_pid",  "attach_timeout", "wait_for_client",
    "session_name", "log_level",      "log_dir",     "symbol_path",    "source_root",
    "core_file",    "max_frames",     "thread_filter", "break_on_start", "output_format",
};

// Takes off one surrounding pair of quotes and then looks at each character. An empty value
// passes, quoted or not. A lone opening quote, as in "ab without its end, is not taken off and
// fails as a character.
bool IsPlainOptionValue(absl::string_view value) {
  // The length test keeps a single quote character from counting as both ends of a pair.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return std::all_of(value.begin(), value.end(), [](char c) {
    return absl::ascii_isalnum(static_cast<unsigned char>(c)) ||
           std::strchr("%_-./:", c) != nullptr;
  });
}

bool IsAllowedDebuggerPiece(absl::string_view piece) {
  for (absl::string_view word : kAllowedDebuggerWords) {
    if (piece == word) return true;
  }
  std::vector<absl::string_view> parts = absl::StrSplit(piece, '=');
  // Exactly one equals sign is required: "listen_port=a=b" splits into three parts and an empty
  // piece into one, so both are refused, while "session_name=" gives a name and an empty value.
  if (parts.size() != 2) return false;
  for (absl::string_view name : kAllowedDebuggerOptions) {
    if (parts[0] == name) return IsPlainOptionValue(parts[1]);
  }
  return false;
}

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
ABSL_CONST_INIT absl::Mutex failure_mutex(absl::kConstInit);
// Shared by both lists, so a ticket number is not handed out twice and cancelling it in the wrong
// list finds nothing.
int ticket_number ABSL_GUARDED_BY(failure_mutex) = 0;

// A fatal log record is a failure of the process: the log layer hands the
// record to every sink before it aborts, and this sink runs the callbacks.
class FatalLogFailureHook : public absl::LogSink {
 public:
  void Send(const absl::LogEntry& entry) override {
    if (entry.log_severity() != absl::LogSeverity::kFatal) return;
    base::SignalThatProcessIsDying();
    // No signal is behind a log record, hence signal 0 and null pointers. The signal-safe
    // callbacks go first, so they have run even if one of the general ones crashes.
    base::internal::ExecuteFailureCallbacks(0, nullptr, nullptr, base::internal::SAFE);
    base::internal::ExecuteFailureCallbacks(0, nullptr, nullptr, base::internal::UNSAFE);
  }
};

std::atomic<uint32_t> hook_once{0};

void InstallFatalLogHook() {
  // The registry keeps the bare pointer, so the sink must live as long as the process.
  static FatalLogFailureHook* hook = base::IgnoreLeak(new FatalLogFailureHook);
  absl::AddLogSink(hook);
}

// Takes the list out of its pointer, appends, and puts it back. The mutex keeps a second
// registration from meeting the null left in between; it would start a list of its own, and the
// later store would drop the other one's entries.
int Register(std::atomic<FailureList*>* list_pointer, FailureCallback function, void* arg) {
  base::CallOnce(&hook_once, InstallFatalLogHook);
  absl::MutexLock lock(&failure_mutex);
  FailureList* list = list_pointer->exchange(nullptr, std::memory_order_acq_rel);
  // Null means that nothing was registered yet or that a failure run has already taken the list.
  if (list == nullptr) list = base::IgnoreLeak(new FailureList);
  const int ticket = ++ticket_number;
  // Appending may move the entries to new memory, which no run may see happening. Adding at the
  // end is what makes the run order the registration order.
  list->push_back({function, arg, ticket});
  // The release pairs with the acquire in ExecuteFailureCallbacks, so a run that gets the list
  // also sees the new entry.
  list_pointer->store(list, std::memory_order_release);
  return ticket;
}

bool Cancel(std::atomic<FailureList*>* list_pointer, int ticket) {
  absl::MutexLock lock(&failure_mutex);
  FailureList* list = list_pointer->exchange(nullptr, std::memory_order_acq_rel);
  // The pointer already holds null, so there is nothing to put back.
  if (list == nullptr) return false;
  auto removed = std::remove_if(list->begin(), list->end(),
                                [ticket](const Entry& e) { return e.ticket == ticket; });
  // Has to be worked out before the erase, which invalidates the iterator.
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
  // Raw logging takes no locks and allocates no memory, so it can be used while the process is
  // failing.
  ABSL_RAW_LOG(INFO, "%s",
               safe == SAFE ? "ExecuteFailureCallbacks() safe"
                            : "ExecuteFailureCallbacks() unsafe");
  std::atomic<FailureList*>& list_pointer =
      safe == SAFE ? safe_failure_functions : failure_functions;
  // A list object is never freed: a registration may be holding it.
  FailureList* list = list_pointer.exchange(nullptr, std::memory_order_acq_rel);
  // Null also when a registration or cancellation has the list out at this moment; the run then
  // does without it instead of waiting.
  if (list == nullptr) return;
  // The list is detached by now. A callback that registers another one starts a new list and
  // leaves this loop undisturbed, and a fatal error inside a callback does not run the same list
  // again.
  for (const Entry& entry : *list) {
    entry.function(FailureContext{signo, siginfo, ucontext, entry.arg});
  }
}


void ExecuteCrashDataCallback(int signo, siginfo_t* siginfo, void* ucontext, int detail) {
  void (*callback)(const CrashData*) =
      crash_data_callback.exchange(nullptr, std::memory_order_acq_rel);
  if (callback == nullptr) return;
  // The members stand in another order than the parameters. The record lives on this stack frame,
  // so the callback must not keep its address.
  const CrashData data{siginfo, ucontext, signo, detail};
  callback(&data);
}

bool DebuggerCommandFollowsAllowedPattern(absl::string_view command) {
  // Splits at every single space, so a doubled or trailing space yields an empty piece and refuses
  // the command. An empty command is one empty piece and is refused too.
  for (absl::string_view piece : absl::StrSplit(command, ' ')) {
    if (!IsAllowedDebuggerPiece(piece)) return false;
  }
  return true;
}

void EmitSymbolizerURL(void* ucontext) {
  absl::debugging_internal::SymbolizeUrlEmitter hook =
      absl::debugging_internal::GetDebugStackTraceHook();
  if (hook == nullptr) return;
  constexpr int kMaxFrames = 32;
  // Entry 0 is kept free for the program counter.
  void* stack[kMaxFrames + 1];
  // Writes from the second slot on and skips this function's own frame.
  const int depth = absl::GetStackTraceWithContext(stack + 1, kMaxFrames, 1, ucontext, nullptr);
  void* const pc = absl::debugging_internal::GetProgramCounter(ucontext);
  if (pc != nullptr) {
    stack[0] = pc;
    // With a program counter the hook gets up to 33 entries; otherwise the unset first slot is
    // passed over and it gets up to 32.
    hook(stack, depth + 1, base::DebugWriteToStderr, nullptr);
  } else {
    hook(stack + 1, depth, base::DebugWriteToStderr, nullptr);
  }
}

}  // namespace internal

void CrashData::SetCallback(void (*callback)(const CrashData*)) {
  crash_data_callback.store(callback, std::memory_order_release);
}

namespace process_state {

bool ReportChange(const NotificationMessage* message, const char* detail) {
  if (message == nullptr) return false;
  // A null detail prints as nothing, which leaves the line ending in a space. The true returned
  // below says that there was a message, not that verbosity 1 was on.
  VLOG(1) << "Process state change notification: " << message->name << " "
          << (detail == nullptr ? "" : detail);
  return true;
}

}  // namespace process_state
}  // namespace base

extern const char kFailureSignalHandlerName[] = "FailureSignalHandler";

// Prefers the stored command and falls back to the environment variable, which counts just for the
// failure signal handler.
void InvokeDebugger(const char* invoker_name) {
  CHECK(invoker_name != nullptr);
  char command[sizeof(debugger_command)];
  {
    absl::base_internal::SpinLockHolder holder(&debugger_lock);
    // Copied out so that the spin lock is not held while the command is acted on.
    std::memcpy(command, debugger_command, sizeof(command));
  }
  if (command[0] != '\0') {
    InvokeDebuggerWithCommand(command, invoker_name);
    return;
  }
  const char* on_failure = std::getenv("OSTRAND_DEBUG_ON_FAILURE");
  // Compares addresses, not text: an equal string stored elsewhere does not match.
  if (on_failure == nullptr || invoker_name != kFailureSignalHandlerName ||
      on_failure[0] == '\0') {
    return;
  }
  if (TOLVAx_BuildData::VerifiableBuild() && std::getenv(kClusterTaskVariable) != nullptr) {
    ABSL_RAW_LOG(ERROR,
                 "Not invoking the debugger command: verifiable binaries running as a cluster "
                 "task do not start debuggers");
    return;
  }
  // The doubled percent signs leave a literal %f and %p in the result, so "gdb" becomes "gdb %f
  // %p". Text too long for the buffer is cut off.
  std::snprintf(command, sizeof(command), "%s %%f %%p", on_failure);
  InvokeDebuggerWithCommand(command, invoker_name);
}

void InvokeDebuggerWithCommand(const char* /*command*/, const char* /*invoker_name*/) {
  LOG(ERROR) << "InvokeDebuggerWithCommand" << " called but not supported (fork not available).";
}

void DefaultStackDumper(void* /*ucontext*/) {}

std::atomic<StackDumper> thread_stack_dumper{DefaultStackDumper};

int GetRequiredAlternateSignalStackSize() {
  // No allocator property asks for a multiple of the size here.
  static const int size = [] {
    constexpr long kMinimum = 128 * 1024;
    const long page = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure; this also keeps zero out of the division below.
    if (page <= 0) return static_cast<int>(kMinimum);
    // Rounds up to whole pages: 4096-byte pages give 135167 / 4096 = 32 pages, again 131072 bytes,
    // while a page of 256 KiB would give 262144.
    return static_cast<int>((kMinimum + page - 1) / page * page);
  }();
  return size;
}

bool UseAlternateSignalHandlerStack() { return false; }

int GetMainThreadPid() { return static_cast<int>(getpid()); }

void SetStackContentsNumWordsInFailureHandlerForTesting(int /*num_words*/) {}
