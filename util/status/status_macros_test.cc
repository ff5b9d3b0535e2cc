#include "util/status/status_macros.h"

#include <string>
#include <utility>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "gtest/gtest.h"

namespace util {
namespace {

absl::Status Succeed() { return absl::OkStatus(); }
absl::Status Fail() { return absl::NotFoundError("missing"); }
absl::StatusOr<int> Value(bool ok) {
  if (!ok) return absl::DataLossError("torn");
  return 42;
}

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

TEST(StatusMacrosTest, AssignOrReturn) {
  auto twice = [](bool ok) -> absl::StatusOr<int> {
    ASSIGN_OR_RETURN(int v, Value(ok));
    return 2 * v;
  };
  EXPECT_EQ(*twice(true), 84);
  EXPECT_EQ(twice(false).status(), absl::DataLossError("torn"));

  auto annotated = [](bool ok) -> absl::Status {
    int v = 0;
    ASSIGN_OR_RETURN(v, Value(ok), _ << "reading " << v);
    return absl::OkStatus();
  };
  EXPECT_EQ(annotated(false), absl::DataLossError("torn; reading 0"));
  EXPECT_TRUE(annotated(true).ok());

  auto as_string = [](bool ok) -> std::string {
    ASSIGN_OR_RETURN(int v, Value(ok), std::string("failed"));
    return std::to_string(v);
  };
  EXPECT_EQ(as_string(false), "failed");
  EXPECT_EQ(as_string(true), "42");
}

}  // namespace
}  // namespace util
