/*
 * Checks how statuses in an error space are made, queried, printed and rewritten. Such a status
 * has two codes: the canonical one from code(), and the space's own, kept in a payload together
 * with the space's name. The rewrite tests therefore look at both codes and at an unrelated
 * "extra" payload, to show what each function keeps. The tests that turn on debugging context
 * share a fixture that restores the flag, because statuses with recorded context no longer compare
 * equal to plain ones.
 */
#include "util/status/status.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "absl/base/attributes.h"
#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/strings/cord.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace util {
namespace {

using SpacePayload = status_internal::ErrorSpacePayload;
using status_internal::kErrorSpacePayloadUrl;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Maps every code to OK.
struct AllOkSpace {
  static absl::string_view space_name() { return "test::AllOk"; }
  static std::string code_to_string(int code) { return absl::StrCat("ok-ish ", code); }
  static absl::StatusCode canonical_code(int code) { return absl::StatusCode::kOk; }
};
const ErrorSpace* AllOk() { return ErrorSpace::GetBase<ErrorSpaceImpl<AllOkSpace>>(); }
// Registers the space during static initialization, before any test runs. A status stores just the
// space's name, so the space has to be findable by that name when the status is printed. The
// constant exists for its initializer alone, hence the attribute against unused warnings.
ABSL_ATTRIBUTE_UNUSED const bool kAllOkRegistered = ErrorSpace::Register(&AllOk);

TEST(MakeStatusTest, GenericAndZeroCodesGivePlainStatuses) {
  absl::Status not_found = MakeStatus(CanonicalErrorSpace(), 5, "gone");
  EXPECT_EQ(not_found, absl::NotFoundError("gone"));
  // In the generic space the code is the canonical code, so no payload is needed, and the result
  // equals a plain absl status.
  EXPECT_FALSE(not_found.GetPayload(kErrorSpacePayloadUrl).has_value());

  // Code 0 means OK in any space, and the message is dropped with it.
  EXPECT_TRUE(MakeStatus(PosixErrorSpace(), 0, "ignored").ok());
  EXPECT_EQ(MakeStatus(PosixErrorSpace(), 0, "ignored").message(), "");
}

TEST(MakeStatusTest, SpaceStatusCarriesCanonicalCodeAndPayload) {
  absl::Status status = MakeStatus(PosixErrorSpace(), ENOENT, "no model");
  EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(status.message(), "no model");
  EXPECT_TRUE(HasErrorCode(status, PosixErrorSpace(), ENOENT));
  EXPECT_FALSE(HasErrorCode(status, PosixErrorSpace(), EACCES));
  // code() is NOT_FOUND, yet the status does not count as generic code 5: the match is on the
  // status's own space, not on its canonical code.
  EXPECT_FALSE(HasErrorCode(status, CanonicalErrorSpace(), 5));
  EXPECT_TRUE(HasErrorSpace(status, PosixErrorSpace()));
  EXPECT_FALSE(HasErrorSpace(status, CanonicalErrorSpace()));
  EXPECT_EQ(StatusToString(status), "util::PosixErrorSpace::No such file or directory: no model");

  // Code 0 asks whether the status is OK, whatever the space.
  EXPECT_FALSE(HasErrorCode(status, PosixErrorSpace(), 0));
  EXPECT_TRUE(HasErrorCode(absl::OkStatus(), PosixErrorSpace(), 0));
  EXPECT_TRUE(HasErrorCode(absl::NotFoundError(""), CanonicalErrorSpace(), 5));
}

TEST(MakeStatusTest, SpaceMappingToOkStillGivesAnError) {
  // The space maps 4 to OK, but a nonzero code must stay a failure, so the canonical code becomes
  // UNKNOWN while the payload still holds 4.
  absl::Status status = MakeStatus(AllOk(), 4, "odd");
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.code(), absl::StatusCode::kUnknown);
  EXPECT_TRUE(HasErrorCode(status, AllOk(), 4));
  EXPECT_EQ(StatusToString(status), "test::AllOk::ok-ish 4: odd");
}

TEST(MakeStatusTest, NegativeCodeRoundTripsThroughFiveBytePayload) {
  absl::Status status = MakeStatus(PosixErrorSpace(), -1, "m");
  // The 29 bytes are tag 0x08, the five-byte varint of -1 taken as 32 bits, tag 0x12, the length
  // 0x15 (21) and the 21 characters of the name: 1 + 5 + 1 + 1 + 21.
  EXPECT_EQ(std::string(*status.GetPayload(kErrorSpacePayloadUrl)),
            std::string("\x08\xff\xff\xff\xff\x0f\x12\x15util::PosixErrorSpace", 29));
  EXPECT_TRUE(HasErrorCode(status, PosixErrorSpace(), -1));
}

