/*
 * Checks membership, the set operators and the named ASCII sets, mostly by counting members over
 * all byte values, which also catches stray extra ones.
 */
#include "absl/strings/charset.h"

#include "gtest/gtest.h"

namespace {

int Count(const absl::CharSet& set) {
  int n = 0;
  // The int counter can pass 255, and the cast reaches the negative values of a signed char too.
  for (int c = 0; c < 256; ++c) n += set.contains(static_cast<char>(c));
  return n;
}

TEST(CharSetTest, MembersAndOperators) {
  constexpr absl::CharSet kDelims(",;\xff");
  static_assert(kDelims.contains(','));
  EXPECT_TRUE(kDelims.contains('\xff'));
  EXPECT_FALSE(kDelims.contains('a'));
  EXPECT_FALSE(kDelims.contains('\0'));
  EXPECT_EQ(Count(kDelims), 3);

  EXPECT_TRUE(absl::CharSet().empty());
  // A zero byte is an ordinary member, not a terminator.
  EXPECT_FALSE(absl::CharSet::Char('\0').empty());
  EXPECT_TRUE(absl::CharSet::Char('\0').contains('\0'));
  EXPECT_EQ(Count(absl::CharSet::Range('\x7f', '\x81')), 3);  // across a word
  EXPECT_TRUE(absl::CharSet::Range('b', 'a').empty());
  EXPECT_EQ(Count(~absl::CharSet()), 256);
  // The sets share only ';', so the intersection has 1 member and the union 3 + 2 - 1 = 4.
  EXPECT_EQ(Count(kDelims & absl::CharSet(";a")), 1);
  EXPECT_EQ(Count(kDelims | absl::CharSet(";a")), 4);

  EXPECT_EQ(Count(absl::CharSet::AsciiAlphanumerics()), 62);
  EXPECT_EQ(Count(absl::CharSet::AsciiHexDigits()), 22);
  EXPECT_EQ(Count(absl::CharSet::AsciiWhitespace()), 6);
  EXPECT_EQ(Count(absl::CharSet::AsciiPunctuation()), 32);
  EXPECT_EQ(Count(absl::CharSet::AsciiPrintable()), 95);
}

}  // namespace
