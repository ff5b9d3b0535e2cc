/*
 * Checks the file error space in both directions: codes to text and canonical codes, and statuses
 * back to file codes. The expectations pin the places where the two directions differ, so a change
 * to either mapping table should be matched here.
 */
#include "util/status/file_op_error_space.h"

#include "gtest/gtest.h"
#include "util/status/status.h"

namespace file {
namespace {

// Samples the table instead of listing all 17 codes, including its first and last rows, where a
// missing or shifted row would show.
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
  // 17 is the first value past the table. The two functions word it differently, and both wordings
  // are pinned.
  EXPECT_EQ(ErrorToString(static_cast<ErrorCode>(17)), "unknown error code 17");
  EXPECT_EQ(FileOpErrorSpace::code_to_string(17), "Unknown error code: 17");
  EXPECT_EQ(FileOpErrorSpace::canonical_code(-1), absl::StatusCode::kUnknown);
}

TEST(FileOpErrorSpaceTest, StatusesInTheSpace) {
  EXPECT_EQ(ErrorSpace()->SpaceName(), "file");
  // Holds because the space registers itself at load time; the test makes no registration of its
  // own.
  EXPECT_EQ(util::ErrorSpace::Find("file"), ErrorSpace());
  const absl::Status status = util::MakeStatus(ErrorSpace(), PAST_END_OF_FILE, "short read");
  EXPECT_EQ(status.code(), absl::StatusCode::kOutOfRange);
  EXPECT_TRUE(util::HasErrorCode(status, ErrorSpace(), PAST_END_OF_FILE));
  EXPECT_EQ(util::StatusToString(status), "file::past end of file: short read");
}

// The same canonical code can give different results: WRONG_TYPE in the file space stays
// WRONG_TYPE, while a plain FailedPrecondition gives FAILED_PRECONDITION. In the file space,
// FAILED_PRECONDITION itself gives UNKNOWN_ERROR. Aborted and Cancelled have no file counterpart,
// and 40 is no canonical code.
TEST(FileOpErrorSpaceTest, CanonicalStatusToFileError) {
  struct Case {
    absl::Status status;
    ErrorCode want;
  } cases[] = {
      {absl::OkStatus(), NO_ERROR},
      {util::MakeStatus(ErrorSpace(), FAILED_PRECONDITION, "m"), UNKNOWN_ERROR},
      {util::MakeStatus(ErrorSpace(), PAST_END_OF_FILE, "m"), PAST_END_OF_FILE},
      {util::MakeStatus(ErrorSpace(), WRONG_TYPE, "m"), WRONG_TYPE},
      {absl::FailedPreconditionError("m"), FAILED_PRECONDITION},
      {absl::AbortedError("m"), UNKNOWN_ERROR},
      {absl::CancelledError("m"), UNKNOWN_ERROR},
      {absl::UnauthenticatedError("m"), PERMISSION_DENIED},
      {absl::OutOfRangeError("m"), PAST_END_OF_FILE},
      {absl::ResourceExhaustedError("m"), OUT_OF_SPACE},
      {absl::Status(static_cast<absl::StatusCode>(40), "m"), UNKNOWN_ERROR},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CanonicalStatusToFileError(c.status), c.want) << c.status;
  }
}

// NotFound is 5 as a canonical code but 3 as a file code; the new status carries 3 in its payload
// and still has kNotFound as its canonical code.
TEST(FileOpErrorSpaceTest, CanonicalStatusToFileStatus) {
  EXPECT_TRUE(CanonicalStatusToFileStatus(absl::OkStatus()).ok());
  const absl::Status status = CanonicalStatusToFileStatus(absl::NotFoundError("x"));
  EXPECT_TRUE(util::HasErrorCode(status, ErrorSpace(), NOT_FOUND));
  EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(status.message(), "canonical: x");
}

}  // namespace
}  // namespace file
