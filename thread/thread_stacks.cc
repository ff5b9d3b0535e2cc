/*
 * Collects the stacks of all live threads and prints them through a ThreadStackWriter. The dump
 * entry points lead to DumpStacks, which has Thread_ProcessStackTraces visit each thread with
 * ExtractOne; that fills a trace, directly for the calling thread and through RunInThread for the
 * others, and passes it to PrintStackTrace. Ordinary dumps format into a buffer on their own
 * stack. Signal-safe dumps share one static buffer behind a try-lock and use the signal-safe
 * variants of the visit and capture calls. Thread_InitStacksIfNecessary prepares the unwinder and
 * installs the dumper ahead of time.
 */
#include "thread/thread_stacks.h"

#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <string>

#include "absl/base/attributes.h"
#include "absl/base/const_init.h"
#include "absl/flags/flag.h"
#include "absl/log/log.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "base/context/context.h"
#include "base/logging/failure_callbacks.h"
#include "base/sync/fiber_name.h"
#include "base/logging/raw_printer.h"
#include "base/logging/signal_handler_settings.h"
#include "base/logging/stack_trace.h"
#include "thread/run_in_thread.h"
#include "thread/wait_state.h"

ABSL_FLAG(bool, stacktrace_skip_waiting_threads, false,
          "Leave threads waiting for work out of thread-stack dumps.");

