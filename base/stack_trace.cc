/*
 * Captures the calling stack as return addresses and prints it, one line per address, through a
 * writer callback whose `arg` carries the destination. CurrentStackTrace goes through
 * DumpStackTrace, which collects the frames and hands them to DumpPCAndStackTrace for formatting.
 * Each capturing layer adds one to the skip count to hide its own frame, so these functions must
 * be neither inlined nor turned into tail calls. A separate process-wide flag tells threads that
 * the process is dying.
 */
#include "base/stack_trace.h"

#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <vector>

#include "absl/base/attributes.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/debugging/symbolize.h"
#include "absl/flags/flag.h"

ABSL_FLAG(bool, symbolize_stacktrace, true, "Print symbol names in stack dumps.");
// Applies to DumpStackTrace; a depth passed straight to DumpPCAndStackTrace is not cut.
ABSL_FLAG(int32_t, dump_stack_frames_limit, 128, "The most frames a stack dump prints.");

namespace base {
namespace {

// Shorter addresses are padded on the left to this width: 0x10 gets fourteen spaces.
constexpr int kAddressWidth = 18;

std::atomic<bool> process_is_dying{false};

// Return addresses of the calling stack, without this function's frame and
// `skip` more. glibc's unwinder is used because it reads the unwind tables:
// Abseil's x86 unwinder follows frame pointers, which optimised builds omit.
ABSL_ATTRIBUTE_NOINLINE ABSL_ATTRIBUTE_NO_TAIL_CALL int CollectFrames(void** out, int max_frames,
                                                                      int skip) {
  if (max_frames <= 0) return 0;
  // The extra one is this function's own frame. For 32 frames and a skip of 1 it asks for 34 and
  // drops the first two; a stack no deeper than the dropped part gives a count of zero.
  const int wanted = max_frames + skip + 1;
  std::vector<void*> frames(wanted);
  const int depth = backtrace(frames.data(), wanted);
  const int first = std::min(depth, skip + 1);
  const int count = std::min(depth - first, max_frames);
  std::copy_n(frames.begin() + first, count, out);
  return count;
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

void DumpPCAndStackTrace(void* pc, void* const* stack, int depth, DebugWriter* writer,
                         void* arg) {
  auto write_line = [&](void* address) {
    if (absl::GetFlag(FLAGS_symbolize_stacktrace)) {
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
    } else {
      char line[100];
      std::snprintf(line, sizeof(line), "    @ %*p\n", kAddressWidth, address);
      writer(line, arg);
    }
  };
  if (pc != nullptr) write_line(pc);
  for (int i = 0; i < depth; ++i) write_line(stack[i]);
}

ABSL_ATTRIBUTE_NOINLINE ABSL_ATTRIBUTE_NO_TAIL_CALL void DumpStackTrace(int skip,
                                                                        DebugWriter* writer,
                                                                        void* arg) {
  const int limit = absl::GetFlag(FLAGS_dump_stack_frames_limit);
  // Returns before the vector is sized, which would fail with a negative limit.
  if (limit <= 0) return;
  std::vector<void*> frames(limit);
  const int depth = CollectFrames(frames.data(), limit, skip + 1);
  DumpPCAndStackTrace(nullptr, frames.data(), depth, writer, arg);
}

ABSL_ATTRIBUTE_NOINLINE ABSL_ATTRIBUTE_NO_TAIL_CALL std::string CurrentStackTrace() {
  std::string text = "Stack trace:\n";
  // The 1 hides this function; with the frames of DumpStackTrace and CollectFrames dropped too,
  // the trace starts at the caller.
  DumpStackTrace(1, DebugWriteToString, &text);
  return text;
}

ABSL_ATTRIBUTE_NOINLINE ABSL_ATTRIBUTE_NO_TAIL_CALL void SavedStackTrace::CreateCurrent(int skip) {
  depth = CollectFrames(stack, kMaxDepth, skip + 1);
}

// The acquire pairs with the release in the store below, so a thread that reads true also sees
// what was written before the signal.
bool ProcessIsDying() { return process_is_dying.load(std::memory_order_acquire); }

void SignalThatProcessIsDying() { process_is_dying.store(true, std::memory_order_release); }

}  // namespace base
