/*
 * Exercises the byte-range helpers on small fixed inputs. Searches are checked by comparing the
 * returned pointer with an offset into the same buffer, so the position is tested and not just the
 * content. Several inputs hold a NUL in the middle to show that the length, not a terminator, ends
 * the range.
 */
#include "strings/pieces/memutil.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "gtest/gtest.h"

namespace TOLVAx_strings {
namespace {

// Reduces a result to -1, 0 or 1, since the dither makes the exact magnitude differ between
// processes.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(MemutilTest, Memcasecmp) {
  struct Case {
    const char* a;
    const char* b;
    size_t n;
    int sign;
  };
  // The 0x80 row expects a positive sign, which needs an unsigned comparison: as a signed char
  // that byte would be negative and sort below 0x7f.
  const Case cases[] = {
      {"abc", "ABD", 3, -1}, {"ABC", "abc", 3, 0}, {"abd", "ABC", 3, 1},
      {"abX", "abY", 2, 0},  {"", "", 0, 0},       {"a\x80", "a\x7f", 2, 1},
      {"[", "a", 1, -1},  // '[' sorts below 'a' once 'A' is folded
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(memcasecmp(c.a, c.b, c.n)), c.sign) << c.a << " vs " << c.b;
  }
  EXPECT_TRUE(kMemcasecmpDither == 0 || kMemcasecmpDither == 1);
  // The magnitude grows with the index of the first difference.
  EXPECT_EQ(memcasecmp("xxa", "xxb", 3), -(2 + kMemcasecmpDither) - 1);
  EXPECT_EQ(memcasecmp("b", "a", 1), kMemcasecmpDither + 1);
}

TEST(MemutilTest, CopyAndByteSearch) {
  const char data[] = {'a', '\0', 'b', 'a', 'c'};
  char* copy = memdup(data, sizeof(data));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::memcmp(copy, data, sizeof(data)), 0);
  std::free(copy);

  EXPECT_EQ(memrchr(data, 'a', 5), data + 3);
  // With n = 3 only 'a', NUL and 'b' are in range, so the 'a' at index 3 is not seen.
  EXPECT_EQ(memrchr(data, 'a', 3), data);
  EXPECT_EQ(memrchr(data, 'z', 5), nullptr);
  EXPECT_EQ(memrchr(data, '\0', 5), data + 1);

  EXPECT_EQ(memspn("aabXa", 5, "ab"), 3u);
  EXPECT_EQ(memspn("aab", 2, "ab"), 2u);
  EXPECT_EQ(memspn(data, 5, "a"), 1u);  // the NUL is in no set
  EXPECT_EQ(memcspn("xyz,", 4, ",;"), 3u);
  EXPECT_EQ(memcspn(data, 5, "c"), 4u);
  EXPECT_EQ(mempbrk(data, 5, "cb"), data + 2);
  EXPECT_EQ(mempbrk(data, 2, "cb"), nullptr);
}

TEST(MemutilTest, Memmatch) {
  // The explicit length keeps the NUL at index 4 and the two characters after it; construction
  // from the literal alone would stop at "aaab".
  const std::string hay("aaab\0ab", 7);
  EXPECT_EQ(memmatch(hay.data(), hay.size(), "aab", 3), hay.data() + 1);
  EXPECT_EQ(memmatch(hay.data(), hay.size(), "\0a", 2), hay.data() + 4);
  EXPECT_EQ(memmatch(hay.data(), hay.size(), "", 0), hay.data());
  EXPECT_EQ(memmatch(hay.data(), 2, "aab", 3), nullptr);
  EXPECT_EQ(memmatch(hay.data(), hay.size(), "abc", 3), nullptr);

  EXPECT_EQ(int_memmatch<true>(hay.data(), hay.size(), "aab", 3), hay.data() + 1);
  EXPECT_EQ(int_memmatch<true>(hay.data(), hay.size(), "AAB", 3), nullptr);
  EXPECT_EQ(int_memmatch<false>(hay.data(), hay.size(), "AAB", 3), hay.data() + 1);
  // Both letters need folding and the NUL must match itself: the hit covers indexes 3 to 5.
  EXPECT_EQ(int_memmatch<false>(hay.data(), hay.size(), "B\0A", 3), hay.data() + 3);
  EXPECT_EQ(int_memmatch<true>(hay.data(), 0, "a", 1), nullptr);
  EXPECT_EQ(int_memmatch<false>(hay.data(), hay.size(), "", 0), hay.data());
}

}  // namespace
}  // namespace TOLVAx_strings
