/*
 * Translates file error codes to text and canonical codes, and statuses back to file error codes.
 * Each direction reads a table by position, so the order of the rows is the mapping and must
 * follow the enumeration that indexes it. The space registers itself at load time, so it can be
 * found by the name "file". The directions are not inverse: WRONG_TYPE becomes
 * kFailedPrecondition, which maps back to FAILED_PRECONDITION.
 */
#include "util/status/file_op_error_space.h"

#include <iterator>

#include "absl/base/attributes.h"
#include "absl/strings/str_cat.h"
#include "util/status/status.h"

namespace file {
namespace {

struct CodeInfo {
  const char* text;
  absl::StatusCode canonical;
};

// Row i describes ErrorCode i, so row 9 is PAST_END_OF_FILE. A new code needs its row at the same
// index; InRange takes its limit from the table's size.
constexpr CodeInfo kCodes[] = {
    {"no error", absl::StatusCode::kOk},
    {"invalid argument", absl::StatusCode::kInvalidArgument},
    {"deadline exceeded", absl::StatusCode::kDeadlineExceeded},
    {"not found", absl::StatusCode::kNotFound},
    {"already exists", absl::StatusCode::kAlreadyExists},
    {"permission denied", absl::StatusCode::kPermissionDenied},
    {"wrong type", absl::StatusCode::kFailedPrecondition},
    {"directory is not empty", absl::StatusCode::kFailedPrecondition},
    {"out of space", absl::StatusCode::kResourceExhausted},
    {"past end of file", absl::StatusCode::kOutOfRange},
    {"unknown error", absl::StatusCode::kUnknown},
    {"operation is not supported", absl::StatusCode::kUnimplemented},
    {"internal error", absl::StatusCode::kInternal},
    {"temporary error", absl::StatusCode::kUnavailable},
    {"data loss", absl::StatusCode::kDataLoss},
    {"error occurred but not propagated correctly to fileop.", absl::StatusCode::kUnknown},
    {"failed precondition", absl::StatusCode::kFailedPrecondition},
};

// Indexed by canonical code 0 to 16.
constexpr ErrorCode kFromCanonical[] = {
    NO_ERROR,           UNKNOWN_ERROR,   UNKNOWN_ERROR,      INVALID_ARGUMENT, DEADLINE_EXCEEDED,
    NOT_FOUND,          ALREADY_EXISTS,  PERMISSION_DENIED,  OUT_OF_SPACE,     FAILED_PRECONDITION,
    UNKNOWN_ERROR,      PAST_END_OF_FILE, NOT_SUPPORTED,     INTERNAL_ERROR,   TEMPORARY_ERROR,
    DATA_LOSS,          PERMISSION_DENIED,
};

bool InRange(int code) { return code >= 0 && code < static_cast<int>(std::size(kCodes)); }

ABSL_ATTRIBUTE_UNUSED const bool kFileSpaceRegistered = util::ErrorSpace::Register(&ErrorSpace);

}  // namespace

// The enumeration has int as its underlying type and can hold any int, hence the check before
// indexing.
std::string ErrorToString(ErrorCode code) {
  if (!InRange(code)) return absl::StrCat("unknown error code ", static_cast<int>(code));
  return kCodes[code].text;
}

// Checks the range itself because its wording for unknown codes differs from ErrorToString's.
std::string FileOpErrorSpace::code_to_string(int code) {
  if (!InRange(code)) return absl::StrCat("Unknown error code: ", code);
  return ErrorToString(static_cast<ErrorCode>(code));
}

absl::StatusCode FileOpErrorSpace::canonical_code(int code) {
  if (!InRange(code)) return absl::StatusCode::kUnknown;
  return kCodes[code].canonical;
}

const util::ErrorSpace* ErrorSpace() {
  return util::ErrorSpace::GetBase<util::ErrorSpaceImpl<FileOpErrorSpace>>();
}

ErrorCode CanonicalStatusToFileError(const absl::Status& status) {
  const util::status_internal::ErrorSpaceAndCode space_and_code =
      util::status_internal::ErrorSpacePayload::Retrieve(status);
  if (!status.ok() && space_and_code.MatchErrorSpace(ErrorSpace())) {
    // The code may come from payload bytes and be any int, so it is checked before the cast. A
    // space code of 16 gives UNKNOWN_ERROR, while a plain kFailedPrecondition status skips this
    // branch and gives 16.
    const int code = space_and_code.code();
    // 16 is newer than the callers that read these codes back.
    return code >= 0 && code <= NOT_PROPAGATED ? static_cast<ErrorCode>(code) : UNKNOWN_ERROR;
  }
  const int canonical = static_cast<int>(status.code());
  if (canonical < 0 || canonical >= static_cast<int>(std::size(kFromCanonical))) {
    return UNKNOWN_ERROR;
  }
  return kFromCanonical[canonical];
}

// Passes on only the code and the message, not the input's other payloads. Converting twice
// prefixes the message twice.
absl::Status CanonicalStatusToFileStatus(const absl::Status& status) {
  return util::MakeStatus(ErrorSpace(), CanonicalStatusToFileError(status),
                          absl::StrCat("canonical: ", status.message()));
}

}  // namespace file
