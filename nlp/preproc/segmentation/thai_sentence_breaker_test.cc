#include "nlp/preproc/segmentation/thai_sentence_breaker.h"

#include <string>

#include "gtest/gtest.h"

namespace {

// 13 Thai letters, so never short.
const char kThaiLong[] = "กขคงจฉชซฌญฎฏฐ";
// 11 Thai letters plus one more character: 12, short.
const char kThaiEleven[] = "กขคงจฉชซฌญฎ";

struct ThaiBreakCase {
  std::string left;
  std::string right;
  const char* strategy;
  bool expected;
};

TEST(ThaiSentenceBreakerTest, ShouldBeBrokenRules) {
  const std::string long_piece = kThaiLong;
  const std::string nine = "กขคงจฉชซฌ";
  const std::string eight = "กขคงจฉชซ";
  const ThaiBreakCase cases[] = {
      // Two long pieces split unless the left ends in non-final punctuation.
      {long_piece, long_piece, "noneshort", true},
      {long_piece + ",", long_piece, "noneshort", false},
      {long_piece + "?", long_piece, "noneshort", true},
      // A short left piece ending in "." joins; ending in "?" splits.
      {std::string(kThaiEleven) + ".", long_piece, "noneshort", false},
      {std::string(kThaiEleven) + "?", long_piece, "noneshort", true},
      {"กข", long_piece, "noneshort", false},
      {long_piece + ".", "กข", "noneshort", true},
      // after25ng: more than eight characters on the left.
      {nine, "กข", "after25ng", true},
      {eight, "กข", "after25ng", false},
      {nine, "(กข", "after25ng", false},
      {nine.substr(0, nine.size() - 3) + ",", "กข", "after25ng", false},
      {nine.substr(0, nine.size() - 3) + "!", "กข", "after25ng", true},
      {eight.substr(0, eight.size() - 3) + "!", "กข", "after25ng", false},
      // Empty pieces never break.
      {"", long_piece, "noneshort", false},
      {long_piece, "", "after25ng", false},
  };
  ThaiSentenceBreaker breaker;
  for (const ThaiBreakCase& c : cases) {
    EXPECT_EQ(breaker.ShouldBeBroken(c.left, c.right, c.strategy), c.expected)
        << c.left << " | " << c.right << " | " << c.strategy;
  }
}

TEST(ThaiSentenceBreakerTest, IllFormedBytesCountAsSpaces) {
  ThaiSentenceBreaker breaker;
  // The stray byte becomes a space, which is not punctuation: two long
  // pieces then split.
  EXPECT_TRUE(breaker.ShouldBeBroken(std::string(kThaiLong) + "\xff", kThaiLong, "noneshort"));
}

TEST(ThaiSentenceBreakerTest, BreakWithoutLetterCheckKeepsUnitsAndAddsPeriods) {
  PreProcText input("a b\tc d.\te");
  PreProcText output;
  ThaiSentenceBreaker breaker;
  breaker.Break(input, "noneshort add_periods", false, &output);
  EXPECT_EQ(output.GetString(" ", " | "), "a b . | c d. | e .");
  breaker.Break(input, "noneshort", false, &output);
  EXPECT_EQ(output.GetString(" ", " | "), "a b | c d. | e");
  PreProcText empty;
  breaker.Break(empty, "noneshort add_periods", true, &output);
  EXPECT_EQ(output.NUnits(), 0);
}

TEST(ThaiSentenceBreakerTest, BreakWithLetterCheck) {
  ThaiSentenceBreaker breaker;
  PreProcText output;
  // Neither unit holds an applicable letter: always separated, although the
  // short left piece would join under "noneshort".
  PreProcText latin("ab\tcd");
  breaker.Break(latin, "noneshort", true, &output);
  EXPECT_EQ(output.NUnits(), 2);
  // Short Thai pieces join.
  PreProcText thai("กข\tคง");
  breaker.Break(thai, "noneshort", true, &output);
  ASSERT_EQ(output.NUnits(), 1);
  EXPECT_EQ(output.GetString(" ", " | "), "กข คง");
  EXPECT_TRUE(breaker.ContainsApplicableLetter("x\xe0\xba\x81"));  // Lao ko
  EXPECT_FALSE(breaker.ContainsApplicableLetter("abc"));
}

}  // namespace
