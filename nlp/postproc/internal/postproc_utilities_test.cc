/*
 * Exercises the separator, segment-flag and character helpers of PostprocUtilities, and the way
 * UserOutputToken reads a segment token. The tests build tokens whose raw and surface text agree,
 * hang annotations on them by hand, then ask for the separator or the displayed text. State builds
 * up inside a test: later expectations reuse the same tokens or segment, so inserting or
 * reordering calls changes what they prove. Nothing is shared between tests.
 */
#include "nlp/postproc/internal/postproc_utilities.h"

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace {

using nlp::PostprocUtilities;
using nlp::TokenAnnotation;

nlp::Token PostprocTestToken(const char* surface) {
  nlp::Token token;
  token.set_raw(surface);
  token.set_surface(surface);
  return token;
}

// A negative value with null data gives a bare annotation without a label. Otherwise one label is
// added, holding the value when it is 0 or more and the data when the pointer is not null, so
// value 3 with null data yields a label with a value alone.
void AddPostprocLabel(nlp::Token* token, TokenAnnotation::AnnotationTypes type, int value,
                      const char* data) {
  TokenAnnotation* a = token->add_annotation();
  a->set_type(type);
  if (data == nullptr && value < 0) return;
  TokenAnnotation::Label* label = a->add_label();
  if (value >= 0) label->set_value(value);
  if (data != nullptr) label->set_data(data);
}

TEST(PostprocUtilitiesTest, SetSeparatorRoundTrips) {
  nlp::Token left = PostprocTestToken("a"), right = PostprocTestToken("b");
  // Unannotated tokens join directly; the default separator is not a fallback here.
  EXPECT_EQ(PostprocUtilities::GetSeparator(left, right), "");
  // The same pair is reused throughout, so going from "-" to the empty separator also proves that
  // an old record does not linger.
  for (const char* sep : {" ", "-", "", " / ", " "}) {
    PostprocUtilities::SetSeparator(sep, &left, &right);
    EXPECT_EQ(PostprocUtilities::GetSeparator(left, right), sep) << "'" << sep << "'";
    // Each call replaces the previous record instead of adding to it.
    EXPECT_LE(left.annotation_size() + right.annotation_size(), 1);
  }
  PostprocUtilities::SetSeparator(" ", &left, &right);
  // The record for a plain space sits on the right-hand token. ASSERT stops the test on a wrong
  // size, because the next line indexes annotation 0.
  ASSERT_EQ(right.annotation_size(), 1);
  EXPECT_EQ(right.annotation(0).label_size(), 0);  // a plain space is the bare annotation
}

TEST(PostprocUtilitiesTest, SeparatorRules) {
  nlp::Token left = PostprocTestToken("a"), right = PostprocTestToken("b");
  AddPostprocLabel(&left, TokenAnnotation::RIFT_GROUPS, 3, nullptr);
  AddPostprocLabel(&right, TokenAnnotation::RIFT_GROUPS, 4, nullptr);
  AddPostprocLabel(&left, TokenAnnotation::POSTPROC_ATTACH_TO_NEXT_TOKEN, -1, nullptr);
  // Groups 3 and 4 differ, which yields a space even though the left token also asks to be
  // attached.
  EXPECT_EQ(PostprocUtilities::GetSeparator(left, right), " ");
  // No rift group on the left: the attachment decides.
  EXPECT_EQ(PostprocUtilities::GetSeparator(PostprocTestToken("x"), right), "");
  nlp::Token attached = PostprocTestToken("x");
  AddPostprocLabel(&attached, TokenAnnotation::POSTPROC_ATTACH_TO_NEXT_TOKEN, -1, nullptr);
  EXPECT_EQ(PostprocUtilities::GetSeparator(attached, right), "");
  nlp::Token spaced = PostprocTestToken("y");
  AddPostprocLabel(&spaced, TokenAnnotation::POSTPROC_HAS_PRECEDING_SPACE, -1, "");
  // A preceding-space annotation on the right outranks the attachment on the left.
  EXPECT_EQ(PostprocUtilities::GetSeparator(attached, spaced), " ");

  // Legacy flags decide when no annotation does.
  ::Token legacy_left("a", "A!", true, false), legacy_right("b", "b", true);
  // The text of l comes from the legacy token, but group 3 and the attachment come from the
  // annotations of left. Both are reset below because annotations are consulted ahead of the
  // legacy flags.
  nlp::UserOutputToken l(&legacy_left, left, 0), r(&legacy_right, PostprocTestToken("b"), 1);
  EXPECT_EQ(l.text, "A!");
  l.rift_group = -1;
  l.attach_to_next = false;
  EXPECT_EQ(PostprocUtilities::GetSeparator(l, r), " ");
  // With r unchanged, this one flag on the left turns the space into no separator.
  l.legacy_no_space_after = true;
  EXPECT_EQ(PostprocUtilities::GetSeparator(l, r), "");
}

TEST(PostprocUtilitiesTest, UserOutputTokenReadsAnnotations) {
  nlp::Token token = PostprocTestToken("surface");
  AddPostprocLabel(&token, TokenAnnotation::POSTPROC_USER_OUTPUT, -1, "shown");
  EXPECT_EQ(nlp::UserOutputToken(nullptr, token, 7).text, "shown");
  EXPECT_EQ(nlp::UserOutputToken(nullptr, token, 7).index, 7);
  nlp::Token trunc = PostprocTestToken("surface");
  // Data marked this way is not displayed; the token's own text is used instead.
  AddPostprocLabel(&trunc, TokenAnnotation::POSTPROC_USER_OUTPUT, -1, "x~~POS=TRUNC");
  EXPECT_EQ(nlp::UserOutputToken(nullptr, trunc, 0).text, "surface");

  nlp::Token bare = PostprocTestToken("s");
  AddPostprocLabel(&bare, TokenAnnotation::RIFT_GROUPS, -1, nullptr);
  AddPostprocLabel(&bare, TokenAnnotation::POSTPROC_USER_OUTPUT, -1, nullptr);
  // The capture has to exist before the constructor below runs, since that is where the warnings
  // are issued. ElementsAre fixes their number, wording and order.
  LogCapture log;
  const nlp::UserOutputToken out(nullptr, bare, 0);
  EXPECT_EQ(out.rift_group, -1);
  EXPECT_EQ(out.text, "s");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              testing::ElementsAre(
                  "TokenAnnotation::RIFT_GROUP is defined, but no value is specified",
                  "TokenAnnotation::POSTPROC_USER_OUTPUT is defined, but no data is specified"));
}

