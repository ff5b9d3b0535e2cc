// The error space "ICU": ICU error codes as statuses, with ICU's name for
// the code as its text and a canonical code for each.
//
//   UErrorCode error = U_ZERO_ERROR;
//   ... ICU call ...
//   RETURN_IF_ERROR(i18n_utils::StatusFromUErrorCode(error, "opening the normalizer"));
//
//   icu::ErrorCode code;
//   UParseError parse_error;
//   ... rule compilation ...
//   absl::Status s = i18n_utils::MoveIcuErrorIntoStatus(&code, "rules", parse_error);
//   // "rules at line: 3 offset: 7" on failure; `code` is reset
//
// Warnings (negative codes) count as success.
#ifndef TOLVA_UTIL_ICU_ICU_ERROR_SPACE_H_
#define TOLVA_UTIL_ICU_ICU_ERROR_SPACE_H_

#include <string>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "unicode/errorcode.h"
#include "unicode/parseerr.h"
#include "unicode/utypes.h"
#include "util/status/error_space.h"

namespace i18n_utils {

const util::ErrorSpace* IcuErrorSpace();

// OK for U_ZERO_ERROR and warnings; otherwise a status in the ICU space.
absl::Status StatusFromUErrorCode(UErrorCode code, absl::string_view message);

// Takes the error out of `code` (leaving it U_ZERO_ERROR) and makes the
// status as StatusFromUErrorCode does. A null `code` is a fatal error.
absl::Status MoveIcuErrorIntoStatus(icu::ErrorCode* code, absl::string_view message);
// The same; the message is followed by " at " and the parse position when
// FormatParseError gives any text.
absl::Status MoveIcuErrorIntoStatus(icu::ErrorCode* code, absl::string_view message,
                                    const UParseError& parse_error);

// "line: L offset: O pre-context: 'P' post-context: 'Q'", each part only
// when it applies (line and offset above 0, contexts not empty).
std::string FormatParseError(const UParseError& parse_error);

}  // namespace i18n_utils

#endif  // TOLVA_UTIL_ICU_ICU_ERROR_SPACE_H_
