/*
 * Tests the general replace-all and the chillu rewriting built on it, checking the text and the
 * offset map together. The maps start as identity maps where a real mapping is wanted, and as
 * deliberately uneven or short ones where the test is about leaving them alone or refusing them.
 * Offsets are in bytes of UTF-8, not characters.
 */
#include "nlp/preproc/normalization/malayalam_normalization.h"

#include <string>

#include "absl/status/status.h"
#include "gtest/gtest.h"
#include "util/utf8/unicode/offsetmap.h"

namespace nlp {
namespace {

OffsetMap IdentityMapOf(const std::string& text) {
  OffsetMap map;
  map.AddUnchanged(static_cast<int>(text.size()));
  return map;
}

TEST(GlobalReplaceWithOffsetMapTest, ReplacesLeftToRightWithoutOverlap) {
  std::string text = "aaa";
  OffsetMap map = IdentityMapOf(text);
  ASSERT_TRUE(GlobalReplaceWithOffsetMap("aa", "b", &text, &map).ok());
  EXPECT_EQ(text, "ba");
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits: +1 -2 =1}");
  // The end of "ba" must lead back to the end of "aaa", and forward again below.
  EXPECT_EQ(map.MapBack(2), 3);
  EXPECT_EQ(map.MapForward(3), 2);

  // A null map is allowed, and the text is still replaced.
  text = "xaxax";
  ASSERT_TRUE(GlobalReplaceWithOffsetMap("a", "<>", &text, nullptr).ok());
  EXPECT_EQ(text, "x<>x<>x");
}

TEST(GlobalReplaceWithOffsetMapTest, NothingToReplaceChangesNothing) {
  for (const char* from : {"zz", ""}) {
    std::string text = "aaa";
    OffsetMap map;
    // The map turns two source bytes into three, which fits "aaa". As it is not an identity map, a
    // reset or rebuilt map would show up in the comparison.
    map.AddUnchanged(1);
    map.AddReplace(1, 2);
    const std::string before = map.DebugString();
    ASSERT_TRUE(GlobalReplaceWithOffsetMap(from, "b", &text, &map).ok()) << from;
    EXPECT_EQ(text, "aaa");
    EXPECT_EQ(map.DebugString(), before);
  }
}

TEST(GlobalReplaceWithOffsetMapTest, AMapThatDoesNotFitIsAnErrorAndKeepsBoth) {
  std::string text = "aaa";
  OffsetMap map;
  // The map ends at byte 2 but the text has 3 bytes, so the edits cannot be composed with it.
  map.AddUnchanged(2);
  const absl::Status status = GlobalReplaceWithOffsetMap("a", "b", &text, &map);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(status.message(),
            "OffsetMap::ComposeOffsetMap(&diff_offsetmap, &base_offsetmap, offsetmap)");
  EXPECT_EQ(text, "aaa");
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits: =2}");
}

TEST(NormalizeMalayalamChilluEncodingTest, AtomicChillus) {
  // NNA, NA, RA, LA, LLA with virama and joiner, between other letters.
  const std::string input =
      "\u0D15\u0D23\u0D4D\u200D \u0D28\u0D4D\u200D\u0D30\u0D4D\u200D"
      "\u0D32\u0D4D\u200D\u0D33\u0D4D\u200Dx\u0D28\u0D4D";
  std::string text = input;
  OffsetMap map = IdentityMapOf(text);
  ASSERT_TRUE(NormalizeMalayalamChilluEncoding(&text, &map).ok());
  // The last consonant and virama have no joiner after them, so they stay as they are.
  EXPECT_EQ(text, "\u0D15\u0D7A \u0D7B\u0D7C\u0D7D\u0D7Ex\u0D28\u0D4D");
  // Ends of characters map back to ends of their spellings.
  EXPECT_EQ(map.MapBack(6), 12);        // after the chillu NNA
  // Each old spelling takes 9 bytes and each chillu 3. The first letter and NNA take 3 + 9 = 12
  // bytes before and 3 + 3 = 6 after, and the space adds one to both.
  EXPECT_EQ(map.MapBack(7), 13);        // after the space
  EXPECT_EQ(map.MapBack(19), 49);       // after the chillu LLA
  EXPECT_EQ(map.MapBack(26), 56);       // the end
  EXPECT_EQ(map.MapForward(49), 19);
  EXPECT_EQ(static_cast<int>(input.size()), 56);
}

TEST(NormalizeMalayalamChilluEncodingTest, InvalidUtf8IsRefused) {
  // A valid NA sequence follows the bad byte, so the unchanged text shows that nothing is replaced
  // before the check.
  std::string text = "\xff\u0D28\u0D4D\u200D";
  const std::string before = text;
  OffsetMap map = IdentityMapOf(text);
  const absl::Status status = NormalizeMalayalamChilluEncoding(&text, &map);
  EXPECT_EQ(status, absl::InvalidArgumentError("Invalid UTF-8"));
  EXPECT_EQ(text, before);
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits: =10}");
}

}  // namespace
}  // namespace nlp
