/*
 * Exercises the RET_CHECK macros through small functions that return a status, comparing exact
 * message text, log records and, in child processes, death and exit output. Helpers whose location
 * matters store the line of their check in g_line just before it runs, and the test then builds
 * the expected text with Prefix(g_line). So the helper must run before g_line is read, with no
 * other helper in between.
 */
#include "util/status/ret_check.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace util {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;
using ::testing::StartsWith;

std::string Prefix(int line) { return absl::StrCat("RET_CHECK failure (", __FILE__, ":", line, ") "); }

int g_line = 0;

absl::Status CheckPositive(int n) {
  // Must stay directly above the check, since __LINE__ + 1 names the line that follows.
  g_line = __LINE__ + 1;
  RET_CHECK(n > 0) << "n is " << n;
  return absl::OkStatus();
}

TEST(RetCheckTest, FailedConditionReturnsLoggedInternalStatus) {
  LogCapture log;
  EXPECT_TRUE(CheckPositive(1).ok());
  EXPECT_THAT(log.records(), SizeIs(0));

  absl::Status status = CheckPositive(-2);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(status.message(), Prefix(g_line) + "n > 0 n is -2");
  const std::vector<CapturedLogRecord> records = log.records();
  ASSERT_THAT(records, SizeIs(1));
  // Just the start is compared, because the frames after the heading depend on the build and
  // platform.
  EXPECT_THAT(records[0].message,
              StartsWith("generic::internal: " + Prefix(g_line) + "n > 0 n is -2\nStack trace:\n"));
  EXPECT_EQ(records[0].severity, absl::LogSeverity::kError);
}

absl::StatusOr<int> Half(int n) {
  g_line = __LINE__ + 1;
  RET_CHECK_EQ(n % 2, 0);
  return n / 2;
}

TEST(RetCheckTest, ComparisonsPrintBothValues) {
  EXPECT_EQ(*Half(8), 4);
  const absl::Status odd = Half(7).status();
  // 7 % 2 is 1, hence "1 vs. 0". The final space stays even though nothing is streamed.
  EXPECT_EQ(odd, absl::InternalError(Prefix(g_line) + "n % 2 == 0 (1 vs. 0) "));

  auto not_null = [](const int* model_fb) -> absl::Status {
    g_line = __LINE__ + 1;
    RET_CHECK_NE(model_fb, nullptr);
    return absl::OkStatus();
  };
  // How a null pointer prints is up to the standard library, so the expected text comes from
  // streaming one of the same type.
  std::ostringstream null_pointer;
  null_pointer << static_cast<const int*>(nullptr);
  const absl::Status failed = not_null(nullptr);
  EXPECT_EQ(failed.message(),
            Prefix(g_line) + "model_fb != nullptr (" + null_pointer.str() + " vs. nullptr) ");
}

TEST(RetCheckTest, ComparisonOperators) {
  // Results come back in the order ==, !=, <, <=, >, >=. Each check sits in a lambda of its own
  // because a failing one returns from the function around it, which would skip the rest.
  auto run = [](int a, int b) -> std::vector<bool> {
    auto eq = [&]() -> absl::Status { RET_CHECK_EQ(a, b); return absl::OkStatus(); };
    auto ne = [&]() -> absl::Status { RET_CHECK_NE(a, b); return absl::OkStatus(); };
    auto lt = [&]() -> absl::Status { RET_CHECK_LT(a, b); return absl::OkStatus(); };
    auto le = [&]() -> absl::Status { RET_CHECK_LE(a, b); return absl::OkStatus(); };
    auto gt = [&]() -> absl::Status { RET_CHECK_GT(a, b); return absl::OkStatus(); };
    auto ge = [&]() -> absl::Status { RET_CHECK_GE(a, b); return absl::OkStatus(); };
    return {eq().ok(), ne().ok(), lt().ok(), le().ok(), gt().ok(), ge().ok()};
  };
  EXPECT_THAT(run(1, 2), ElementsAre(false, true, true, true, false, false));
  EXPECT_THAT(run(2, 2), ElementsAre(true, false, false, true, false, true));
  EXPECT_THAT(run(3, 2), ElementsAre(false, true, false, false, true, true));
}

