// The file library's error codes and their error space "file", in which a
// status carries a file error code besides its canonical code.
//
//   return util::MakeStatus(file::ErrorSpace(), file::PAST_END_OF_FILE, "short read");
//   // OUT_OF_RANGE; util::StatusToString gives "file::past end of file: short read"
#ifndef TOLVA_UTIL_STATUS_FILE_OP_ERROR_SPACE_H_
#define TOLVA_UTIL_STATUS_FILE_OP_ERROR_SPACE_H_

#include <string>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "util/status/error_space.h"

namespace file {

enum ErrorCode : int {
  NO_ERROR = 0,
  INVALID_ARGUMENT = 1,
  DEADLINE_EXCEEDED = 2,
  NOT_FOUND = 3,
  ALREADY_EXISTS = 4,
  PERMISSION_DENIED = 5,
  WRONG_TYPE = 6,
  DIRECTORY_NOT_EMPTY = 7,
  OUT_OF_SPACE = 8,
  PAST_END_OF_FILE = 9,
  UNKNOWN_ERROR = 10,
  NOT_SUPPORTED = 11,
  INTERNAL_ERROR = 12,
  TEMPORARY_ERROR = 13,
  DATA_LOSS = 14,
  NOT_PROPAGATED = 15,
  FAILED_PRECONDITION = 16,
};

// The code's text ("past end of file"); "unknown error code N" for a value
// outside the enumeration.
std::string ErrorToString(ErrorCode code);

// The operations of the space "file".
class FileOpErrorSpace {
 public:
  static absl::string_view space_name() { return "file"; }
  // ErrorToString for 0 to 16, else "Unknown error code: N".
  static std::string code_to_string(int code);
  // UNKNOWN outside 0 to 16.
  static absl::StatusCode canonical_code(int code);
};

// The space "file".
const util::ErrorSpace* ErrorSpace();

// A status's file error code: the space code of a status in the space "file"
// (above 15 gives UNKNOWN_ERROR), otherwise its canonical code mapped; codes
// without a file counterpart give UNKNOWN_ERROR.
ErrorCode CanonicalStatusToFileError(const absl::Status& status);
// The same code in the space "file", with the message "canonical: " and the
// status's message; OK stays OK.
absl::Status CanonicalStatusToFileStatus(const absl::Status& status);

}  // namespace file

#endif  // TOLVA_UTIL_STATUS_FILE_OP_ERROR_SPACE_H_
