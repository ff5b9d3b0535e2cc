/*
 * Checks what callers can see of a status builder: the text and code of the status it finishes as,
 * the log records that finishing emits, and the source locations it adds. Most tests build a
 * status in one expression, finish it by converting to absl::Status, and compare the result.
 * Logging tests first place a sink in scope, so records are captured while the builder finishes
 * and are examined afterwards. Sink registration, file verbosity, flags and per-call-site log
 * counts outlive a single builder, so tests that change the first three undo the change, and the
 * rate-limit tests have call sites of their own.
 */
#include "util/status/status_builder.h"

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/log/globals.h"
#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/status/status.h"

namespace util {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

// Collects the messages of records sent to it.
class CollectingSink : public absl::LogSink {
 public:
  // Copies the text, because the views in a log entry are valid only during this call. The three
  // vectors grow together, so index i describes the same record in each.
  void Send(const absl::LogEntry& entry) override {
    messages.emplace_back(entry.text_message());
    severities.push_back(entry.log_severity());
    lines.push_back(entry.source_line());
  }
  std::vector<std::string> messages;
  std::vector<absl::LogSeverity> severities;
  std::vector<int> lines;
};

// Registered with the log layer for the whole test.
class RegisteredSink : public CollectingSink {
 public:
  RegisteredSink() { absl::AddLogSink(this); }
  // Unregisters before the base class destroys its vectors; otherwise the log layer could send a
  // record to a dead object.
  ~RegisteredSink() override { absl::RemoveLogSink(this); }
};

TEST(StatusBuilderTest, OkBuilderIgnoresTextAndOptions) {
  RegisteredSink log;
  StatusBuilder builder(absl::OkStatus());
  builder << "ignored" << 7;
  builder.SetLogging(absl::LogSeverity::kError).SetStackTraceLogged();
  EXPECT_TRUE(builder.ok());
  EXPECT_EQ(builder.ToString(), "OK");
  absl::Status status = builder;
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(status.message(), "");
  EXPECT_TRUE(absl::Status(StatusBuilder()).ok());
  EXPECT_THAT(log.messages, IsEmpty());
}

TEST(StatusBuilderTest, PerCodeBuilderStreamsValues) {
  // A standard stream prints six significant digits by default, so 0.1234567 appears as 0.123457.
  absl::Status status = InvalidArgumentErrorBuilder() << "width " << 7 << " ratio " << 0.1234567;
  EXPECT_EQ(status, absl::InvalidArgumentError("width 7 ratio 0.123457"));

  // One row for each per-code builder except the invalid-argument one, which the check above
  // covers.
  struct Case {
    StatusBuilder builder;
    absl::StatusCode code;
  } cases[] = {
      {CancelledErrorBuilder(), absl::StatusCode::kCancelled},
      {UnknownErrorBuilder(), absl::StatusCode::kUnknown},
      {DeadlineExceededErrorBuilder(), absl::StatusCode::kDeadlineExceeded},
      {NotFoundErrorBuilder(), absl::StatusCode::kNotFound},
      {AlreadyExistsErrorBuilder(), absl::StatusCode::kAlreadyExists},
      {PermissionDeniedErrorBuilder(), absl::StatusCode::kPermissionDenied},
      {ResourceExhaustedErrorBuilder(), absl::StatusCode::kResourceExhausted},
      {FailedPreconditionErrorBuilder(), absl::StatusCode::kFailedPrecondition},
      {AbortedErrorBuilder(), absl::StatusCode::kAborted},
      {OutOfRangeErrorBuilder(), absl::StatusCode::kOutOfRange},
      {UnimplementedErrorBuilder(), absl::StatusCode::kUnimplemented},
      {InternalErrorBuilder(), absl::StatusCode::kInternal},
      {UnavailableErrorBuilder(), absl::StatusCode::kUnavailable},
      {DataLossErrorBuilder(), absl::StatusCode::kDataLoss},
      {UnauthenticatedErrorBuilder(), absl::StatusCode::kUnauthenticated},
  };
  for (Case& c : cases) {
    // The move selects the rvalue conversion, which empties the row's builder, so a row can be
    // finished just once.
    EXPECT_EQ(absl::Status(std::move(c.builder)), absl::Status(c.code, ""));
  }
}

TEST(StatusBuilderTest, JoinStyles) {
  using Style = StatusBuilder::MessageJoinStyle;
  // The rows with an empty message or empty text show that ANNOTATE writes its separator only
  // between two non-empty parts: "M" with "" stays "M", not "M; ".
  struct Case {
    std::string message;
    std::string text;
    Style style;
    std::string expected;
  } cases[] = {
      {"M", "T", Style::ANNOTATE, "M; T"},
      {"", "T", Style::ANNOTATE, "T"},
      {"M", "", Style::ANNOTATE, "M"},
      {"M", "T", Style::APPEND, "MT"},
      {"M", "T", Style::PREPEND, "TM"},
      {"M", "", Style::PREPEND, "M"},
  };
  for (const Case& c : cases) {
    // The style can be set before any text arrives because joining waits until the builder
    // finishes.
    absl::Status status =
        StatusBuilder(absl::NotFoundError(c.message)).SetJoinStyle(c.style) << c.text;
    EXPECT_EQ(status, absl::NotFoundError(c.expected)) << c.message << "|" << c.text;
  }
}

// absl::Status has no way to change its message, so joining has to produce a new status. This
// checks that the canonical code, the POSIX space with its errno value, and an unrelated payload
// all carry over in each style.
TEST(StatusBuilderTest, JoinKeepsSpaceCodeAndPayloads) {
  absl::Status base = MakeStatus(PosixErrorSpace(), ENOENT, "M");
  base.SetPayload("extra", absl::Cord("x"));
  for (auto style : {StatusBuilder::MessageJoinStyle::ANNOTATE,
                     StatusBuilder::MessageJoinStyle::APPEND,
                     StatusBuilder::MessageJoinStyle::PREPEND}) {
    absl::Status status = StatusBuilder(base).SetJoinStyle(style) << "T";
    EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
    EXPECT_TRUE(HasErrorCode(status, PosixErrorSpace(), ENOENT));
    EXPECT_EQ(status.GetPayload("extra"), absl::Cord("x"));
  }
}

TEST(StatusBuilderTest, ToStringShowsTheFinishedTextWithoutChangingTheBuilder) {
  StatusBuilder builder(absl::NotFoundError("M"));
  builder << "T";
  EXPECT_EQ(builder.ToString(), "generic::not_found: M; T");
  // Finishing after ToString still gives "M; T"; had ToString stored its joined text in the
  // builder, "T" would appear twice.
  EXPECT_EQ(absl::Status(builder), absl::NotFoundError("M; T"));
}

TEST(StatusBuilderTest, ConstConversionTwiceLogsTwiceMoveEmptiesTheBuilder) {
  RegisteredSink log;
  StatusBuilder builder(absl::AbortedError("M"));
  builder.SetLogging(absl::LogSeverity::kWarning) << "T";
  // Converting an lvalue finishes a copy, so the builder keeps its text and logging options and
  // the next line logs a second record.
  const absl::Status first = builder;
  const absl::Status second = builder;
  EXPECT_EQ(first, absl::AbortedError("M; T"));
  EXPECT_EQ(second, first);
  EXPECT_THAT(log.messages, ElementsAre("generic::aborted: M; T", "generic::aborted: M; T"));
  EXPECT_THAT(log.severities, ElementsAre(absl::LogSeverity::kWarning, absl::LogSeverity::kWarning));

  // This finish logs too, so it has to come after the checks that expect exactly two records.
  const absl::Status moved = std::move(builder);
  EXPECT_EQ(moved, first);
  EXPECT_TRUE(absl::Status(std::move(builder)).ok());  // NOLINT: finishing again gives OK
}

TEST(StatusBuilderTest, CopiesStreamIndependently) {
  StatusBuilder original(absl::InternalError(""));
  original << "a";
  // The copy takes the text streamed so far, "a", and then diverges. With shared text, both
  // builders would end up with "b" and "c".
  StatusBuilder copy = original;
  copy << "b";
  original << "c";
  EXPECT_EQ(absl::Status(copy).message(), "ab");
  EXPECT_EQ(absl::Status(original).message(), "ac");
}

TEST(StatusBuilderTest, StatusOrFromBuilder) {
  auto fails = []() -> absl::StatusOr<int> { return NotFoundErrorBuilder() << "no " << 3; };
  absl::StatusOr<int> result = fails();
  EXPECT_EQ(result.status(), absl::NotFoundError("no 3"));
}

TEST(StatusBuilderTest, LogRecordAtTheBuilderLocationWithStackTrace) {
  RegisteredSink log;
  // Names the line of the next statement, where the builder takes its default location. Keep the
  // two lines adjacent.
  const int line = __LINE__ + 1;
  // No severity is set, so requesting the stack trace is what turns logging on, at INFO.
  absl::Status status = InternalErrorBuilder().SetStackTraceLogged() << "broken";
  // An assertion rather than an expectation, because the checks below index element 0.
  ASSERT_THAT(log.messages, SizeIs(1));
  EXPECT_THAT(log.messages[0], StartsWith("generic::internal: broken\nStack trace:\n"));
  EXPECT_EQ(log.severities[0], absl::LogSeverity::kInfo);
  EXPECT_EQ(log.lines[0], line);
}

// Below the range becomes INFO. Above it becomes ERROR rather than FATAL, so the value 7 does not
// end the process.
TEST(StatusBuilderTest, SeveritiesOutsideTheRangeAreClamped) {
  RegisteredSink log;
  absl::Status low = InternalErrorBuilder().SetLogging(static_cast<absl::LogSeverity>(-3));
  absl::Status high = InternalErrorBuilder().SetLogging(static_cast<absl::LogSeverity>(7));
  EXPECT_THAT(log.severities, ElementsAre(absl::LogSeverity::kInfo, absl::LogSeverity::kError));
}

TEST(StatusBuilderTest, LogSinkAlsoOrOnly) {
  RegisteredSink log;
  // Not registered with the log layer, so it receives just the records sent through SetLogSink.
  // That separates the two routes: "also" reaches both sinks, "only" reaches this one alone.
  CollectingSink mine;
  absl::Status also = InternalErrorBuilder().SetLogging(absl::LogSeverity::kInfo).SetLogSink(&mine)
                      << "also";
  absl::Status only = InternalErrorBuilder()
                          .SetLogging(absl::LogSeverity::kInfo)
                          .SetLogSink(&mine, /*also_to_default_log=*/false)
                      << "only";
  EXPECT_THAT(mine.messages, ElementsAre("generic::internal: also", "generic::internal: only"));
  EXPECT_THAT(log.messages, ElementsAre("generic::internal: also"));
}

// A function of its own keeps every call in the loop at one call site, and so on one count. Calls
// from another test would shift which finishes are logged.
absl::Status EveryThird(int i) {
  return InternalErrorBuilder().SetLoggingEveryN(absl::LogSeverity::kInfo, 3) << i;
}
absl::Status EveryThirdElsewhere(int i) {
  return InternalErrorBuilder().SetLoggingEveryN(absl::LogSeverity::kInfo, 3) << "other " << i;
}

TEST(StatusBuilderTest, LogEveryNCountsPerCallSite) {
  RegisteredSink log;
  // With n = 3, seven finishes log the 1st, 4th and 7th. The other function has its own count, so
  // its first finish is logged as well.
  for (int i = 1; i <= 7; ++i) {
    EXPECT_FALSE(EveryThird(i).ok());
  }
  EXPECT_FALSE(EveryThirdElsewhere(1).ok());
  EXPECT_THAT(log.messages,
              ElementsAre("generic::internal: 1", "generic::internal: 4", "generic::internal: 7",
                          "generic::internal: other 1"));
}

absl::Status OncePerHour(int i) {
  return InternalErrorBuilder().SetLoggingEveryPeriod(absl::LogSeverity::kInfo, absl::Hours(1))
         << i;
}
absl::Status NoPeriod(int i) {
  return InternalErrorBuilder().SetLoggingEveryPeriod(absl::LogSeverity::kInfo,
                                                      absl::ZeroDuration())
         << i;
}

TEST(StatusBuilderTest, LogEveryPeriodLogsFirstThenWaits) {
  RegisteredSink log;
  // The hour far outlasts the test, so only the first of three finishes is logged; a zero period
  // lets both of the later ones through.
  for (int i = 1; i <= 3; ++i) EXPECT_FALSE(OncePerHour(i).ok());
  for (int i = 1; i <= 2; ++i) EXPECT_FALSE(NoPeriod(i).ok());
  EXPECT_THAT(log.messages, ElementsAre("generic::internal: 1", "generic::internal: 1",
                                        "generic::internal: 2"));
}

TEST(StatusBuilderTest, VLoggingFollowsTheFileVerbosity) {
  RegisteredSink log;
  // Relies on the verbosity for this file being below 2 at the start, so it has to run before the
  // level is raised.
  absl::Status quiet = InternalErrorBuilder().SetVLogging(2) << "quiet";
  // The pattern is this file's base name without its extension, so renaming the file means
  // changing it here and in the restoring call. The returned previous level is put back so that
  // later tests are unaffected.
  const int previous = absl::SetVLogLevel("status_builder_test", 2);
  absl::Status loud = InternalErrorBuilder().SetVLogging(2) << "loud";
  absl::SetVLogLevel("status_builder_test", previous);
  EXPECT_THAT(log.messages, ElementsAre("generic::internal: loud"));
  EXPECT_THAT(log.severities, ElementsAre(absl::LogSeverity::kInfo));
}

TEST(StatusBuilderTest, StreamOutputFinishesACopy) {
  RegisteredSink log;
  StatusBuilder builder(absl::NotFoundError("M"));
  builder.SetLogging(absl::LogSeverity::kInfo) << "T";
  std::ostringstream out;
  // An lvalue selects the const overload, which finishes a copy: one record is logged and the
  // builder still holds its failure.
  out << builder;
  EXPECT_EQ(out.str(), "generic::not_found: M; T");
  EXPECT_FALSE(builder.ok());
  EXPECT_THAT(log.messages, SizeIs(1));
}

TEST(StatusBuilderTest, ErrnoBuilder) {
  // The errno description is added to "open" when the status is made; the streamed text is then
  // joined with the usual "; ".
  absl::Status status = ErrnoToCanonicalStatusBuilder(ENOENT, "open") << "model";
  EXPECT_EQ(status, absl::NotFoundError("open: No such file or directory; model"));
}

// The statement runs in a child process, so the fatal record ends that process and not the test
// run. The pattern is matched against the child's stderr.
TEST(StatusBuilderTest, FatalLoggingEndsTheProcess) {
  EXPECT_DEATH(
      {
        absl::Status status = AbortedErrorBuilder().SetLogging(absl::LogSeverity::kFatal)
                              << "cannot go on";
      },
      "generic::aborted: cannot go on");
}

class StatusBuilderLocationTest : public testing::Test {
 protected:
  // The saver member is constructed before this body runs, so it records the flag's earlier value
  // and restores it when the fixture is destroyed.
  StatusBuilderLocationTest() { absl::SetFlag(&FLAGS_util_status_save_stack_trace, true); }
  absl::FlagSaver saver_;
};

TEST_F(StatusBuilderLocationTest, FinishingAddsTheBuilderLocationLast) {
  const int line = __LINE__ + 1;
  absl::Status fresh = NotFoundErrorBuilder() << "x";
  EXPECT_THAT(GetSourceLocations(fresh), ElementsAre(StatusSourceLocation{__FILE__, line}));

  const int line2 = __LINE__ + 1;
  // Wrapping a status that already has a location appends the new one, so the list runs from where
  // the failure arose to where it was last passed on.
  absl::Status passed = StatusBuilder(fresh) << "y";
  EXPECT_THAT(GetSourceLocations(passed), ElementsAre(StatusSourceLocation{__FILE__, line},
                                                      StatusSourceLocation{__FILE__, line2}));
}

}  // namespace
}  // namespace util
