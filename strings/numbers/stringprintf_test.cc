/*
 * Tests the string formatting on both sides of the stack buffer limit, on appending to existing
 * text and on a failed conversion.
 */
#include "strings/numbers/stringprintf.h"

#include <clocale>
#include <string>

#include "gtest/gtest.h"

namespace {

TEST(StringPrintfTest, FormatsShortAndLongTexts) {
  EXPECT_EQ(StringPrintf("%d-%s-%.2f", 7, "x", 1.5), "7-x-1.50");
  EXPECT_EQ(StringPrintf("%s", ""), "");
  // Around the stack buffer's size.
  for (int n : {1022, 1023, 1024, 1025, 2000, 100000}) {
    // The width pads "a" to n bytes and "|" adds one, so n = 1022 gives 1023 bytes, the longest
    // text that fits with its NUL.
    const std::string s = StringPrintf("%*s|", n, "a");
    ASSERT_EQ(s.size(), static_cast<size_t>(n) + 1) << n;
    EXPECT_EQ(s.back(), '|');
    EXPECT_EQ(s[n - 1], 'a');
  }
}

TEST(StringPrintfTest, AppendKeepsWhatWasThere) {
  std::string s = "head:";
  StringAppendF(&s, "%03d", 5);
  EXPECT_EQ(s, "head:005");
  StringAppendF(&s, "%s", std::string(3000, 'z').c_str());
  EXPECT_EQ(s.size(), 8u + 3000u);
  EXPECT_EQ(s.substr(0, 8), "head:005");
}

TEST(StringPrintfTest, FormattingErrorAppendsNothing) {
  // A wide string that cannot be converted in the C locale fails.
  std::setlocale(LC_ALL, "C");
  std::string s = "keep";
  // 0xD800 is a lone surrogate, not a character.
  const wchar_t bad[] = {0xD800, 0};
  StringAppendF(&s, "%ls", bad);
  EXPECT_EQ(s, "keep");
}

}  // namespace
