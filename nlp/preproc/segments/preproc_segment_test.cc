/*
 * Exercises text segmentation at two levels: SplittableSegment, which cuts one string into pieces
 * and joins them again, and TokenizableSegment and AnnotatableSegment, which edit a Segment proto
 * in place. Proto tests wrap a Segment in a view, edit through the view and read the result back
 * through either one, since both show the same data. Failures surface as a returned status or as
 * an ERROR log line, and a LogCapture has to exist before the call whose errors it records. Step
 * order matters inside a test: a stored user input blocks rebuilding the token list from text, and
 * inserts, merges and splits shift the token indexes used by later lines.
 */
#include "nlp/preproc/segments/preproc_segment.h"

#include <iterator>
#include <list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/strings/str_join.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace nlp {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Pair;
using UppToken = universal_preprocessor::Token;

// The token's BEGIN_AND_END_BYTES range, (-1, -1) when it has none.
std::pair<int, int> ViewTestByteRange(const Token& token) {
  // A range annotation with a label count other than two also reads as (-1, -1), so callers cannot
  // tell a malformed range from an absent one.
  const int k =
      TokenizableSegment::GetTokenAnnotationIndex(token, TokenAnnotation::BEGIN_AND_END_BYTES);
  if (k < 0 || token.annotation(k).label_size() != 2) return {-1, -1};
  return {token.annotation(k).label(0).value(), token.annotation(k).label(1).value()};
}

std::vector<std::string> ViewTestRaws(const TokenizableSegment& view) {
  std::vector<std::string> raws;
  for (const Token& token : view.tokens()) raws.push_back(token.raw());
  return raws;
}

std::vector<std::pair<int, int>> ViewTestRanges(const TokenizableSegment& view) {
  std::vector<std::pair<int, int>> ranges;
  for (const Token& token : view.tokens()) ranges.push_back(ViewTestByteRange(token));
  return ranges;
}

// Copies the pieces into strings, so the result does not depend on the segment's buffer or on
// later splits and joins.
std::vector<std::string> ViewTestPieces(const SplittableSegment& segment) {
  return std::vector<std::string>(segment.begin(), segment.end());
}

std::string ViewTestAllErrors(const LogCapture& log) {
  return absl::StrJoin(log.Messages(absl::LogSeverity::kError), "\n");
}

TEST(UppTokenTest, ConstructorsAndTextToTokens) {
  // With text alone, the range starts at 0 and ends at the text length.
  EXPECT_THAT(std::make_pair(UppToken("abc").GetBegin(), UppToken("abc").GetEnd()), Pair(0, 3));
  // Without an explicit end, the end is begin plus length: 4 + 3 = 7. The next token passes an end
  // of 9, which is kept even though its text is three bytes long.
  const UppToken fixed("abc", true, 4);
  EXPECT_TRUE(fixed.is_fixed);
  EXPECT_EQ(fixed.GetEnd(), 7);
  EXPECT_EQ(UppToken("abc", false, 4, 9).GetEnd(), 9);

  std::vector<UppToken> tokens;
  // Runs of spaces yield no empty tokens. Ranges are local to each token here: "bc" starts at byte
  // 4 of the input but reports 0 to 2.
  universal_preprocessor::TextToTokens(" a  bc ", &tokens);
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].text, "a");
  EXPECT_EQ(tokens[1].text, "bc");
  EXPECT_EQ(tokens[1].GetBegin(), 0);
  EXPECT_EQ(tokens[1].GetEnd(), 2);
  EXPECT_FALSE(tokens[1].is_fixed);
}

TEST(SplittableSegmentTest, SplitCutsAPieceAndReturnsTheNextOne) {
  SplittableSegment segment("abcdefg");
  EXPECT_EQ(segment.NumSegments(), 1);
  // The repeated offset 3 does not produce an empty piece, so the cuts give bytes 0-3, 3-5 and
  // 5-7. The result points past the last new piece, which is end() because the segment had only
  // one piece.
  absl::StatusOr<SplittableSegment::Iterator> next = segment.Split(segment.begin(), {3, 3, 5});
  ASSERT_TRUE(next.ok()) << next.status();
  EXPECT_TRUE(*next == segment.end());
  EXPECT_THAT(ViewTestPieces(segment), ElementsAre("abc", "de", "fg"));

  // Splitting the middle piece returns the piece after it; an offset at the
  // end adds no empty piece.
  next = segment.Split(std::next(segment.begin()), {1, 2});
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(segment.GetText(*next), "fg");
  EXPECT_THAT(ViewTestPieces(segment), ElementsAre("abc", "d", "e", "fg"));
  // Asking for the text at end() is allowed and gives an empty string.
  EXPECT_EQ(segment.GetText(segment.end()), "");

  // With no offsets nothing is cut, and the iterator returned is the piece itself rather than the
  // one after it.
  next = segment.Split(segment.begin(), {});
  ASSERT_TRUE(next.ok());
  EXPECT_TRUE(*next == segment.begin());
}

