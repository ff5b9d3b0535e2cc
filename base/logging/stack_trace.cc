/*
 * Turns stacks into text: glibc's backtrace() collects the calling stack, Abseil's unwinder the
 * stack of a signal context, and the lines go out through a writer callback. Ordinary dumps are
 * formatted here, while the signal-context dump leaves that to Abseil. Two flags steer the output,
 * and their update callbacks copy the values into an atomic and into Abseil's log settings.
 * Functions that capture the calling stack add their own frame to the skip count, so they have to
 * keep a real frame of their own.
 */
#include "base/logging/stack_trace.h"

#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <vector>

#include "absl/base/attributes.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/debugging/internal/examine_stack.h"
#include "absl/debugging/stacktrace.h"
#include "absl/debugging/symbolize.h"
#include "absl/flags/flag.h"
#include "absl/log/internal/globals.h"

namespace base {
namespace {

// Fits "0x" and 16 hex digits, a full 64-bit address. Shorter ones are padded on the left: 0x1234
// has 6 characters and gets 12 spaces.
constexpr int kAddressWidth = 18;

// The flag's value, kept where a signal handler can read it.
std::atomic<bool> symbolize_cached{true};

}  // namespace
}  // namespace base

namespace {

// Abseil runs this when the callback is registered and again on each change of the flag, so both
// copies start out equal to the flag.
void OnSymbolizeStacktraceChange() {
  const bool on = absl::GetFlag(FLAGS_symbolize_stacktrace);
  base::symbolize_cached.store(on, std::memory_order_release);
  absl::log_internal::EnableSymbolizeLogStackTrace(on);
}

void OnDumpStackFramesLimitChange() {
  absl::log_internal::SetMaxFramesInLogStackTrace(absl::GetFlag(FLAGS_dump_stack_frames_limit));
}

}  // namespace

ABSL_FLAG(bool, symbolize_stacktrace, true, "Print symbol names in stack dumps.")
    .OnUpdate(OnSymbolizeStacktraceChange);
ABSL_FLAG(int32_t, dump_stack_frames_limit, 128, "The most frames a stack dump prints.")
    .OnUpdate(OnDumpStackFramesLimitChange);