TEST(RetCheckTest, ValuePrinting) {
  using internal_status_macros_ret_check::MakeCheckOpString;
  // Takes ownership of the heap string that MakeCheckOpString returns and frees it after copying.
  auto text = [](std::string* s) {
    std::string copy = *s;
    delete s;
    return copy;
  };
  // A printable character is quoted, while 10, a newline, is given as a number.
  EXPECT_EQ(text(MakeCheckOpString('a', static_cast<char>(10), "c == d")),
            "c == d ('a' vs. char value 10)");
  EXPECT_EQ(text(MakeCheckOpString(static_cast<signed char>(-1), static_cast<unsigned char>(200),
                                   "x")),
            "x (signed char value -1 vs. unsigned char value 200)");
  // A null needs its own handling, as inserting a null const char* into an ostream is undefined.
  const char* null_text = nullptr;
  const char* some_text = "abc";
  EXPECT_EQ(text(MakeCheckOpString(null_text, some_text, "p == q")), "p == q (nullptr vs. abc)");
  char buffer[] = "mutable";
  EXPECT_EQ(text(MakeCheckOpString(static_cast<char*>(buffer), 2.5, "b")), "b (mutable vs. 2.5)");
}

absl::Status Prepare(bool ok) { return ok ? absl::OkStatus() : absl::NotFoundError("M"); }

absl::Status CheckPrepared(bool ok) {
  g_line = __LINE__ + 1;
  RET_CHECK_OK(Prepare(ok)) << "then";
  return absl::OkStatus();
}

TEST(RetCheckTest, StatusCheckNamesTheReturnedStatus) {
  EXPECT_TRUE(CheckPrepared(true).ok());
  const absl::Status failed = CheckPrepared(false);
  // The inner NotFound survives only as text; the returned code is Internal.
  EXPECT_EQ(failed,
            absl::InternalError(Prefix(g_line) +
                                "Prepare(ok) returned generic::not_found: M then"));

  auto with_status_or = []() -> absl::Status {
    RET_CHECK_OK(absl::StatusOr<int>(absl::DataLossError("torn")));
    return absl::OkStatus();
  };
  EXPECT_THAT(std::string(with_status_or().message()),
              HasSubstr("returned generic::data_loss: torn "));
}

absl::Status AlwaysFails() {
  g_line = __LINE__ + 1;
  RET_CHECK_FAIL() << "unreachable";
}

TEST(RetCheckTest, FailWithoutCondition) {
  const absl::Status failed = AlwaysFails();
  EXPECT_EQ(failed, absl::InternalError(Prefix(g_line) + "unreachable"));
}

TEST(RetCheckTest, AbortOnFailureEndsTheProcess) {
  // Restores the flags at scope exit, so later tests do not abort on a failed check.
  absl::FlagSaver saver;
  absl::SetFlag(&FLAGS_ret_check_abort_on_failure, true);
  // The child's write to g_line does not reach this process, hence a pattern in place of the
  // location.
  EXPECT_DEATH(CheckPositive(0).IgnoreError(), "RET_CHECK failure \\(.*\\) n > 0 n is 0");
}

// Writes to stderr, the stream that death tests match against.
void ReportFailure(absl::SourceLocation location) {
  std::fprintf(stderr, "action at line %d\n", static_cast<int>(location.line()));
}

TEST(RetCheckTest, FailureActionRunsOnEveryFailureAndInstallsOnce) {
  // The action is process-wide, so each case runs in a child process.
  ASSERT_TRUE(CheckPositive(1).ok());  // learns the check's line
  const std::string action_line = absl::StrCat("action at line ", g_line, "\n");
  // Both failures come from the same check, so its line must appear twice; the middle of the
  // pattern lets other output, newlines included, stand between.
  EXPECT_EXIT(
      {
        internal_status_macros_ret_check::InstallRetCheckFailureAction(ReportFailure);
        CheckPositive(0).IgnoreError();
        CheckPositive(-1).IgnoreError();
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      action_line + "(.|\n)*" + action_line);
  EXPECT_DEATH(
      {
        internal_status_macros_ret_check::InstallRetCheckFailureAction(ReportFailure);
        internal_status_macros_ret_check::InstallRetCheckFailureAction(ReportFailure);
      },
      "already installed");
  EXPECT_DEATH(internal_status_macros_ret_check::InstallRetCheckFailureAction(nullptr),
               "action != nullptr");
}

}  // namespace
}  // namespace util