TEST(SplittableSegmentTest, BadOffsetsFailAndChangeNothing) {
  struct Case {
    std::list<int> offsets;
    const char* message;
  };
  // Valid offsets for this seven-byte piece run from 1 to 7 and may not decrease. In the last case
  // 2 and 4 are acceptable and only 1 is wrong, so a split that cut while it was still checking
  // would leave pieces behind.
  const Case cases[] = {
      {{0}, "Invalid offset: 0"},
      {{-2}, "Invalid offset: -2"},
      {{8}, "Offset 8 is larger than segment length 7"},
      {{5, 3}, "Offset 3 is smaller than preceding offset 5"},
      {{2, 4, 1}, "Offset 1 is smaller than preceding offset 4"},
  };
  for (const Case& c : cases) {
    SplittableSegment segment("abcdefg");
    const absl::StatusOr<SplittableSegment::Iterator> next =
        segment.Split(segment.begin(), c.offsets);
    EXPECT_EQ(next.status().code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(next.status().message(), c.message);
    EXPECT_THAT(ViewTestPieces(segment), ElementsAre("abcdefg"));
  }
}

std::vector<bool> ViewTestContinues(const SplittableSegment& segment) {
  std::vector<bool> continues;
  for (auto it = segment.begin(); it != segment.end(); ++it) {
    continues.push_back(segment.ContinuesWord(it));
  }
  return continues;
}

TEST(SplittableSegmentTest, PiecesCutInsideAWordContinueItThroughCopiesAndJoins) {
  SplittableSegment segment("abcdef ghijkl");
  // The second list names those cuts that fall inside a word. Offsets 3 and 10 cut "abcdef" and
  // "ghijkl" in half, while 6 falls just before the space, so " ghi" starts a new word.
  ASSERT_TRUE(segment.Split(segment.begin(), {3, 6, 10}, {3, 10}).ok());
  EXPECT_THAT(ViewTestPieces(segment), ElementsAre("abc", "def", " ghi", "jkl"));
  EXPECT_THAT(ViewTestContinues(segment), ElementsAre(false, true, false, true));
  // A second split counts from its own piece.
  ASSERT_TRUE(segment.Split(std::next(segment.begin(), 2), {2}, {2}).ok());
  // Offset 2 within " ghi" gives " g" and "hi". Only "hi" gains a continuation mark, and "jkl"
  // keeps the one it had from the first split.
  EXPECT_THAT(ViewTestContinues(segment), ElementsAre(false, true, false, true, true));
  const SplittableSegment copy = segment;
  EXPECT_EQ(ViewTestContinues(copy), ViewTestContinues(segment));
  // Joining takes the cuts inside the joined piece, and only those.
  ASSERT_TRUE(segment.Join(std::next(segment.begin()), std::next(segment.begin(), 4)).ok());
  EXPECT_THAT(ViewTestPieces(segment), ElementsAre("abc", "def ghi", "jkl"));
  // The joined piece takes its mark from its first part, "def", which continued "abc". The cut
  // before "hi" has disappeared, and "jkl" after the join is unaffected.
  EXPECT_THAT(ViewTestContinues(segment), ElementsAre(false, true, true));
  EXPECT_FALSE(segment.ContinuesWord(segment.end()));

  // A cut inside a word must be one of the cuts, inside the piece.
  for (const std::set<int>& inside : std::vector<std::set<int>>{{2}, {0}, {6}, {7}}) {
    // With cuts at 3 and 6, the values 2, 0 and 7 are not cuts at all. The value 6 is one, but it
    // lies at the end of the piece, where no new piece starts that could continue the word.
    SplittableSegment bad("abcdef");
    EXPECT_EQ(bad.Split(bad.begin(), {3, 6}, inside).status().code(),
              absl::StatusCode::kInvalidArgument);
    EXPECT_THAT(ViewTestPieces(bad), ElementsAre("abcdef"));
  }
}

TEST(SplittableSegmentTest, JoinRestoresPieces) {
  SplittableSegment segment("abcdefg");
  ASSERT_TRUE(segment.Split(segment.begin(), {2, 4, 6}).ok());
  // The second iterator is exclusive, so equal iterators at a real piece describe an empty range
  // and are refused with the same message as a reversed pair.
  const absl::Status same = segment.Join(segment.begin(), segment.begin());
  EXPECT_EQ(same.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(same.message(), "Iterator j points to before iterator i");
  EXPECT_EQ(segment.Join(std::next(segment.begin(), 2), segment.begin()).message(),
            "Iterator j points to before iterator i");

  // Joins pieces 1 and 2, "cd" and "ef", and stops before piece 3, "g".
  ASSERT_TRUE(segment.Join(std::next(segment.begin()), std::next(segment.begin(), 3)).ok());
  EXPECT_THAT(ViewTestPieces(segment), ElementsAre("ab", "cdef", "g"));
  ASSERT_TRUE(segment.Join(segment.begin(), segment.end()).ok());
  EXPECT_THAT(ViewTestPieces(segment), ElementsAre("abcdefg"));
  // Equal iterators are accepted in this one position, at end(), where there is nothing to join.
  EXPECT_TRUE(segment.Join(segment.end(), segment.end()).ok());

  // An empty text still counts as one piece, so begin() can be read without checking for emptiness
  // first.
  SplittableSegment empty("");
  EXPECT_EQ(empty.NumSegments(), 1);
  EXPECT_EQ(empty.GetText(empty.begin()), "");
}

TEST(SplittableSegmentTest, CopiesOwnTheirText) {
  auto original = std::make_unique<SplittableSegment>("abcdef");
  ASSERT_TRUE(original->Split(original->begin(), {3}).ok());
  const SplittableSegment copy = *original;
  // The source is moved from and then destroyed before any piece is read. Pieces that still
  // pointed into its storage would dangle here, in the copy as well as in the moved segment.
  SplittableSegment moved = std::move(*original);
  original.reset();
  EXPECT_THAT(ViewTestPieces(copy), ElementsAre("abc", "def"));
  EXPECT_THAT(ViewTestPieces(moved), ElementsAre("abc", "def"));
  // Equal text is not enough to prove ownership; different addresses show that the two segments do
  // not share a buffer.
  EXPECT_NE(copy.begin()->data(), moved.begin()->data());
}

TEST(TokenizableSegmentTest, SetTextAlignsTokensAndStoresTheUserInput) {
  Segment segment;
  TokenizableSegment view(&segment);
  view.SetText("a  b");
  EXPECT_THAT(ViewTestRaws(view), ElementsAre("a", "b"));
  // Ranges are half-open byte offsets into the text as given, both spaces included, so "b" is at 3
  // to 4.
  EXPECT_THAT(ViewTestRanges(view), ElementsAre(Pair(0, 1), Pair(3, 4)));
  EXPECT_EQ(view.surface(1), "b");
  ASSERT_EQ(segment.annotation_size(), 1);
  const SegmentAnnotation& input = segment.annotation(0);
  EXPECT_EQ(input.type(), SegmentAnnotation::USER_INPUT);
  ASSERT_EQ(input.label_size(), 1);
  ASSERT_EQ(input.label(0).span_size(), 1);
  // The span of the user input counts tokens, not bytes: 0 to 2 covers both tokens, while its data
  // holds the text with its spacing intact.
  EXPECT_EQ(input.label(0).span(0).begin(), 0);
  EXPECT_EQ(input.label(0).span(0).end(), 2);
  EXPECT_EQ(input.label(0).span(0).data(), "a  b");
  std::string stored;
  EXPECT_TRUE(view.HasUserInputAnnotation(&stored));
  EXPECT_EQ(stored, "a  b");
  // IsInitialized() turns false when a required proto field is unset, so this catches an
  // annotation that was only partly filled in.
  EXPECT_TRUE(segment.IsInitialized());

  // The token list can no longer be rebuilt from a text.
  LogCapture log;
  view.SetText("c d e");
  view.AppendTokens({UppToken("f")});
  view.SetText({UppToken("g")}, "g", true);
  EXPECT_THAT(ViewTestRaws(view), ElementsAre("a", "b"));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Calling SetText() is not allowed after the original-user input has "
                          "been added as an annotation.",
                          "Calling AppendTokens() is not allowed after the original-user input "
                          "has been added as an annotation.",
                          "Calling SetText() is not allowed after the original-user input has "
                          "been added as an annotation."));

  // Meta tokens may still be added once the user input is stored. Storing the identical text again
  // is also allowed, and afterwards the span covers all three tokens.
  view.AppendMetaToken("<2fr>");
  EXPECT_TRUE(view.SetUserInputAnnotation("a  b").ok());
  EXPECT_EQ(segment.annotation(0).label(0).span(0).end(), 3);
  // The comparison is exact: this text differs from the stored one by a single space and is
  // refused.
  const absl::Status other = view.SetUserInputAnnotation("a b");
  EXPECT_EQ(other.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(other.message(), HasSubstr("with a different text is not allowed"));
}

TEST(TokenizableSegmentTest, SetTextMakesTabsTokens) {
  struct Case {
    const char* text;
    std::vector<std::string> raws;
    std::vector<std::pair<int, int>> ranges;
  };
  // A tab is a token of its own with a one-byte range, and two tabs in a row make two tokens. A
  // newline does not separate tokens: "x\ny" stays whole at bytes 1 to 4, after the leading space.
  const Case cases[] = {
      {"a\tb c", {"a", "\t", "b", "c"}, {{0, 1}, {1, 2}, {2, 3}, {4, 5}}},
      {"\t", {"\t"}, {{0, 1}}},
      {"a\t\tb", {"a", "\t", "\t", "b"}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
      {" x\ny ", {"x\ny"}, {{1, 4}}},
  };
  for (const Case& c : cases) {
    Segment segment;
    TokenizableSegment view(&segment);
    view.SetText(c.text);
    EXPECT_EQ(ViewTestRaws(view), c.raws) << c.text;
    EXPECT_EQ(ViewTestRanges(view), c.ranges) << c.text;
  }
}

TEST(TokenizableSegmentTest, SetTextFromViews) {
  const std::string text = "hello world";
  // Holds the same letters as the end of the text but in a different buffer. Alignment goes by
  // where a view points, not by what it says, so this token gets no range although "world" occurs
  // in the text.
  const std::string elsewhere = "world";
  Segment segment;
  TokenizableSegment view(&segment);
  LogCapture log;
  view.SetText({absl::string_view(text).substr(0, 5), elsewhere}, text);
  EXPECT_THAT(ViewTestRanges(view), ElementsAre(Pair(0, 5), Pair(-1, -1)));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("token_text is not aligned with text"));

  // Without a text: no ranges and no user input.
  Segment tokenized;
  TokenizableSegment tokenized_view(&tokenized);
  tokenized_view.SetText({"a", "b"}, "");
  EXPECT_THAT(ViewTestRaws(tokenized_view), ElementsAre("a", "b"));
  EXPECT_THAT(ViewTestRanges(tokenized_view), ElementsAre(Pair(-1, -1), Pair(-1, -1)));
  EXPECT_EQ(tokenized.annotation_size(), 0);
}

TEST(TokenizableSegmentTest, UppTokensAreShiftedPastTheLastToken) {
  Segment segment;
  TokenizableSegment view(&segment);
  // The final false leaves the user input unstored, which is what allows the AppendTokens call
  // below to work.
  view.SetText({UppToken("ab", false, 0, 2), UppToken("c", true, 3)}, "ab c", false);
  EXPECT_EQ(segment.annotation_size(), 0);
  // Offsets of appended tokens count from the end of the last existing token. That token ends at
  // 4, so 1 to 2 becomes 5 to 6.
  view.AppendTokens({UppToken("d", false, 1, 2)});
  EXPECT_THAT(ViewTestRaws(view), ElementsAre("ab", "c", "d"));
  EXPECT_THAT(ViewTestRanges(view), ElementsAre(Pair(0, 2), Pair(3, 4), Pair(5, 6)));

  Segment stored;
  TokenizableSegment stored_view(&stored);
  stored_view.SetText({}, "", true);
  // The flag alone decides whether a user input is stored, even with no tokens and an empty text.
  // Passing nullptr asks only whether it is present.
  EXPECT_TRUE(stored_view.HasUserInputAnnotation(nullptr));
}

TEST(TokenizableSegmentTest, NeighbourWithoutRangeIsLoggedNotFatal) {
  Segment segment;
  TokenizableSegment view(&segment);
  view.SetText({"a", "b"}, "");
  LogCapture log;
  // Token 1 has no range to count from, so the base falls back to 0 and "c" lands at 0 to 1. The
  // meta token then finds a good neighbour in "c", which is why just one error is logged.
  view.AppendTokens({UppToken("c")});
  view.AppendMetaToken("m");
  EXPECT_THAT(ViewTestRanges(view),
              ElementsAre(Pair(-1, -1), Pair(-1, -1), Pair(0, 1), Pair(1, 1)));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Token 1 has no well-formed BEGIN_AND_END_BYTES annotation"));
}

TEST(TokenizableSegmentTest, InsertedTokensAndMerging) {
  Segment segment;
  TokenizableSegment view(&segment);
  view.SetText("hello world");
  view.InsertMetaToken(0, "<2fr>");
  ASSERT_EQ(view.tokens_size(), 3);
  // A meta token keeps its text in the surface. Its raw is set but empty, and has_raw() tells that
  // apart from a raw that was never set.
  EXPECT_EQ(view.raw(0), "");
  EXPECT_TRUE(view.tokens(0).has_raw());
  EXPECT_EQ(view.surface(0), "<2fr>");
  // An inserted token covers no input bytes, so its range is empty: 0 to 0 in front of "hello",
  // and 11 to 11 in the case below, where it follows "world".
  EXPECT_THAT(ViewTestByteRange(view.tokens(0)), Pair(0, 0));
  EXPECT_FALSE(view.IsRegularToken(0));
  EXPECT_TRUE(view.HasAnnotation(0, {TokenAnnotation::SKIP, TokenAnnotation::META_TOKEN}));
  EXPECT_FALSE(view.HasAnnotation(1, {TokenAnnotation::META_TOKEN}));
  EXPECT_TRUE(segment.IsInitialized());

  // The arguments are a start index and a count, so this covers the meta token and "hello".
  const absl::Status mixed = view.MergeTokens(0, 2, "x");
  EXPECT_EQ(mixed.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(mixed.message(), "Tried to merge ordinary tokens with meta tokens");
  // Pushes "hello" from index 1 to 2, so the next merge covers the context token and "hello".
  // Neither refused merge changes the list, which leaves four tokens.
  view.InsertContextToken(1, "ctx");
  EXPECT_EQ(view.MergeTokens(1, 2, "x").message(),
            "Tried to merge ordinary tokens with context tokens");
  EXPECT_EQ(view.tokens_size(), 4);

  Segment plain;
  TokenizableSegment plain_view(&plain);
  plain_view.SetText("hello world");
  // An index equal to the token count is valid and inserts at the end. The list then has three
  // tokens, so 4 is one past the largest index allowed.
  plain_view.InsertMetaToken(2, "m");
  EXPECT_THAT(ViewTestByteRange(plain_view.tokens(2)), Pair(11, 11));
  LogCapture log;
  plain_view.InsertMetaToken(4, "m");
  plain_view.InsertMetaToken(-1, "m");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Invalid token index: 4 for segment size 3",
                          "Invalid token index: -1 for segment size 3"));
  EXPECT_EQ(plain_view.tokens_size(), 3);
}

