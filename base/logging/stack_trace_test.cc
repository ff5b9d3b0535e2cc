/*
 * Checks stack dumps, saved traces, the dying mark and the signal-handler answers, mostly by
 * collecting output in a string through DebugWriteToString and comparing its layout. Tests that
 * change flags hold an absl::FlagSaver, which restores the values when the test ends. The debug
 * hook and failed_tid have no such guard and are put back by hand. The dying mark cannot be taken
 * back, so it is set in a child process.
 */
#include "base/logging/stack_trace.h"

#include <ucontext.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "absl/base/attributes.h"
#include "absl/base/internal/sysinfo.h"
#include "absl/debugging/internal/examine_stack.h"
#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/log/internal/globals.h"
#include "absl/strings/match.h"
#include "absl/strings/str_split.h"
#include "base/logging/signal_handler_settings.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Gives the trace a known name to look for; if inlined, this function would have no frame to
// report.
ABSL_ATTRIBUTE_NOINLINE std::string TraceFromNamedFunction() {
  std::string trace = CurrentStackTrace();
  // Keeps the call from becoming a tail call, which would drop this frame.
  asm volatile("" ::: "memory");
  return trace;
}

TEST(StackTraceTest, CurrentStackTraceStartsWithHeaderAndNamesCallers) {
  const std::string trace = TraceFromNamedFunction();
  EXPECT_THAT(trace, StartsWith("Stack trace:\n"));
  // The dumper's own frames are skipped: the first frame is the caller's.
  std::vector<std::string> lines = absl::StrSplit(trace, '\n');
  // The header, at least one frame line, and the empty piece that StrSplit yields after the final
  // newline.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_THAT(lines[1], HasSubstr("TraceFromNamedFunction"));
  EXPECT_THAT(trace, Not(HasSubstr("CollectFrames")));
}

TEST(StackTraceTest, CurrentStackTraceKeepsHeaderWhenNoFrameIsPrinted) {
  absl::FlagSaver saver;
  // With limit 0, DumpStackTrace returns before capturing anything, but CurrentStackTrace has
  // already put the header into the text.
  absl::SetFlag(&FLAGS_dump_stack_frames_limit, 0);
  EXPECT_EQ(CurrentStackTrace(), "Stack trace:\n");
}

TEST(StackTraceTest, DumpLinesFollowTheFixedLayout) {
  absl::FlagSaver saver;
  // Invented addresses that belong to no loaded function, so the symbolised line further down has
  // to read "(unknown)".
  void* stack[2] = {reinterpret_cast<void*>(0x1234), reinterpret_cast<void*>(0xabcdef)};
  std::string text;

  // With a null program counter and depth 0 the writer is not called at all, although stack has
  // entries.
  DumpPCAndStackTrace(nullptr, stack, 0, DebugWriteToString, &text);
  EXPECT_EQ(text, "");

  absl::SetFlag(&FLAGS_symbolize_stacktrace, false);
  // The program counter comes first and is laid out like a frame. 0x10 has 4 characters, so 14
  // spaces pad it to 18 columns.
  DumpPCAndStackTrace(reinterpret_cast<void*>(0x10), stack, 2, DebugWriteToString, &text);
  EXPECT_EQ(text,
            "    @               0x10\n"
            "    @             0x1234\n"
            "    @           0xabcdef\n");

  absl::SetFlag(&FLAGS_symbolize_stacktrace, true);
  // DebugWriteToString appends, so the earlier lines have to go first.
  text.clear();
  DumpPCAndStackTrace(nullptr, stack, 1, DebugWriteToString, &text);
  EXPECT_EQ(text, "    @             0x1234  (unknown)\n");
}

TEST(StackTraceTest, WritersReachTheirTargets) {
  std::ostringstream stream;
  DebugWriteToStream("to stream", &stream);
  EXPECT_EQ(stream.str(), "to stream");
  std::string text = "a";
  DebugWriteToString("b", &text);
  EXPECT_EQ(text, "ab");
}

TEST(StackTraceTest, SavedTraceHoldsAtMost32Frames) {
  struct Recurse {
    // Each level needs a real frame: the asm statement after the recursive call keeps the compiler
    // from turning it into a tail call or a loop.
    static ABSL_ATTRIBUTE_NOINLINE int Down(int n, SavedStackTrace* trace) {
      if (n == 0) {
        trace->CreateCurrent(0);
        return trace->depth;
      }
      int depth = Down(n - 1, trace);
      asm volatile("" ::: "memory");
      return depth;
    }
  };
  SavedStackTrace trace;
  // Down(50) to Down(0) make 51 frames, more than the 32 a trace holds, so the capture has to stop
  // at kMaxDepth.
  EXPECT_EQ(Recurse::Down(50, &trace), SavedStackTrace::kMaxDepth);
  // The array starts out all null, so a non-null entry in every slot shows that the capture filled
  // it completely.
  for (void* frame : trace.stack) EXPECT_NE(frame, nullptr);

  SavedStackTrace shallow;
  EXPECT_EQ(shallow.CreateCurrent(0), shallow.depth);
  EXPECT_GT(shallow.depth, 0);
  // Called straight from the test body, the stack is short enough to fit without being cut.
  EXPECT_LT(shallow.depth, SavedStackTrace::kMaxDepth);
}

