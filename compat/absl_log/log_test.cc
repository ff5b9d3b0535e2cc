/*
 * Exercises a logging layer from the outside: tests emit records through the LOG, VLOG and CHECK
 * macros, then compare what arrives at sinks, on stderr or in a formatted buffer with exact
 * expected text. CapturingSink is the usual observer, registered for as long as it is in scope, so
 * a test sees just the records logged during its lifetime. Verbosity levels, thresholds, flags and
 * the sink list are process-wide, so tests put back or clear what would otherwise leak into later
 * ones. Fatal paths run in death-test child processes, whose stderr is matched against a regular
 * expression.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/log/die_if_null.h"
#include "absl/log/flags.h"
#include "absl/log/globals.h"
#include "absl/log/initialize.h"
#include "absl/log/internal/globals.h"
#include "absl/log/internal/log_format.h"
#include "absl/log/log.h"
#include "absl/log/log_sink_registry.h"
#include "absl/status/status.h"
#include "absl/time/civil_time.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/threadsafe_death_test.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Registers itself on construction and unregisters on destruction, so the scope of the object is
// the capture window. Send appends once to each vector, so index i describes the same record in
// all four. Text is copied into strings because the entry's views need not outlive the call to
// Send.
class CapturingSink : public absl::LogSink {
 public:
  CapturingSink() { absl::AddLogSink(this); }
  ~CapturingSink() override { absl::RemoveLogSink(this); }
  void Send(const absl::LogEntry& entry) override {
    messages.emplace_back(entry.text_message());
    severities.push_back(entry.log_severity());
    verbosities.push_back(entry.verbosity());
    prefixed.emplace_back(entry.text_message_with_prefix());
  }
  std::vector<std::string> messages;
  std::vector<absl::LogSeverity> severities;
  std::vector<int> verbosities;
  std::vector<std::string> prefixed;
};

TEST(LogTest, SinkReceivesSeverityMessageAndPrefix) {
  CapturingSink sink;
  LOG(INFO) << "one " << 1;
  LOG(WARNING) << "two";
  LOG(ERROR) << "three";
  LOG_IF(INFO, false) << "never";
  EXPECT_THAT(sink.messages, ElementsAre("one 1", "two", "three"));
  EXPECT_THAT(sink.severities,
              ElementsAre(absl::LogSeverity::kInfo, absl::LogSeverity::kWarning,
                          absl::LogSeverity::kError));
  // Index 1 is the WARNING record. Its prefix opens with the severity letter and closes with "] ",
  // straight before the message.
  EXPECT_THAT(sink.prefixed[1], StartsWith("W"));
  EXPECT_THAT(sink.prefixed[1], HasSubstr("log_test.cc:"));
  EXPECT_THAT(sink.prefixed[1], testing::EndsWith("] two"));
}

// Unlike CapturingSink, this never registers itself, so it receives just the records that name it
// as their target.
class PrivateSink : public absl::LogSink {
 public:
  void Send(const absl::LogEntry& entry) override { messages.emplace_back(entry.text_message()); }
  std::vector<std::string> messages;
};

TEST(LogTest, RecordToOneSinkAlsoOrOnly) {
  CapturingSink registered;
  PrivateSink mine;
  // The temporary message is delivered when it is destroyed at the end of the full statement,
  // after the text has been streamed in, so both sinks can be checked right afterwards.
  absl::log_internal::LogMessage(__FILE__, __LINE__, absl::LogSeverity::kInfo)
          .ToSinkAlso(&mine)
          .stream()
      << "also";
  absl::log_internal::LogMessage(__FILE__, __LINE__, absl::LogSeverity::kInfo)
          .ToSinkOnly(&mine)
          .stream()
      << "only";
  EXPECT_THAT(mine.messages, ElementsAre("also", "only"));
  EXPECT_THAT(registered.messages, ElementsAre("also"));
}

TEST(LogTest, RemovedSinkReceivesNothing) {
  std::vector<std::string> seen;
  {
    CapturingSink sink;
    LOG(INFO) << "a";
    // The messages are copied out here because the sink, and its vectors with it, is gone once the
    // block ends.
    seen = sink.messages;
  }
  CapturingSink other;
  LOG(INFO) << "b";
  EXPECT_THAT(seen, ElementsAre("a"));
  EXPECT_THAT(other.messages, ElementsAre("b"));
}

TEST(LogTest, VlogFollowsGlobalAndPerFileLevels) {
  CapturingSink sink;
  absl::SetGlobalVLogLevel(0);
  VLOG(1) << "hidden";
  // A per-file level is matched against the file's base name without its extension and wins over
  // the global level. With 2 for this file, VLOG(1) and VLOG(2) pass and VLOG(3) does not,
  // although the global level is still 0.
  absl::SetVLogLevel("log_test", 2);
  VLOG(1) << "shown1";
  VLOG(2) << "shown2";
  VLOG(3) << "hidden3";
  absl::SetVLogLevel("other_file", 5);
  EXPECT_EQ(absl::log_internal::VLogLevelForFile("dir/other_file.cc"), 5);
  // No pattern names this file, so the global level of 0 applies.
  EXPECT_EQ(absl::log_internal::VLogLevelForFile("dir/unrelated.cc"), 0);
  absl::SetVLogLevel("log_test", 0);
  VLOG(1) << "hidden again";
  EXPECT_THAT(sink.messages, ElementsAre("shown1", "shown2"));
  EXPECT_THAT(sink.verbosities, ElementsAre(1, 2));
}

// Each macro use keeps its own counter. Seven passes with N=3 log at i = 0, 3 and 6; the third
// loop is a separate site, so it starts afresh and logs at 0 instead of continuing the first
// loop's count.
TEST(LogTest, EveryNAndFirstNCountPerCallSite) {
  CapturingSink sink;
  for (int i = 0; i < 7; ++i) {
    LOG_EVERY_N(INFO, 3) << "every3 " << i;
  }
  for (int i = 0; i < 5; ++i) {
    LOG_FIRST_N(INFO, 2) << "first2 " << i;
  }
  for (int i = 0; i < 2; ++i) {
    LOG_EVERY_N(INFO, 3) << "other site " << i;
  }
  EXPECT_THAT(sink.messages, ElementsAre("every3 0", "every3 3", "every3 6", "first2 0",
                                         "first2 1", "other site 0"));
}

// The streamed operand runs only when a check fails, so the counter must still be 0 at the end.
// ABSL_DIE_IF_NULL hands back its argument, which lets it be used inside an expression.
TEST(LogTest, PassingChecksDoNotEvaluateTheMessage) {
  int evaluated = 0;
  auto side_effect = [&] { return ++evaluated; };
  CHECK(true) << side_effect();
  CHECK_EQ(1, 1) << side_effect();
  CHECK_LT(1, 2) << side_effect();
  CHECK_OK(absl::OkStatus()) << side_effect();
  CHECK_STREQ("a", "a");
  int x = 3;
  EXPECT_EQ(ABSL_DIE_IF_NULL(&x), &x);
  EXPECT_EQ(evaluated, 0);
}

TEST(LogDeathTest, FailedChecksPrintTheirConditionAndValues) {
  int a = 1, b = 2;
  // The patterns are regular expressions, so literal parentheses need escaping. The failure text
  // holds the operands as written in the source, then their values: a == b, then (1 vs. 2).
  EXPECT_DEATH(CHECK(a == b) << "extra", "Check failed: a == b extra");
  EXPECT_DEATH(CHECK_EQ(a, b), "Check failed: a == b \\(1 vs. 2\\)");
  EXPECT_DEATH(CHECK_GT(a, b), "Check failed: a > b \\(1 vs. 2\\)");
  EXPECT_DEATH(CHECK_EQ('x', 'y'), "Check failed: 'x' == 'y' \\('x' vs. 'y'\\)");
  EXPECT_DEATH(CHECK_STREQ("ab", "cd"), "Check failed: \"ab\" == \"cd\" \\(ab vs. cd\\)");
  EXPECT_DEATH(CHECK_OK(absl::InternalError("boom")),
               "Check failed: absl::InternalError\\(\"boom\"\\) is OK \\(INTERNAL: boom\\)");
  EXPECT_DEATH(LOG(FATAL) << "fatal text", "fatal text");
  int* null = nullptr;
  EXPECT_DEATH(ABSL_DIE_IF_NULL(null), "Check failed: null must be non-null");
}

// The missing braces are the point. If LOG expanded to a bare if, the else would attach to that
// inner if, and with flag false nothing would be logged.
TEST(LogTest, DanglingElseBindsToTheCallersIf) {
  CapturingSink sink;
  bool flag = false;
  if (flag)
    LOG(INFO) << "then";
  else
    LOG(INFO) << "else";
  EXPECT_THAT(sink.messages, ElementsAre("else"));
}

TEST(LogFormatTest, PrefixOfPlainAndRawRecords) {
  const absl::Time t =
      absl::FromCivil(absl::CivilSecond(2024, 1, 2, 3, 4, 5), absl::UTCTimeZone()) +
      absl::Microseconds(678901);
  char buf[128];
  size_t n = absl::log_internal::FormatLogPrefix(absl::LogSeverity::kWarning, t, 12345,
                                                 "file.cc", 12,
                                                 absl::log_internal::PrefixFormat::kNotRaw,
                                                 buf, sizeof(buf));
  // Severity letter, month and day, time to the microsecond, then the thread id right-aligned in
  // seven columns after a space: 12345 gets two padding spaces and 7 gets six. The year does not
  // appear.
  EXPECT_EQ(std::string(buf, n), "W0102 03:04:05.678901   12345 file.cc:12] ");
  n = absl::log_internal::FormatLogPrefix(absl::LogSeverity::kInfo, t, 7, "r.cc", 3,
                                          absl::log_internal::PrefixFormat::kRaw, buf,
                                          sizeof(buf));
  EXPECT_EQ(std::string(buf, n), "I0102 03:04:05.678901       7 r.cc:3] RAW: ");
  // A short buffer holds a cut, terminated prefix.
  n = absl::log_internal::FormatLogPrefix(absl::LogSeverity::kInfo, t, 7, "r.cc", 3,
                                          absl::log_internal::PrefixFormat::kRaw, buf, 6);
  // Six bytes hold five characters and the terminator; the returned length leaves the terminator
  // out.
  EXPECT_EQ(n, 5u);
  EXPECT_STREQ(buf, "I0102");
}

TEST(LogGlobalsTest, InitialisedBySwitchAndSigabortTraceSwitch) {
  absl::InitializeLog();
  EXPECT_TRUE(absl::log_internal::IsInitialized());
  // The setter returns the previous value: false on the first call, true on the second, which also
  // restores the starting state.
  EXPECT_FALSE(absl::log_internal::SetSuppressSigabortTrace(true));
  EXPECT_TRUE(absl::log_internal::SuppressSigabortTrace());
  EXPECT_TRUE(absl::log_internal::SetSuppressSigabortTrace(false));
  EXPECT_FALSE(absl::log_internal::SuppressSigabortTrace());
}

// Writes the recorded fatal message when the fatal record reaches the sinks.
class FatalEchoSink : public absl::LogSink {
 public:
  void Send(const absl::LogEntry& entry) override {
    if (entry.log_severity() != absl::LogSeverity::kFatal) return;
    // The message must already be stored when sinks are called, or this would print an empty pair
    // of brackets. The copy gives a terminated string for %s.
    const std::string recorded(absl::log_internal::LastFatalMessage());
    std::fprintf(stderr, "recorded<%s>\n", recorded.c_str());
  }
};

void LogFatalWithEcho() {
  EXPECT_TRUE(absl::log_internal::LastFatalMessage().empty());
  // The sink is left registered and is not deleted, since it has to be alive when LOG(FATAL) ends
  // the process.
  absl::AddLogSink(new FatalEchoSink);
  LOG(FATAL) << "the last words";
}

TEST(LogDeathTest, FatalRecordsAreKept) {
  // The stored message includes the prefix and a trailing newline, hence the \n before the closing
  // bracket.
  EXPECT_DEATH(LogFatalWithEcho(), "recorded<F[0-9]{4} .*log_test.cc:[0-9]+\\] the last words\n>");
}

TEST(LogFlagsTest, VerbosityFlagsDriveTheLayer) {
  // Puts the flags back to their earlier values when the test ends.
  absl::FlagSaver saver;
  CapturingSink sink;
  absl::SetFlag(&FLAGS_vmodule, "");  // drops the levels other tests set by file
  absl::SetFlag(&FLAGS_v, 2);
  EXPECT_TRUE(VLOG_IS_ON(2));
  EXPECT_FALSE(VLOG_IS_ON(3));

  // The ? stands for one character, so log_te?t matches log_test. The entry without a level and
  // the one without a name must not stop the two well-formed ones from applying.
  absl::SetFlag(&FLAGS_vmodule, "log_te?t=4,other=1,broken,=3");
  EXPECT_EQ(absl::log_internal::VLogLevelForFile("dir/log_test.cc"), 4);
  EXPECT_EQ(absl::log_internal::VLogLevelForFile("dir/other.cc"), 1);
  VLOG(4) << "by file";
  // A new value replaces the per-file levels, also those set by code.
  absl::SetVLogLevel("third", 6);
  absl::SetFlag(&FLAGS_vmodule, "other=5");
  // With its pattern gone, this file falls back to FLAGS_v, which is 2, so the VLOG(4) below is
  // dropped.
  EXPECT_EQ(absl::log_internal::VLogLevelForFile("dir/log_test.cc"), 2);
  EXPECT_EQ(absl::log_internal::VLogLevelForFile("dir/third.cc"), 2);
  EXPECT_EQ(absl::log_internal::VLogLevelForFile("dir/other.cc"), 5);
  VLOG(4) << "hidden";
  EXPECT_THAT(sink.messages, ElementsAre("by file"));
}

TEST(LogFlagsTest, SeverityFlagsDriveTheLayer) {
  absl::FlagSaver saver;
  absl::SetFlag(&FLAGS_stderrthreshold, 2);
  EXPECT_EQ(absl::StderrThreshold(), absl::LogSeverityAtLeast::kError);
  absl::SetFlag(&FLAGS_logtostderr, true);
  // The switch works by lowering the threshold to kInfo, overriding the 2 set before; it does not
  // remember the old value.
  EXPECT_EQ(absl::StderrThreshold(), absl::LogSeverityAtLeast::kInfo);
  absl::SetFlag(&FLAGS_stderrthreshold, 3);
  absl::SetFlag(&FLAGS_logtostderr, false);  // turning it off leaves the threshold
  EXPECT_EQ(absl::StderrThreshold(), absl::LogSeverityAtLeast::kFatal);
  absl::SetFlag(&FLAGS_alsologtostderr, true);
  EXPECT_EQ(absl::StderrThreshold(), absl::LogSeverityAtLeast::kInfo);

  CapturingSink sink;
  absl::SetFlag(&FLAGS_minloglevel, 1);
  EXPECT_EQ(absl::MinLogLevel(), absl::LogSeverityAtLeast::kWarning);
  // The minimum level is applied before sinks are reached, so 1 (kWarning) keeps this record from
  // the sink.
  LOG(INFO) << "dropped";
  LOG(WARNING) << "kept";
  absl::SetFlag(&FLAGS_minloglevel, 0);
  EXPECT_THAT(sink.messages, ElementsAre("kept"));
}

class LogFlagsDeathTest : public tolva_testing::ThreadsafeDeathTest {};

// Runs in a fresh process (threadsafe death tests start the program anew),
// so that the flags take their defaults from the environment set here.
TEST_F(LogFlagsDeathTest, EnvironmentGivesTheStartingVerbosity) {
  // Must come before EXPECT_EXIT, because the child inherits the environment at its start. The
  // final 1 overwrites a value that is already set.
  setenv("TOLVA_V", "3", 1);
  setenv("TOLVA_VMODULE", "special=7", 1);
  // The child exits with 0 in both cases, so the verdict travels in the stderr text. EXPECT_DEATH
  // would not do, as it demands a nonzero exit.
  EXPECT_EXIT(
      {
        const bool starts = absl::GetFlag(FLAGS_v) == 3 &&
                            absl::GetFlag(FLAGS_vmodule) == "special=7" &&
                            absl::log_internal::VLogLevelForFile("a/special.cc") == 7 &&
                            absl::log_internal::VLogLevelForFile("a/plain.cc") == 3;
        std::fprintf(stderr, "starting values %s\n", starts ? "taken" : "missed");
        std::exit(0);
      },
      testing::ExitedWithCode(0), "starting values taken");
  // Keeps children started by later tests from inheriting these values.
  unsetenv("TOLVA_V");
  unsetenv("TOLVA_VMODULE");
}

// Called only inside a death test, so the changed trace settings die with the child and the parent
// keeps its defaults.
void LogFatalWithShortPlainTrace() {
  absl::log_internal::EnableSymbolizeLogStackTrace(false);
  absl::log_internal::SetMaxFramesInLogStackTrace(1);
  LOG(FATAL) << "short trace";
}

TEST(LogDeathTest, FatalTraceFollowsTheTraceSettings) {
  EXPECT_TRUE(absl::log_internal::ShouldSymbolizeLogStackTrace());
  EXPECT_EQ(absl::log_internal::MaxFramesInLogStackTrace(), 64);
  // One address line followed by the end of output: a second frame or a symbol name after the
  // address would break the match.
  EXPECT_DEATH(LogFatalWithShortPlainTrace(),
               "short trace\n\\*\\*\\* Check failure stack trace: \\*\\*\\*\n"
               "    @ 0x[0-9a-f]+\n$");
}

}  // namespace
