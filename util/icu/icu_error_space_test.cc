/*
 * Checks how ICU codes become statuses: the name and text of the space, the canonical code for
 * each listed code, the saved and rebuilt form, and the text added from a UParseError. The tests
 * go through the public functions, so the code mapping is reached through
 * IcuErrorSpace()->CanonicalCode(). Where a test uses a holder twice, the steps depend on their
 * order, since moving an error out clears the holder.
 */
#include "util/icu/icu_error_space.h"

#include <string>

#include "absl/status/status.h"
#include "gtest/gtest.h"
#include "unicode/errorcode.h"
#include "util/status/status.h"
#include "util/status/status_proto_util.h"

namespace i18n_utils {
namespace {

TEST(IcuErrorSpaceTest, NameTextAndRegistration) {
  const util::ErrorSpace* space = IcuErrorSpace();
  EXPECT_EQ(space->SpaceName(), "ICU");
  EXPECT_EQ(space->String(U_MISSING_RESOURCE_ERROR), "U_MISSING_RESOURCE_ERROR");
  // The test does not register the space itself, so finding it shows that the static initializer
  // ran, and the equal pointers show that both lookups give the same instance.
  EXPECT_EQ(util::ErrorSpace::Find("ICU"), space);
}

TEST(IcuErrorSpaceTest, CanonicalCodes) {
  using Code = absl::StatusCode;
  // Covers the three ways to an error result: a case of its own (U_REGEX_TIME_OUT), a family range
  // (U_BAD_VARIABLE_DEFINITION), and the kUnknown fallback (U_INPUT_TOO_LONG_ERROR). 0x10114 is
  // one past the formatting range, which ends at 0x10113, and pins that bound.
  struct Case {
    // An int and not a UErrorCode, so that numbers without an enumerator, such as 12345, fit in
    // the table.
    int icu_code;
    Code expected;
  } cases[] = {
      {U_ZERO_ERROR, Code::kOk},
      {U_USING_DEFAULT_WARNING, Code::kOk},
      {U_ILLEGAL_ARGUMENT_ERROR, Code::kInvalidArgument},
      {U_MISSING_RESOURCE_ERROR, Code::kNotFound},
      {U_INVALID_FORMAT_ERROR, Code::kInvalidArgument},
      {U_FILE_ACCESS_ERROR, Code::kUnknown},
      {U_INTERNAL_PROGRAM_ERROR, Code::kInternal},
      {U_MESSAGE_PARSE_ERROR, Code::kInvalidArgument},
      {U_MEMORY_ALLOCATION_ERROR, Code::kResourceExhausted},
      {U_INDEX_OUTOFBOUNDS_ERROR, Code::kOutOfRange},
      {U_PARSE_ERROR, Code::kInvalidArgument},
      {U_INVALID_TABLE_FORMAT, Code::kInvalidArgument},
      {U_INVALID_TABLE_FILE, Code::kNotFound},
      {U_BUFFER_OVERFLOW_ERROR, Code::kResourceExhausted},
      {U_UNSUPPORTED_ERROR, Code::kUnimplemented},
      {U_RESOURCE_TYPE_MISMATCH, Code::kInvalidArgument},
      {U_UNSUPPORTED_ESCAPE_SEQUENCE, Code::kUnimplemented},
      {U_NO_SPACE_AVAILABLE, Code::kResourceExhausted},
      {U_CE_NOT_FOUND_ERROR, Code::kInvalidArgument},
      {U_PRIMARY_TOO_LONG_ERROR, Code::kOutOfRange},
      {U_STATE_TOO_OLD_ERROR, Code::kUnimplemented},
      {U_TOO_MANY_ALIASES_ERROR, Code::kOutOfRange},
      {U_ENUM_OUT_OF_SYNC_ERROR, Code::kInternal},
      {U_COLLATOR_VERSION_MISMATCH, Code::kInternal},
      {U_USELESS_COLLATOR_ERROR, Code::kInvalidArgument},
      {U_NO_WRITE_PERMISSION, Code::kPermissionDenied},
      {U_INPUT_TOO_LONG_ERROR, Code::kUnknown},
      {U_BAD_VARIABLE_DEFINITION, Code::kInvalidArgument},
      {U_UNDEFINED_VARIABLE, Code::kUnknown},
      {U_INVALID_RBT_SYNTAX, Code::kUnknown},
      {U_VARIABLE_RANGE_EXHAUSTED, Code::kResourceExhausted},
      {U_INTERNAL_TRANSLITERATOR_ERROR, Code::kInternal},
      {U_INVALID_FUNCTION, Code::kInvalidArgument},
      {U_UNEXPECTED_TOKEN, Code::kInvalidArgument},
      {U_UNSUPPORTED_PROPERTY, Code::kUnimplemented},
      {U_UNSUPPORTED_ATTRIBUTE, Code::kUnimplemented},
      {U_NUMBER_ARG_OUTOFBOUNDS_ERROR, Code::kOutOfRange},
      {U_NUMBER_SKELETON_SYNTAX_ERROR, Code::kInvalidArgument},
      {0x10114, Code::kUnknown},
      {U_BRK_INTERNAL_ERROR, Code::kInternal},
      {U_BRK_INIT_ERROR, Code::kUnknown},
      {U_BRK_HEX_DIGITS_EXPECTED, Code::kInvalidArgument},
      {U_REGEX_INTERNAL_ERROR, Code::kInternal},
      {U_REGEX_RULE_SYNTAX, Code::kInvalidArgument},
      {U_REGEX_INVALID_STATE, Code::kFailedPrecondition},
      {U_REGEX_UNIMPLEMENTED, Code::kUnimplemented},
      {U_REGEX_NUMBER_TOO_BIG, Code::kOutOfRange},
      {U_REGEX_OCTAL_TOO_BIG, Code::kUnknown},
      {U_REGEX_STACK_OVERFLOW, Code::kResourceExhausted},
      {U_REGEX_TIME_OUT, Code::kDeadlineExceeded},
      {U_REGEX_STOPPED_BY_CALLER, Code::kCancelled},
      {U_REGEX_PATTERN_TOO_BIG, Code::kResourceExhausted},
      {U_REGEX_INVALID_CAPTURE_GROUP_NAME, Code::kInvalidArgument},
      {U_STRINGPREP_PROHIBITED_ERROR, Code::kInvalidArgument},
      {U_IDNA_LABEL_TOO_LONG_ERROR, Code::kOutOfRange},
      {U_IDNA_DOMAIN_NAME_TOO_LONG_ERROR, Code::kOutOfRange},
      {U_PLUGIN_TOO_HIGH, Code::kFailedPrecondition},
      {U_PLUGIN_DIDNT_SET_LEVEL, Code::kFailedPrecondition},
      {0x10502, Code::kUnknown},
      {12345, Code::kUnknown},
  };
  for (const Case& c : cases) {
    // Hex makes a failing code easy to place in its family, such as 0x10300 and up.
    EXPECT_EQ(IcuErrorSpace()->CanonicalCode(c.icu_code), c.expected) << std::hex << c.icu_code;
  }
}

TEST(IcuErrorSpaceTest, StatusFromUErrorCode) {
  EXPECT_TRUE(StatusFromUErrorCode(U_USING_DEFAULT_WARNING, "m").ok());
  EXPECT_TRUE(StatusFromUErrorCode(U_ZERO_ERROR, "m").ok());

  const absl::Status status = StatusFromUErrorCode(U_REGEX_TIME_OUT, "matching");
  EXPECT_EQ(status.code(), absl::StatusCode::kDeadlineExceeded);
  // Several ICU codes can share one canonical code, so this also ties the status to the ICU space
  // and the exact code.
  EXPECT_TRUE(util::HasErrorCode(status, IcuErrorSpace(), U_REGEX_TIME_OUT));
  EXPECT_EQ(util::StatusToString(status), "ICU::U_REGEX_TIME_OUT: matching");

  // A saved ICU status rebuilds in the ICU space.
  util::StatusProto proto;
  util::SaveStatusToProto(status, &proto);
  EXPECT_EQ(proto.space(), "ICU");
  EXPECT_EQ(util::MakeStatusFromProto(proto), status);
}

TEST(IcuErrorSpaceTest, MoveIcuErrorResetsTheHolder) {
  icu::ErrorCode code;
  code.set(U_INVALID_FORMAT_ERROR);
  const absl::Status status = MoveIcuErrorIntoStatus(&code, "rules");
  EXPECT_TRUE(util::HasErrorCode(status, IcuErrorSpace(), U_INVALID_FORMAT_ERROR));
  EXPECT_EQ(status.message(), "rules");
  EXPECT_EQ(code.get(), U_ZERO_ERROR);
  // The holder is now U_ZERO_ERROR, so the same call gives OK.
  EXPECT_TRUE(MoveIcuErrorIntoStatus(&code, "rules").ok());

  // The pattern matches the checked expression's text in the fatal message; IgnoreError() consumes
  // a result that would otherwise be discarded.
  EXPECT_DEATH(MoveIcuErrorIntoStatus(nullptr, "m").IgnoreError(), "code");
}

UParseError EmptyParseError() {
  // The fields start out indeterminate. Zeroing the first unit of each context is enough, as
  // FormatParseError tests that unit before it converts the text.
  UParseError error;
  error.line = 0;
  error.offset = 0;
  error.preContext[0] = 0;
  error.postContext[0] = 0;
  return error;
}

TEST(IcuErrorSpaceTest, ParseErrorText) {
  UParseError error = EmptyParseError();
  EXPECT_EQ(FormatParseError(error), "");
  // With line still 0, its part is left out and no separator is printed.
  error.offset = 5;
  EXPECT_EQ(FormatParseError(error), "offset: 5");
  error.line = 3;
  const UChar pre[] = {u'a', u'\u00e9', 0};
  const UChar post[] = {u'z', 0};
  // Three units: 'a', U+00E9 and the terminating zero, which ToUtf8 needs to find the end.
  std::copy(pre, pre + 3, error.preContext);
  std::copy(post, post + 2, error.postContext);
  // U+00E9 takes two bytes in UTF-8, 0xC3 0xA9.
  EXPECT_EQ(FormatParseError(error), "line: 3 offset: 5 pre-context: 'a\xc3\xa9' post-context: 'z'");

  icu::ErrorCode code;
  code.set(U_PARSE_ERROR);
  EXPECT_EQ(MoveIcuErrorIntoStatus(&code, "rules", error).message(),
            "rules at line: 3 offset: 5 pre-context: 'a\xc3\xa9' post-context: 'z'");
  // Set again because the move above cleared it; with an empty position the message gets no " at
  // ".
  code.set(U_PARSE_ERROR);
  EXPECT_EQ(MoveIcuErrorIntoStatus(&code, "rules", EmptyParseError()).message(), "rules");
}

}  // namespace
}  // namespace i18n_utils
