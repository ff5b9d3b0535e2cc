/*
 * Exercises the UTF-8 helpers with short literals whose bytes are written as escapes, and
 * IntersectRange with small ranges. Much of it pins down edge behaviour that callers can depend
 * on: whether an output is cleared or appended to, what a rejected call leaves behind, and how
 * empty, cut-off or ill-formed text is treated.
 */
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace i18n_input::engine::string_utils {
namespace {

// The literal is split because a hex escape takes every hex digit that follows, so "\xB1b" would
// be read as one escape. The text is four bytes for three characters.
const char kANB[] = "a\xC3\xB1" "b";  // a, ñ, b

TEST(StringUtilsTest, Substrings) {
  EXPECT_EQ(UTF8Substring(kANB, 1, 1), "\xC3\xB1");
  EXPECT_EQ(UTF8Substring(kANB, 5, 2), "");
  EXPECT_EQ(UTF8Suffix(kANB, 1), "\xC3\xB1" "b");
  EXPECT_EQ(UTF8Prefix(kANB, 0).data(), nullptr);
  EXPECT_EQ(UTF8Substring(kANB, -3, 2), "a\xC3\xB1");
  std::string out = "x";
  // Three rejected ranges in turn: `end` past the three characters, an empty range and a negative
  // start. `out` must still be "x" when the valid call below appends to it.
  EXPECT_FALSE(GetUTF8Substring(kANB, 1, 4, &out));
  EXPECT_FALSE(GetUTF8Substring(kANB, 2, 2, &out));
  EXPECT_FALSE(GetUTF8Substring(kANB, -1, 2, &out));
  ASSERT_TRUE(GetUTF8Substring(kANB, 1, 3, &out));
  EXPECT_EQ(out, "x\xC3\xB1" "b");
  EXPECT_EQ(GetUTF8Substring(kANB, 0, 2), "a\xC3\xB1");
  // Stepping never passes the end of a text cut inside a character.
  const std::string cut = "a\xE2\x82";
  // E2 announces three bytes and two remain, so an unclamped step would pass the end.
  EXPECT_EQ(SafeAdvanceUTF8Characters(cut.data(), 5, cut.data() + cut.size()),
            cut.data() + cut.size());
  // Asks for nine characters and stops at the terminator, four bytes in.
  EXPECT_EQ(AdvanceUTF8Characters(kANB, 9), kANB + 4);
}

TEST(StringUtilsTest, SplitsAndConversions) {
  // The existing element shows that splitting appends; `points` below starts with a 1 that must
  // vanish, because SplitToUnicodePoints clears its vector.
  std::vector<std::string> chars = {"kept"};
  EXPECT_EQ(SplitToUTF8Chars(kANB, &chars), 3);
  EXPECT_EQ(chars, (std::vector<std::string>{"kept", "a", "\xC3\xB1", "b"}));
  std::vector<absl::string_view> views;
  EXPECT_EQ(SplitToUTF8Chars("", &views), 0);
  std::vector<int> points = {1};
  EXPECT_EQ(SplitToUnicodePoints("a\xF0\x9F\x98\x80", &points), 2);
  EXPECT_EQ(points, (std::vector<int>{'a', 0x1F600}));
  EXPECT_EQ(ReverseUTF8String(kANB), "b\xC3\xB1" "a");
  EXPECT_EQ(UTF8StrLen(kANB), 3);
  // A heart with emoji presentation (U+FE0F) and a Mongolian letter with a
  // free variation selector (U+180B) are one character each.
  EXPECT_EQ(UTF8StrLenIgnoreVS("\xE2\x9D\xA4\xEF\xB8\x8F"), 1);
  EXPECT_EQ(UTF8StrLenIgnoreVS("\xE1\xA0\xA0\xE1\xA0\x8B"), 1);
  EXPECT_EQ(UTF8StrLenIgnoreVS("\xE2\x9D\xA4\xEF\xB8\x8F"
                               "a"),
            2);
  EXPECT_EQ(UnicodeStringToUtf8String("U+00E9"), "\xC3\xA9");
  EXPECT_EQ(UnicodeStringToUtf8String("u+41"), "A");
  // U+D800 is a surrogate, which is not a character on its own and has no valid UTF-8 form.
  EXPECT_EQ(Char32ToUtf8String(0xD800), "");
  EXPECT_EQ(Utf8StringToChar32(""), 0u);
  EXPECT_EQ(Utf8StringToChar32("\xC3\xB1" "b"), 0xF1u);
  EXPECT_EQ(GetFirstUTF8Char(kANB), "a");
  EXPECT_EQ(GetLastUTF8Char("b\xC3\xB1"), "\xC3\xB1");
  EXPECT_EQ(GetLastUTF8Char(""), "");
}

TEST(StringUtilsTest, DecodesOneCharacterAtATime) {
  const struct {
    std::string text;
    char32_t c;
    size_t length;
  } cases[] = {
      {"a", 'a', 1},
      {std::string(1, '\0'), 0, 1},
      {"\xC3\xB1x", 0xF1, 2},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xEF\xBF\xBD", 0xFFFD, 3},  // a genuine U+FFFD
      {"\xC0\xAF", 0xFFFD, 1},      // overlong
      {"\x80" "a", 0xFFFD, 1},        // a stray continuation byte
      {"\xE3\x81", 0xFFFD, 2},      // cut off: the rest is taken
  };
  for (const auto& c : cases) {
    size_t pos = 0;
    EXPECT_EQ(DecodeUTF8Char(c.text, &pos), c.c) << c.text;
    EXPECT_EQ(pos, c.length) << c.text;
    // U+FFFD encodes as EF BF BD, which does not match the ill-formed inputs, so the round trip is
    // checked only for the other rows.
    if (c.c == 0xFFFD) continue;
    std::string round;
    AppendUTF8Char(c.c, &round);
    EXPECT_EQ(round, c.text.substr(0, c.length));
  }
  std::string out = "a";
  // The control character is kept as it is, while 0x110000, one past the last code point, becomes
  // U+FFFD.
  AppendUTF8Char(0x1, &out);
  AppendUTF8Char(0x110000, &out);
  EXPECT_EQ(out, "a\x01\xEF\xBF\xBD");
}

TEST(StringUtilsTest, StripWordSeparatorTags) {
  std::string text = "  a<s>b|c ";
  StripWordSeparatorTags("<s>", "|", &text);
  EXPECT_EQ(text, "ab c");
}

TEST(StringUtilsTest, Classes) {
  // On empty text the "all" tests hold and the "has" tests fail; ContainsOnlyAlphaNumOrSpace is
  // the exception and rejects it.
  EXPECT_TRUE(IsAllDigit(""));
  EXPECT_FALSE(HasDigit(""));
  EXPECT_FALSE(ContainsOnlyAlphaNumOrSpace(""));
  EXPECT_TRUE(ContainsOnlyAlphaNumOrSpace("a 1"));
  EXPECT_TRUE(IsAllPunct("!?."));
  EXPECT_FALSE(IsAllPunct("!a"));
  // Both bytes of ñ are above 0x7F, so the letter does not count as alphabetic here.
  EXPECT_FALSE(IsAllAlpha("ab\xC3\xB1"));
  EXPECT_TRUE(IsAllAlphaNum("ab1"));
  EXPECT_FALSE(IsAllAsciiChar(kANB));
  EXPECT_TRUE(ContainsAlphaNum("\xC3\xB1" "1"));
  EXPECT_FALSE(ContainsAlphaNum("1\xC3"));  // not valid UTF-8
  EXPECT_TRUE(ContainNonBmpUnicodes("a\xF0\x9F\x98\x80"));
  EXPECT_FALSE(ContainNonBmpUnicodes(kANB));
  EXPECT_TRUE(HasChineseChar("a\xE4\xB8\xAD"));  // 中
  EXPECT_FALSE(HasChineseChar(kANB));
}

TEST(StringUtilsTest, RepeatedCharacters) {
  struct Case {
    const char* text;
    int n;
    bool repeated;
  };
  // Empty text satisfies only n <= 0 and a single character satisfies n = 1. The last row shows
  // that runs are counted in characters, not bytes.
  for (const Case& c : {Case{"aab", 2, true}, Case{"aab", 3, false}, Case{"", 0, true},
                        Case{"", 1, false}, Case{"x", 1, true},
                        Case{"\xC3\xB1\xC3\xB1\xC3\xB1", 3, true}}) {
    EXPECT_EQ(ContainRepeatedUtf8Characters(c.text, c.n), c.repeated) << c.text << " " << c.n;
  }
}

}  // namespace
}  // namespace i18n_input::engine::string_utils

namespace i18n_input::engine::lib::lattice {
namespace {

TEST(IntersectRangeTest, Overlaps) {
  Range out(-1, -1);
  ASSERT_TRUE(IntersectRange(Range(2, 5), Range(4, 9), &out));
  EXPECT_EQ(out, Range(4, 5));
  EXPECT_FALSE(IntersectRange(Range(2, 4), Range(4, 9), &out));
  // Still holds the result of the first call, since a failed intersection does not write to `out`.
  EXPECT_EQ(out, Range(4, 5));
  EXPECT_TRUE(IntersectRange(Range(0, 9), Range(3, 4), nullptr));
}

}  // namespace
}  // namespace i18n_input::engine::lib::lattice
