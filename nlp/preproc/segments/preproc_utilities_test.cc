/*
 * Checks the text views, cleaning, segment building, merging and language tables of
 * PreprocUtilities on small literals whose results can be worked out by hand. Many cases start
 * from a segment that carries byte ranges and user input, then add labels to its annotations to
 * reorder, edit or break it. Results are compared as exact texts, byte ranges and counts; for
 * malformed annotations a LogCapture, created before the call it observes, also pins the error
 * message. Several cases index annotation 0 directly, so they depend on the order in which
 * annotations were added.
 */
#include "nlp/preproc/segments/preproc_utilities.h"

#include <set>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/preproc/segments/preproc_segment.h"
#include "nlp/preproc/segments/problematic_characters.h"
#include "testing/fixtures/log_capture.h"
#include "util/utf8/normalize_utf8.h"

namespace nlp {
namespace utilities_test {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Pair;

using U = PreprocUtilities;

// A segment with tokens and user input made from `text` at spaces.
Segment UtilitiesTestSegment(absl::string_view text) {
  // With both flags false the tokens get byte ranges and the text is stored unsanitised, so the
  // offsets in the tests can be counted straight from the literal.
  return U::ConvertTextToSegment(text, false, false, U::kTokenSplitChars);
}

// Adds `value` as one more label to the token's annotation of `type`, creating the annotation on
// first use. Repeated calls therefore lengthen one annotation instead of adding a second, which is
// how a byte range with three labels is made below. The loop does not stop at a match, so the last
// annotation of the type would win if there were several.
void AddTokenLabel(Token* token, TokenAnnotation::AnnotationTypes type, int value) {
  TokenAnnotation* annotation = nullptr;
  for (TokenAnnotation& existing : *token->mutable_annotation()) {
    if (existing.type() == type) annotation = &existing;
  }
  if (annotation == nullptr) {
    annotation = token->add_annotation();
    annotation->set_type(type);
  }
  annotation->add_label()->set_value(value);
}

// Like AddTokenLabel, but for string labels. Labels keep the order of the calls, and the surface
// edits depend on that order: the last replacement wins, and a later left insertion lands further
// left.
void AddTokenData(Token* token, TokenAnnotation::AnnotationTypes type, absl::string_view data) {
  TokenAnnotation* annotation = nullptr;
  for (TokenAnnotation& existing : *token->mutable_annotation()) {
    if (existing.type() == type) annotation = &existing;
  }
  if (annotation == nullptr) {
    annotation = token->add_annotation();
    annotation->set_type(type);
  }
  annotation->add_label()->set_data(std::string(data));
}

TEST(PreprocUtilitiesTest, CleaningOfJoinedTexts) {
  struct Case {
    const char* text;
    const char* separators_removed;
    const char* extra_removed;
  };
  const Case cases[] = {
      {" ", " ", " "},
      {"", "", ""},
      {"  a  b ", "  a  b ", "a b"},
      {"a \t b", "a\tb", "a\tb"},
      // One pass each: one space goes on each side.
      {"a  \t  b", "a \t b", "a \t b"},
      {"\t ", "\t", "\t"},
  };
  for (const Case& c : cases) {
    // The two functions are chained: the expected output of the first is the input of the second.
    // For "a  \t  b" the first pass turns " \t" into "\t", giving "a \t  b", and the second turns
    // "\t " into "\t", giving "a \t b". No run of spaces is left then, so the second function
    // changes nothing.
    EXPECT_EQ(U::RemoveTokenSegmentSeparator(c.text), c.separators_removed) << c.text;
    EXPECT_EQ(U::RemoveExtraTokenSeparators(c.separators_removed), c.extra_removed) << c.text;
  }
}

TEST(PreprocUtilitiesTest, TokenizedText) {
  Segment segment;
  TokenizableSegment tokens(&segment);
  tokens.AddTokenText("Hello");
  tokens.AddTokenText("world");
  EXPECT_EQ(U::GetTokenizedText(segment), "Hello world");
  EXPECT_EQ(U::GetTokenizedText(segment.token(1)), "world");

  Segment leading_empty;
  // Both temporary views write through to the same segment, so it ends up with two tokens. Joining
  // "" and "x" gives " x", and cleaning trims the leading space.
  TokenizableSegment(&leading_empty).AddTokenText("");
  TokenizableSegment(&leading_empty).AddTokenText("x");
  EXPECT_EQ(U::GetTokenizedText(leading_empty), "x");

  std::vector<Segment> segments = {UtilitiesTestSegment("a"), UtilitiesTestSegment("b")};
  EXPECT_EQ(U::GetTokenizedText(segments), "a\tb");
  // A token that ends in a space: the space next to the tab goes.
  TokenizableSegment(&segments[0]).SetTokenText(0, "a ");
  // The joined text is "a \tb" before cleaning.
  EXPECT_EQ(U::GetTokenizedText(segments), "a\tb");

  TokenizableSegment view0(&segments[0]);
  TokenizableSegment view1(&segments[1]);
  EXPECT_EQ(U::GetTokenizedText(std::vector<TokenizableSegment*>{&view0, &view1}), "a\tb");
  EXPECT_EQ(U::NumTokens(std::vector<TokenizableSegment*>{&view0, &view1}), 2);
  // A SplittableSegment has no tokens to join, so its text comes back whole and the double space
  // is not collapsed.
  EXPECT_EQ(U::GetTokenizedText(SplittableSegment("a  b")), "a  b");
}

TEST(PreprocUtilitiesTest, RawTextOfUserInput) {
  const Segment segment = UtilitiesTestSegment(" a  b ");
  // The user input is kept byte for byte, with outer and doubled spaces, unlike the cleaned joined
  // texts.
  EXPECT_EQ(U::GetRawText(segment), " a  b ");
  const std::vector<Segment> segments = {segment, UtilitiesTestSegment("c")};
  EXPECT_EQ(U::GetRawText(segments), " a  b c");

  LogCapture log;
  // A missing annotation is a normal state and logs nothing; only a malformed one is an error, as
  // the next case shows.
  EXPECT_EQ(U::GetRawText(Segment()), "");
  EXPECT_THAT(log.Messages(), IsEmpty());

  Segment two_spans = segment;
  // The second span gets a valid begin and end, so the number of spans is all that is wrong. The
  // message is matched in full, which also proves that the span's data stays out of the error log.
  two_spans.mutable_annotation(0)->mutable_label(0)->add_span()->set_data("secret");
  two_spans.mutable_annotation(0)->mutable_label(0)->mutable_span(1)->set_begin(0);
  two_spans.mutable_annotation(0)->mutable_label(0)->mutable_span(1)->set_end(0);
  EXPECT_EQ(U::GetRawText(two_spans), "");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Malformed USER_INPUT annotation"));
}

TEST(PreprocUtilitiesTest, RawTextOfTokensAndRanges) {
  LogCapture log;
  Segment segment = UtilitiesTestSegment("ab cd ef");
  // The tokens of "ab cd ef" cover the bytes (0, 2), (3, 5) and (6, 8).
  EXPECT_EQ(U::GetRawText("ab cd ef", segment.token(1)), "cd");
  // `last` is exclusive: tokens 0 and 1 give the bytes from 0 to 5, including the space between
  // them.
  EXPECT_EQ(U::GetRawTextForTokenRange(segment, 0, 2), "ab cd");
  EXPECT_EQ(U::GetRawTextForTokenRange(segment, 1, 3), "cd ef");
  EXPECT_EQ(U::GetRawTextForTokenRange(segment, 2, 2), "");
  EXPECT_EQ(U::GetSurfaceTextForTokenRange(segment, 0, 3), "ab cd ef");
  EXPECT_EQ(U::GetSurfaceTextForTokenRange(segment, 1, 1), "");
  EXPECT_THAT(log.Messages(), IsEmpty());

  // A range that starts at the end of the text is invalid.
  EXPECT_EQ(U::GetRawText("ab cd", segment.token(2)), "");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre("Invalid byte span: (6, 8)"));
  // Without the reset the error above would still be counted in the next ElementsAre, which
  // expects exactly two messages.
  log.Clear();
  // Indexes past the tokens are refused, not read.
  EXPECT_EQ(U::GetRawTextForTokenRange(segment, 1, 4), "");
  EXPECT_EQ(U::GetSurfaceTextForTokenRange(segment, -1, 2), "");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre(HasSubstr("Invalid token range"), HasSubstr("Invalid token range")));

