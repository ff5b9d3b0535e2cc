/*
 * Runs RETURN_IF_ERROR and ASSIGN_OR_RETURN inside small functions and lambdas and checks what
 * reaches the caller. Succeed, Fail and Value give fixed outcomes, so an expected message such as
 * "missing; loading 2" is the helper's text joined to what was streamed at the macro. The
 * enclosing return type matters too: the policy and third-argument forms serve functions that
 * return a bool, a string or nothing.
 */
#include "util/status/status_macros.h"

#include <string>
#include <utility>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "gtest/gtest.h"
#include "util/status/status.h"

namespace util {
namespace {

absl::Status Succeed() { return absl::OkStatus(); }
absl::Status Fail() { return absl::NotFoundError("missing"); }
absl::StatusOr<int> Value(bool ok) {
  if (!ok) return absl::DataLossError("torn");
  return 42;
}

// The final InternalError marks a run that got past both macros, so the caller can tell it from an
// early return.
absl::Status Chain(bool fail_first) {
  RETURN_IF_ERROR(Succeed()) << "never";
  if (fail_first) {
    RETURN_IF_ERROR(Fail()) << "loading " << 2;
  }
  return absl::InternalError("reached the end");
}

TEST(StatusMacrosTest, ReturnIfErrorAnnotatesOnlyFailures) {
  EXPECT_EQ(Chain(true), absl::NotFoundError("missing; loading 2"));
  EXPECT_EQ(Chain(false), absl::InternalError("reached the end"));
}

TEST(StatusMacrosTest, ReturnIfErrorKeepsAnElseWithItsOwnIf) {
  auto f = [](bool flag) -> absl::Status {
    // The braces are left out on purpose. If the macro expanded to a bare `if`, the `else` would
    // bind to that one and f(false) would fall through to OK.
    if (flag)
      RETURN_IF_ERROR(Fail());
    else
      return absl::CancelledError("else branch");
    return absl::OkStatus();
  };
  EXPECT_EQ(f(true), absl::NotFoundError("missing"));
  EXPECT_EQ(f(false), absl::CancelledError("else branch"));
}

TEST(StatusMacrosTest, ReturnIfErrorWithPolicies) {
  auto as_bool = []() -> bool {
    // A Status does not convert to bool, so the policy supplies the value to return.
    RETURN_IF_ERROR(Fail()).With(status_macros::Return(false));
    return true;
  };
  EXPECT_FALSE(as_bool());

  int reached = 0;
  auto as_void = [&]() {
    RETURN_IF_ERROR(Fail()).With(status_macros::ReturnVoid());
    reached = 1;
  };
  as_void();
  EXPECT_EQ(reached, 0);
}

// Each way an expression can reach RETURN_IF_ERROR: the status returned and
// the line it records, the macro's for a status and the builder's for a
// builder.
TEST(StatusMacrosTest, ReturnIfErrorRecordsWhereTheFailureWasMade) {
  absl::FlagSaver saver;
  absl::SetFlag(&FLAGS_util_status_save_stack_trace, true);
  const absl::Status failure = absl::NotFoundError("missing");
  struct Case {
    const char* name;
    absl::Status (*run)(const absl::Status& failure, int* line);
    absl::Status expected;
    bool located;
  };
  // In the located cases the macro must stay on the line right after the one that sets *line; even
  // a comment between them would break the match with __LINE__ + 1.
  const Case cases[] = {
      {"rvalue status",
       [](const absl::Status&, int* line) -> absl::Status {
         *line = __LINE__ + 1;
         RETURN_IF_ERROR(Fail()) << "reading";
         return absl::OkStatus();
       },
       absl::NotFoundError("missing; reading"), true},
      {"lvalue status",
       [](const absl::Status& failure, int* line) -> absl::Status {
         *line = __LINE__ + 1;
         RETURN_IF_ERROR(failure);
         return absl::OkStatus();
       },
       absl::NotFoundError("missing"), true},
      {"builder",
       [](const absl::Status& failure, int* line) -> absl::Status {
         *line = __LINE__ + 1;
         RETURN_IF_ERROR(StatusBuilder(failure) << "built") << "reading";
         return absl::OkStatus();
       },
       absl::NotFoundError("missing; builtreading"), true},
      {"ok builder",
       [](const absl::Status&, int*) -> absl::Status {
         RETURN_IF_ERROR(StatusBuilder(absl::OkStatus()) << "never");
         return absl::CancelledError("past the macro");
       },
       absl::CancelledError("past the macro"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int line = 0;
    const absl::Status result = c.run(failure, &line);
    // With the flag on, the result can carry debugging payloads, which Status equality would
    // compare, so code and message are checked apart.
    EXPECT_EQ(result.code(), c.expected.code());
    EXPECT_EQ(result.message(), c.expected.message());
    const std::vector<StatusSourceLocation> locations = GetSourceLocations(result);
    if (!c.located) {
      EXPECT_TRUE(locations.empty());
      continue;
    }
    ASSERT_EQ(locations.size(), 1u);
    EXPECT_EQ(locations[0].file_name, __FILE__);
    EXPECT_EQ(locations[0].line, line);
  }
}

TEST(StatusMacrosTest, AssignOrReturn) {
  auto twice = [](bool ok) -> absl::StatusOr<int> {
    ASSIGN_OR_RETURN(int v, Value(ok));
    return 2 * v;
  };
  EXPECT_EQ(*twice(true), 84);
  EXPECT_EQ(twice(false).status(), absl::DataLossError("torn"));

  auto annotated = [](bool ok) -> absl::Status {
    int v = 0;
    // `_` stands for the failed status being annotated. A failure leaves v unassigned, hence
    // "reading 0".
    ASSIGN_OR_RETURN(v, Value(ok), _ << "reading " << v);
    return absl::OkStatus();
  };
  EXPECT_EQ(annotated(false), absl::DataLossError("torn; reading 0"));
  EXPECT_TRUE(annotated(true).ok());

  auto as_string = [](bool ok) -> std::string {
    // Here the third argument is the whole return value, and the status is dropped.
    ASSIGN_OR_RETURN(int v, Value(ok), std::string("failed"));
    return std::to_string(v);
  };
  EXPECT_EQ(as_string(false), "failed");
  EXPECT_EQ(as_string(true), "42");
}

}  // namespace
}  // namespace util
