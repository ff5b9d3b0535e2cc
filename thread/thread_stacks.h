// Stacks of all live threads, for diagnostics. Each thread's stack is taken
// inside that thread by run-in-thread signalling and printed with its name,
// status, fiber name, notes and creator stack:
//
//   --- Thread 7f3a9c5ff640 (name: translate/4711) stack: ---
//   status: decoding
//   note: batch 3 of 8
//        0x55d0c2a1b2c3 0x55d0c2a1b000 ...
//         creator: 0x55d0c2a10000 ...
//   ---- Processed 5 threads ----
//
// Where run-in-thread has no signal handler (this platform), every other
// thread prints its header and "status: could not fetch stack trace" and is
// counted in the "No stack trace for" line; the calling thread's own stack
// is always taken.
//
//   Thread_DumpStacks();                        // to standard error
//   Thread_ExtractStacks(&my_writer);
//
// The signal-safe entry points only try locks and print nothing when they
// cannot have them at once.
#ifndef TOLVA_THREAD_THREAD_STACKS_H_
#define TOLVA_THREAD_THREAD_STACKS_H_

#include <ucontext.h>

#include <cstdint>

#include "absl/flags/declare.h"
#include "absl/time/time.h"
#include "thread/live_thread.h"

ABSL_DECLARE_FLAG(bool, stacktrace_skip_waiting_threads);  // false
ABSL_DECLARE_FLAG(int32_t, exit_timeout_seconds);          // 30; 180 in a cluster task
ABSL_DECLARE_FLAG(bool, watch_pthread_manager);            // false
ABSL_DECLARE_FLAG(bool, watch_thread_liveness);            // false

// One thread's state as captured.
struct StackTrace {
  static constexpr int kMaxDepth = 64;
  static constexpr int kMaxStatus = 999;
  static constexpr int kMaxFiberName = 63;

  void* pcs[kMaxDepth];
  int depth;
  uint8_t wait_state;   // 1: waiting for work
  int64_t stack_size;   // bytes; 0 when unknown
  int64_t stack_usage;  // bytes; 0 when unknown
  ucontext_t context;   // the signal context the stack was taken in
  char status[kMaxStatus + 1];
  char fiber_name[kMaxFiberName + 1];
  uint64_t notes_version;
  uint64_t request_root_id;
  int64_t request_start_unix_nanos;
};

// Copies min(depth, max) addresses to `out`; returns the count.
int StackTrace_GetPCs(const StackTrace* trace, int max, const void** out);
const ucontext_t* StackTrace_GetUContext(const StackTrace* trace);
uint64_t StackTrace_GetCensusRootId(const StackTrace* trace);
absl::Time StackTrace_GetRequestStartTime(const StackTrace* trace);
int64_t StackTrace_GetStackSize(const StackTrace* trace);
int64_t StackTrace_GetStackUsage(const StackTrace* trace);

// What a ThreadStackWriter may be told about a write; nothing yet.
struct ThreadStackWriterOptions {};

class ThreadStackWriter {
 public:
  virtual ~ThreadStackWriter() = default;
  virtual void Write(const char* text, int length) = 0;
  virtual void Write(const char* text, int length, const ThreadStackWriterOptions& /*options*/) {
    Write(text, length);
  }
};

class StderrThreadStackWriter : public ThreadStackWriter {
 public:
  void Write(const char* text, int length) override;
};

// One log record per write.
class LogErrorThreadStackWriter : public ThreadStackWriter {
 public:
  void Write(const char* text, int length) override;
};
class LogWarningThreadStackWriter : public ThreadStackWriter {
 public:
  void Write(const char* text, int length) override;
};

// A base::DebugWriter over a ThreadStackWriter (passed as `writer`).
void ThreadDebugWriter(const char* text, void* writer);

// One extraction: which threads, and what to call with each one's trace
// (null when it could not be taken).
struct Thread_ProcessStackTracesArg {
  void (*callback)(void* arg, const LiveThread* thread, const StackTrace* trace) = nullptr;
  void* callback_arg = nullptr;
  // The thread, its fiber name and status (null without a trace), the trace
  // and the creator stack.
  void (*thread_callback)(void* arg, const LiveThread* thread, const char* fiber_name,
                          const char* status, const StackTrace* trace,
                          const void* const* creator_stack, int creator_depth) = nullptr;
  void* thread_callback_arg = nullptr;
  // Null: every thread.
  bool (*picker)(void* arg, const LiveThread* thread) = nullptr;
  void* picker_arg = nullptr;
  int ms = 10;  // how long to wait for each thread's answer
  bool signal_safe = false;
  // The calling thread's signal context, when the extraction runs in a
  // signal handler; null otherwise.
  void* ucontext = nullptr;
};

// Runs an extraction; answers how many threads' stacks were not taken, or
// -1 when the signal-safe form found the registry busy.
int Thread_ProcessStackTraces(const Thread_ProcessStackTracesArg& arg);

// All threads' stacks as raw addresses, with the summary lines.
void Thread_DumpStacks();
void Thread_ExtractStacks(ThreadStackWriter* writer);
// The same from a signal handler: nothing is printed when another dump
// holds the shared buffer.
void Thread_SignalSafe_DumpStacks();
void Thread_SignalSafe_DumpStacksTo(ThreadStackWriter* writer);
// The failure handler's all-threads dump, given the failing thread's signal
// context: symbolised unless --symbolize_stacktrace is false.
void ThreadStackDumper(void* signal_context);

// Installs ThreadStackDumper as the process's all-threads dump hook, once,
// when run-in-thread has its signal handler. Every Thread::Start calls it.
void Thread_InitStacksIfNecessary();

namespace thread {
namespace internal {

// When an embedding interpreter registers a lookup of the thread holding
// its global lock, dumps name that thread; -1 from the lookup: none.
void SetInterpreterLockHolderLookup(int64_t (*lookup)());
// Writes the lock-holder line through `writer` when there is one to name.
void WriteInterpreterLockHolder(void (*writer)(const char* text, void* arg), void* arg);

// Starts the exit-timeout watcher and the liveness watcher, once each, when
// their flags are set. Every Thread::Start calls it.
void StartWatchersIfNecessary();

}  // namespace internal
}  // namespace thread

#endif  // TOLVA_THREAD_THREAD_STACKS_H_
