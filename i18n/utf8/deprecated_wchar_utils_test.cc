/*
 * Checks column widths at the edges of the ranges, then totals and cut positions for mixed, empty,
 * ill-formed and cut-off text.
 */
#include "i18n/utf8/deprecated_wchar_utils.h"

#include <string>

#include "gtest/gtest.h"
#include "testing/inputs/guarded_buffer.h"

namespace {

TEST(DeprecatedWcharUtilsTest, CharWidth) {
  EXPECT_EQ(UnicodeCharWidth(0x4E2D), 2);
  EXPECT_EQ(UnicodeCharWidth(0x0627), 1);
  EXPECT_EQ(UnicodeCharWidth(0xFF76), 1);
  EXPECT_EQ(UnicodeCharWidth(0xFF01), 2);
  EXPECT_EQ(UnicodeCharWidth(-5), 1);
  EXPECT_EQ(UnicodeCharWidth(0x4F9), 1);
  EXPECT_EQ(UnicodeCharWidth(0x4FA), 2);
  EXPECT_EQ(UnicodeCharWidth(0x05BE), 1);
  EXPECT_EQ(UnicodeCharWidth(0x213B), 2);
}

TEST(DeprecatedWcharUtilsTest, TextWidth) {
  // Five bytes and three characters, with widths 1 + 2 + 1 = 4.
  const std::string text = "a\xE4\xB8\xAD" "b";
  EXPECT_EQ(UTF8StrWidth(text.data(), static_cast<int>(text.size())), 4);
  EXPECT_EQ(UTF8StrWidth(text.c_str()), 4);
  EXPECT_EQ(UTF8StrWidth("", 0), 0);
  EXPECT_EQ(UTF8StrWidth("ab\xFF\xE4\xB8\xAD", 6), 2);
  EXPECT_EQ(UTF8StrWidth("ab\xFF\xE4\xB8\xAD"), 2);
  // The last character has two of its three bytes, so only the 'a' counts.
  GuardedBuffer cut("a\xE4\xB8");
  EXPECT_EQ(UTF8StrWidth(cut.data(), cut.size()), 1);

  const char* s = text.c_str();
  // After 'a' one column is left, too few for the wide character. With three columns it fits, and
  // the position moves on by its three bytes to s + 4.
  EXPECT_EQ(AdvanceUTF8Width(s, 2), s + 1);
  EXPECT_EQ(AdvanceUTF8Width(s, 3), s + 4);
  EXPECT_EQ(AdvanceUTF8Width(s, 100), s + 5);
  EXPECT_EQ(AdvanceUTF8Width(s, 0), s);
  const char* bad = "a\xFF" "b";
  EXPECT_EQ(AdvanceUTF8Width(bad, 10), bad + 1);  // stops at the bad byte
  EXPECT_EQ(AdvanceUTF8Width(nullptr, 5), nullptr);
}

TEST(DeprecatedWcharUtilsDeathTest, NegativeLength) {
  EXPECT_DEATH(UTF8StrWidth("a", -1), "len >= 0");
}

}  // namespace
