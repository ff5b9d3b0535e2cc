#include <cstdio>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "absl/log/die_if_null.h"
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

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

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
  EXPECT_THAT(sink.prefixed[1], StartsWith("W"));
  EXPECT_THAT(sink.prefixed[1], HasSubstr("log_test.cc:"));
  EXPECT_THAT(sink.prefixed[1], testing::EndsWith("] two"));
}

class PrivateSink : public absl::LogSink {
 public:
  void Send(const absl::LogEntry& entry) override { messages.emplace_back(entry.text_message()); }
  std::vector<std::string> messages;
};

TEST(LogTest, RecordToOneSinkAlsoOrOnly) {
  CapturingSink registered;
  PrivateSink mine;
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
  absl::SetVLogLevel("log_test", 2);
  VLOG(1) << "shown1";
  VLOG(2) << "shown2";
  VLOG(3) << "hidden3";
  absl::SetVLogLevel("other_file", 5);
  EXPECT_EQ(absl::log_internal::VLogLevelForFile("dir/other_file.cc"), 5);
  EXPECT_EQ(absl::log_internal::VLogLevelForFile("dir/unrelated.cc"), 0);
  absl::SetVLogLevel("log_test", 0);
  VLOG(1) << "hidden again";
  EXPECT_THAT(sink.messages, ElementsAre("shown1", "shown2"));
  EXPECT_THAT(sink.verbosities, ElementsAre(1, 2));
}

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
  EXPECT_EQ(std::string(buf, n), "W0102 03:04:05.678901   12345 file.cc:12] ");
  n = absl::log_internal::FormatLogPrefix(absl::LogSeverity::kInfo, t, 7, "r.cc", 3,
                                          absl::log_internal::PrefixFormat::kRaw, buf,
                                          sizeof(buf));
  EXPECT_EQ(std::string(buf, n), "I0102 03:04:05.678901       7 r.cc:3] RAW: ");
  // A short buffer holds a cut, terminated prefix.
  n = absl::log_internal::FormatLogPrefix(absl::LogSeverity::kInfo, t, 7, "r.cc", 3,
                                          absl::log_internal::PrefixFormat::kRaw, buf, 6);
  EXPECT_EQ(n, 5u);
  EXPECT_STREQ(buf, "I0102");
}

TEST(LogGlobalsTest, InitialisedBySwitchAndSigabortTraceSwitch) {
  absl::InitializeLog();
  EXPECT_TRUE(absl::log_internal::IsInitialized());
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
    const std::string recorded(absl::log_internal::LastFatalMessage());
    std::fprintf(stderr, "recorded<%s>\n", recorded.c_str());
  }
};

void LogFatalWithEcho() {
  EXPECT_TRUE(absl::log_internal::LastFatalMessage().empty());
  absl::AddLogSink(new FatalEchoSink);
  LOG(FATAL) << "the last words";
}

TEST(LogDeathTest, FatalRecordsAreKept) {
  EXPECT_DEATH(LogFatalWithEcho(), "recorded<F[0-9]{4} .*log_test.cc:[0-9]+\\] the last words\n>");
}

}  // namespace