namespace {

constexpr int kPrintBufferSize = 2048;
constexpr char kNoStackStatus[] = "could not fetch stack trace";

// The program counter a signal context carries; null when it has none.
void* ProgramCounter(const ucontext_t* context) {
#if defined(__x86_64__)
  return reinterpret_cast<void*>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return reinterpret_cast<void*>(context->uc_mcontext.pc);
#else
  (void)context;
  return nullptr;
#endif
}

template <size_t N>
void CopyText(char (&out)[N], absl::string_view text) {
  // Longer text is cut to leave room for the terminator: with N = 4, "abcdef" becomes "abc".
  const size_t n = text.size() < N - 1 ? text.size() : N - 1;
  if (n > 0) std::memcpy(out, text.data(), n);  // an empty view may hold null
  out[n] = '\0';
}

// Return addresses of the calling stack into `out`, without this function's
// frame and `skip` more; when `pc` is not null and found on the way (the
// interrupted code of a signal context), from there on instead. glibc's
// unwinder reads the unwind tables and steps through signal frames;
// Abseil's follows frame pointers, which optimised code omits. No heap.
ABSL_ATTRIBUTE_NOINLINE ABSL_ATTRIBUTE_NO_TAIL_CALL int WalkStack(void** out, int max, int skip,
                                                                  void* pc) {
  // Headroom for skipped frames, so that a full-depth trace still fits after they are dropped. The
  // extra slot is for this function's own frame.
  constexpr int kMaxSkipped = 32;
  void* frames[StackTrace::kMaxDepth + kMaxSkipped + 1];
  const int wanted = std::min(max + skip + 1, static_cast<int>(std::size(frames)));
  const int depth = backtrace(frames, wanted);
  // With max = 10 and skip = 4 the walk asks for 15 frames and starts at index 5, leaving 10.
  // Clamping to depth makes a stack shallower than the skip yield zero frames instead of a
  // negative count.
  int first = std::min(depth, skip + 1);
  if (pc != nullptr) {
    // A match replaces the skip count: found at index 7 of 15, the trace starts there and has 8
    // entries. This drops the signal-handling frames above the interrupted code.
    for (int i = 0; i < depth; ++i) {
      if (frames[i] == pc) {
        first = i;
        break;
      }
    }
  }
  const int count = std::min(depth - first, max);
  for (int i = 0; i < count; ++i) out[i] = frames[first + i];
  return count;
}

// Captures the calling thread's state; `context` may be null. Takes no
// lock and does not allocate.
ABSL_ATTRIBUTE_NOINLINE void FillStackTrace(StackTrace* trace, const ucontext_t* context,
                                            int skip) {
  if (context != nullptr) {
    std::memcpy(&trace->context, context, sizeof(trace->context));
  } else {
    // Extraction reuses one trace for every thread, so each field must be written each time or the
    // previous thread's values would show.
    std::memset(&trace->context, 0, sizeof(trace->context));
  }
  void* pc = context != nullptr ? ProgramCounter(context) : nullptr;
  int depth;
  if (pc != nullptr) {
    trace->pcs[0] = pc;
    // The added 1 accounts for this function's own frame, on top of the frames the caller asked to
    // skip.
    depth = WalkStack(trace->pcs, StackTrace::kMaxDepth, skip + 1, pc);
    if (depth == 0 || trace->pcs[0] != pc) {
      // The walk did not pass the interrupted code: keep it first anyway.
      depth = 1 + WalkStack(trace->pcs + 1, StackTrace::kMaxDepth - 1, skip + 1, nullptr);
      // The first walk may have overwritten slot 0 with another address, so pc is put back. The
      // second walk filled the slots from 1 on.
      trace->pcs[0] = pc;
    }
  } else {
    depth = WalkStack(trace->pcs, StackTrace::kMaxDepth, skip + 1, nullptr);
  }
  // The interrupted address can appear twice at the top. The second copy is removed: P, P, A, B
  // with depth 4 becomes P, A, B with depth 3.
  if (depth >= 2 && trace->pcs[0] == trace->pcs[1]) {
    std::memmove(trace->pcs + 1, trace->pcs + 2, sizeof(void*) * (depth - 2));
    --depth;
  }
  trace->depth = depth;
  const char* status = base::CurrentThreadStatus();
  CopyText(trace->status, status != nullptr ? status : "");
  CopyText(trace->fiber_name, base::InternalGetCurrentFiberName());
  // A thread without a live-thread record gets zero for both its notes version and its wait state.
  const LiveThread* me = Thread_GetMyLiveThread();
  trace->notes_version = me != nullptr ? LiveThread_NotesVersion(me) : 0;
  trace->wait_state =
      me != nullptr ? static_cast<uint8_t>(thread::GetWaitState(LiveThread_Identity(me))) : 0;
  // Zero means unknown here; PrintStackTrace leaves out the stack-use line when the size is zero.
  trace->stack_size = 0;
  trace->stack_usage = 0;
  // No request-root exporter on this platform.
  trace->request_root_id = 0;
  trace->request_start_unix_nanos = 0;
}

// The first walk loads the unwinder, which a signal handler must not do.
void PrimeStackWalk() {
  static std::atomic<bool> primed{false};
  if (primed.load(std::memory_order_acquire)) return;
  void* frames[2];
  backtrace(frames, 2);
  // Set only after the walk, so a caller who sees true knows the unwinder is loaded. Two threads
  // arriving together may both walk, which does no harm.
  primed.store(true, std::memory_order_release);
}

// Runs inside the target thread's signal handler.
void CaptureInThread(void* arg, ucontext_t* context, const LiveThread* /*thread*/) {
  // The skip count decides the starting frame only when the walk does not meet the interrupted pc.
  FillStackTrace(static_cast<StackTrace*>(arg), context, 3);
}

struct Extraction {
  const Thread_ProcessStackTracesArg* request;
  const LiveThread* me;
  int missing = 0;
  // One trace serves every visited thread, so a callback must copy whatever it wants to keep
  // before it returns.
  StackTrace trace;
};

void ExtractOne(void* arg, const LiveThread* thread) {
  auto* extraction = static_cast<Extraction*>(arg);
  const Thread_ProcessStackTracesArg& request = *extraction->request;
  // Threads the picker turns down are neither captured nor counted as missing.
  if (request.picker != nullptr && !request.picker(request.picker_arg, thread)) return;
  if (request.callback == nullptr && request.thread_callback == nullptr) return;
  StackTrace* trace = &extraction->trace;
  bool taken;
  // The calling thread captures itself without going through RunInThread. A supplied signal
  // context makes its trace begin at the interrupted code.
  if (thread == extraction->me) {
    FillStackTrace(trace, static_cast<const ucontext_t*>(request.ucontext), 4);
    taken = true;
  } else if (request.signal_safe) {
    taken = RunInThread::Instance()->TryRun(thread, CaptureInThread, trace, request.ms);
  } else {
    taken = RunInThread::Instance()->Run(thread, CaptureInThread, trace, request.ms);
  }
  if (!taken) ++extraction->missing;
  // A failed capture still reaches the callbacks, with a null trace, so the thread is listed even
  // without a stack.
  const StackTrace* result = taken ? trace : nullptr;
  if (request.callback != nullptr) request.callback(request.callback_arg, thread, result);
  if (request.thread_callback != nullptr) {
    const void* creator[LiveThread::kMaxCreatorStackDepth];
    const int creator_depth =
        LiveThread_CreatorStack(thread, LiveThread::kMaxCreatorStackDepth, creator);
    request.thread_callback(request.thread_callback_arg, thread,
                            taken ? trace->fiber_name : nullptr, taken ? trace->status : nullptr,
                            result, creator, creator_depth);
  }
}

// The state of one dump.
struct Printer {
  ThreadStackWriter* writer;
  bool raw;
  bool skip_waiting;
  char* buf;
  int size;
  int processed = 0;
  int skipped = 0;
};

void PrintNote(void* arg, const char* text) {
  static_cast<base::RawPrinter*>(arg)->Printf("note: %s\n", text);
}

void PrintStackTrace(void* arg, const LiveThread* thread, const StackTrace* trace) {
  auto* printer = static_cast<Printer*>(arg);
  // Counted before the skip test, so the total includes skipped threads: 10 threads with 8 waiting
  // gives "Processed 10" and "Skipped printing 8".
  ++printer->processed;
  // A thread whose capture failed is always printed, as its wait state is unknown.
  if (printer->skip_waiting && trace != nullptr &&
      trace->wait_state == static_cast<uint8_t>(thread::WaitState::kWaitingForWork)) {
    ++printer->skipped;
    return;
  }
  const int depth = trace != nullptr ? trace->depth : 0;
  const char* status = trace != nullptr ? trace->status : kNoStackStatus;
  // Notes are read now, but the stack was taken earlier. A changed version means that the two may
  // describe different moments.
  const bool notes_out_of_date =
      trace != nullptr && LiveThread_NotesVersion(thread) != trace->notes_version;

  base::RawPrinter out(printer->buf, printer->size);
  out.Printf("--- Thread %lx (name: %s) stack: ---\n",
             static_cast<unsigned long>(LiveThread_Pthread_TID(thread)), LiveThread_Name(thread));
  if (trace != nullptr && trace->stack_size > 0) {
    // A known size with zero usage means the usage was not measured, and prints as "?".
    if (trace->stack_usage > 0) {
      out.Printf("stack used: %d KiB of %d KiB\n", static_cast<int>(trace->stack_usage / 1024),
                 static_cast<int>(trace->stack_size / 1024));
    } else {
      out.Printf("stack used: ? of %d KiB\n", static_cast<int>(trace->stack_size / 1024));
    }
  }
  if (trace != nullptr && trace->fiber_name[0] != '\0')
    out.Printf("fiber_name: %s\n", trace->fiber_name);
  if (status[0] != '\0') out.Printf("status: %s\n", status);
  if (trace != nullptr) {
    if (notes_out_of_date)
      out.Printf("notes changed since the stack was taken; they may not match it\n");
    LiveThread_ForEachNoteAsyncSignalSafe(thread, PrintNote, &out);
  }
  const void* creator[LiveThread::kMaxCreatorStackDepth];
  const int creator_depth =
      LiveThread_CreatorStack(thread, LiveThread::kMaxCreatorStackDepth, creator);

  if (printer->raw) {
    if (depth > 0) {
      // Lines of five spaces and " %p" per address, each below 80 columns.
      out.Printf("     ");
      int column = 5;
      for (int i = 0; i < depth; ++i) {
        char address[32];
        base::RawPrinter one(address, sizeof(address));
        one.Printf(" %p", trace->pcs[i]);
        // An address such as 0x7f0123456789 takes 15 columns with its space. Four bring the column
        // from 5 to 65, and a fifth would reach 80, so it starts a new line.
        if (column + one.length() >= 80) {
          out.Printf("\n     ");
          column = 5;
        }
        out.Printf("%s", address);
        column += one.length();
      }
      out.Printf("\n");
    }
    if (creator_depth > 0) {
      out.Printf("      creator:");
      for (int i = 0; i < creator_depth; ++i) out.Printf(" %p", creator[i]);
      out.Printf("\n");
    }
    // In raw mode the header, stack and creator go out in a single write.
    printer->writer->Write(out.text(), out.length());
    return;
  }
  // The header must be written before the symbolized stack, which goes straight to the writer, and
  // before the creator line below, which reuses the same buffer.
  printer->writer->Write(out.text(), out.length());
  if (depth > 0) {
    base::DumpPCAndStackTrace(nullptr, trace->pcs, depth, ThreadDebugWriter, printer->writer);
  }
  if (creator_depth > 0) {
    base::RawPrinter line(printer->buf, printer->size);
    line.Printf("creator:");
    for (int i = 0; i < creator_depth; ++i) line.Printf(" %p", creator[i]);
    line.Printf("\n");
    printer->writer->Write(line.text(), line.length());
  }
}

void WriteSummaryLine(ThreadStackWriter* writer, const char* text) {
  writer->Write(text, static_cast<int>(std::strlen(text)));
}

void DumpStacks(ThreadStackWriter* writer, bool raw, bool signal_safe, char* buf, int size,
                void* ucontext, bool write_address_map) {
  Printer printer{writer, raw, absl::GetFlag(FLAGS_stacktrace_skip_waiting_threads), buf, size};
  Thread_ProcessStackTracesArg request;
  request.callback = PrintStackTrace;
  request.callback_arg = &printer;
  request.ms = 10;
  request.signal_safe = signal_safe;
  request.ucontext = ucontext;
  const int missing = Thread_ProcessStackTraces(request);

  char line[100];
  // The summary lines share `line`, so each is written out before the next printer starts over in
  // it.
  base::RawPrinter processed(line, sizeof(line));
  processed.Printf("---- Processed %d threads ----\n", printer.processed);
  WriteSummaryLine(writer, line);
  if (printer.skipped > 0) {
    base::RawPrinter skipped(line, sizeof(line));
    skipped.Printf("---- Skipped printing %d uninteresting threads waiting for work ----\n",
                   printer.skipped);
    WriteSummaryLine(writer, line);
  }
  // -1 means the threads could not be visited, so the dump ends here without the address map or
  // the lock holder.
  if (missing == -1) return;
  if (missing > 0) {
    base::RawPrinter none(line, sizeof(line));
    none.Printf("---- No stack trace for %d threads ----\n", missing);
    WriteSummaryLine(writer, line);
  }
  if (write_address_map) base::DumpAddressMap(ThreadDebugWriter, writer);
  thread::internal::WriteInterpreterLockHolder(ThreadDebugWriter, writer);
}

// The buffer of the signal-safe entry points.
ABSL_CONST_INIT absl::Mutex shared_print_mu(absl::kConstInit);
char shared_print_buffer[kPrintBufferSize];

void SignalSafeDump(ThreadStackWriter* writer, bool raw, void* ucontext, bool write_address_map) {
  // Waiting here could hang forever if a signal interrupted the thread that holds the lock. A dump
  // requested while another is running therefore prints nothing.
  if (!shared_print_mu.TryLock()) return;
  DumpStacks(writer, raw, true, shared_print_buffer, sizeof(shared_print_buffer), ucontext,
             write_address_map);
  shared_print_mu.Unlock();
}

std::atomic<int64_t (*)()> interpreter_lock_holder{nullptr};

}  // namespace

