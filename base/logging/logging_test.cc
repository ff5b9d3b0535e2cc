/*
 * Checks start-up, the counters, the verbosity flags and the routing of Abseil's internal
 * messages. The counter and threshold cases run a helper in a death-test child: it parses
 * arguments, marks the flags parsed, initialises, prints its findings to standard error and exits,
 * and the parent matches that text and the exit code. The later cases run in the test process
 * itself, so the one that parses flags saves them first.
 */
#include "base/logging/logging.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "absl/base/internal/raw_logging.h"
#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/log/globals.h"
#include "absl/log/internal/flags.h"
#include "absl/log/log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "base/flags/commandline.h"
#include "base/flags/commandlineflags.h"
#include "base/logging/logging_support.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/threadsafe_death_test.h"

namespace {

using ::testing::ElementsAre;

// Initialisation and the counters are process-wide and happen once: each
// case runs in a fresh process (threadsafe death tests start the program
// anew).
class LoggingInitTest : public tolva_testing::ThreadsafeDeathTest {};

// Nothing marks the flags parsed in the fresh child, so the check at the top of Initialize()
// fails; in a process where another case had set the mark, it would pass.
TEST_F(LoggingInitTest, InitializeBeforeFlagParsingDies) {
  EXPECT_DEATH(base_logging::Initialize(),
               "Check logging_internal::LoggingFlagsParsed\\(\\) failed: "
               "base_logging::Initialize\\(\\) must be called after flag parsing");
}

void LogAndCount() {
  char prog[] = "prog";
  char* args[] = {prog};
  int argc = 1;
  char** argv = args;
  ParseCommandLineNonHelpFlags(&argc, &argv, /*remove_flags=*/true);
  base_logging::logging_internal::SetLoggingFlagsParsed();
  // Exit code 2 makes a non-null finisher fail the parent's test, which expects 0.
  if (base_logging::Initialize() != nullptr) std::exit(2);
  // Standard error receives exactly the formatted lines that are counted.
  testing::internal::CaptureStderr();
  // Only this one INFO line is captured, so its size can be compared with the INFO byte total;
  // that relies on no earlier INFO message having been counted.
  LOG(INFO) << "one";
  const std::string info_line = testing::internal::GetCapturedStderr();
  LOG(ERROR) << "two";
  LOG(ERROR) << "three";
  using absl::LogSeverity;
  // Out-of-range severities are folded before the lookup: 7 reads the ERROR count, 2, and -1 reads
  // the INFO count, 1.
  std::fprintf(stderr, "counts %lld %lld %lld %lld %lld, info bytes %s\n",
               static_cast<long long>(base_logging::LoggedMessages(LogSeverity::kInfo)),
               static_cast<long long>(base_logging::LoggedMessages(LogSeverity::kWarning)),
               static_cast<long long>(base_logging::LoggedMessages(LogSeverity::kError)),
               static_cast<long long>(base_logging::LoggedMessages(static_cast<LogSeverity>(7))),
               static_cast<long long>(base_logging::LoggedMessages(static_cast<LogSeverity>(-1))),
               base_logging::LoggedBytes(LogSeverity::kInfo) ==
                       static_cast<int64_t>(info_line.size())
                   ? "match"
                   : "differ");
  std::exit(0);
}

TEST_F(LoggingInitTest, CountsMessagesAndBytesBySeverity) {
  EXPECT_EXIT(LogAndCount(), testing::ExitedWithCode(0), "counts 1 0 2 2 1, info bytes match");
}

// Parses the arguments, initialises logging and reports the threshold.
void ParseInitializeAndReport(std::vector<std::string> args, int threshold_before) {
  // Sets a starting value without the command line: with --logtostderr alone and 3 here, a result
  // of 0 shows that this value was not applied.
  absl::SetFlag(&FLAGS_stderrthreshold, threshold_before);
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay unchanged while the parser uses them.
  for (std::string& arg : args) argv.push_back(arg.data());
  int argc = static_cast<int>(argv.size());
  char** argvp = argv.data();
  ParseCommandLineNonHelpFlags(&argc, &argvp, /*remove_flags=*/true);
  base_logging::logging_internal::SetLoggingFlagsParsed();
  base_logging::Initialize();
  std::fprintf(stderr, "threshold %d\n", static_cast<int>(absl::StderrThreshold()));
  std::exit(0);
}

TEST_F(LoggingInitTest, ThresholdFlagCountsWhenGivenBesideLogToStderr) {
  // Each logtostderr flag turns the threshold down to INFO as it is parsed;
  // start-up then applies the threshold that was given with it.
  EXPECT_EXIT(ParseInitializeAndReport({"prog", "--stderrthreshold=2", "--logtostderr"}, 0),
              testing::ExitedWithCode(0), "threshold 2");
  EXPECT_EXIT(ParseInitializeAndReport({"prog", "--stderrthreshold=3", "--alsologtostderr"}, 0),
              testing::ExitedWithCode(0), "threshold 3");
  // Without the threshold on the command line the layer's choice stands.
  EXPECT_EXIT(ParseInitializeAndReport({"prog", "--logtostderr"}, 3), testing::ExitedWithCode(0),
              "threshold 0");
  // Without a logtostderr flag the threshold is the flag's own doing.
  EXPECT_EXIT(ParseInitializeAndReport({"prog", "--stderrthreshold=1"}, 0),
              testing::ExitedWithCode(0), "threshold 1");
}

TEST(LoggingFlagsTest, VerbosityComesFromTheCommandLine) {
  absl::FlagSaver saver;
  char prog[] = "prog", v[] = "--v=3", vmodule[] = "--vmodule=logging_te*=5";
  char* args[] = {prog, v, vmodule};
  int argc = 3;
  char** argv = args;
  ParseCommandLineNonHelpFlags(&argc, &argv, /*remove_flags=*/true);
  EXPECT_TRUE(base::WasPresentOnCommandLine("v"));
  EXPECT_TRUE(base::WasPresentOnCommandLine("vmodule"));
  EXPECT_FALSE(base::WasPresentOnCommandLine("logtostderr"));
  // The pattern logging_te* matches this file's base name without its extension, so it overrides
  // --v here; other.cc does not match and falls back to 3.
  EXPECT_EQ(absl::log_internal::VLogLevelForFile("base/logging/logging_test.cc"), 5);
  EXPECT_EQ(absl::log_internal::VLogLevelForFile("base/other.cc"), 3);
  EXPECT_TRUE(VLOG_IS_ON(5));
  EXPECT_FALSE(VLOG_IS_ON(6));
}

TEST(InternalLogHookTest, AbseilInternalMessagesReachTheLog) {
  LogCapture log;
  // The macro call must stay on the very next line, since the expected line number is counted from
  // here.
  const int line = __LINE__ + 1;
  ABSL_INTERNAL_LOG(WARNING, "from inside Abseil");
  // Severity 9 lies above FATAL and is normalised to ERROR, so this call logs and returns instead
  // of ending the process. The record carries just the base file name.
  VeskAbseilInternalLog::Hook(static_cast<absl::LogSeverity>(9), "dir/elsewhere.cc", 12, "high");
  const std::vector<CapturedLogRecord> records = log.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].severity, absl::LogSeverity::kWarning);
  EXPECT_EQ(records[0].message, "from inside Abseil");
  EXPECT_EQ(records[0].file, "logging_test.cc");
  EXPECT_EQ(records[0].line, line);
  EXPECT_EQ(records[1].severity, absl::LogSeverity::kError);
  EXPECT_EQ(records[1].file, "elsewhere.cc");
  EXPECT_EQ(records[1].line, 12);
}

TEST(LoggingHooksTest, NoRemoteDebugLogging) {
  EXPECT_EQ(InitializeRemoteDebugLogging(), nullptr);
  WorkQueueStatusMessage("ignored");
}

}  // namespace
