/*
 * Pins the segmenter's character helpers with byte strings short enough to count offsets by hand.
 * Text is cut into views by lead byte, and those views then feed the character sentence; break
 * levels, span checks and the safe end are tried on literal cases. The views point into the
 * caller's string, so it must outlive them. The log limiter gets its own object in its test
 * because the one behind GetUTF8Chars is shared by the whole process.
 */
#include "nlp/pomar/components/segmentation/mobile/segmenter_utils.h"

#include <string>
#include <vector>

#include "absl/log/globals.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace nlp_pomar {
namespace mobile {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Copies the views into strings, so the result does not depend on the buffer behind `text`.
std::vector<std::string> Utf8CharsOf(absl::string_view text) {
  std::vector<absl::string_view> chars;
  SegmenterUtils::GetUTF8Chars(text, &chars);
  return std::vector<std::string>(chars.begin(), chars.end());
}

TEST(SegmenterUtilsTest, CharactersByTheirLeadByte) {
  EXPECT_THAT(Utf8CharsOf(""), IsEmpty());
  EXPECT_THAT(Utf8CharsOf("a\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80"),
              ElementsAre("a", "\xC3\xA9", "\xE6\xBC\xA2", "\xF0\x9F\x98\x80"));
  // Only the lead byte counts: a stray continuation byte is one character,
  // and a lead byte takes its followers whatever they are.
  EXPECT_THAT(Utf8CharsOf("\x80x"), ElementsAre("\x80", "x"));
  EXPECT_THAT(Utf8CharsOf("\xE6xyz"), ElementsAre("\xE6xy", "z"));
}

TEST(SegmenterUtilsTest, InvalidTextHasNoCharactersAndIsNotLogged) {
  // The explicit length keeps the bytes after the NUL; from the bare literal the string would be
  // just "ab", which is valid.
  const std::string nul("ab\0cd", 5);
  const std::string cut = "secret \xE6\xBC";
  for (const std::string& text : {nul, cut, std::string("\xF0\x9F\x98")}) {
    EXPECT_THAT(Utf8CharsOf(text), IsEmpty()) << text;
  }
  // Turns on VLOG(1) for this one module so the verbose line is emitted; the old level is put back
  // right after the call.
  const int old_level = absl::SetVLogLevel("segmenter_utils", 1);
  LogCapture log;
  // The stale entry shows that the vector is cleared even when the text is invalid.
  std::vector<absl::string_view> chars = {"stale"};
  SegmenterUtils::GetUTF8Chars(cut, &chars);
  absl::SetVLogLevel("segmenter_utils", old_level);
  EXPECT_THAT(chars, IsEmpty());
  // The error (rate-limited process-wide, so maybe spent already) names
  // the length only; the text is left to verbose logging.
  for (const CapturedLogRecord& r : log.records()) {
    if (r.severity == absl::LogSeverity::kError) {
      EXPECT_EQ(r.message, "Input text not valid utf8: 9 bytes");
    } else {
      EXPECT_EQ(r.verbosity, 1);
      EXPECT_EQ(r.message, "Input text not valid utf8: \"secret \\xe6\\xbc\" (9 bytes)");
    }
  }
  // The loop above also passes on an empty log, so this requires the verbose line itself.
  EXPECT_THAT(log.Messages(),
              ::testing::Contains("Input text not valid utf8: \"secret \\xe6\\xbc\" (9 bytes)"));
}

// Times are passed in, so nothing has to wait. After the pass at 1000 s, 1059 is refused and 1060
// itself passes: the refusals in between do not push the next pass back.
TEST(SegmenterUtilsTest, RateLimiterLetsOneEventThroughPerPeriod) {
  internal::LogRateLimiter limiter(absl::Seconds(60));
  const absl::Time t0 = absl::FromUnixSeconds(1000);
  EXPECT_TRUE(limiter.Allow(t0));
  EXPECT_FALSE(limiter.Allow(t0));
  EXPECT_FALSE(limiter.Allow(t0 + absl::Seconds(59)));
  EXPECT_TRUE(limiter.Allow(t0 + absl::Seconds(60)));
  EXPECT_FALSE(limiter.Allow(t0 + absl::Seconds(61)));
  EXPECT_TRUE(limiter.Allow(t0 + absl::Seconds(500)));
}

TEST(SegmenterUtilsTest, CharacterSentenceOffsets) {
  const std::string text = "a\xE6\xBC\xA2 ";
  std::vector<absl::string_view> chars;
  SegmenterUtils::GetUTF8Chars(text, &chars);
  const std::string elsewhere = "zz";
  // This view lies in another buffer, so its token must get offsets 0 and 0 but still keep its
  // word.
  chars.push_back(elsewhere);
  Sentence sentence;
  sentence.add_token()->set_word("old");
  SegmenterUtils::SetCharsAsTokens(text, chars, &sentence);
  EXPECT_EQ(sentence.sentence_text(), text);
  // Stops on a wrong count, since token(1) and token(3) are read below; 4 also shows that the old
  // token was dropped.
  ASSERT_EQ(sentence.token_size(), 4);
  std::vector<std::vector<int>> spans;
  for (const Token& t : sentence.token()) spans.push_back({t.first_byte(), t.last_byte()});
  EXPECT_THAT(spans, ElementsAre(ElementsAre(0, 0), ElementsAre(1, 3), ElementsAre(4, 4),
                                 ElementsAre(0, 0)));
  EXPECT_EQ(sentence.token(1).word(), "\xE6\xBC\xA2");
  EXPECT_EQ(sentence.token(3).word(), "zz");
}

TEST(SegmenterUtilsTest, BreakCharactersAndLevels) {
  struct BreakCase {
    std::string ch;
    bool is_break;
    int level;
  };
  const BreakCase cases[] = {
      {"\n", true, 2},
      {"\t", true, 1},
      {" ", true, 1},
      {"\xC2\xA0", true, 1},          // U+00A0
      {"\xE1\x9A\x80", true, 1},      // U+1680
      {"\xE1\xA0\x8E", true, 1},      // U+180E
      {"\xE2\x80\x80", true, 1},      // U+2000
      {"\xE2\x80\x8A", true, 1},      // U+200A
      {"\xE2\x80\xA8", true, 2},      // U+2028
      {"\xE2\x80\xA9", true, 3},      // U+2029
      {"\xE2\x80\xAF", true, 1},      // U+202F
      {"\xE2\x81\x9F", true, 1},      // U+205F
      {"\xE3\x80\x80", true, 1},      // U+3000
      {"\xEE\x97\xA5", true, 1},      // U+E5E5
      {"\r", false, 0},
      {"a", false, 0},
      {"", false, 0},
      {"\xE2\x80\x8B", false, 0},     // U+200B, no space
      {"\xE3\x80\x81", false, 0},     // U+3001
      {"\xE6\xBC\xA2", false, 0},
      {"\xC2\xA1", false, 0},
  };
  for (const BreakCase& c : cases) {
    EXPECT_EQ(SegmenterUtils::IsBreakChar(c.ch), c.is_break) << c.ch;
    EXPECT_EQ(SegmenterUtils::BreakLevel(c.ch), c.level) << c.ch;
  }
  // Ten single code points plus the eleven from U+2000 to U+200A make 21; TAB and LF are breaks
  // outside the set.
  EXPECT_EQ(SegmenterUtils::GetBreakCharSet().size(), 21u);
}

TEST(SegmenterUtilsTest, ValidSegmentsStartAndEndOnCharacters) {
  Sentence sentence;
  sentence.set_sentence_text("a\xE6\xBC\xA2z");
  struct SpanCase {
    std::string word;
    int first;
    int last;
    bool valid;
  };
  const SpanCase cases[] = {
      {"a", 0, 0, true},   {"x", 1, 3, true},   {"x", 4, 4, true},  {"x", 0, 4, true},
      {"", 0, 0, false},   {"x", -1, 0, false}, {"x", 2, 1, false}, {"x", 4, 5, false},
      {"x", 2, 3, false},  {"x", 1, 2, false},  {"x", 0, 1, false},
  };
  for (const SpanCase& c : cases) {
    Token token;
    token.set_word(c.word);
    token.set_first_byte(c.first);
    token.set_last_byte(c.last);
    EXPECT_EQ(SegmenterUtils::IsValidSegment(sentence, token), c.valid)
        << c.first << ".." << c.last;
  }
}

TEST(SegmenterUtilsTest, ThaiFollowingCharacters) {
  const auto& properties = SegmenterUtils::GetSegmentProperties();
  EXPECT_EQ(properties.size(), 17u);
  std::vector<SEGMENT_PROPERTY> values;
  for (const auto& [ch, property] : properties) values.push_back(property);
  EXPECT_THAT(values, Each(SEGMENT_PROPERTY_FOLLOWING));
  EXPECT_EQ(properties.count("\xE0\xB8\xB1"), 1u);  // U+0E31
  EXPECT_EQ(properties.count("\xE0\xB8\x81"), 0u);  // U+0E01
}

// With `a` and two bytes of a three-byte character, that character would end at 4, beyond the
// length 3, so the safe end stays at 1.
TEST(SegmenterUtilsTest, SafeEndStopsBeforeNulAndCutCharacters) {
  struct EndCase {
    std::string text;
    size_t safe;
  };
  const EndCase cases[] = {
      {"", 0},
      {"abc", 3},
      {std::string("ab\0c", 4), 2},
      {"a\xE6\xBC\xA2", 4},
      {"a\xE6\xBC", 1},
      {"\x80\x80", 2},
  };
  for (const EndCase& c : cases) {
    EXPECT_EQ(utils::GetSafeEndOfUtf8String(c.text.data(), c.text.size()) - c.text.data(),
              static_cast<ptrdiff_t>(c.safe))
        << c.text;
  }
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_pomar