int StackTrace_GetPCs(const StackTrace* trace, int max, const void** out) {
  const int count = trace->depth < max ? trace->depth : max;
  for (int i = 0; i < count; ++i) out[i] = trace->pcs[i];
  // A negative `max` copies nothing and returns 0; a depth of 5 with a `max` of 3 returns 3.
  return count < 0 ? 0 : count;
}

const ucontext_t* StackTrace_GetUContext(const StackTrace* trace) { return &trace->context; }

uint64_t StackTrace_GetCensusRootId(const StackTrace* trace) { return trace->request_root_id; }

absl::Time StackTrace_GetRequestStartTime(const StackTrace* trace) {
  // FillStackTrace stores 0, which comes back as the Unix epoch.
  return absl::FromUnixNanos(trace->request_start_unix_nanos);
}

int64_t StackTrace_GetStackSize(const StackTrace* trace) { return trace->stack_size; }

int64_t StackTrace_GetStackUsage(const StackTrace* trace) { return trace->stack_usage; }

void StderrThreadStackWriter::Write(const char* text, int length) {
  while (length > 0) {
    // A write may take only part of the text: if 60 of 100 bytes go out, the loop goes on with the
    // other 40. A result of zero or below ends it and drops the rest.
    const ssize_t written = write(STDERR_FILENO, text, static_cast<size_t>(length));
    if (written <= 0) return;
    text += written;
    length -= static_cast<int>(written);
  }
}

