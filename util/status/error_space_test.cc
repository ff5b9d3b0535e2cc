/*
 * Checks canonical code names, the built-in error spaces, the name registry, and the payload that
 * carries a space and code inside a status. Three test spaces register while the program loads;
 * LateSpace registers inside a test, after lookups have begun, so both routes into the registry
 * are covered. The payload tests move from Encode and Decode on bare bytes to Set and Retrieve on
 * a status, and then to a name that is not registered. The registry is shared by the whole process
 * and entries are not removed, so names added in a test remain for later ones.
 */
#include "util/status/error_space.h"

#include <cerrno>
#include <string>

#include "absl/base/attributes.h"
#include "absl/strings/cord.h"
#include "absl/strings/escaping.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/status/error_codes.h"
#include "util/status/status.h"

namespace util {
namespace {

using status_internal::ErrorSpaceAndCode;
using SpacePayload = status_internal::ErrorSpacePayload;
using status_internal::kErrorSpacePayloadUrl;

// Two spaces that claim one name; registered statically, in this order.
struct FirstOfTwo {
  static absl::string_view space_name() { return "test::Twice"; }
  static std::string code_to_string(int code) { return "first"; }
  static absl::StatusCode canonical_code(int code) { return absl::StatusCode::kAborted; }
};
// A type of its own gives an instance of its own, and the registry test tells the two claimants
// apart by address, not by their text.
struct SecondOfTwo {
  static absl::string_view space_name() { return "test::Twice"; }
  static std::string code_to_string(int code) { return "second"; }
  static absl::StatusCode canonical_code(int code) { return absl::StatusCode::kAborted; }
};
// Claims the canonical space's name.
struct FakeGeneric {
  static absl::string_view space_name() { return "generic"; }
  static std::string code_to_string(int code) { return "fake"; }
  static absl::StatusCode canonical_code(int code) { return absl::StatusCode::kAborted; }
};
const ErrorSpace* First() { return ErrorSpace::GetBase<ErrorSpaceImpl<FirstOfTwo>>(); }
const ErrorSpace* Second() { return ErrorSpace::GetBase<ErrorSpaceImpl<SecondOfTwo>>(); }
const ErrorSpace* Fake() { return ErrorSpace::GetBase<ErrorSpaceImpl<FakeGeneric>>(); }
// Initialisers within one source file run in the order they are written, so First registers before
// Second. Swapping these lines would make the lookup of "test::Twice" give First and fail the
// registry test. The tokens are not read; only the call that initialises them matters.
ABSL_ATTRIBUTE_UNUSED const bool kFirstRegistered = ErrorSpace::Register(&First);
ABSL_ATTRIBUTE_UNUSED const bool kSecondRegistered = ErrorSpace::Register(&Second);
ABSL_ATTRIBUTE_UNUSED const bool kFakeRegistered = ErrorSpace::Register(&Fake);

// Has no static registration on purpose: RegistryFindsByName registers it after its first lookups.
struct LateSpace {
  static absl::string_view space_name() { return "test::Late"; }
  static std::string code_to_string(int code) { return "late"; }
  static absl::StatusCode canonical_code(int code) { return absl::StatusCode::kInternal; }
};
const ErrorSpace* Late() { return ErrorSpace::GetBase<ErrorSpaceImpl<LateSpace>>(); }

TEST(ErrorCodesTest, NamesValidityAndParsing) {
  EXPECT_TRUE(error::Code_IsValid(0));
  EXPECT_TRUE(error::Code_IsValid(16));
  EXPECT_TRUE(error::Code_IsValid(20));
  // The valid numbers have a gap: 0 to 16 and 20 are codes, 17 to 19 are not.
  for (int invalid : {-1, 17, 18, 19, 21}) EXPECT_FALSE(error::Code_IsValid(invalid)) << invalid;

  EXPECT_EQ(error::Code_Name(error::NOT_FOUND), "NOT_FOUND");
  // A number without a name gives an empty string.
  EXPECT_EQ(error::Code_Name(static_cast<error::Code>(18)), "");

  error::Code code = error::OK;
  EXPECT_TRUE(error::Code_Parse("UNAUTHENTICATED", &code));
  EXPECT_EQ(code, error::UNAUTHENTICATED);
  EXPECT_TRUE(error::Code_Parse(
      "DO_NOT_USE_RESERVED_FOR_FUTURE_EXPANSION_USE_DEFAULT_IN_SWITCH_INSTEAD_", &code));
  EXPECT_EQ(code, 20);
  // Parsing is case-sensitive, and a failed parse leaves the output alone: code still holds 20
  // from the last success.
  EXPECT_FALSE(error::Code_Parse("not_found", &code));
  EXPECT_FALSE(error::Code_Parse("", &code));
  EXPECT_EQ(code, 20);

  EXPECT_EQ(ToAbslStatusCode(error::DATA_LOSS), absl::StatusCode::kDataLoss);
  EXPECT_EQ(ToUtilErrorCode(absl::StatusCode::kAborted), error::ABORTED);
}

TEST(ErrorSpaceTest, BuiltInSpacesTextAndCanonicalCodes) {
  const ErrorSpace* generic = CanonicalErrorSpace();
  EXPECT_EQ(generic->SpaceName(), "generic");
  EXPECT_EQ(generic->String(0), "OK");
  EXPECT_EQ(generic->String(3), "invalid_argument");
  EXPECT_EQ(generic->String(5), "not_found");
  // A number that is no code is printed in decimal. 20 is a valid code, yet its text and its
  // canonical code are those of UNKNOWN.
  EXPECT_EQ(generic->String(18), "18");
  EXPECT_EQ(generic->String(20), "unknown");
  EXPECT_EQ(generic->CanonicalCode(16), absl::StatusCode::kUnauthenticated);
  EXPECT_EQ(generic->CanonicalCode(20), absl::StatusCode::kUnknown);
  EXPECT_EQ(generic->CanonicalCode(-4), absl::StatusCode::kUnknown);

  const ErrorSpace* unknown = UnknownErrorSpace();
  EXPECT_EQ(unknown->SpaceName(), "UnknownErrorSpace");
  EXPECT_EQ(unknown->String(0), "OK");
  EXPECT_EQ(unknown->String(7), "UNKNOWN (code=7)");
  EXPECT_EQ(unknown->CanonicalCode(0), absl::StatusCode::kOk);
  EXPECT_EQ(unknown->CanonicalCode(7), absl::StatusCode::kUnknown);

  const ErrorSpace* posix = PosixErrorSpace();
  EXPECT_EQ(posix->SpaceName(), "util::PosixErrorSpace");
  // This text comes from the system, so the expectation depends on the platform's wording and
  // locale.
  EXPECT_EQ(posix->String(ENOENT), "No such file or directory");
  EXPECT_EQ(posix->CanonicalCode(ENOENT), absl::StatusCode::kNotFound);
  EXPECT_EQ(posix->CanonicalCode(EACCES), absl::StatusCode::kPermissionDenied);
}

TEST(ErrorSpaceTest, RegistryFindsByName) {
  EXPECT_EQ(ErrorSpace::Find("generic"), CanonicalErrorSpace());  // even with a fake registered
  EXPECT_EQ(ErrorSpace::Find("util::PosixErrorSpace"), PosixErrorSpace());
  EXPECT_EQ(ErrorSpace::Find("UnknownErrorSpace"), UnknownErrorSpace());
  EXPECT_EQ(ErrorSpace::Find("test::Twice"), Second());  // the later registration wins
  EXPECT_EQ(ErrorSpace::Find("no::Such"), nullptr);

  // After the static table is built, registrations go to the dynamic table.
  EXPECT_TRUE(ErrorSpace::Register(&Late));
  EXPECT_EQ(ErrorSpace::Find("test::Late"), Late());
  // The name given at run time need not be the space's own SpaceName(), so one space can be found
  // under several names. A second registration of the alias replaces the first.
  ErrorSpace::Register("test::Alias", PosixErrorSpace());
  EXPECT_EQ(ErrorSpace::Find("test::Alias"), PosixErrorSpace());
  ErrorSpace::Register("test::Alias", Late());
  EXPECT_EQ(ErrorSpace::Find("test::Alias"), Late());
  ErrorSpace::Register("generic", Late());
  EXPECT_EQ(ErrorSpace::Find("generic"), CanonicalErrorSpace());
}

TEST(ErrorSpacePayloadTest, BytesFollowTheWireLayout) {
  EXPECT_EQ(kErrorSpacePayloadUrl.size(), 42u);
  // 0x08 is the tag of field 1 as a varint (1 * 8 + 0) and 0x12 that of field 2 as
  // length-delimited (2 * 8 + 2), followed by the length 2. The literal is split before "ab"
  // because a and b are hex digits and would otherwise be read as part of the escape \x02.
  EXPECT_EQ(SpacePayload::Encode("ab", 5), std::string("\x08\x05\x12\x02" "ab", 6));
  // 300 is 2 * 128 + 44: the low seven bits come first, as 44 with the continuation bit (0xac),
  // then 2.
  EXPECT_EQ(SpacePayload::Encode("ab", 300), std::string("\x08\xac\x02\x12\x02" "ab", 7));
  // -1 is written as the 32-bit value 0xffffffff: four bytes carry 28 bits and the fifth the
  // remaining four (0x0f). That is five bytes, not the ten of a sign-extended 64-bit varint.
  EXPECT_EQ(SpacePayload::Encode("ab", -1),
            std::string("\x08\xff\xff\xff\xff\x0f\x12\x02" "ab", 10));

  // A long name does not fit the stack buffer.
  const std::string long_name(300, 'n');
  std::string name;
  int code = 0;
  ASSERT_TRUE(SpacePayload::Decode(SpacePayload::Encode(long_name, -1), &name, &code));
  EXPECT_EQ(name, long_name);
  EXPECT_EQ(code, -1);
}

// Decoding needs both fields, in whichever order. The fifth byte of a varint has room for only
// four bits of a 32-bit code, so 0x0f is its largest value and 0x10 is refused.
TEST(ErrorSpacePayloadTest, DecodeRejectsMalformedBytes) {
  struct Case {
    std::string bytes;
    bool ok;
  } cases[] = {
      {std::string("\x08\x05\x12\x01x", 5), true},
      {std::string("\x12\x01x\x08\x05", 5), true},             // either order
      {std::string("\x08\x05\x12\x01x\x08\x06", 7), true},     // the last code wins
      {"", false},
      {std::string("\x08\x05", 2), false},                     // no name
      {std::string("\x12\x01x", 3), false},                    // no code
      {std::string("\x08\x05\x12\x05x", 5), false},            // name runs past the end
      {std::string("\x08\xff\xff\xff\xff\x10\x12\x01x", 9), false},  // fifth byte above 15
      {std::string("\x08\xff\xff", 3), false},                 // varint cut short
      {std::string("\x1a\x01x", 3), false},                    // unknown tag
  };
  for (const Case& c : cases) {
    std::string name;
    int code = 0;
    EXPECT_EQ(SpacePayload::Decode(c.bytes, &name, &code), c.ok) << absl::CHexEscape(c.bytes);
  }
  std::string name;
  int code = 0;
  // The third case holds code 5 and then code 6.
  ASSERT_TRUE(SpacePayload::Decode(cases[2].bytes, &name, &code));
  EXPECT_EQ(code, 6);
}

TEST(ErrorSpacePayloadTest, RetrieveReadsPayloadOrFallsBackToCanonical) {
  absl::Status status(absl::StatusCode::kNotFound, "m");
  ErrorSpaceAndCode plain = SpacePayload::Retrieve(status);
  EXPECT_EQ(plain.GetErrorSpace(), CanonicalErrorSpace());
  // Without a payload the code is the status's own: kNotFound is 5.
  EXPECT_EQ(plain.code(), 5);

  SpacePayload::Set(PosixErrorSpace(), ENOENT, &status);
  EXPECT_EQ(std::string(*status.GetPayload(kErrorSpacePayloadUrl)),
            SpacePayload::Encode("util::PosixErrorSpace", ENOENT));
  ErrorSpaceAndCode posix = SpacePayload::Retrieve(status);
  EXPECT_EQ(posix.GetErrorSpace(), PosixErrorSpace());
  EXPECT_EQ(posix.GetErrorSpaceName(), "util::PosixErrorSpace");
  EXPECT_TRUE(posix.MatchErrorSpace(PosixErrorSpace()));
  EXPECT_FALSE(posix.MatchErrorSpace(UnknownErrorSpace()));
  EXPECT_EQ(posix.code(), ENOENT);

  // Neither the canonical space nor an OK status get a payload.
  absl::Status other(absl::StatusCode::kInternal, "");
  // Retrieve falls back to the canonical space anyway, so a payload would add nothing.
  SpacePayload::Set(CanonicalErrorSpace(), 13, &other);
  EXPECT_FALSE(other.GetPayload(kErrorSpacePayloadUrl).has_value());

  // A malformed payload reads as absent.
  status.SetPayload(kErrorSpacePayloadUrl, absl::Cord("\x08"));
  EXPECT_EQ(SpacePayload::Retrieve(status).GetErrorSpace(), CanonicalErrorSpace());
}

TEST(ErrorSpacePayloadTest, UnregisteredNameKeepsItsNameButActsAsUnknownSpace) {
  absl::Status status(absl::StatusCode::kAborted, "m");
  status.SetPayload(kErrorSpacePayloadUrl,
                    absl::Cord(SpacePayload::Encode("elsewhere::Space", 7)));
  ErrorSpaceAndCode read = SpacePayload::Retrieve(status);
  EXPECT_EQ(read.GetErrorSpaceName(), "elsewhere::Space");
  // The lookup of the name fails and gives the unknown space, but matching compares names, and
  // "elsewhere::Space" is not "UnknownErrorSpace".
  EXPECT_EQ(read.GetErrorSpace(), UnknownErrorSpace());
  EXPECT_FALSE(read.MatchErrorSpace(UnknownErrorSpace()));

  // A null space is reported under the unknown space's name.
  ErrorSpaceAndCode null_space(static_cast<const ErrorSpace*>(nullptr), 1);
  EXPECT_EQ(null_space.GetErrorSpaceName(), "UnknownErrorSpace");
}

}  // namespace
}  // namespace util
