/*
 * Turns ICU error codes into absl::Status values in an error space named ICU. IcuSpace supplies
 * the name, the text and the canonical code, the last through CanonicalCodeOf, and a static
 * initializer registers the space. The status-making calls end in StatusFromUErrorCode; those that
 * take a holder clear it on the way, and the one with a UParseError first adds the position to the
 * message.
 */
#include "util/icu/icu_error_space.h"

#include <string>
#include <vector>

#include "absl/base/attributes.h"
#include "absl/log/die_if_null.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "unicode/unistr.h"
#include "util/status/status.h"

namespace i18n_utils {
namespace {

using Code = absl::StatusCode;

// Order matters: success first, then the codes with a case of their own, then whole families by
// range, then kUnknown. A family member that should not be kInvalidArgument needs its own case
// above the range test.
Code CanonicalCodeOf(int code) {
  if (code <= U_ZERO_ERROR) return Code::kOk;  // success and the warnings
  switch (code) {
    case U_ILLEGAL_ARGUMENT_ERROR:
    case U_INVALID_FORMAT_ERROR:
    case U_MESSAGE_PARSE_ERROR:
    case U_PARSE_ERROR:
    case U_INVALID_CHAR_FOUND:
    case U_TRUNCATED_CHAR_FOUND:
    case U_ILLEGAL_CHAR_FOUND:
    case U_INVALID_TABLE_FORMAT:
    case U_RESOURCE_TYPE_MISMATCH:
    case U_ILLEGAL_ESCAPE_SEQUENCE:
    case U_CE_NOT_FOUND_ERROR:
    case U_USELESS_COLLATOR_ERROR:
      return Code::kInvalidArgument;
    case U_MISSING_RESOURCE_ERROR:
    case U_INVALID_TABLE_FILE:
      return Code::kNotFound;
    case U_FILE_ACCESS_ERROR:
      return Code::kUnknown;
    case U_INTERNAL_PROGRAM_ERROR:
    case U_ENUM_OUT_OF_SYNC_ERROR:
    case U_INVARIANT_CONVERSION_ERROR:
    case U_INVALID_STATE_ERROR:
    case U_COLLATOR_VERSION_MISMATCH:
      return Code::kInternal;
    case U_MEMORY_ALLOCATION_ERROR:
    case U_BUFFER_OVERFLOW_ERROR:
    case U_NO_SPACE_AVAILABLE:
      return Code::kResourceExhausted;
    case U_INDEX_OUTOFBOUNDS_ERROR:
    case U_PRIMARY_TOO_LONG_ERROR:
    case U_TOO_MANY_ALIASES_ERROR:
      return Code::kOutOfRange;
    case U_UNSUPPORTED_ERROR:
    case U_UNSUPPORTED_ESCAPE_SEQUENCE:
    case U_STATE_TOO_OLD_ERROR:
      return Code::kUnimplemented;
    case U_NO_WRITE_PERMISSION:
      return Code::kPermissionDenied;

    // Transliterator rule errors.
    case U_UNDEFINED_VARIABLE:
    case U_INVALID_RBT_SYNTAX:
      // Listed because the range test below would otherwise turn these two into kInvalidArgument;
      // U_BRK_INIT_ERROR and U_REGEX_OCTAL_TOO_BIG need their cases for the same reason.
      return Code::kUnknown;
    case U_VARIABLE_RANGE_EXHAUSTED:
      return Code::kResourceExhausted;
    case U_INTERNAL_TRANSLITERATOR_ERROR:
      return Code::kInternal;

    // Formatting errors.
    case U_UNSUPPORTED_PROPERTY:
    case U_UNSUPPORTED_ATTRIBUTE:
      return Code::kUnimplemented;
    case U_NUMBER_ARG_OUTOFBOUNDS_ERROR:
      return Code::kOutOfRange;

    // Break-iterator errors.
    case U_BRK_INTERNAL_ERROR:
      return Code::kInternal;
    case U_BRK_INIT_ERROR:
      return Code::kUnknown;

    // Regular-expression errors.
    case U_REGEX_INTERNAL_ERROR:
      return Code::kInternal;
    case U_REGEX_INVALID_STATE:
      return Code::kFailedPrecondition;
    case U_REGEX_UNIMPLEMENTED:
      return Code::kUnimplemented;
    case U_REGEX_NUMBER_TOO_BIG:
      return Code::kOutOfRange;
    case U_REGEX_OCTAL_TOO_BIG:
      return Code::kUnknown;
    case U_REGEX_STACK_OVERFLOW:
    case U_REGEX_PATTERN_TOO_BIG:
      return Code::kResourceExhausted;
    case U_REGEX_TIME_OUT:
      return Code::kDeadlineExceeded;
    case U_REGEX_STOPPED_BY_CALLER:
      return Code::kCancelled;

    // String-preparation and IDNA errors.
    case U_IDNA_LABEL_TOO_LONG_ERROR:
    case U_IDNA_DOMAIN_NAME_TOO_LONG_ERROR:
      return Code::kOutOfRange;

    case U_PLUGIN_TOO_HIGH:
    case U_PLUGIN_DIDNT_SET_LEVEL:
      // These lie outside the ranges below and would be kUnknown without a case.
      return Code::kFailedPrecondition;
  }
  // The rest of each family of rule and syntax errors is a bad argument.
  if ((code >= 0x10000 && code <= 0x10022) || (code >= 0x10100 && code <= 0x10113) ||
      (code >= 0x10200 && code <= 0x1020D) || (code >= 0x10300 && code <= 0x10315) ||
      (code >= 0x10400 && code <= 0x10408)) {
    // Both ends are inclusive: 0x10113 comes here, 0x10114 falls through to kUnknown. A code added
    // past an upper bound stays kUnknown until the bound moves or it gets a case.
    return Code::kInvalidArgument;
  }
  return Code::kUnknown;
}

struct IcuSpace {
  static absl::string_view space_name() { return "ICU"; }
  static std::string code_to_string(int code) {
    return u_errorName(static_cast<UErrorCode>(code));
  }
  static absl::StatusCode canonical_code(int code) { return CanonicalCodeOf(code); }
};

// Runs during static initialization, so the space can be found by name without a prior call to
// IcuErrorSpace(). The variable is there for its initializer, hence the unused attribute.
ABSL_ATTRIBUTE_UNUSED const bool kIcuSpaceRegistered = util::ErrorSpace::Register(&IcuErrorSpace);

std::string ToUtf8(const UChar* text) {
  std::string out;
  // Reads up to the terminating zero unit, so text must have one.
  icu::UnicodeString(text).toUTF8String(out);
  return out;
}

}  // namespace

const util::ErrorSpace* IcuErrorSpace() {
  return util::ErrorSpace::GetBase<util::ErrorSpaceImpl<IcuSpace>>();
}

absl::Status StatusFromUErrorCode(UErrorCode code, absl::string_view message) {
  // ICU warnings are negative; passing them on as 0 makes them OK, so U_USING_DEFAULT_WARNING
  // yields no error.
  return util::MakeStatus(IcuErrorSpace(), code < 0 ? 0 : code, message);
}

absl::Status MoveIcuErrorIntoStatus(icu::ErrorCode* code, absl::string_view message) {
  // reset() returns the held code and clears it in one step, so a vskicu::ErrorCode passed here
  // has no failure left to log when destroyed.
  return StatusFromUErrorCode(ABSL_DIE_IF_NULL(code)->reset(), message);
}

absl::Status MoveIcuErrorIntoStatus(icu::ErrorCode* code, absl::string_view message,
                                    const UParseError& parse_error) {
  // Read before the code is looked at, so parse_error must be initialized even when the ICU call
  // succeeded.
  const std::string position = FormatParseError(parse_error);
  if (position.empty()) return MoveIcuErrorIntoStatus(code, message);
  return MoveIcuErrorIntoStatus(code, absl::StrCat(message, " at ", position));
}

std::string FormatParseError(const UParseError& parse_error) {
  std::vector<std::string> parts;
  if (parse_error.line > 0) parts.push_back(absl::StrCat("line: ", parse_error.line));
  if (parse_error.offset > 0) parts.push_back(absl::StrCat("offset: ", parse_error.offset));
  if (parse_error.preContext[0] != 0) {
    parts.push_back(absl::StrCat("pre-context: '", ToUtf8(parse_error.preContext), "'"));
  }
  if (parse_error.postContext[0] != 0) {
    parts.push_back(absl::StrCat("post-context: '", ToUtf8(parse_error.postContext), "'"));
  }
  return absl::StrJoin(parts, " ");
}

}  // namespace i18n_utils