void LogErrorThreadStackWriter::Write(const char* text, int length) {
  LOG(ERROR) << absl::string_view(text, static_cast<size_t>(length));
}

void LogWarningThreadStackWriter::Write(const char* text, int length) {
  LOG(WARNING) << absl::string_view(text, static_cast<size_t>(length));
}

void ThreadDebugWriter(const char* text, void* writer) {
  static_cast<ThreadStackWriter*>(writer)->Write(text, static_cast<int>(std::strlen(text)));
}

int Thread_ProcessStackTraces(const Thread_ProcessStackTracesArg& arg) {
  PrimeStackWalk();
  Extraction extraction{&arg, Thread_GetMyLiveThread()};
  if (arg.signal_safe) {
    // -1 stands apart from the count of threads without a trace, which starts at 0.
    if (!thread::internal::VisitLiveThreadsSignalSafe(ExtractOne, &extraction)) return -1;
  } else {
    thread::internal::VisitLiveThreads(ExtractOne, &extraction);
  }
  return extraction.missing;
}

void Thread_DumpStacks() {
  StderrThreadStackWriter writer;
  Thread_ExtractStacks(&writer);
}

void Thread_ExtractStacks(ThreadStackWriter* writer) {
  // A buffer per call lets ordinary dumps on several threads run without sharing state, unlike the
  // signal-safe path.
  char buf[kPrintBufferSize];
  DumpStacks(writer, true, false, buf, sizeof(buf), nullptr, true);
}

