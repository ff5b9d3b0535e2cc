/*
 * Checks stack capture, the printed layout and the writers. Real traces are tested through the
 * names and number of their frames, since actual addresses vary, while the exact layout is tested
 * with made-up addresses. Tests that change flags hold a FlagSaver, which restores them when the
 * test ends.
 */
#include "base/stack_trace.h"

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "absl/base/attributes.h"
#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/strings/str_split.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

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
  // The header, one frame and the empty piece after the final newline make three, so this proves
  // that a frame was printed.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_THAT(lines[1], HasSubstr("TraceFromNamedFunction"));
  EXPECT_THAT(trace, Not(HasSubstr("CollectFrames")));
}

TEST(StackTraceTest, CurrentStackTraceKeepsHeaderWhenNoFrameIsPrinted) {
  absl::FlagSaver saver;
  absl::SetFlag(&FLAGS_dump_stack_frames_limit, 0);
  EXPECT_EQ(CurrentStackTrace(), "Stack trace:\n");
}

TEST(StackTraceTest, DumpLinesFollowTheFixedLayout) {
  absl::FlagSaver saver;
  void* stack[2] = {reinterpret_cast<void*>(0x1234), reinterpret_cast<void*>(0xabcdef)};
  std::string text;

  DumpPCAndStackTrace(nullptr, stack, 0, DebugWriteToString, &text);
  EXPECT_EQ(text, "");

  // With symbols off, the text depends on the addresses alone.
  absl::SetFlag(&FLAGS_symbolize_stacktrace, false);
  DumpPCAndStackTrace(reinterpret_cast<void*>(0x10), stack, 2, DebugWriteToString, &text);
  EXPECT_EQ(text,
            "    @               0x10\n"
            "    @             0x1234\n"
            "    @           0xabcdef\n");

  absl::SetFlag(&FLAGS_symbolize_stacktrace, true);
  text.clear();
  DumpPCAndStackTrace(nullptr, stack, 1, DebugWriteToString, &text);
  // No symbol covers this address, so the placeholder name is printed.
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
    static ABSL_ATTRIBUTE_NOINLINE int Down(int n, SavedStackTrace* trace) {
      if (n == 0) {
        trace->CreateCurrent(0);
        return trace->depth;
      }
      int depth = Down(n - 1, trace);
      // The barrier after the call keeps each level a real frame instead of letting the recursion
      // become a loop or tail call.
      asm volatile("" ::: "memory");
      return depth;
    }
  };
  SavedStackTrace trace;
  // Counting from 50 down to 0 gives 51 frames of Down, more than the trace holds, so the depth
  // must stop at the limit.
  EXPECT_EQ(Recurse::Down(50, &trace), SavedStackTrace::kMaxDepth);
  for (void* frame : trace.stack) EXPECT_NE(frame, nullptr);

  SavedStackTrace shallow;
  shallow.CreateCurrent(0);
  EXPECT_GT(shallow.depth, 0);
  EXPECT_LT(shallow.depth, SavedStackTrace::kMaxDepth);
}

// The exit code tells what happened: 2 if the flag was already set at the start, 3 if the other
// thread did not see it, 0 if both checks passed.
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

}  // namespace
}  // namespace base