  EXPECT_THAT(U::GetByteOffsets(segment), Pair(0, 8));
  EXPECT_THAT(U::GetByteOffsets(Segment()), Pair(0, 0));
}

TEST(PreprocUtilitiesTest, MalformedByteRangeLogsNoText) {
  LogCapture log;
  Segment segment = UtilitiesTestSegment("secret");
  // The token already has the labels 0 and 6, so this one becomes a third, and a byte range must
  // have exactly two. The expected message prints the annotation, which holds numbers and none of
  // the token's text.
  AddTokenLabel(segment.mutable_token(0), TokenAnnotation::BEGIN_AND_END_BYTES, 9);
  EXPECT_THAT(U::GetByteOffsets(segment.token(0)), Pair(0, 0));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Token contains malformed BEGIN_AND_END_BYTES annotation: type: "
                          "BEGIN_AND_END_BYTES label { value: 0 } label { value: 6 } label { "
                          "value: 9 }"));
  Token no_range;
  EXPECT_THAT(U::GetByteOffsets(no_range), Pair(0, 0));
}

TEST(PreprocUtilitiesTest, TrimmedRawTextCutsSkippedTokens) {
  Segment segment = UtilitiesTestSegment("ab cd ef");
  // SKIP needs no label; the presence of the annotation marks the token.
  segment.mutable_token(1)->add_annotation()->set_type(TokenAnnotation::SKIP);
  // Only the bytes 3 to 5 of "cd" are cut, so the spaces on both sides of it remain. The surface
  // text is joined from the remaining tokens instead and has a single space.
  EXPECT_EQ(U::GetTrimmedRawText(segment), "ab  ef");
  EXPECT_EQ(U::GetTrimmedSurfaceText(segment), "ab ef");
  EXPECT_EQ(U::GetTrimmedSurfaceText(segment.token(1)), "");
  segment.mutable_token(0)->add_annotation()->set_type(TokenAnnotation::SKIP);
  EXPECT_EQ(U::GetTrimmedRawText(segment), "  ef");
  EXPECT_EQ(U::GetTrimmedRawText(SplittableSegment("x y")), "x y");

  // Ranges outside the text give an empty result, whatever their shape.
  for (const auto& [begin, end] :
       std::vector<std::pair<int, int>>{{8, 9}, {2, 9}, {-3, 1}, {5, 4}}) {
    // A new capture for every range keeps the messages of earlier rounds out of the exact match.
    LogCapture log;
    Segment bad = segment;
    TokenAnnotation* bytes = bad.mutable_token(2)->mutable_annotation(0);
    // The next lines overwrite the labels of annotation 0, so it must be the byte range and not
    // one of the other annotations.
    ASSERT_EQ(bytes->type(), TokenAnnotation::BEGIN_AND_END_BYTES);
    bytes->mutable_label(0)->set_value(begin);
    bytes->mutable_label(1)->set_value(end);
    // Only the ranges of SKIP tokens are cut out, so the bad range matters only once the token is
    // marked.
    bad.mutable_token(2)->add_annotation()->set_type(TokenAnnotation::SKIP);
    EXPECT_EQ(U::GetTrimmedRawText(bad), "") << begin << "," << end;
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                ElementsAre(absl::StrCat("Invalid span: (", begin, ", ", end, ")")));
  }
}