TEST(StatusToStringTest, TextForms) {
  EXPECT_EQ(StatusToString(absl::OkStatus()), "OK");
  EXPECT_EQ(StatusToString(absl::InvalidArgumentError("M")), "generic::invalid_argument: M");

  absl::Status unknown_space(absl::StatusCode::kUnknown, "M");
  // Encodes the payload by hand, since no ErrorSpace object exists for this name. The text then
  // falls back to a placeholder space, the canonical code's name and the raw code 7.
  unknown_space.SetPayload(kErrorSpacePayloadUrl,
                           absl::Cord(SpacePayload::Encode("elsewhere::Space", 7)));
  EXPECT_EQ(StatusToString(unknown_space), "UnknownErrorSpace::UNKNOWN (code=7): M");

  absl::Status with_payloads = MakeStatus(PosixErrorSpace(), EACCES, "M");
  // The four bytes are a letter, a quote, a control byte and a newline. The last three must come
  // out escaped, or the quoted value in the text would be ambiguous.
  with_payloads.SetPayload("key", absl::Cord(std::string("a'\x01\n", 4)));
  // This key is left out of the text, so the expected string lists just one payload.
  with_payloads.SetPayload("type.googleapis.com/util.MessageSetPayload", absl::Cord("hidden"));
  EXPECT_EQ(StatusToString(with_payloads),
            "util::PosixErrorSpace::Permission denied: M [key='a\\'\\x01\\n']");

  // The use after move is deliberate: absl leaves a moved-from status as an error whose message
  // says so.
  absl::Status moved = absl::InternalError("x");
  absl::Status taken = std::move(moved);
  EXPECT_THAT(StatusToString(moved), HasSubstr(": Status accessed after move."));
}

TEST(StatusToStringTest, AbslToStringPrintsTheSpaceOfThePayload) {
  // The match begins at the equals sign, so the test does not depend on the payload key printed
  // before it.
  EXPECT_THAT(MakeStatus(PosixErrorSpace(), ENOENT, "m").ToString(),
              HasSubstr("='util::PosixErrorSpace::No such file or directory'"));
}

TEST(RewriteTest, AnnotateJoinsWithSemicolon) {
  absl::Status status = MakeStatus(PosixErrorSpace(), ENOENT, "A");
  status.SetPayload("extra", absl::Cord("x"));
  absl::Status annotated = Annotate(status, "B");
  EXPECT_EQ(annotated.message(), "A; B");
  EXPECT_EQ(annotated.code(), absl::StatusCode::kNotFound);
  EXPECT_TRUE(HasErrorCode(annotated, PosixErrorSpace(), ENOENT));
  EXPECT_EQ(annotated.GetPayload("extra"), absl::Cord("x"));
  // Annotate returns a new status and leaves its argument unchanged.
  EXPECT_EQ(status.message(), "A");

  // The separator appears only between two non-empty parts: an empty message or an empty
  // annotation gives the other part alone.
  EXPECT_EQ(Annotate(absl::NotFoundError(""), "B"), absl::NotFoundError("B"));
  EXPECT_EQ(Annotate(absl::NotFoundError("A"), ""), absl::NotFoundError("A"));
  EXPECT_TRUE(Annotate(absl::OkStatus(), "B").ok());
}

TEST(RewriteTest, SetMessageKeepsAndStripMessageDropsPayloads) {
  absl::Status status = MakeStatus(PosixErrorSpace(), EACCES, "old");
  status.SetPayload("extra", absl::Cord("x"));

  absl::Status renamed = SetMessage(status, "new");
  EXPECT_EQ(renamed.message(), "new");
  EXPECT_EQ(renamed.code(), absl::StatusCode::kPermissionDenied);
  EXPECT_TRUE(HasErrorCode(renamed, PosixErrorSpace(), EACCES));
  EXPECT_EQ(renamed.GetPayload("extra"), absl::Cord("x"));

  absl::Status stripped = StripMessage(status);
  EXPECT_EQ(stripped.message(), "");
  // The space payload is part of the error's identity, so it outlives the strip that removes
  // "extra".
  EXPECT_TRUE(HasErrorCode(stripped, PosixErrorSpace(), EACCES));
  EXPECT_FALSE(stripped.GetPayload("extra").has_value());
}

