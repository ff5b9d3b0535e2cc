/*
 * Checks the successor functions on ordinary keys and on the edge cases of byte order: empty keys,
 * 0xFF bytes, prefixes and equal keys.
 */
#include "strings/pieces/key_successor.h"

#include <string>

#include "gtest/gtest.h"

namespace {

TEST(KeySuccessorTest, PrefixSuccessor) {
  const std::pair<std::string, std::string> cases[] = {
      {"ab\xff\xff", "ac"}, {"\xff", ""}, {"", ""}, {"a", "b"}, {"a\xfe", "a\xff"},
  };
  for (const auto& [in, want] : cases) {
    std::string s = in;
    EXPECT_EQ(PrefixSuccessor(&s), want);
    EXPECT_EQ(s, want);
  }
}

TEST(KeySuccessorTest, ImmediateSuccessor) {
  const std::string next = ImmediateSuccessor("ab");
  // The explicit length 3 keeps the NUL, at which a plain literal would end.
  EXPECT_EQ(next, std::string("ab\0", 3));
  EXPECT_LT(std::string("ab"), next);
  EXPECT_LT(next, std::string("ab\x01"));
}

TEST(KeySuccessorTest, FindShortestSeparator) {
  struct Case {
    std::string start;
    std::string limit;
    std::string want;
  };
  // The literal "a\xff" "c" is split because c is a hex digit and would otherwise extend the
  // escape.
  const Case cases[] = {
      {"abcd", "abzz", "abd"},         {"abc", "abd", "abc"},      {"abc", "abc", "abc"},
      {"ab", "abcd", "ab"},            {"a\xff" "c", "b", "a\xff" "c"},
      {"abcd", "abd", "abcd"},  // "abd" is not below the limit
      {"abcd", "abda", "abd"},
      {"a\xffz", "a\xff\xff", "a\xffz"},
  };
  for (const Case& c : cases) {
    std::string out = "junk";
    FindShortestSeparator(c.start, c.limit, &out);
    EXPECT_EQ(out, c.want) << c.start << " / " << c.limit;
    EXPECT_LE(c.start, out);
    // Equal keys return `start`, which isn't below the limit, so the upper bound holds only for
    // ordered input.
    if (c.start < c.limit) {
      EXPECT_LT(out, c.limit);
    }
  }
}

}  // namespace