TEST(PreprocUtilitiesTest, SurfaceTextFollowsReordering) {
  Segment segment = UtilitiesTestSegment("one two");
  // The value is the token's target position: "one" goes to slot 1 and "two" to slot 0.
  AddTokenLabel(segment.mutable_token(0), TokenAnnotation::REORDERING, 1);
  AddTokenLabel(segment.mutable_token(1), TokenAnnotation::REORDERING, 0);
  EXPECT_EQ(U::GetSurfaceText(segment), "two one");
  EXPECT_THAT(U::GetSurfaceVector(segment, false), ElementsAre("one", "two"));

  // A surface with a space gives two pieces.
  segment.mutable_token(0)->set_surface("o ne");
  // Slot 1 holds "o ne" and is split after the reordering, so its pieces stay together behind
  // "two".
  EXPECT_THAT(U::GetSurfaceVector(segment, true), ElementsAre("two", "o", "ne"));

  LogCapture log;
  Segment bad = UtilitiesTestSegment("secret word");
  // Two tokens have the positions 0 and 1, so 2 is out of range and the text falls back to token
  // order. The message identifies the token by index and byte range rather than by its text.
  AddTokenLabel(bad.mutable_token(0), TokenAnnotation::REORDERING, 2);
  EXPECT_EQ(U::GetSurfaceText(bad), "secret word");
  const std::vector<std::string> errors = log.Messages(absl::LogSeverity::kError);
  EXPECT_THAT(errors, ElementsAre("Invalid REORDERING annotation found, skipping reordering: "
                                  "token 0 {type: REORDERING label { value: 2 }} bytes (0, 6)"));
  EXPECT_THAT(errors, Not(Contains(HasSubstr("secret"))));

  const std::vector<Segment> segments = {UtilitiesTestSegment("a"), UtilitiesTestSegment("b")};
  EXPECT_EQ(U::GetSurfaceText(segments), "a\tb");
  EXPECT_EQ(U::GetTrimmedSurfaceText(segments), "a\tb");
}