void Thread_SignalSafe_DumpStacks() {
  StderrThreadStackWriter writer;
  Thread_SignalSafe_DumpStacksTo(&writer);
}

void Thread_SignalSafe_DumpStacksTo(ThreadStackWriter* writer) {
  SignalSafeDump(writer, true, nullptr, true);
}

void ThreadStackDumper(void* signal_context) {
  LogWarningThreadStackWriter writer;
  // Addresses stay raw unless symbolizing is switched on. The signal context lets the calling
  // thread's trace start where it was interrupted.
  SignalSafeDump(&writer, !absl::GetFlag(FLAGS_symbolize_stacktrace), signal_context,
                 !absl::GetFlag(FLAGS_skip_address_map));
}

void Thread_InitStacksIfNecessary() {
  static std::atomic<bool> done{false};
  // The load is the cheap path for later calls; the exchange lets exactly one caller through to do
  // the setup.
  if (done.load(std::memory_order_acquire) || done.exchange(true, std::memory_order_acq_rel)) {
    return;
  }
  PrimeStackWalk();
  // Touched here so that the instance is set up in ordinary code, before a signal handler needs
  // it.
  RunInThread::Instance();
  // The dumper is published only if the capture mechanism is registered, as other threads' stacks
  // are taken through it.
  if (RunInThread::IsRegistered()) {
    thread_stack_dumper.store(ThreadStackDumper, std::memory_order_release);
  }
}

namespace thread {
namespace internal {

void SetInterpreterLockHolderLookup(int64_t (*lookup)()) {
  interpreter_lock_holder.store(lookup, std::memory_order_release);
}

void WriteInterpreterLockHolder(void (*writer)(const char* text, void* arg), void* arg) {
  int64_t (*lookup)() = interpreter_lock_holder.load(std::memory_order_acquire);
  // Until a lookup has been set, dumps say nothing about the interpreter lock. A holder of -1
  // likewise prints no line.
  if (lookup == nullptr) return;
  const int64_t holder = lookup();
  if (holder == -1) return;
  char line[100];
  base::RawPrinter out(line, sizeof(line));
  out.Printf("Interpreter lock held by thread %llx\n", static_cast<unsigned long long>(holder));
  writer(line, arg);
}

}  // namespace internal
}  // namespace thread
