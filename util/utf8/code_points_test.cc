#include "util/utf8/code_points.h"

#include <string>

#include "gtest/gtest.h"
#include "unicode/uchar.h"
#include "testing/inputs/guarded_buffer.h"

namespace {

TEST(CodePointsTest, FirstCodePoint) {
  EXPECT_EQ(vskicu::FirstCodePoint(""), 0xFFFD);
  EXPECT_EQ(vskicu::FirstCodePoint("Ab"), 'A');
  EXPECT_EQ(vskicu::FirstCodePoint("\xC3\xA9x"), 0xE9);
  EXPECT_EQ(vskicu::FirstCodePoint("\xF0\x9F\x98\x80"), 0x1F600);
  EXPECT_EQ(vskicu::FirstCodePoint("\xE0\x80\x80"), 0xFFFD);   // overlong
  EXPECT_EQ(vskicu::FirstCodePoint("\xED\xA0\x80"), 0xFFFD);   // surrogate
  EXPECT_EQ(vskicu::FirstCodePoint(std::string("\0x", 2)), 0);
  GuardedBuffer cut("\xE4\xB8");
  EXPECT_EQ(vskicu::FirstCodePoint(cut.view()), 0xFFFD);
}

TEST(CodePointsTest, SubstringByCodePoints) {
  const absl::string_view text = "a\xC3\xA9" "b";
  EXPECT_EQ(vskicu::SubstringByCodePoints(text, 1, 1), "\xC3\xA9");
  EXPECT_EQ(vskicu::SubstringByCodePoints(text, 0, 2), "a\xC3\xA9");
  EXPECT_EQ(vskicu::SubstringByCodePoints(text, 1, 10), "\xC3\xA9" "b");
  const absl::string_view beyond = vskicu::SubstringByCodePoints(text, 5, 1);
  EXPECT_TRUE(beyond.empty());
  EXPECT_EQ(beyond.data(), text.data() + text.size());
  EXPECT_EQ(vskicu::SubstringByCodePoints(text, -3, 1), "a");
  EXPECT_EQ(vskicu::SubstringByCodePoints(text, 1, -1), "");
  // An ill-formed sequence counts as one code point over its maximal part:
  // E4 B8 is one, the lone 80 another.
  EXPECT_EQ(vskicu::SubstringByCodePoints("x\xE4\xB8" "y\x80z", 1, 1), "\xE4\xB8");
  EXPECT_EQ(vskicu::SubstringByCodePoints("x\xE4\xB8" "y\x80z", 3, 2), "\x80z");
  GuardedBuffer cut("ab\xF0\x9F\x98");
  EXPECT_EQ(vskicu::SubstringByCodePoints(cut.view(), 2, 5), "\xF0\x9F\x98");
}

// Scripts written without spaces, by their line-break class, and others.
TEST(CodePointsTest, IsSpaceless) {
  const struct {
    UChar32 c;
    bool spaceless;
  } cases[] = {
      {0x4EBA, true},   // 人, ideographic
      {0x3042, true},   // あ, hiragana
      {0x3041, true},   // ぁ, a small kana: a conditional Japanese starter
      {0x0E01, true},   // ก, Thai: complex context
      {0xAC00, false},  // 가, Hangul is written with spaces
      {'a', false},
      {0x3001, false},  // 、 closes a clause, it is not written without spaces
      {0xFF0C, false},  // ，
      {' ', false},
  };
  for (const auto& c : cases) EXPECT_EQ(vskicu::IsSpaceless(c.c), c.spaceless) << c.c;
}

// Every code point's traits are ICU's, read cold and again from the cache,
// whose slots code points far apart share; what is no code point has none.
TEST(CodePointsTest, TraitsOfEveryCodePointAreIcus) {
  for (int pass = 0; pass < 2; ++pass) {
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
      const vskicu::CodePointTraits traits = vskicu::TraitsOf(c);
      const int32_t lb = u_getIntPropertyValue(c, UCHAR_LINE_BREAK);
      ASSERT_EQ(traits.category_mask, static_cast<uint32_t>(U_GET_GC_MASK(c))) << c;
      ASSERT_EQ(traits.cluster_break, u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) << c;
      ASSERT_EQ(traits.white_space, static_cast<bool>(u_isUWhiteSpace(c))) << c;
      ASSERT_EQ(traits.spaceless, lb == U_LB_IDEOGRAPHIC || lb == U_LB_COMPLEX_CONTEXT ||
                                      lb == U_LB_CONDITIONAL_JAPANESE_STARTER)
          << c;
    }
  }
  for (const UChar32 c : {-1, 0x110000, 0x7FFFFFFF}) {
    const vskicu::CodePointTraits traits = vskicu::TraitsOf(c);
    EXPECT_EQ(traits.category_mask, 0u) << c;
    EXPECT_EQ(traits.cluster_break, 0) << c;
    EXPECT_FALSE(traits.white_space) << c;
    EXPECT_FALSE(traits.spaceless) << c;
  }
}

}  // namespace