TEST(PreprocUtilitiesTest, RearrangedSurface) {
  Token token;
  token.set_raw("x");
  token.set_surface("ignored");
  // A regular token starts from its raw text; the surface counts only for meta and context tokens.
  EXPECT_EQ(U::GetRearrangedSurface(token), "x");
  AddTokenData(&token, TokenAnnotation::SURFACE_INSERTION_LEFT, "a");
  AddTokenData(&token, TokenAnnotation::SURFACE_INSERTION_RIGHT, "b");
  EXPECT_EQ(U::GetRearrangedSurface(token), "a x b");
  AddTokenData(&token, TokenAnnotation::SURFACE_INSERTION_LEFT, "c");
  // The later left insertion goes outside the earlier one, so "c" comes before "a".
  EXPECT_EQ(U::GetRearrangedSurface(token), "c a x b");

  Token replaced;
  replaced.set_raw("x");
  AddTokenData(&replaced, TokenAnnotation::SURFACE_REPLACEMENT, "y");
  AddTokenData(&replaced, TokenAnnotation::SURFACE_REPLACEMENT, "z");
  AddTokenData(&replaced, TokenAnnotation::SURFACE_ANNOTATION, "n1");
  AddTokenData(&replaced, TokenAnnotation::SURFACE_ANNOTATION, "n2");
  EXPECT_EQ(U::GetRearrangedSurface(replaced), "z~~n1~~n2");
  // Removed surfaces take no annotation and no space before an insertion.
  replaced.mutable_annotation(0)->mutable_label(1)->set_data("");
  AddTokenData(&replaced, TokenAnnotation::SURFACE_INSERTION_RIGHT, "r");
  EXPECT_EQ(U::GetRearrangedSurface(replaced), "r");

  Token meta;
  // No raw text is set, so the result can only come from the surface.
  meta.set_surface("<2fr>");
  meta.add_annotation()->set_type(TokenAnnotation::META_TOKEN);
  EXPECT_EQ(U::GetRearrangedSurface(meta), "<2fr>");
  EXPECT_TRUE(U::IsMetaToken(meta));
  EXPECT_FALSE(U::IsContextToken(meta));
}

TEST(PreprocUtilitiesTest, BracketViewAlignsColumns) {
  Segment segment;
  // The accented letter is one character in two bytes. The raw text has 3 characters against 5 in
  // the surface, so it is padded with two spaces; counting its 4 bytes would add only one and
  // break the alignment.
  TokenizableSegment(&segment).AddTokenText("a\u00e9b");
  segment.mutable_token(0)->set_surface("abcde");
  TokenizableSegment(&segment).AddTokenText("long");
  segment.mutable_token(1)->set_surface("s");
  EXPECT_THAT(U::GetBracketView(segment), Pair("[a\u00e9b  ] [long]", "[abcde] [s   ]"));
}

