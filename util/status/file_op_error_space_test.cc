#include "util/status/file_op_error_space.h"

#include "gtest/gtest.h"
#include "util/status/status.h"

namespace file {
namespace {

TEST(FileOpErrorSpaceTest, TextsAndCanonicalCodes) {
  struct Case {
    ErrorCode code;
    const char* text;
    absl::StatusCode canonical;
  } cases[] = {
      {NO_ERROR, "no error", absl::StatusCode::kOk},
      {WRONG_TYPE, "wrong type", absl::StatusCode::kFailedPrecondition},
      {DIRECTORY_NOT_EMPTY, "directory is not empty", absl::StatusCode::kFailedPrecondition},
      {OUT_OF_SPACE, "out of space", absl::StatusCode::kResourceExhausted},
      {PAST_END_OF_FILE, "past end of file", absl::StatusCode::kOutOfRange},
      {NOT_SUPPORTED, "operation is not supported", absl::StatusCode::kUnimplemented},
      {TEMPORARY_ERROR, "temporary error", absl::StatusCode::kUnavailable},
      {NOT_PROPAGATED, "error occurred but not propagated correctly to fileop.",
       absl::StatusCode::kUnknown},
      {FAILED_PRECONDITION, "failed precondition", absl::StatusCode::kFailedPrecondition},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorToString(c.code), c.text);
    EXPECT_EQ(FileOpErrorSpace::code_to_string(c.code), c.text);
    EXPECT_EQ(FileOpErrorSpace::canonical_code(c.code), c.canonical) << c.text;
  }
  EXPECT_EQ(ErrorToString(static_cast<ErrorCode>(17)), "unknown error code 17");
  EXPECT_EQ(FileOpErrorSpace::code_to_string(17), "Unknown error code: 17");
  EXPECT_EQ(FileOpErrorSpace::canonical_code(-1), absl::StatusCode::kUnknown);
}

TEST(FileOpErrorSpaceTest, StatusesInTheSpace) {
  EXPECT_EQ(ErrorSpace()->SpaceName(), "file");
  EXPECT_EQ(util::ErrorSpace::Find("file"), ErrorSpace());
  const absl::Status status = util::MakeStatus(ErrorSpace(), PAST_END_OF_FILE, "short read");
  EXPECT_EQ(status.code(), absl::StatusCode::kOutOfRange);
  EXPECT_TRUE(util::HasErrorCode(status, ErrorSpace(), PAST_END_OF_FILE));
  EXPECT_EQ(util::StatusToString(status), "file::past end of file: short read");
}

}  // namespace
}  // namespace file