TEST(PostprocUtilitiesTest, SegmentFlags) {
  nlp::Segment segment;
  EXPECT_FALSE(PostprocUtilities::IsTitleOrHeadline(segment));
  PostprocUtilities::SetTitleOrHeadline(true, &segment);
  // Repeating the call must not add a second title annotation, so the total below is 2 and not 3.
  PostprocUtilities::SetTitleOrHeadline(true, &segment);
  PostprocUtilities::SetPartialSentence(true, &segment);
  EXPECT_EQ(segment.annotation_size(), 2);
  EXPECT_TRUE(PostprocUtilities::IsTitleOrHeadline(segment));
  EXPECT_TRUE(PostprocUtilities::IsPartialSentence(segment));
  PostprocUtilities::SetTitleOrHeadline(false, &segment);
  EXPECT_FALSE(PostprocUtilities::IsTitleOrHeadline(segment));
  EXPECT_TRUE(PostprocUtilities::IsPartialSentence(segment));
}

TEST(PostprocUtilitiesTest, CharacterTests) {
  for (const char* p : {",", "?", "=", " , ", " - ", " \u3001 ", "\u3001", "\uFF1F", "\"", "(",
                        "\u00BF", "\u201C"}) {
    EXPECT_TRUE(PostprocUtilities::IsPunctuation(p)) << p;
  }
  // Only a single mark counts, with at most one space on each side: " , " passes above, while ",,"
  // and the form with two leading spaces fail.
  for (const char* p : {"+", "a", "5", ",,", "  , ", " + ", "", "#"}) {
    EXPECT_FALSE(PostprocUtilities::IsPunctuation(p)) << p;
  }
  EXPECT_TRUE(PostprocUtilities::IsPunctuation("<"));  // open-expression class
  EXPECT_TRUE(PostprocUtilities::IsGeorgian("\u10D0"));
  // The trailing Latin x does not spoil the match, so the text need not be Georgian throughout.
  EXPECT_TRUE(PostprocUtilities::IsGeorgian("\u2D00x"));
  EXPECT_FALSE(PostprocUtilities::IsGeorgian(nullptr));
  EXPECT_FALSE(PostprocUtilities::IsGeorgian(""));
  EXPECT_TRUE(PostprocUtilities::StartsWithLowerCase("  (hello"));
  EXPECT_TRUE(PostprocUtilities::StartsWithLowerCase("\u00E9t\u00E9"));
  EXPECT_FALSE(PostprocUtilities::StartsWithLowerCase("..."));
  EXPECT_FALSE(PostprocUtilities::StartsWithLowerCase(""));
  EXPECT_FALSE(PostprocUtilities::StartsWithLowerCase("\u10D0"));
  EXPECT_FALSE(PostprocUtilities::StartsWithLowerCase("\"Hello"));
  // A digit is not skipped the way punctuation is, so the lower-case "a" of "apples" is not
  // reached.
  EXPECT_FALSE(PostprocUtilities::StartsWithLowerCase("3 apples"));
  for (const char* lower : {"\u2026hello", "\u00ABhello", "\u20AChello", "\U0001F44Dhello"}) {
    EXPECT_TRUE(PostprocUtilities::StartsWithLowerCase(lower)) << lower;
  }
  EXPECT_FALSE(PostprocUtilities::StartsWithLowerCase("\u2026Hello"));
  EXPECT_EQ(PostprocUtilities::GetDefaultSeparator(), " ");
  EXPECT_TRUE(PostprocUtilities::IsDefaultSeparator(" "));
  EXPECT_FALSE(PostprocUtilities::IsDefaultSeparator("  "));
}

}  // namespace