TEST(PreprocUtilitiesTest, TextToSegments) {
  Segment segment = U::ConvertTextToSegment("a  b", false, false, U::kTokenSplitChars);
  ASSERT_EQ(segment.token_size(), 2);
  EXPECT_THAT(U::GetByteOffsets(segment.token(0)), Pair(0, 1));
  EXPECT_THAT(U::GetByteOffsets(segment.token(1)), Pair(3, 4));
  EXPECT_EQ(U::GetRawText(segment), "a  b");
  EXPECT_TRUE(U::IsUserInputConsistent(segment));

  // The segment still holds the two tokens from above; a count of 2 and not 4 afterwards shows
  // that its contents are replaced.
  U::ConvertTextToSegment("a  b", &segment, true, false, U::kTokenSplitChars);
  ASSERT_EQ(segment.token_size(), 2);
  EXPECT_FALSE(U::HasAnnotation(segment.token(1), TokenAnnotation::BEGIN_AND_END_BYTES));
  EXPECT_FALSE(U::HasAnnotation(segment, SegmentAnnotation::USER_INPUT));

  // The sanitised text is what is stored and what offsets point into.
  segment = U::ConvertTextToSegment("a\r\u00ad b", false, true, U::kTokenSplitChars);
  EXPECT_EQ(U::GetRawText(segment), "a b");
  EXPECT_THAT(U::GetByteOffsets(segment.token(1)), Pair(2, 3));

  std::vector<Segment> segments =
      U::ConvertTextToSegments("a\t\tb", false, false, U::kTokenSplitChars, "\t");
  ASSERT_EQ(segments.size(), 3);
  EXPECT_EQ(U::GetRawText(segments[0]), "a");
  EXPECT_TRUE(U::IsEmpty(segments[1]));
  // An empty piece stays in the list to keep the positions of the others, but it gets no
  // USER_INPUT annotation.
  EXPECT_EQ(segments[1].annotation_size(), 0);
  EXPECT_EQ(U::GetRawText(segments[2]), "b");
  EXPECT_FALSE(U::IsEmpty(segments));

  U::ConvertTextToSegments("", &segments, false, false, U::kTokenSplitChars, "\t");
  // An empty text is still one empty piece, so the result has one segment rather than none.
  ASSERT_EQ(segments.size(), 1);
  EXPECT_TRUE(U::IsEmpty(segments));
  // Without segment delimiters the text is one segment.
  EXPECT_EQ(U::ConvertTextToSegments("a\tb", false, false, " ", "").size(), 1);
}