// The child's exit code tells which step failed: 2 if the mark was set before anyone signalled, 3
// if the second thread did not see it, 0 if both held. std::_Exit ends the child without running
// static destructors or atexit handlers.
TEST(StackTraceTest, ProcessIsDyingOnceSignalledOnEveryThread) {
  // Signalling is for good, so it runs in a child process.
  EXPECT_EXIT(
      {
        if (ProcessIsDying()) std::_Exit(2);
        SignalThatProcessIsDying();
        std::atomic<bool> seen{false};
        std::thread([&] { seen = ProcessIsDying(); }).join();
        std::_Exit(seen ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

TEST(StackTraceTest, TraceSettingsReachTheLoggingLayer) {
  absl::FlagSaver saver;
  EXPECT_TRUE(absl::log_internal::ShouldSymbolizeLogStackTrace());
  EXPECT_EQ(absl::log_internal::MaxFramesInLogStackTrace(), 128);
  // SetFlag runs the flag's update callback before it returns, so the new value can be checked in
  // the logging layer right away.
  absl::SetFlag(&FLAGS_symbolize_stacktrace, false);
  absl::SetFlag(&FLAGS_dump_stack_frames_limit, 5);
  EXPECT_FALSE(absl::log_internal::ShouldSymbolizeLogStackTrace());
  EXPECT_EQ(absl::log_internal::MaxFramesInLogStackTrace(), 5);

  // The cached setting steers the dump of the calling stack.
  std::string text;
  DumpStackTrace(0, DebugWriteToString, &text);
  std::vector<std::string> lines = absl::StrSplit(text, '\n', absl::SkipEmpty());
  ASSERT_FALSE(lines.empty());
  // The limit of 5 set above applies to this dump as well.
  EXPECT_LE(lines.size(), 5u);
  for (const std::string& line : lines) {
    EXPECT_TRUE(absl::StartsWith(line, "    @ ")) << line;
    // 6 characters for "    @ " and 18 for the padded address.
    EXPECT_EQ(line.size(), 6u + 18u) << line;  // no symbol after the address
  }
}

// Starting at -1 makes the later check for at least 1 fail if the hook never ran.
std::atomic<int> hook_depth{-1};
std::atomic<void*> hook_first{nullptr};

void RecordingStackTraceHook(void* const stack[], int depth,
                             absl::debugging_internal::OutputWriter* writer, void* arg) {
  hook_depth = depth;
  hook_first = depth > 0 ? stack[0] : nullptr;
  // Writing through the received writer and arg shows that both were passed on, and marks where in
  // the text the hook ran.
  writer("hook ran\n", arg);
}

TEST(StackTraceTest, SignalHandlerDumpStartsWithTheProgramCounterAndCallsTheHook) {
  ucontext_t context;
  // getcontext() fills the context from the running thread, so the handler path can be tested
  // without raising a signal.
  ASSERT_EQ(getcontext(&context), 0);
  void* const pc = absl::debugging_internal::GetProgramCounter(&context);
  ASSERT_NE(pc, nullptr);

  std::string text;
  // The first dump runs with no hook registered and must leave no trace of one.
  DumpPCAndStackTraceForSignalHandler(&context, DebugWriteToString, &text);
  EXPECT_TRUE(absl::StartsWith(text, "PC: @ ")) << text;
  EXPECT_THAT(text, Not(HasSubstr("hook ran")));

  absl::debugging_internal::RegisterDebugStackTraceHook(RecordingStackTraceHook);
  text.clear();
  DumpPCAndStackTraceForSignalHandler(&context, DebugWriteToString, &text);
  // The hook is process-wide, so it is removed as soon as the dump is done.
  absl::debugging_internal::RegisterDebugStackTraceHook(nullptr);
  EXPECT_THAT(text, testing::EndsWith("hook ran\n"));
  // Holds even if the unwinder finds no frame, because the program counter counts as one entry.
  EXPECT_GE(hook_depth.load(), 1);
  EXPECT_EQ(hook_first.load(), pc);  // the program counter leads the addresses
}

TEST(SignalHandlerSettingsTest, FixedAnswersOfThisPlatform) {
  std::string text;
  DumpAddressMap(DebugWriteToString, &text);
  EXPECT_EQ(text, "");
  DumpRegisterContext(nullptr, DebugWriteToString, &text);
  EXPECT_EQ(text, "Register dump on this platform in not yet supported\n");
  EXPECT_EQ(GetSP(nullptr), nullptr);
  EXPECT_FALSE(ShouldInstallDefaultSignalHandler("failure", 11));
  EXPECT_FALSE(UseAlternateStackForSignal(11));
  EXPECT_FALSE(IsFailureSignalHandlerRunning());
  EXPECT_FALSE(InFailureSignalHandler());
  EXPECT_EQ(absl::GetFlag(FLAGS_install_named_signal_handlers), "failure,profiling,stackdump");
  EXPECT_FALSE(absl::GetFlag(FLAGS_skip_address_map));
}

TEST(SignalHandlerSettingsTest, HandlerThreadIsTheOneRecorded) {
  // Plays the part of a running handler by recording this thread's id; the second thread has
  // another id and must get false.
  base::internal::failed_tid = static_cast<int32_t>(absl::base_internal::GetTID());
  // Starts as true, so the later false can only come from the thread's own answer.
  bool other_thread_in_handler = true;
  std::thread([&] { other_thread_in_handler = InFailureSignalHandler(); }).join();
  EXPECT_TRUE(InFailureSignalHandler());
  EXPECT_TRUE(IsFailureSignalHandlerRunning());
  EXPECT_FALSE(other_thread_in_handler);
  // Back to the idle value, since other tests expect no handler to be running.
  base::internal::failed_tid = -1;
  EXPECT_FALSE(IsFailureSignalHandlerRunning());
}

}  // namespace
}  // namespace base