TEST(RewriteTest, SetErrorSpaceAndCodeReplacesSpaceKeepsOtherPayloads) {
  absl::Status status = absl::InternalError("m");
  status.SetPayload("extra", absl::Cord("x"));
  // The canonical code follows the new space: INTERNAL gives way to NOT_FOUND, the mapping of
  // ENOENT.
  absl::Status moved = SetErrorSpaceAndCode(status, PosixErrorSpace(), ENOENT);
  EXPECT_EQ(moved.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(moved.message(), "m");
  EXPECT_TRUE(HasErrorCode(moved, PosixErrorSpace(), ENOENT));
  EXPECT_EQ(moved.GetPayload("extra"), absl::Cord("x"));

  // Replaces message and code in one call. The earlier space payload is overwritten, so EACCES is
  // now the code that matches.
  absl::Status both = SetMessageErrorSpaceAndCode(moved, "n", PosixErrorSpace(), EACCES);
  EXPECT_EQ(both.message(), "n");
  EXPECT_TRUE(HasErrorCode(both, PosixErrorSpace(), EACCES));
  EXPECT_EQ(both.code(), absl::StatusCode::kPermissionDenied);
}

TEST(RewriteTest, SetCanonicalCodeKeepsSpaceAndSkipsGenericStatuses) {
  absl::Status status = MakeStatus(PosixErrorSpace(), ENOENT, "m");
  status.SetPayload("extra", absl::Cord("x"));
  // Changes code() alone. The payload keeps ENOENT, so from here on the two codes disagree.
  SetCanonicalCode(absl::StatusCode::kUnavailable, &status);
  EXPECT_EQ(status.code(), absl::StatusCode::kUnavailable);
  EXPECT_EQ(status.message(), "m");
  EXPECT_TRUE(HasErrorCode(status, PosixErrorSpace(), ENOENT));
  EXPECT_EQ(status.GetPayload("extra"), absl::Cord("x"));

  // 0 restores the space's own mapping.
  SetCanonicalCode(absl::StatusCode::kOk, &status);
  EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);

  // A generic status has no separate space code to preserve, so the call leaves it as it was
  // rather than turn it into another error.
  absl::Status generic = absl::NotFoundError("m");
  SetCanonicalCode(absl::StatusCode::kInternal, &generic);
  EXPECT_EQ(generic, absl::NotFoundError("m"));
}

TEST(ErrnoTest, CanonicalCodesAndStatus) {
  EXPECT_EQ(ErrnoToCanonicalCode(0), absl::StatusCode::kOk);
  EXPECT_EQ(ErrnoToCanonicalCode(ENOENT), absl::StatusCode::kNotFound);
  EXPECT_EQ(ErrnoToCanonicalCode(ETIMEDOUT), absl::StatusCode::kDeadlineExceeded);
  absl::Status status = ErrnoToCanonicalStatus(ENOENT, "open x");
  EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
  // The system's text for the errno value is added to the caller's message after a colon.
  EXPECT_EQ(status.message(), "open x: No such file or directory");
}

// The debugging context is off by default and recorded while the flag is on.
class DebugContextTest : public testing::Test {
 protected:
  // Puts the flag back when each test's fixture is destroyed, so the check of the default below
  // holds in any test order.
  absl::FlagSaver saver_;
};

TEST_F(DebugContextTest, OffByDefaultSoStatusesCompareEqual) {
  EXPECT_FALSE(absl::GetFlag(FLAGS_util_status_save_stack_trace));
  absl::Status a = MakeStatus(PosixErrorSpace(), ENOENT, "m");
  absl::Status b = MakeStatus(PosixErrorSpace(), ENOENT, "m");
  // Equality compares payloads too. Recorded locations would make these two differ, as they are
  // made on different lines.
  EXPECT_EQ(a, b);
  EXPECT_TRUE(GetSourceLocations(a).empty());
}

TEST_F(DebugContextTest, LocationsAndTracesAreKeptButNotListed) {
  absl::SetFlag(&FLAGS_util_status_save_stack_trace, true);
  // The location defaults to the caller's line, so the MakeStatus call must stay directly below
  // this line; anything put between them breaks the match.
  const int line = __LINE__ + 1;
  absl::Status status = MakeStatus(PosixErrorSpace(), ENOENT, "m");
  EXPECT_THAT(GetSourceLocations(status), ElementsAre(StatusSourceLocation{__FILE__, line}));

  // The text lists no debugging payload but ends with the saved trace.
  const std::string text = StatusToString(status);
  EXPECT_THAT(text, StartsWith("util::PosixErrorSpace::No such file or directory: m\n    @ "));
  EXPECT_THAT(text, Not(HasSubstr("AbslStatus")));

  // Rewrites keep locations; traces gather old first, then the new status's own.
  absl::Status annotated = Annotate(status, "more");
  // The list still has one entry with the first line: annotating keeps the place where the error
  // was made and does not add its own.
  EXPECT_THAT(GetSourceLocations(annotated), ElementsAre(StatusSourceLocation{__FILE__, line}));
  const std::string annotated_text = StatusToString(annotated);
  EXPECT_THAT(annotated_text, StartsWith("util::PosixErrorSpace::No such file or directory: m; more\n"));
  // Traces are separated by an empty line, so a text with a single trace has none.
  EXPECT_THAT(text, Not(HasSubstr("\n\n")));
  EXPECT_THAT(annotated_text, HasSubstr("\n\n    @ "));  // a second trace follows

  // StripMessage drops them (it keeps only its own trace).
  EXPECT_TRUE(GetSourceLocations(StripMessage(status)).empty());
}

TEST_F(DebugContextTest, SaveStackTraceToStatusLeavesOkAlone) {
  absl::Status ok;
  SaveStackTraceToStatus(&ok, 10, 0);
  EXPECT_TRUE(ok.ok());
  absl::Status error = absl::InternalError("m");
  // Asks for three frames, a depth small enough for the test's own call stack to fill.
  SaveStackTraceToStatus(&error, 3, 0);
  const std::string text = StatusToString(error);
  // One newline ends the message line and one ends each of the three frames, which makes 4.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 3);
}

}  // namespace
}  // namespace util
