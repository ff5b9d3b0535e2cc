// util::error::Code: the canonical status codes as an enumeration of their
// own, equal in value to absl::StatusCode, with name look-ups both ways.
//
//   util::error::Code code;
//   if (util::error::Code_Parse("NOT_FOUND", &code)) ...   // code == 5
//   util::error::Code_Name(util::error::INTERNAL)          // "INTERNAL"
#ifndef TOLVA_UTIL_STATUS_ERROR_CODES_H_
#define TOLVA_UTIL_STATUS_ERROR_CODES_H_

#include <string>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"

namespace util {
namespace error {

enum Code : int {
  OK = 0,
  CANCELLED = 1,
  UNKNOWN = 2,
  INVALID_ARGUMENT = 3,
  DEADLINE_EXCEEDED = 4,
  NOT_FOUND = 5,
  ALREADY_EXISTS = 6,
  PERMISSION_DENIED = 7,
  RESOURCE_EXHAUSTED = 8,
  FAILED_PRECONDITION = 9,
  ABORTED = 10,
  OUT_OF_RANGE = 11,
  UNIMPLEMENTED = 12,
  INTERNAL = 13,
  UNAVAILABLE = 14,
  DATA_LOSS = 15,
  UNAUTHENTICATED = 16,
  DO_NOT_USE_RESERVED_FOR_FUTURE_EXPANSION_USE_DEFAULT_IN_SWITCH_INSTEAD_ = 20,
};

// True for 0 to 16 and 20.
bool Code_IsValid(int value);
// The enumerator's name; "" for an invalid value.
const std::string& Code_Name(Code code);
// Accepts exactly one of the enumerator names.
bool Code_Parse(absl::string_view name, Code* code);

}  // namespace error

// Between the two enumerations; the number is kept as it is.
inline absl::StatusCode ToAbslStatusCode(error::Code code) {
  return static_cast<absl::StatusCode>(code);
}
inline error::Code ToUtilErrorCode(absl::StatusCode code) {
  return static_cast<error::Code>(code);
}

}  // namespace util

#endif  // TOLVA_UTIL_STATUS_ERROR_CODES_H_
