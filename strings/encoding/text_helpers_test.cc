/*
 * Checks line-ending cleaning, substring replacement, view consumption and case-insensitive
 * hashing with small literal inputs, mostly at their edges: empty text, overlapping matches and
 * 64-bit overflow.
 */
#include <cstdint>
#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "strings/encoding/case_hash.h"
#include "strings/encoding/line_endings.h"
#include "strings/encoding/string_replace.h"
#include "strings/encoding/view_consume.h"

namespace TOLVAx_strings {
namespace {

TEST(CleanStringLineEndingsTest, InPlace) {
  // Each row is input, flag and expected output. A carriage return directly before a line feed
  // merges with it, so "\r\r\n\r" gives three line feeds and not four.
  const struct {
    std::string in;
    bool auto_end;
    std::string out;
  } kCases[] = {
      {"a\r\nb\rc", false, "a\nb\nc"},
      {"a", true, "a\n"},
      {"", true, ""},
      {"a\r", false, "a\n"},
      {"\r\r\n\r", false, "\n\n\n"},
      // Long clean runs take the eight-byte path around the control bytes.
      {"0123456789abcdef\r\n0123456789abcdef\r0123456789abcdefgh", true,
       "0123456789abcdef\n0123456789abcdef\n0123456789abcdefgh\n"},
  };
  for (const auto& c : kCases) {
    // Works on a copy, because the call rewrites its argument and the row is const.
    std::string s = c.in;
    CleanStringLineEndings(&s, c.auto_end);
    EXPECT_EQ(s, c.out);
  }
}

TEST(CleanStringLineEndingsTest, AppendForm) {
  // What `dest` already holds must survive, and the final line feed is added after the appended
  // text.
  std::string dest = "x\n";
  CleanStringLineEndings("y\r\nz", &dest, true);
  EXPECT_EQ(dest, "x\ny\nz\n");
  std::string empty;
  CleanStringLineEndings("y\rz", &empty, false);
  EXPECT_EQ(empty, "y\nz");
}

TEST(StringReplaceTest, FirstOrAll) {
  EXPECT_EQ(TOLVAx_StringReplace("aaa", "a", "b", false), "baa");
  EXPECT_EQ(TOLVAx_StringReplace("aaa", "a", "b", true), "bbb");
  // Matches do not overlap and output is not searched again: two pairs become "aa", which is not
  // reduced to "a".
  EXPECT_EQ(TOLVAx_StringReplace("aaaa", "aa", "a", true), "aa");
  EXPECT_EQ(TOLVAx_StringReplace("abc", "", "x", true), "abc");
  EXPECT_EQ(TOLVAx_StringReplace("a: b: c", ": ", ":<br>", false),
            "a:<br>b: c");
  std::string res = "pre-";
  // This form appends, so the prefix stays.
  TOLVAx_StringReplace("xyx", "x", "zz", true, &res);
  EXPECT_EQ(res, "pre-zzyzz");

  std::string s = "a<b&c";
  // The "&" of the inserted "&lt;" is not replaced in turn, so the count is 2.
  EXPECT_EQ(GlobalReplaceSubstrings(&s, {{"&", "&amp;"}, {"<", "&lt;"}}), 2);
  EXPECT_EQ(s, "a&lt;b&amp;c");
}

TEST(ViewConsumeTest, Whitespace) {
  absl::string_view v = " \t\v key \r\n";
  // Space, tab, vertical tab and space make four bytes; the trailing space, carriage return and
  // line feed make three.
  EXPECT_EQ(RemoveLeadingWhitespace(&v), 4u);
  EXPECT_EQ(RemoveTrailingWhitespace(&v), 3u);
  EXPECT_EQ(v, "key");
  absl::string_view w = "\f x \f";
  EXPECT_EQ(RemoveWhitespaceContext(&w), 4u);
  EXPECT_EQ(w, "x");
  absl::string_view all = "   ";
  // With nothing but whitespace, the bytes must be counted once, not from both ends.
  EXPECT_EQ(RemoveWhitespaceContext(&all), 3u);
  EXPECT_TRUE(all.empty());
}

TEST(ViewConsumeTest, RemoveUntil) {
  absl::string_view v = "key=value";
  EXPECT_EQ(RemoveUntil(&v, '='), 4u);
  EXPECT_EQ(v, "value");
  // No "=" is left, so the whole rest goes and its five bytes are counted.
  EXPECT_EQ(RemoveUntil(&v, '='), 5u);
  EXPECT_TRUE(v.empty());
}

TEST(ViewConsumeTest, ConsumeLeadingDigits) {
  absl::string_view v = "18446744073709551615x";
  // A start value other than 0 shows whether a failed call wrote to it.
  uint64_t value = 7;
  ASSERT_TRUE(ConsumeLeadingDigits(&v, &value));
  EXPECT_EQ(value, UINT64_MAX);
  EXPECT_EQ(v, "x");

  // The first is one above the largest 64-bit value; the next two overflow further, and the last
  // two have no leading digit.
  for (absl::string_view bad : {"18446744073709551616", "99999999999999999999",
                                "184467440737095516150", "x1", ""}) {
    absl::string_view in = bad;
    value = 7;
    EXPECT_FALSE(ConsumeLeadingDigits(&in, &value)) << bad;
    EXPECT_EQ(in, bad);
    EXPECT_EQ(value, 7u);
  }
  absl::string_view zero = "007";
  // Leading zeros are plain decimal digits, not an octal prefix.
  ASSERT_TRUE(ConsumeLeadingDigits(&zero, &value));
  EXPECT_EQ(value, 7u);
}

TEST(ViewConsumeTest, FindIgnoreCase) {
  EXPECT_EQ(FindIgnoreCase("Hello World", "WORLD"), 6u);
  // Starting at 1 skips the match at 0.
  EXPECT_EQ(FindIgnoreCase("abcABC", "abc", 1), 3u);
  EXPECT_EQ(FindIgnoreCase("abc", "abcd"), absl::string_view::npos);
  // An empty needle matches at the very end of the text but not beyond it.
  EXPECT_EQ(FindIgnoreCase("abc", "", 3), 3u);
  EXPECT_EQ(FindIgnoreCase("abc", "", 4), absl::string_view::npos);
}

TEST(CaseHashTest, EqualUpToCase) {
  TOLVAx_StringPieceCaseHash hash;
  EXPECT_EQ(hash("Hello"), hash("hELLO"));
  // Guards against a hash that ignores the last letter.
  EXPECT_NE(hash("Hello"), hash("Hellp"));
}

}  // namespace
}  // namespace TOLVAx_strings