TEST(TokenizableSegmentTest, MergeTokensSpansTheRanges) {
  Segment segment;
  TokenizableSegment view(&segment);
  view.AppendTokens({UppToken("x", false, 0, 2), UppToken("a", false, 2, 3),
                     UppToken("b", false, 3, 5), UppToken("y", false, 6, 7)});
  view.AddTokenAnnotation(1, TokenAnnotation::SKIP);
  // The merged range runs from the begin of the first token, 2, to the end of the last, 5. The
  // caller supplies the new text, and the SKIP annotation of the first token survives.
  ASSERT_TRUE(view.MergeTokens(1, 2, "ab").ok());
  EXPECT_THAT(ViewTestRaws(view), ElementsAre("x", "ab", "y"));
  EXPECT_EQ(view.surface(1), "ab");
  EXPECT_THAT(ViewTestRanges(view), ElementsAre(Pair(0, 2), Pair(2, 5), Pair(6, 7)));
  EXPECT_GE(TokenizableSegment::GetTokenAnnotationIndex(view.tokens(1), TokenAnnotation::SKIP), 0);

  // These are a negative start, a zero count, and a sequence that would reach index 4 in a list of
  // three.
  for (const auto& [start, count] : std::vector<std::pair<int, int>>{{-1, 1}, {0, 0}, {2, 2}}) {
    const absl::Status bad = view.MergeTokens(start, count, "z");
    EXPECT_EQ(bad.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_THAT(bad.message(), HasSubstr("for token sequence of size : 3"));
  }

  // AddTokenText gives the token no range, so a merge that includes it cannot compute a combined
  // one and fails with an internal error instead of an argument error.
  view.AddTokenText("secret");
  const absl::Status malformed = view.MergeTokens(2, 2, "z");
  EXPECT_EQ(malformed.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(malformed.message(), "Malformed BEGIN_AND_END_BYTES annotation: (none)");
  // Adds a range annotation with one label and no numbers. The error message prints its structure
  // but shows the six bytes of "secret" only as a length, keeping token text out of messages.
  view.AddTokenAnnotation(3, TokenAnnotation::BEGIN_AND_END_BYTES)->add_label()->set_data("secret");
  EXPECT_EQ(view.MergeTokens(2, 2, "z").message(),
            "Malformed BEGIN_AND_END_BYTES annotation: type: BEGIN_AND_END_BYTES label { data: "
            "<6 bytes> }");
  EXPECT_EQ(view.tokens_size(), 4);
}

TEST(TokenizableSegmentTest, MergeEmptyTokensFoldsIntoNeighbours) {
  Segment segment;
  TokenizableSegment view(&segment);
  view.AppendTokens({UppToken("", false, 0, 0), UppToken("", false, 0, 1),
                     UppToken("x", false, 1, 2), UppToken("", false, 2, 3),
                     UppToken("y", false, 3, 4), UppToken("", false, 4, 5)});
  // Leading empty tokens fold into the first token with text and later ones into the token before
  // them. "x" grows from 1-2 back to 0 and on to 3, and "y" grows from 3-4 to 5, so no bytes drop
  // out of the ranges.
  ASSERT_TRUE(view.MergeEmptyTokensInRange(0, 6).ok());
  EXPECT_THAT(ViewTestRaws(view), ElementsAre("x", "y"));
  EXPECT_THAT(ViewTestRanges(view), ElementsAre(Pair(0, 3), Pair(3, 5)));

  Segment empties;
  TokenizableSegment empties_view(&empties);
  empties_view.AppendTokens({UppToken("", false, 0, 1), UppToken("", false, 1, 2)});
  // With no token that has text to fold into, the empty tokens collapse into one that covers both
  // ranges.
  ASSERT_TRUE(empties_view.MergeEmptyTokensInRange(0, 2).ok());
  EXPECT_THAT(ViewTestRaws(empties_view), ElementsAre(""));
  EXPECT_THAT(ViewTestRanges(empties_view), ElementsAre(Pair(0, 2)));

  // The end index is exclusive and only two tokens remain, so 3 is out of bounds.
  EXPECT_EQ(view.MergeEmptyTokensInRange(1, 3).message(), "Invalid token range: (1, 3)");
  EXPECT_TRUE(view.MergeEmptyTokensInRange(1, 2).ok());
  view.AppendMetaToken("m");
  // The range now takes in the meta token and is refused, unlike MergeEmptyTokens(), which works
  // around such tokens.
  EXPECT_EQ(view.MergeEmptyTokensInRange(0, 3).message(), "Tried to merge meta or context token");
}

TEST(TokenizableSegmentTest, MergeEmptyTokensKeepsMetaTokensApart) {
  Segment segment;
  TokenizableSegment view(&segment);
  view.AppendTokens({UppToken("", false, 0, 1), UppToken("x", false, 1, 2)});
  view.AppendMetaToken("m");
  // These offsets are shifted by 2, the end of the meta token, so the three tokens sit at 2-3, 3-4
  // and 4-5 before merging.
  view.AppendTokens(
      {UppToken("", false, 0, 1), UppToken("y", false, 1, 2), UppToken("", false, 2, 3)});
  view.AppendContextToken("c");
  view.AppendTokens({UppToken("", false, 0, 1)});
  // Folding happens separately in each stretch between meta and context tokens. "y" absorbs both
  // of its neighbours and becomes 2-5, while the last empty token has only the context token
  // beside it and stays at 5-6.
  ASSERT_TRUE(view.MergeEmptyTokens().ok());
  EXPECT_THAT(ViewTestRaws(view), ElementsAre("x", "", "y", "", ""));
  EXPECT_EQ(view.surface(1), "m");
  EXPECT_THAT(ViewTestRanges(view),
              ElementsAre(Pair(0, 2), Pair(2, 2), Pair(2, 5), Pair(5, 5), Pair(5, 6)));

  // Removal looks at the raw text, so the meta and context tokens, whose raw is empty, go as well.
  view.RemoveEmptyTokens();
  EXPECT_THAT(ViewTestRaws(view), ElementsAre("x", "y"));
}

TEST(TokenizableSegmentTest, SplitTokenCopiesTheAnnotations) {
  Segment segment;
  TokenizableSegment view(&segment);
  view.SetText("a unable c");
  view.AddTokenAnnotation(1, TokenAnnotation::SKIP);
  // Returns the index just after the new pieces: 1 + 2 = 3. The byte range is copied and not
  // divided, so "un" and "able" both report 2 to 8, the whole of "unable".
  EXPECT_EQ(view.SplitToken(1, {"un", "able"}), 3);
  EXPECT_THAT(ViewTestRaws(view), ElementsAre("a", "un", "able", "c"));
  EXPECT_THAT(ViewTestRanges(view), ElementsAre(Pair(0, 1), Pair(2, 8), Pair(2, 8), Pair(9, 10)));
  EXPECT_TRUE(view.HasAnnotation(2, {TokenAnnotation::SKIP}));

  view.InsertMetaToken(0, "m");
  // When a meta token is split, the pieces go into the surface and raw stays empty.
  EXPECT_EQ(view.SplitToken(0, {"m1", "m2"}), 2);
  EXPECT_EQ(view.raw(1), "");
  EXPECT_EQ(view.surface(1), "m2");

  LogCapture log;
  // On failure the index passed in comes back and the list is left as it was.
  EXPECT_EQ(view.SplitToken(1, {}), 1);
  EXPECT_EQ(view.SplitToken(9, {"x"}), 9);
  EXPECT_EQ(view.tokens_size(), 6);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("text must not be empty", "Invalid token index: 9 for segment size 6"));
}

TEST(TokenizableSegmentTest, SplitTokensRebuildsTheListOrNothing) {
  Segment segment;
  TokenizableSegment view(&segment);
  view.SetText("ab cd");
  view.AddTokenAnnotation(0, TokenAnnotation::SKIP);
  // Snapshot of the whole proto, so that a refused call is shown to leave annotations as well as
  // texts untouched.
  const Segment before = segment;

  struct Case {
    std::vector<std::vector<std::string>> pieces;
    std::vector<std::vector<std::pair<int, int>>> offsets;
    const char* message;
  };
  // The outer lists need one entry per existing token and the inner ones one entry per new piece.
  // An empty offsets list means that no ranges are given, so it is not a size mismatch by itself.
  const Case cases[] = {
      {{{"ab"}}, {}, "Input tokens size does not match segment's token size"},
      {{{"a", "b"}, {"cd"}},
       {{{0, 1}, {1, 2}}},
       "Input begin_and_end_bytes size does not match tokens size"},
      {{{"ab"}, {}}, {}, "Found empty item in `tokens`"},
      {{{"ab"}, {"c", ""}}, {}, "Found empty token text"},
      {{{"a", "b"}, {"cd"}},
       {{{0, 1}}, {{3, 5}}},
       "All begin_and_end_bytes must match corresponding tokens size"},
  };
  for (const Case& c : cases) {
    const absl::Status status = view.SplitTokens(c.pieces, c.offsets);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(status.message(), c.message);
    EXPECT_EQ(segment.SerializeAsString(), before.SerializeAsString());
  }

  // Without offsets the pieces inherit the range of their token, so "a" and "b" both keep 0 to 2.
  ASSERT_TRUE(view.SplitTokens({{"a", "b"}, {"cd"}}).ok());
  EXPECT_THAT(ViewTestRaws(view), ElementsAre("a", "b", "cd"));
  EXPECT_THAT(ViewTestRanges(view), ElementsAre(Pair(0, 2), Pair(0, 2), Pair(3, 5)));
  EXPECT_TRUE(view.HasAnnotation(1, {TokenAnnotation::SKIP}));

  ASSERT_TRUE(
      view.SplitTokens({{"a"}, {"b"}, {"c", "d"}}, {{{0, 1}}, {{1, 2}}, {{3, 4}, {4, 5}}}).ok());
  EXPECT_THAT(ViewTestRanges(view), ElementsAre(Pair(0, 1), Pair(1, 2), Pair(3, 4), Pair(4, 5)));
  // The new range replaces the old one rather than joining it.
  EXPECT_EQ(view.tokens(0).annotation_size(), 2);
}

TEST(TokenizableSegmentTest, EditsOfSingleTokens) {
  Segment segment;
  TokenizableSegment view(&segment);
  view.SetText("a b c d");
  // Changes raw and surface together but leaves the byte range alone, since that still refers to
  // the input text.
  view.SetTokenText(1, "B");
  EXPECT_EQ(view.raw(1), "B");
  EXPECT_EQ(view.surface(1), "B");
  EXPECT_THAT(ViewTestByteRange(view.tokens(1)), Pair(2, 3));
  LogCapture log;
  view.SetTokenText(4, "x");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Invalid position: 4 in token sequence of length: 4"));

  view.DeleteSubrange(1, 2);
  EXPECT_THAT(ViewTestRaws(view), ElementsAre("a", "d"));
  // A count of zero does nothing, and neither does a range running past the end: 1 + 2 is more
  // than the two tokens left. RemoveLast() therefore still finds "d" to remove.
  view.DeleteSubrange(0, 0);
  view.DeleteSubrange(1, 2);
  view.RemoveLast();
  EXPECT_THAT(ViewTestRaws(view), ElementsAre("a"));
  view.ClearTokens();
  // Calling this on an empty list is harmless.
  view.RemoveLast();
  EXPECT_EQ(view.tokens_size(), 0);
  view.AddTokenText("z");
  EXPECT_EQ(view.tokens(0).annotation_size(), 0);
}

TEST(TokenizableSegmentTest, AnnotationsAreOnePerTypeThroughTheView) {
  Segment segment;
  TokenizableSegment view(&segment);
  view.SetText("a");
  TokenAnnotation* first = view.AddTokenAnnotation(0, TokenAnnotation::REORDERING);
  first->add_label()->set_value(4);
  // Adding a type the token already has returns the existing annotation with its labels, so the
  // value 4 set above is still there.
  EXPECT_EQ(view.AddTokenAnnotation(0, TokenAnnotation::REORDERING), first);
  EXPECT_EQ(view.GetTokenAnnotation(0, TokenAnnotation::REORDERING).label(0).value(), 4);
  EXPECT_EQ(view.GetSegmentAnnotationIndex(SegmentAnnotation::GENRE), -1);
  SegmentAnnotation* genre = view.AddSegmentAnnotation(SegmentAnnotation::GENRE);
  EXPECT_EQ(view.AddSegmentAnnotation(SegmentAnnotation::GENRE), genre);
  // GENRE is at index 1 because SetText stored the user input at index 0.
  EXPECT_EQ(view.GetSegmentAnnotationIndex(SegmentAnnotation::GENRE), 1);
}

TEST(TokenizableSegmentTest, MalformedUserInputIsLoggedWithoutItsText) {
  Segment segment;
  SegmentAnnotation* input = segment.add_annotation();
  input->set_type(SegmentAnnotation::USER_INPUT);
  SegmentAnnotation::Label* label = input->add_label();
  // Gives the label two spans, where SetText stores a single one.
  for (int k = 0; k < 2; ++k) {
    SegmentAnnotation::Label::Span* span = label->add_span();
    span->set_begin(0);
    span->set_end(1);
    span->set_data("my secret");
  }
  TokenizableSegment view(&segment);
  LogCapture log;
  std::string out = "unchanged";
  // A malformed annotation counts as absent, and the output string is not written.
  EXPECT_FALSE(view.HasUserInputAnnotation(&out));
  EXPECT_EQ(out, "unchanged");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Invalid USER_INPUT annotation: type: USER_INPUT label { span { begin: "
                          "0 end: 1 data: <9 bytes> } span { begin: 0 end: 1 data: <9 bytes> } }"));

  // A malformed annotation does not block SetText, which replaces it.
  view.SetText("new text");
  EXPECT_THAT(ViewTestAllErrors(log), Not(HasSubstr("secret")));
  ASSERT_TRUE(view.HasUserInputAnnotation(&out));
  EXPECT_EQ(out, "new text");
  EXPECT_EQ(segment.annotation_size(), 1);
}

TEST(TokenizableSegmentTest, SwapKeepsTheUserInput) {
  Segment a;
  TokenizableSegment a_view(&a);
  a_view.SetText("x y");
  Segment b;
  TokenizableSegment b_view(&b);
  b_view.SetText({UppToken("x"), UppToken("y", false, 2)}, "", false);

  LogCapture log;
  // Refused, because the swap would take the stored user input away from the first view. Both
  // sides have two tokens, so the size alone would not reveal a swap; the annotation check does.
  a_view.Swap(&b_view);
  EXPECT_EQ(a_view.tokens_size(), 2);
  EXPECT_TRUE(a_view.HasUserInputAnnotation(nullptr));
  EXPECT_EQ(log.Messages(absl::LogSeverity::kError).size(), 1u);

  // Once both sides store the same text the swap is accepted. The extra meta token makes the sizes
  // differ, 2 against 3, so the exchange is visible.
  ASSERT_TRUE(b_view.SetUserInputAnnotation("x y").ok());
  b_view.AppendMetaToken("m");
  a_view.Swap(&b_view);
  EXPECT_EQ(a_view.tokens_size(), 3);
  EXPECT_EQ(b_view.tokens_size(), 2);
  // Both now hold the same user input.
  b_view.Swap(&a_view);
  EXPECT_EQ(b_view.tokens_size(), 3);
  EXPECT_EQ(log.Messages(absl::LogSeverity::kError).size(), 1u);
}

TEST(AnnotatableSegmentTest, SurfaceEditsAccumulateAsLabels) {
  Segment segment;
  // A temporary view is enough to fill the tokens, because they are kept in the Segment that both
  // views point to.
  TokenizableSegment(&segment).SetText("a b");
  AnnotatableSegment view(&segment);
  // Surface edits are recorded as labels on annotations, oldest first, and the surface field
  // itself stays "a".
  view.ReplaceTokenSurface(0, "A");
  view.ReplaceTokenSurface(0, "AA");
  view.InsertTokenSurfaceToLeft(0, "(");
  view.InsertTokenSurfaceToRight(0, ")");
  view.AnnotateTokenSurface(0, "note");
  view.ReplaceTokenUserOutput(1, "B");
  const Token& token = view.tokens(0);
  const int replacement =
      AnnotatableSegment::GetTokenAnnotationIndex(token, TokenAnnotation::SURFACE_REPLACEMENT);
  ASSERT_GE(replacement, 0);
  EXPECT_EQ(token.annotation(replacement).label_size(), 2);
  EXPECT_EQ(token.annotation(replacement).label(1).data(), "AA");
  EXPECT_EQ(view.surface(0), "a");

  // Removal is recorded as one more replacement label with empty text. The insertion and note
  // annotations lose their labels but remain on the token, so the index found earlier is still
  // valid.
  view.RemoveTokenSurface(0);
  EXPECT_EQ(token.annotation(replacement).label_size(), 3);
  EXPECT_EQ(token.annotation(replacement).label(2).data(), "");
  for (const TokenAnnotation::AnnotationTypes type :
       {TokenAnnotation::SURFACE_INSERTION_LEFT, TokenAnnotation::SURFACE_INSERTION_RIGHT,
        TokenAnnotation::SURFACE_ANNOTATION}) {
    const int k = AnnotatableSegment::GetTokenAnnotationIndex(token, type);
    ASSERT_GE(k, 0);
    EXPECT_EQ(token.annotation(k).label_size(), 0);
  }
  EXPECT_EQ(view.FindAnnotation(1, TokenAnnotation::POSTPROC_USER_OUTPUT)->label(0).data(), "B");

  LogCapture log;
  view.ClearTokenAnnotationsForSurface(2);
  view.InsertTokenSurfaceToLeft(-1, "x");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Invalid token index: 2", "Invalid token index: -1"));
}

TEST(AnnotatableSegmentTest, SegmentAnnotations) {
  Segment segment;
  // The types are added to the proto directly to get USER_INPUT twice; TokenizableSegment's
  // AddSegmentAnnotation returns an existing annotation of the same type instead of adding
  // another.
  for (const SegmentAnnotation::AnnotationTypes type :
       {SegmentAnnotation::USER_INPUT, SegmentAnnotation::TYPE, SegmentAnnotation::USER_INPUT,
        SegmentAnnotation::GENRE}) {
    segment.add_annotation()->set_type(type);
  }
  AnnotatableSegment view(&segment);
  EXPECT_TRUE(view.HasSegmentAnnotation(SegmentAnnotation::GENRE));
  // Comparing addresses shows that the first match is returned, and by reference into the proto.
  EXPECT_EQ(&view.GetSegmentAnnotation(SegmentAnnotation::USER_INPUT), &segment.annotation(0));
  // Removes both USER_INPUT entries and keeps the others in order. That leaves two, so the MODES
  // annotation added below gets index 2.
  view.RemoveSegmentAnnotation(SegmentAnnotation::USER_INPUT);
  ASSERT_EQ(segment.annotation_size(), 2);
  EXPECT_EQ(segment.annotation(0).type(), SegmentAnnotation::TYPE);
  EXPECT_EQ(segment.annotation(1).type(), SegmentAnnotation::GENRE);
  EXPECT_FALSE(view.HasSegmentAnnotation(SegmentAnnotation::USER_INPUT));
  EXPECT_EQ(view.AddSegmentAnnotation(SegmentAnnotation::MODES)->type(), SegmentAnnotation::MODES);
  EXPECT_EQ(view.GetSegmentAnnotationIndex(SegmentAnnotation::MODES), 2);
}

}  // namespace
}  // namespace nlp
