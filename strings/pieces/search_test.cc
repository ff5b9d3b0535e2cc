/*
 * Tests substring matching, text scanning and C-string searching together. The matcher is checked
 * both against hand-written offsets and against repeated string_view::find calls on generated
 * text. The remaining tests compare returned views, offsets or pointers with positions in the
 * input, and probe the edges: empty input, null pointers, counts out of range and matches that
 * cross the length limit.
 */
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "strings/pieces/cstring_search.h"
#include "strings/pieces/fast_string_matcher.h"
#include "strings/pieces/text_search.h"

namespace TOLVAx_strings {
namespace {

using ::testing::ElementsAreArray;

// Turns match pointers into offsets. The view must cover the same memory that was searched, or the
// subtraction has no meaning.
std::vector<size_t> Offsets(const std::vector<const char*>& hits, absl::string_view text) {
  std::vector<size_t> out;
  for (const char* p : hits) out.push_back(p - text.data());
  return out;
}

// Every start position, found the slow way.
std::vector<size_t> NaiveMatches(absl::string_view text, absl::string_view pattern) {
  std::vector<size_t> out;
  // Resumes one character after each hit, not after its end, so overlapping matches are kept: "aa"
  // in "aaaa" gives 0, 1 and 2.
  for (size_t pos = text.find(pattern); pos != absl::string_view::npos;
       pos = text.find(pattern, pos + 1)) {
    out.push_back(pos);
  }
  return out;
}

TEST(FastStringMatcherTest, FindsOverlappingMatches) {
  struct Case {
    const char* pattern;
    const char* text;
    std::vector<size_t> want;
  };
  const Case cases[] = {
      {"aa", "aaaa", {0, 1, 2}},
      {"a", "banana", {1, 3, 5}},
      {"ana", "banana", {1, 3}},
      {"abc", "ab", {}},
      {"abc", "abc", {0}},
      {"xyz", "xyzxyz", {0, 3}},
      {"ab", "", {}},
  };
  for (const Case& c : cases) {
    const FastStringMatcher matcher(c.pattern);
    EXPECT_THAT(Offsets(matcher.MatchAll(c.text), c.text), ElementsAreArray(c.want))
        << c.pattern << " in " << c.text;
  }
}

TEST(FastStringMatcherTest, AgreesWithPlainSearch) {
  // Small alphabets give many partial matches and every skip distance; the
  // long pattern exercises the capped skip entries.
  std::string text;
  // A fixed seed makes the text the same in each run, so a failure can be reproduced. Unsigned
  // arithmetic wraps without undefined behaviour.
  unsigned state = 12345;
  for (int i = 0; i < 4000; ++i) {
    state = state * 1103515245 + 12345;
    // Takes the higher bits because the low bits of a linear congruential generator with a
    // power-of-two modulus repeat in short cycles.
    text.push_back("abc"[(state >> 16) % 3]);
  }
  // Cut from the text itself, so at least the match at offset 1000 must be found.
  const std::string long_pattern = text.substr(1000, 300);
  for (const std::string& pattern :
       {std::string("a"), std::string("ab"), std::string("abca"), std::string("ccc"),
        text.substr(17, 9), long_pattern}) {
    const FastStringMatcher matcher(pattern);
    EXPECT_EQ(Offsets(matcher.MatchAll(text), text), NaiveMatches(text, pattern)) << pattern;
  }
}

TEST(FastStringMatcherDeathTest, EmptyPattern) {
  // The second argument is a regular expression, so the parentheses of the expected message are
  // escaped, and the backslashes doubled for the C++ literal.
  EXPECT_DEATH(FastStringMatcher(""), "pattern_.length\\(\\) >= 1u");
}

TEST(TextSearchTest, CountAndNth) {
  // Overlapping occurrences count: "aa" starts at 0 and at 1.
  EXPECT_EQ(CountSubstring("aaa", "aa"), 2u);
  EXPECT_EQ(CountSubstring("abcabc", "bc"), 2u);
  EXPECT_EQ(CountSubstring("abc", "x"), 0u);
  // The statement runs in a child process, so the checks after it still execute.
  EXPECT_DEATH(CountSubstring("abc", ""), "substring.length\\(\\) > 0");

  constexpr size_t npos = absl::string_view::npos;
  EXPECT_EQ(FindNth("a,b,c", ',', 1), 1u);
  EXPECT_EQ(FindNth("a,b,c", ',', 2), 3u);
  EXPECT_EQ(FindNth("a,b,c", ',', 3), npos);
  // Occurrences are numbered from 1, so asking for number 0 finds nothing.
  EXPECT_EQ(FindNth("a,b,c", ',', 0), npos);
  EXPECT_EQ(ReverseFindNth("a,b,c", ',', 1), 3u);
  EXPECT_EQ(ReverseFindNth("a,b,c", ',', 2), 1u);
  // A hit at offset 0 must be reported as 0 and not be confused with running off the front, which
  // the next check expects to give npos.
  EXPECT_EQ(ReverseFindNth(",b", ',', 1), 0u);
  EXPECT_EQ(ReverseFindNth(",b", ',', 2), npos);
  EXPECT_EQ(ReverseFindNth("a,b", ',', -1), npos);
}

TEST(TextSearchTest, LineEnds) {
  struct Case {
    const char* text;
    size_t pos;
    size_t len;
  };
  // "\r\n" is one line end of length 2, but in "\n\r" only the '\n' is taken. Text without a line
  // end gives an empty view placed at its end, as in {"abcd", 4, 0}.
  const Case cases[] = {
      {"ab\r\ncd", 2, 2}, {"ab\rcd", 2, 1}, {"ab\ncd", 2, 1},
      {"ab\n\rcd", 2, 1}, {"abcd", 4, 0},   {"ab\r", 2, 1},
  };
  for (const Case& c : cases) {
    const absl::string_view text(c.text);
    const absl::string_view eol = FindEol(text);
    EXPECT_EQ(eol.data() - text.data(), c.pos) << c.text;
    EXPECT_EQ(eol.size(), c.len) << c.text;
  }
}

TEST(TextSearchTest, ClassesWordsIdentifiers) {
  EXPECT_TRUE(ContainsWhitespace("a\vb"));
  EXPECT_FALSE(ContainsWhitespace("ab"));
  EXPECT_TRUE(OnlyWhitespace(""));
  EXPECT_TRUE(OnlyWhitespace(" \t\n\v\f\r"));
  EXPECT_FALSE(OnlyWhitespace(" x "));
  EXPECT_TRUE(IsPrint(" ~az"));
  EXPECT_FALSE(IsPrint("a\x7f"));
  // The two bytes are the UTF-8 form of one accented letter; bytes above the ASCII range do not
  // count as printable.
  EXPECT_FALSE(IsPrint("\xc3\xa9"));

  EXPECT_EQ(ScanForFirstWord("  hello world"), "hello");
  EXPECT_EQ(ScanForFirstWord(" \t "), "");

  absl::string_view text = "_a1+b";
  // Success moves the caller's view past "_a1". The second call fails at '+' and must leave the
  // view as it was.
  EXPECT_TRUE(AdvanceIdentifier(&text));
  EXPECT_EQ(text, "+b");
  EXPECT_FALSE(AdvanceIdentifier(&text));
  EXPECT_EQ(text, "+b");
  EXPECT_TRUE(IsIdentifier("abc_9"));
  EXPECT_FALSE(IsIdentifier("9abc"));
  EXPECT_FALSE(IsIdentifier("ab c"));
  EXPECT_FALSE(IsIdentifier(""));
}

TEST(CStringSearchTest, BoundedAndCaseInsensitive) {
  const char* s = "hello world";
  EXPECT_EQ(strnstr(s, "world", 11), s + 6);
  EXPECT_EQ(strnstr(s, "world", 10), nullptr);  // not wholly within 10 bytes
  EXPECT_EQ(strnstr(s, "", 0), s);
  const char* ab = "ab";
  EXPECT_EQ(strnstr(ab, "b", 100), ab + 1);  // n past the NUL
  EXPECT_EQ(strnstr("a\0b", "b", 3), nullptr);  // stops at the NUL

  EXPECT_EQ(gstrcasestr(s, "WORLD"), s + 6);
  EXPECT_EQ(gstrcasestr(s, ""), s);
  EXPECT_EQ(gstrcasestr(s, "worlds"), nullptr);
  // The match covers indexes 4 to 6, so a limit of 8 includes it, while the limit of 6 in the next
  // check cuts off its last character.
  EXPECT_EQ(gstrncasestr(s, "O W", 8), s + 4);
  EXPECT_EQ(gstrncasestr(s, "O W", 6), nullptr);

  EXPECT_EQ(strnprefix(s, 11, "hell", 4), s + 4);
  // The first 3 bytes all agree with the prefix, but the prefix is longer than the range.
  EXPECT_EQ(strnprefix(s, 3, "hell", 4), nullptr);
  EXPECT_EQ(strncaseprefix(s, 11, "HELL", 4), s + 4);
  EXPECT_EQ(strnsuffix(s, 11, "rld", 3), s + 8);
  EXPECT_EQ(strnsuffix(s, 11, "RLD", 3), nullptr);
  EXPECT_EQ(strncasesuffix(s, 11, "RLD", 3), s + 8);
  EXPECT_EQ(strcasesuffix(s, "WORLD"), s + 6);
  EXPECT_EQ(strcasesuffix("ab", "xab"), nullptr);
}

TEST(CStringSearchTest, Occurrences) {
  const char* s = "a,b,c";
  EXPECT_EQ(strchrnth(s, ',', 2), s + 3);
  EXPECT_EQ(strchrnth(s, ',', 3), nullptr);
  // Occurrence 0 yields the start of the string rather than null.
  EXPECT_EQ(strchrnth(s, ',', 0), s);
  EXPECT_EQ(strchrnth(nullptr, ',', 1), nullptr);
  EXPECT_EQ(AdjustedLastPos(s, ',', 1), s + 1);
  // The string has only two commas, so a request for the fifth falls back to the last one, at
  // index 3. A count of 0 gives the same result, and null is left for a character that does not
  // occur.
  EXPECT_EQ(AdjustedLastPos(s, ',', 5), s + 3);
  EXPECT_EQ(AdjustedLastPos(s, ',', 0), s + 3);
  EXPECT_EQ(AdjustedLastPos(s, ';', 1), nullptr);
  EXPECT_TRUE(IsAscii("abc\x7f", 4));
  EXPECT_FALSE(IsAscii("ab\x80", 3));
  EXPECT_TRUE(IsAscii("ab\x80", 2));
}

TEST(CStringSearchTest, DelimitedAndSplitMatches) {
  const char* h = "a,bc,b";
  // The 'b' at index 2 only starts the item "bc", so the match is the whole item at index 5.
  EXPECT_EQ(strstr_delimited(h, "b", ','), h + 5);
  EXPECT_EQ(strstr_delimited(h, "a", ','), h);
  EXPECT_EQ(strstr_delimited(h, "bc", ','), h + 2);
  EXPECT_EQ(strstr_delimited(h, "c", ','), nullptr);
  // The needle may itself contain the delimiter, provided the match begins and ends at item
  // boundaries.
  EXPECT_EQ(strstr_delimited(h, "a,bc", ','), h);
  EXPECT_EQ(strstr_delimited(h + 5, "b", ','), h + 5);  // the whole haystack
  EXPECT_EQ(strstr_delimited(h, "", ','), h);
  EXPECT_EQ(strstr_delimited(nullptr, "b", ','), nullptr);
  EXPECT_EQ(strstr_delimited(h, nullptr, ','), nullptr);

  const char* s = "xx foo-BAR yy";
  EXPECT_EQ(gstrncasestr_split(s, "FOO", '-', "bar", 13), s + 3);
  // "foo-BAR" occupies indexes 3 to 9, so it needs a limit of at least 10.
  EXPECT_EQ(gstrncasestr_split(s, "foo", '-', "bar", 9), nullptr);  // suffix past n
  EXPECT_EQ(gstrncasestr_split(s, "foo", '-', "bar", 10), s + 3);
  // With a null prefix and an empty suffix the separator alone decides the match, at index 6.
  EXPECT_EQ(gstrncasestr_split(s, nullptr, '-', "", 13), s + 6);
  EXPECT_EQ(gstrncasestr_split(s, "foo", '-', "bar", 6), nullptr);  // 6 >= n
  EXPECT_EQ(gstrncasestr_split(s, "fo", '+', nullptr, 13), nullptr);

  const char* hay = "The Quick-Brown fox";
  EXPECT_EQ(strcasestr_alnum(hay, "quickbrown"), hay + 4);
  // Characters that are not alphanumeric are ignored on both sides: the needle reduces to "kbr",
  // which matches from the 'k' at index 8 across the hyphen.
  EXPECT_EQ(strcasestr_alnum(hay, "k b-r"), hay + 8);
  // A needle with nothing alphanumeric behaves like an empty one and matches at the start.
  EXPECT_EQ(strcasestr_alnum(hay, "--"), hay);
  EXPECT_EQ(strcasestr_alnum(hay, "foxes"), nullptr);
}

TEST(CStringSearchTest, WordsAndIdentifiers) {
  const char* s = "  word rest";
  const char* end = nullptr;
  // The leading :: selects the global functions that take C strings, not the string_view ones of
  // the same name used in the tests above.
  EXPECT_EQ(::ScanForFirstWord(s, &end), s + 2);
  EXPECT_EQ(end, s + 6);
  EXPECT_EQ(::ScanForFirstWord("   ", &end), nullptr);
  EXPECT_EQ(::ScanForFirstWord(nullptr, &end), nullptr);
  EXPECT_DEATH(::ScanForFirstWord(s, nullptr), "end_ptr != nullptr Precondition violated");

  const char* id = "_x9-y";
  EXPECT_EQ(::AdvanceIdentifier(id), id + 3);
  EXPECT_EQ(::AdvanceIdentifier("9x"), nullptr);
  EXPECT_TRUE(::IsIdentifier("_x9"));
  EXPECT_FALSE(::IsIdentifier("_x9-y"));
  EXPECT_FALSE(::IsIdentifier(static_cast<const char*>("")));
}

}  // namespace
}  // namespace TOLVAx_strings