namespace base {
namespace {

std::atomic<bool> process_is_dying{false};

// Return addresses of the calling stack, without this function's frame and
// `skip` more. glibc's unwinder is used because it reads the unwind tables:
// Abseil's x86 unwinder follows frame pointers, which optimised builds omit.
ABSL_ATTRIBUTE_NOINLINE ABSL_ATTRIBUTE_NO_TAIL_CALL int CollectFrames(void** out, int max_frames,
                                                                      int skip) {
  if (max_frames <= 0) return 0;
  // A sanitizer's wrapper around backtrace() adds its own frame ahead of
  // ours: the caller's frame is found by its return address.
  constexpr int kWrapperFrames = 4;
  // Leaves room for max_frames after the largest possible cut: this frame, the wrapper's frames
  // and the skipped ones. With max_frames 32 and skip 1 that is 38 entries.
  const int wanted = max_frames + skip + 1 + kWrapperFrames;
  // This allocates, which is why the signal-handler dump does not go through here.
  std::vector<void*> frames(wanted);
  const int depth = backtrace(frames.data(), wanted);
  void* const caller = __builtin_return_address(0);
  // Without a wrapper, entry 0 is this function and entry 1 its caller. Four wrapper frames move
  // the caller to entry 5, the last one the search looks at; if nothing matches, 1 stands.
  int caller_frame = 1;
  for (int i = 0; i < std::min(depth, kWrapperFrames + 2); ++i) {
    if (frames[i] == caller) {
      caller_frame = i;
      break;
    }
  }
  // Clamping to depth makes a skip beyond the end of the stack give a count of 0 rather than a
  // negative one. With depth 10, caller_frame 1 and skip 2, copying starts at entry 3 and at most
  // 7 addresses remain.
  const int first = std::min(depth, caller_frame + skip);
  const int count = std::min(depth - first, max_frames);
  std::copy_n(frames.begin() + first, count, out);
  return count;
}

void WriteFrameLine(void* address, bool symbolize, DebugWriter* writer, void* arg) {
  if (!symbolize) {
    char line[100];
    std::snprintf(line, sizeof(line), "    @ %*p\n", kAddressWidth, address);
    writer(line, arg);
    return;
  }
  char symbol[1024];
  const char* name = "(unknown)";
  // A return address points after the call: look up the calling
  // instruction first.
  if (absl::Symbolize(static_cast<char*>(address) - 1, symbol, sizeof(symbol)) ||
      absl::Symbolize(address, symbol, sizeof(symbol))) {
    name = symbol;
  }
  char line[1024];
  std::snprintf(line, sizeof(line), "    @ %*p  %s\n", kAddressWidth, address, name);
  writer(line, arg);
}

}  // namespace

void DebugWriteToStderr(const char* text, void* /*arg*/) {
  absl::raw_logging_internal::AsyncSignalSafeWriteToStderr(text, std::strlen(text));
}

void DebugWriteToStream(const char* text, void* arg) {
  *static_cast<std::ostream*>(arg) << text;
}

void DebugWriteToFile(const char* text, void* arg) {
  std::fwrite(text, 1, std::strlen(text), static_cast<FILE*>(arg));
}

void DebugWriteToString(const char* text, void* arg) {
  static_cast<std::string*>(arg)->append(text);
}

// The frame-limit flag is not applied here: the caller's depth alone decides how many lines are
// written, and a depth of 0 writes none.
void DumpPCAndStackTrace(void* pc, void* const* stack, int depth, DebugWriter* writer,
                         void* arg) {
  if (pc != nullptr) WriteFrameLine(pc, absl::GetFlag(FLAGS_symbolize_stacktrace), writer, arg);
  for (int i = 0; i < depth; ++i) {
    WriteFrameLine(stack[i], absl::GetFlag(FLAGS_symbolize_stacktrace), writer, arg);
  }
}

void DumpPCAndStackTraceForSignalHandler(void* ucontext, DebugWriter* writer, void* arg) {
  void* const pc = absl::debugging_internal::GetProgramCounter(ucontext);
  // Entry 0 is kept free for the program counter handed to the hook.
  constexpr int kMaxFrames = 128;
  // Fixed arrays, because a signal handler must not call malloc.
  void* stack[kMaxFrames];
  int sizes[kMaxFrames];
  const int limit = absl::GetFlag(FLAGS_dump_stack_frames_limit);
  // One of the 128 slots belongs to the program counter: a limit of 128 or more gives 127 frames,
  // 5 gives 4, and 0 or less gives 0.
  const int max_depth = std::max(0, limit <= kMaxFrames ? limit - 1 : kMaxFrames - 1);
  int min_dropped_frames = 0;
  const int depth = absl::GetStackFramesWithContext(stack + 1, sizes + 1, max_depth, 1, ucontext,
                                                    &min_dropped_frames);
  const bool symbolize = symbolize_cached.load(std::memory_order_acquire);
  absl::debugging_internal::DumpPCAndFrameSizesAndStackTrace(
      pc, stack + 1, sizes + 1, depth, min_dropped_frames, symbolize, writer, arg);
  absl::debugging_internal::SymbolizeUrlEmitter hook =
      absl::debugging_internal::GetDebugStackTraceHook();
  if (hook == nullptr) return;
  if (pc != nullptr) {
    // Entry 0 is filled only when there is a program counter, hence depth + 1 here; the other
    // branch starts at stack + 1 to pass over the unset entry.
    stack[0] = pc;
    hook(stack, depth + 1, writer, arg);
  } else {
    hook(stack + 1, depth, writer, arg);
  }
}

void DumpAddressMap(DebugWriter* /*writer*/, void* /*arg*/) {}

void DumpRegisterContext(void* /*context*/, DebugWriter* writer, void* arg) {
  writer("Register dump on this platform in not yet supported\n", arg);
}

void* GetSP(void* /*context*/) { return nullptr; }

// The extra 1 passed to CollectFrames stands for this function's own frame, so skip 0 starts at
// the caller. Were this function inlined or its frame reused by a tail call, the count would
// swallow one of the caller's frames instead.
ABSL_ATTRIBUTE_NOINLINE ABSL_ATTRIBUTE_NO_TAIL_CALL void DumpStackTrace(int skip,
                                                                        DebugWriter* writer,
                                                                        void* arg) {
  const int limit = absl::GetFlag(FLAGS_dump_stack_frames_limit);
  // Must come before the vector: a negative limit would convert to a huge size.
  if (limit <= 0) return;
  std::vector<void*> frames(limit);
  const int depth = CollectFrames(frames.data(), limit, skip + 1);
  const bool symbolize = symbolize_cached.load(std::memory_order_acquire);
  for (int i = 0; i < depth; ++i) WriteFrameLine(frames[i], symbolize, writer, arg);
}

ABSL_ATTRIBUTE_NOINLINE ABSL_ATTRIBUTE_NO_TAIL_CALL std::string CurrentStackTrace() {
  std::string text = "Stack trace:\n";
  // Skips CurrentStackTrace itself, so the first line is its caller.
  DumpStackTrace(1, DebugWriteToString, &text);
  return text;
}

// A stack deeper than kMaxDepth loses its outermost frames. Capturing again does not clear the
// array, so entries at or past depth may be left over from an earlier capture.
ABSL_ATTRIBUTE_NOINLINE ABSL_ATTRIBUTE_NO_TAIL_CALL int SavedStackTrace::CreateCurrent(int skip) {
  depth = CollectFrames(stack, kMaxDepth, skip + 1);
  return depth;
}

bool ProcessIsDying() { return process_is_dying.load(std::memory_order_acquire); }

// The release store pairs with the acquire load in ProcessIsDying: a thread that sees true also
// sees what was written before the mark was set.
void SignalThatProcessIsDying() { process_is_dying.store(true, std::memory_order_release); }

}  // namespace base
