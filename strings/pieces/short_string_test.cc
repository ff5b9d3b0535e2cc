/*
 * Tests the inline and heap forms of ShortString and the moves between them, mostly with a
 * capacity of 15. Besides the text, the tests look at is_inline() and data() to see where the
 * characters live. Self-referencing calls, moved-from objects and hashing as a string view are
 * covered too.
 */
#include "strings/pieces/short_string.h"

#include <string>
#include <utility>

#include "absl/container/flat_hash_set.h"
#include "absl/hash/hash.h"
#include "gtest/gtest.h"

namespace {

using Short15 = ShortString<15, false>;

TEST(ShortStringTest, FifteenCharactersStayInline) {
  static_assert(sizeof(Short15) == 16);
  const std::string fifteen(15, 'a');
  Short15 s(fifteen);
  EXPECT_TRUE(s.is_inline());
  EXPECT_EQ(s.view(), fifteen);

  const std::string sixteen(16, 'b');
  Short15 t(sixteen);
  EXPECT_FALSE(t.is_inline());
  EXPECT_EQ(t.view(), sixteen);
  EXPECT_EQ(t.size(), 16u);
}

TEST(ShortStringTest, AssignReusesALargeEnoughBlock) {
  Short15 s(std::string(40, 'x'));
  const char* block = s.data();
  // The 20 characters are too many for the inline form but fit the 40-character block, so the
  // pointer must stay the same.
  s.assign("abcdefghijklmnopqrst", 20);
  EXPECT_EQ(s.data(), block);
  EXPECT_EQ(s.view(), "abcdefghijklmnopqrst");
  // Reuse is decided by the stored length, so these 30 characters get a new block even though the
  // first one had room for 40.
  s.assign(std::string(30, 'y').data(), 30);  // the stored length is 20 now
  EXPECT_NE(s.view(), "");
  EXPECT_EQ(s.view(), std::string(30, 'y'));
  s.assign("short", 5);
  EXPECT_TRUE(s.is_inline());
  EXPECT_EQ(s.view(), "short");
}

TEST(ShortStringTest, AppendMovesToTheHeapPastFifteen) {
  Short15 s;
  EXPECT_TRUE(s.empty());
  s.append("1", 1);
  s.append("en-us", 5);
  EXPECT_TRUE(s.is_inline());
  s.append("-u-ca-bu", 8);  // 14 characters
  EXPECT_TRUE(s.is_inline());
  s.append("d", 1);
  EXPECT_TRUE(s.is_inline());
  EXPECT_EQ(s.view(), "1en-us-u-ca-bud");
  // 15 + 5 = 20 characters exceed the inline capacity, so the text moves to a block.
  s.append("dhist", 5);
  EXPECT_FALSE(s.is_inline());
  EXPECT_EQ(s.view(), "1en-us-u-ca-buddhist");
  // Appending the string's own text.
  s.append(s.data(), s.size());
  EXPECT_EQ(s.view(), "1en-us-u-ca-buddhist1en-us-u-ca-buddhist");
  Short15 t("abc");
  t.append(t.data(), t.size());
  EXPECT_EQ(t.view(), "abcabc");
  // Source and destination overlap inside the object, which works because the inline path copies
  // with memmove.
  t.assign(t.data() + 3, 3);
  EXPECT_EQ(t.view(), "abc");
}

TEST(ShortStringTest, CopyMoveEqualityAndHash) {
  Short15 heap(std::string(20, 'h'));
  Short15 copy = heap;
  EXPECT_EQ(copy, heap);
  EXPECT_NE(copy.data(), heap.data());
  Short15 moved = std::move(copy);
  EXPECT_EQ(moved, heap);
  // Reading the moved-from object is deliberate: a move leaves it inline and empty, so the block
  // has a single owner.
  EXPECT_TRUE(copy.empty());
  copy = moved;
  // Move assignment frees the block that moved held. The copy made just before has its own block,
  // so it still equals heap afterwards.
  moved = Short15("x");
  EXPECT_EQ(moved.view(), "x");
  EXPECT_EQ(copy, heap);
  EXPECT_NE(Short15("ab"), Short15("abc"));

  // Hashes as the string view of its text.
  EXPECT_EQ(absl::Hash<Short15>()(heap), absl::Hash<absl::string_view>()(heap.view()));
  EXPECT_EQ(absl::Hash<Short15>()(Short15("en")),
            absl::Hash<absl::string_view>()(absl::string_view("en")));
  absl::flat_hash_set<Short15> set = {Short15("a"), Short15(std::string(30, 'z'))};
  EXPECT_TRUE(set.contains(Short15(std::string(30, 'z'))));
  EXPECT_FALSE(set.contains(Short15("b")));
}

TEST(ShortStringTest, NulTerminatedForm) {
  // The terminator makes 1 + 15 + 1 = 17 bytes, which the class rounds up to 24.
  ShortString<15, true> s("abc");
  EXPECT_STREQ(s.data(), "abc");
  s.append(std::string(20, 'd').data(), 20);
  EXPECT_EQ(std::string(s.data()), "abc" + std::string(20, 'd'));
  s.assign("xy", 2);
  EXPECT_STREQ(s.data(), "xy");
}

}  // namespace