TEST(PreprocUtilitiesTest, SanitizeRemovesProblematicCharacters) {
  struct Case {
    const char* text;
    const char* sanitized;
  };
  // The literal with \xff is written in two parts because a hex escape takes in all hex digits
  // that follow, and the "b" of "byte" is one. In the row of three U+1361 the first two become one
  // U+1362 and the third, left without a partner, stays.
  const Case cases[] = {
      {"soft\u00adhyphen", "softhyphen"},
      {"cr\r\nlf", "cr\nlf"},
      {"tab\tkept", "tab\tkept"},
      {"bad\xff"
       "byte",
       "bad byte"},
      {"\x01\x7f\u2028\u2029a\u202fb", "ab"},
      {"e\u0301", "\u00e9"},
      {"\u1361\u1361\u1361", "\u1362\u1361"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(U::Sanitize(c.text), c.sanitized) << c.text;

  // Plain ASCII is its own display form (the short cut for it must agree
  // with the normaliser), markup and references included.
  std::string ascii = "\t\n&amp; &#x41; <b>x</b>";
  // The loop stops before 0x7F, which is a problematic character. Tab and newline, the only
  // control characters that are kept, are already in the string.
  for (char c = 0x20; c < 0x7F; ++c) ascii += c;
  std::string normalized;
  NormalizeUTF8::NormalizeForDisplay(ascii, /*is_plain_text=*/true, &normalized, nullptr);
  EXPECT_EQ(normalized, ascii);
  EXPECT_EQ(U::Sanitize(ascii), ascii);

  ProblematicCharacters problematic;
  for (int c = 0; c < 0x20; ++c) EXPECT_EQ(problematic.HoldsFor(c), c != '\t' && c != '\n') << c;
  EXPECT_TRUE(problematic.HoldsFor(0x7F));
  EXPECT_FALSE(problematic.HoldsFor(' '));
  EXPECT_FALSE(problematic.HoldsFor(0x00A0));
}

TEST(PreprocUtilitiesTest, MergeSegmentsShiftsRanges) {
  std::vector<Segment> segments = {UtilitiesTestSegment("ab"), UtilitiesTestSegment("cd")};
  SegmentAnnotation* ids = segments[0].add_annotation();
  ids->set_type(SegmentAnnotation::PIECE_IDS);
  ids->add_value(1);
  ids = segments[1].add_annotation();
  ids->set_type(SegmentAnnotation::PIECE_IDS);
  ids->add_value(2);
  ids->add_value(3);
  segments[1].add_annotation()->set_type(SegmentAnnotation::HAS_PERIOD_TRICK);

  absl::StatusOr<Segment> merged = U::MergeSegments(segments);
  // Reading the value of a StatusOr that holds an error aborts the program, so the status is
  // asserted first.
  ASSERT_TRUE(merged.ok());
  ASSERT_EQ(merged->token_size(), 2);
  EXPECT_THAT(U::GetByteOffsets(merged->token(0)), Pair(0, 2));
  // "cd" had the range (0, 2) in its own segment and moves by the 2 bytes of "ab".
  EXPECT_THAT(U::GetByteOffsets(merged->token(1)), Pair(2, 4));
  EXPECT_EQ(U::GetRawText(*merged), "abcd");
  // The span counts tokens, not bytes: it ends at 2 for two tokens although the text has 4 bytes.
  EXPECT_EQ(U::GetSegmentAnnotation(*merged, SegmentAnnotation::USER_INPUT)->label(0).span(0).end(),
            2);
  EXPECT_THAT(U::GetSegmentAnnotation(*merged, SegmentAnnotation::PIECE_IDS)->value(),
              ElementsAre(1, 2, 3));
  EXPECT_TRUE(U::HasAnnotation(*merged, SegmentAnnotation::HAS_PERIOD_TRICK));
  EXPECT_EQ(U::GetRawText(U::GetRawText(*merged), merged->token(1)), "cd");

  // PIECE_IDS only when the first has them; the period trick only from the
  // last.
  std::swap(segments[0], segments[1]);
  // After the swap the segment with the values 2 and 3 comes first, so the joined ids follow the
  // list order. HAS_PERIOD_TRICK is now on the first segment and is dropped.
  merged = U::MergeSegments(segments);
  ASSERT_TRUE(merged.ok());
  EXPECT_THAT(U::GetSegmentAnnotation(*merged, SegmentAnnotation::PIECE_IDS)->value(),
              ElementsAre(2, 3, 1));
  EXPECT_FALSE(U::HasAnnotation(*merged, SegmentAnnotation::HAS_PERIOD_TRICK));

  // An empty list is not an error; it gives a segment without tokens.
  EXPECT_EQ(U::MergeSegments({})->token_size(), 0);
  // A single segment must come through unchanged, down to its serialised bytes.
  EXPECT_EQ(U::MergeSegments({segments[0]})->SerializeAsString(), segments[0].SerializeAsString());
}

TEST(PreprocUtilitiesTest, UserInputConsistency) {
  Segment segment = UtilitiesTestSegment("ab cd");
  EXPECT_TRUE(U::IsUserInputConsistent(segment));
  TokenizableSegment(&segment).AppendMetaToken("<m>");
  // A meta token is not a regular token, so its byte range is not checked.
  EXPECT_TRUE(U::IsUserInputConsistent(segment));
  TokenizableSegment view(&segment);
  EXPECT_TRUE(U::IsUserInputConsistent(std::vector<TokenizableSegment*>{&view}));

  Segment overlapping = UtilitiesTestSegment("ab cd");
  // The range of "cd" changes from (3, 5) to (1, 5) and now overlaps "ab" at (0, 2).
  overlapping.mutable_token(1)->mutable_annotation(0)->mutable_label(0)->set_value(1);
  EXPECT_FALSE(U::IsUserInputConsistent(overlapping));
  Segment no_input;
  TokenizableSegment(&no_input).AddTokenText("x");
  // Tokens without user input are inconsistent, while a segment without tokens needs none, as the
  // next check shows.
  EXPECT_FALSE(U::IsUserInputConsistent(no_input));
  EXPECT_TRUE(U::IsUserInputConsistent(Segment()));
  // One inconsistent segment is enough to fail the whole list.
  EXPECT_FALSE(U::IsUserInputConsistent(std::vector<Segment>{segment, overlapping}));

  SplittableSegment splittable("abcd");
  ASSERT_TRUE(splittable.Split(splittable.begin(), {1, 3}).ok());
  EXPECT_TRUE(U::IsUserInputConsistent(splittable));
  EXPECT_EQ(U::GetRawText(splittable), "abcd");
}

TEST(PreprocUtilitiesTest, LanguagesFromString) {
  std::set<i18n::languages::Language> languages;
  ASSERT_TRUE(U::GetLanguagesFromString(" en , fr ,", &languages).ok());
  // The set is sorted by enum value, so the expected order here is that of the enum and not of the
  // input string.
  EXPECT_THAT(languages, ElementsAre(i18n::languages::ENGLISH, i18n::languages::FRENCH));

  languages.clear();
  const absl::Status status = U::GetLanguagesFromString("en,xx", &languages);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "Unknown language 'xx'");
  // "en" was inserted before "xx" failed, so a caller that gets an error may be left with a partly
  // filled set.
  EXPECT_THAT(languages, ElementsAre(i18n::languages::ENGLISH));

  // Names too, and the set is not cleared.
  ASSERT_TRUE(U::GetLanguagesFromString("japanese", &languages).ok());
  EXPECT_THAT(languages, ElementsAre(i18n::languages::ENGLISH, i18n::languages::JAPANESE));
}

TEST(PreprocUtilitiesTest, LanguagesAndScripts) {
  // The size of the table is pinned here and again in the total at the end of this test; both
  // change when a pair is added or removed.
  EXPECT_EQ(kNumLanguageScriptPairs, 177);
  EXPECT_THAT(U::GetScriptsFromLanguage(i18n::languages::JAPANESE),
              ElementsAre(UScript_Hiragana, UScript_Katakana, UScript_Han));
  EXPECT_THAT(U::GetScriptsFromLanguage(i18n::languages::SERBIAN),
              ElementsAre(UScript_Latin, UScript_Cyrillic));
  EXPECT_THAT(U::GetScriptsFromLanguage(i18n::languages::HAWAIIAN), IsEmpty());
  EXPECT_THAT(
      U::GetLanguagesFromScript(UScript_Han),
      ElementsAre(i18n::languages::JAPANESE, i18n::languages::KOREAN, i18n::languages::CHINESE,
                  i18n::languages::CHINESE_T, i18n::languages::ZHUANG));
  EXPECT_THAT(U::GetLanguagesFromScript(UScript_Runic), IsEmpty());

  // Every pair is in both tables, and the tables hold nothing else.
  int from_scripts = 0;
  for (int i = 0; i < kNumLanguageScriptPairs; ++i) {
    const LanguageScriptPair& pair = kLanguageScriptPairs[i];
    EXPECT_TRUE(U::GetScriptsFromLanguage(pair.language).contains(pair.script)) << i;
    EXPECT_TRUE(U::GetLanguagesFromScript(pair.script).contains(pair.language)) << i;
  }
  for (int s = 0; s < UScript_NUM_SCRIPTS; ++s) {
    // All pairs were found in the sets above, so a total equal to the number of pairs leaves no
    // room for extra entries. A pair listed twice would fill only one set entry and make the total
    // too small.
    from_scripts += U::GetLanguagesFromScript(static_cast<UnicodeScript>(s)).size();
  }
  EXPECT_EQ(from_scripts, 177);
}

TEST(PreprocUtilitiesTest, EmptinessAndCounts) {
  EXPECT_TRUE(U::IsEmpty(Segment()));
  // A list without segments counts as empty, as no segment in it has content.
  EXPECT_TRUE(U::IsEmpty(std::vector<Segment>()));
  EXPECT_TRUE(U::IsEmpty(SplittableSegment("")));
  Segment only_input;
  U::SetUserInput("x", &only_input);
  // Raw text alone makes a segment non-empty, even without tokens.
  EXPECT_FALSE(U::IsEmpty(only_input));
  Segment segment = UtilitiesTestSegment("a b");
  AnnotatableSegment view(&segment);
  EXPECT_FALSE(U::IsEmpty(view));
  EXPECT_EQ(U::NumTokens(view), 2);
  EXPECT_EQ(U::NumTokens(std::vector<Segment>{segment, segment}), 4);
  EXPECT_THAT(U::GetTokenVector(view), ElementsAre("a", "b"));
  // The same view is listed twice, and raw texts are joined without a separator: "a b" and "a b"
  // give "a ba b".
  EXPECT_EQ(U::GetRawText(std::vector<AnnotatableSegment*>{&view, &view}), "a ba b");
}

}  // namespace utilities_test
}  // namespace nlp
