/*
 * Exercises the whole-cord helpers, mostly on cords built from several fragments, so that escapes,
 * positions and copy limits fall across or beside fragment borders. Results are flattened to
 * std::string for comparison. Where sharing or a buffer hand-over matters, the data pointers of
 * first chunks are compared as well, since equal contents could not tell a copy from the original.
 */
#include "strings/bytes/cord_util.h"

#include <string>

#include "absl/strings/cord_test_helpers.h"
#include "gtest/gtest.h"

namespace {

TEST(CordUtilTest, CaseMappingKeepsUnchangedFragmentsShared) {
  // Digits have no case, so this fragment must come through both mappings unchanged.
  const std::string digits(600, '7');
  const absl::Cord cord = absl::MakeFragmentedCord({digits, "MiXeD", "ok"});
  const absl::Cord upper = TOLVAx_UpperCord(cord);
  EXPECT_EQ(std::string(upper), digits + "MIXEDOK");
  // Equal addresses show that the digit fragment was passed on rather than rebuilt with the same
  // bytes.
  EXPECT_EQ((*upper.Chunks().begin()).data(), (*cord.Chunks().begin()).data());
  EXPECT_EQ(std::string(TOLVAx_LowerCord(cord)), digits + "mixedok");
}

TEST(CordUtilTest, CEscapeAndHex) {
  const absl::Cord cord = absl::MakeFragmentedCord({"a\n", "b\"", "\x01"});
  EXPECT_EQ(std::string(TOLVAx_CordCEscape(cord)), "a\\nb\\\"\\001");
  EXPECT_EQ(TOLVAx_CordCEscapeString(cord), "a\\nb\\\"\\001");
  EXPECT_EQ(std::string(TOLVAx_CordToHex(cord)), "610a622201");
  EXPECT_EQ(TOLVAx_CordToHexString(cord), "610a622201");
}

// Splits fall inside escapes: decoding the first fragment "\x4" by itself would yield byte 4,
// while joined with the next fragment's "1" it is 0x41, "A".
TEST(CordUtilTest, CUnescapeAcrossFragments) {
  const struct {
    absl::Cord in;
    bool ok;
    std::string out;
  } kCases[] = {
      {absl::MakeFragmentedCord({"\\x4", "1"}), true, "A"},
      {absl::MakeFragmentedCord({"x\\", "ny"}), true, "x\ny"},
      {absl::MakeFragmentedCord({"\\10", "1\\", "t!"}), true, "A\t!"},
      {absl::MakeFragmentedCord({"plain", " text"}), true, "plain text"},
      {absl::MakeFragmentedCord({"xy", "z\\"}), false, "xy"},
      {absl::Cord("\\q"), false, ""},
  };
  for (const auto& c : kCases) {
    // The old contents must vanish, because the helpers clear the output before decoding.
    absl::Cord out("stale");
    EXPECT_EQ(TOLVAx_CordCUnescape(c.in, &out), c.ok) << std::string(c.in);
    if (c.ok) {
      EXPECT_EQ(std::string(out), c.out);
    }
    std::string str = "stale";
    EXPECT_EQ(TOLVAx_CordCUnescapeString(c.in, &str), c.ok);
    // A failed decode is held to its leading bytes: for "xyz" plus a lone backslash the string
    // must start with "xy", and what follows is left open.
    EXPECT_EQ(str.substr(0, c.out.size()), c.out);
  }
}

TEST(CordUtilTest, TruncateIfLong) {
  const absl::Cord cord("0123456789");
  // The limit counts kept bytes, not the result: 4 bytes plus the 14-byte suffix give 18, longer
  // than the input.
  EXPECT_EQ(std::string(TOLVAx_TruncateIfLong(cord, 4)), "0123...(length 10)");
  EXPECT_EQ(std::string(TOLVAx_TruncateIfLong(cord, 10)), "0123456789");
}

TEST(CordUtilTest, FromStringDestructive) {
  std::string big = "sixteen bytes!!!";
  // Read before the call, which empties the string and passes its buffer on.
  const char* buffer = big.data();
  const absl::Cord cord = TOLVAx_CordFromStringDestructive(&big);
  EXPECT_TRUE(big.empty());
  EXPECT_EQ(std::string(cord), "sixteen bytes!!!");
  EXPECT_EQ((*cord.Chunks().begin()).data(), buffer);

  std::string small = "fifteen bytes!!";
  const absl::Cord inline_cord = TOLVAx_CordFromStringDestructive(&small);
  EXPECT_TRUE(small.empty());
  EXPECT_EQ(std::string(inline_cord), "fifteen bytes!!");
}

TEST(CordUtilTest, FindResizeSetByte) {
  absl::Cord cord = absl::MakeFragmentedCord({"abc", "def"});
  EXPECT_EQ(TOLVAx_CordFind(cord, 'e'), 4);
  EXPECT_EQ(TOLVAx_CordFind(cord, 'z'), -1);

  // Cuts inside the second fragment, keeping just its "d".
  TOLVAx_CordResize(&cord, 4, '-');
  EXPECT_EQ(std::string(cord), "abcd");
  TOLVAx_CordResize(&cord, 5000, '-');
  EXPECT_EQ(std::string(cord), "abcd" + std::string(4996, '-'));

  absl::Cord c2 = absl::MakeFragmentedCord({"abc", "def"});
  TOLVAx_CordSetByte(&c2, 3, 'X');
  EXPECT_EQ(std::string(c2), "abcXef");
  TOLVAx_CordSetByte(&c2, 5, 'Y');
  EXPECT_EQ(std::string(c2), "abcXeY");
  // Index 6 equals the size, the smallest index that is out of range.
  EXPECT_DEATH(TOLVAx_CordSetByte(&c2, 6, 'Z'), "i < size");
}

TEST(CordUtilTest, Successors) {
  // Trailing 0xFF bytes cannot be raised, so they are dropped and "a" becomes "b".
  EXPECT_EQ(std::string(TOLVAx_CordPrefixSuccessor(absl::Cord("a\xff\xff"))), "b");
  EXPECT_EQ(std::string(TOLVAx_CordPrefixSuccessor(absl::Cord("\xff\xff"))), "");
  EXPECT_EQ(std::string(TOLVAx_CordPrefixSuccessor(absl::Cord())), "");
  EXPECT_EQ(std::string(TOLVAx_CordPrefixSuccessor(absl::Cord("ab"))), "ac");
  // The explicit length 3 keeps the final NUL, at which a plain literal conversion would stop.
  EXPECT_EQ(std::string(TOLVAx_CordImmediateSuccessor(absl::Cord("ab"))),
            std::string("ab\0", 3));
}

TEST(CordUtilTest, AppendCordToStringAcrossFragments) {
  const absl::Cord cord = absl::MakeFragmentedCord({"ab", "", "cde", "f"});
  std::string out = "xy";
  TOLVAx_AppendCordToString(cord, &out);
  EXPECT_EQ(out, "xyabcdef");
  TOLVAx_AppendCordToString(absl::Cord(), &out);
  EXPECT_EQ(out, "xyabcdef");
}

TEST(CordUtilTest, CopyCordPrefixStopsAtTheLimitAcrossFragments) {
  const absl::Cord cord = absl::MakeFragmentedCord({"ab", "", "cde", "f"});
  const struct {
    size_t max;
    const char* want;
  } kCases[] = {{0, ""}, {1, "a"}, {2, "ab"}, {4, "abcd"}, {6, "abcdef"}, {100, "abcdef"}};
  for (const auto& c : kCases) {
    // Two bytes more than the cord holds, so even the limit of 100 leaves filler to check for
    // overruns.
    std::string dest(8, '#');
    const size_t n = TOLVAx_CopyCordPrefix(cord, c.max, dest.data());
    EXPECT_EQ(dest.substr(0, n), c.want) << c.max;
    EXPECT_EQ(dest.substr(n), std::string(8 - n, '#')) << c.max;  // nothing past the copy
  }
}

}  // namespace
