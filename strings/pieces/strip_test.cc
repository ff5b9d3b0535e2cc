/*
 * These tests run the in-place editing functions on small inputs and compare the edited text, and
 * where there is one the returned count or flag, with literal results. Inputs that share a
 * function sit in tables, so a new edge case is usually one more row. Rows with no expected change
 * matter too, since they pin down what the functions must leave alone.
 */
#include "strings/pieces/strip.h"

#include <cstring>
#include <string>

#include "gtest/gtest.h"

namespace TOLVAx_strings {
namespace {

TEST(StripTest, NewlinesBracketsTags) {
  // A lone "\r" stays because it is removed only together with a "\n" after it.
  const std::pair<std::string, std::string> newline_cases[] = {
      {"line\r\n", "line"}, {"line\n", "line"}, {"line\r", "line\r"}, {"\n", ""}, {"", ""},
  };
  for (const auto& [in, want] : newline_cases) {
    std::string s = in;
    EXPECT_EQ(StripTrailingNewline(&s), in != want);
    EXPECT_EQ(s, want);
  }

  // Segments do not nest: in "{{a}b}" the first "{" pairs with the first "}", so "{{a}" goes and
  // "b}" stays.
  const std::pair<std::string, std::string> brace_cases[] = {
      {"x{a}y{b", "xy{b"}, {"{a}{b}", ""}, {"a}b{", "a}b{"}, {"{{a}b}", "b}"}, {"", ""},
  };
  for (const auto& [in, want] : brace_cases) {
    std::string s = in;
    StripCurlyBraces(&s);
    EXPECT_EQ(s, want) << in;
  }
  std::string s = "f(x) + g(y";
  StripBrackets('(', ')', &s);
  EXPECT_EQ(s, "f + g(y");

  EXPECT_EQ(OutputWithMarkupTagsStripped("<b>bold</b> text"), "bold text");
  EXPECT_EQ(OutputWithMarkupTagsStripped("a < b and c"), "a ");
  EXPECT_EQ(OutputWithMarkupTagsStripped("a > b"), "a > b");
}

TEST(StripTest, Trim) {
  std::string s = "xxabcxy";
  EXPECT_EQ(TrimStringLeft(&s, "x"), 2u);
  EXPECT_EQ(s, "abcxy");
  // The second argument is a set of bytes, not a suffix: "y" goes first, then "x".
  EXPECT_EQ(TrimStringRight(&s, "xy"), 2u);
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(TrimStringRight(&s, ""), 0u);

  absl::string_view v = "  a b  ";
  EXPECT_EQ(TrimStringLeft(&v, " "), 2u);
  EXPECT_EQ(TrimStringRight(&v, " "), 2u);
  EXPECT_EQ(v, "a b");
  absl::string_view all = "aaa";
  EXPECT_EQ(TrimStringRight(&all, "a"), 3u);
  EXPECT_EQ(all, "");
}

TEST(StripTest, RemoveBytes) {
  // The C string forms write into their argument, so the inputs are arrays rather than pointers to
  // literals.
  char s1[] = "a-b--c";
  EXPECT_EQ(strrm(s1, '-'), 3);
  EXPECT_STREQ(s1, "abc");
  // memrm takes a length, so the NUL in the middle counts as ordinary data and is among the four
  // bytes kept.
  char s2[] = {'a', '-', 'b', '\0', '-', 'c'};
  EXPECT_EQ(memrm(s2, 6, '-'), 4);
  EXPECT_EQ(std::string(s2, 4), std::string("ab\0c", 4));
  char s3[] = "a,b;c";
  EXPECT_EQ(strrmm(s3, ",;"), 3);
  EXPECT_STREQ(s3, "abc");

  std::string s = "a,b;c";
  EXPECT_EQ(strrmm(&s, ",;"), 3);
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(strrmm(&s, ""), 3);
  s = std::string("a\0b\0", 4);
  RemoveNullsInString(&s);
  EXPECT_EQ(s, "ab");
}

TEST(StripTest, Runs) {
  struct Case {
    const char* in;
    int start;
    const char* want;
    int removed;
  };
  // A run is judged from start on: in "a--b" with start 2 just the second dash is seen, so nothing
  // collapses.
  const Case dup_cases[] = {
      {"aa--b--", 0, "aa-b-", 2}, {"--a", 1, "--a", 0}, {"a---", -5, "a-", 2},
      {"---", 0, "-", 2},         {"ab", 9, "ab", 0},   {"a--b", 2, "a--b", 0},
  };
  for (const Case& c : dup_cases) {
    std::string s = c.in;
    EXPECT_EQ(StripDupCharacters(&s, '-', c.start), c.removed) << c.in;
    EXPECT_EQ(s, c.want) << c.in;
  }

  const std::pair<std::string, std::string> run_cases[] = {
      {"  a  b ", "a b"}, {"a\t \tb", "a b"}, {"   ", ""}, {"ab", "ab"}, {"", ""},
  };
  for (const auto& [in, want] : run_cases) {
    std::string s = in;
    TrimRunsInString(&s, " \t");
    EXPECT_EQ(s, want) << in;
  }
}

TEST(StripTest, UniformInsert) {
  struct Case {
    const char* in;
    int interval;
    const char* separator;
    const char* want;
  };
  const Case cases[] = {
      {"abcdef", 2, "-", "ab-cd-ef"}, {"abcd", 2, "-", "ab-cd"}, {"abcde", 2, "::", "ab::cd::e"},
      {"a", 1, "-", "a"},             {"", 2, "-", ""},          {"abc", 0, "-", "abc"},
      {"abc", 1, "", "abc"},          {"abc", 5, "-", "abc"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    UniformInsertString(&s, c.interval, c.separator);
    EXPECT_EQ(s, c.want) << c.in << " / " << c.interval;
  }
}

}  // namespace
}  // namespace TOLVAx_strings
