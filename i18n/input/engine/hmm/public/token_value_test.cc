/*
 * Checks how token values default, copy, sort and print, and how the token id helpers pick bits
 * out of an id. Each test builds its own values and shares no state, so order of running does not
 * matter. Ids are written as literals or single shifted bits, which ties the tests to the id
 * layout itself.
 */
#include "i18n/input/engine/hmm/public/token_value.h"

#include <stdint.h>

#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/public/token_utils.h"

namespace i18n_input::engine::hmm {
namespace {

TEST(TokenValueTest, DefaultsMatchAnyLanguage) {
  const TokenValue v;
  EXPECT_EQ(v.string(), "");
  EXPECT_EQ(v.token_id(), 0u);
  EXPECT_EQ(v.language(), kUnknownLanguage);
  EXPECT_FALSE(v.prefix_matched());
}

TEST(TokenValueTest, CopiesCarryTheFlag) {
  TokenValue a("x", 5, 3);
  a.set_prefix_matched(true);
  const TokenValue b(a);
  EXPECT_TRUE(b.prefix_matched());
  EXPECT_EQ(b.string(), "x");
  TokenValue c;
  c = b;
  EXPECT_TRUE(c.prefix_matched());
  EXPECT_EQ(c.token_id(), 5u);
  EXPECT_EQ(c.language(), 3);
  // The target still has its flag set here, so this shows that assignment also clears the bit when
  // the source lacks it.
  c = TokenValue("y", 6);
  EXPECT_FALSE(c.prefix_matched());
}

TEST(TokenValueTest, OrderIsLanguageThenIdThenFlag) {
  // Shares language 1 and id 7 with the entry before it in the list, so only the flag can separate
  // the two.
  TokenValue prefix("p", 7, 1);
  prefix.set_prefix_matched(true);
  // Each value is less than the next; the string is never compared.
  const std::vector<TokenValue> ordered = {TokenValue("z", 9, 0), TokenValue("a", 7, 1), prefix,
                                           TokenValue("a", uint64_t{1} << 40, 1),
                                           TokenValue("a", 1, kUnknownLanguage)};
  const TokenValueComparator less;
  // Compares all 25 pairs, including each value with itself, where the result must be false.
  for (size_t i = 0; i < ordered.size(); ++i) {
    for (size_t j = 0; j < ordered.size(); ++j) {
      EXPECT_EQ(less(ordered[i], ordered[j]), i < j) << i << " vs " << j;
    }
  }
  // Values that differ only in their string are equivalent, so a sorted set using this comparator
  // would keep just one of them.
  EXPECT_FALSE(less(TokenValue("a", 7, 1), TokenValue("b", 7, 1)));
  EXPECT_FALSE(less(TokenValue("b", 7, 1), TokenValue("a", 7, 1)));
}

TEST(TokenValueTest, DebugStringPrintsTheWholeId) {
  // Bit 32 is set above the category field; it must show in the printed id yet leave the category
  // at 7.
  EXPECT_EQ(TokenValue("", 0x1F4000061, 5).DebugString(),
            "Token id: 0x1f4000061, language id: 5, category: 7.");
}

TEST(TokenUtilsTest, EachHelperReadsItsOwnBit) {
  struct Case {
    bool (*helper)(uint64_t);
    int bit;
  };
  for (const Case& c : std::vector<Case>{{token_utils::IsInitial, 21},
                                         {token_utils::IsPartialSyllable, 22},
                                         {token_utils::IsCompleteSyllable, 23},
                                         {token_utils::IsCharacterToken, 24},
                                         {token_utils::IsNotExpandable, 25},
                                         {token_utils::IsNotJoinable, 26},
                                         {token_utils::IsUnknown, 28},
                                         {token_utils::IsMisorderCorrection, 32},
                                         {token_utils::IsMissingCorrection, 33},
                                         {token_utils::IsRedundancyCorrection, 34},
                                         {token_utils::IsReplacementCorrection, 35},
                                         {token_utils::IsFuzzyCorrection, 36}}) {
    for (int bit = 0; bit < 64; ++bit) {
      EXPECT_EQ(c.helper(uint64_t{1} << bit), bit == c.bit) << "helper of bit " << c.bit;
    }
    // With every other bit set at once, the helper must still report false.
    EXPECT_FALSE(c.helper(~(uint64_t{1} << c.bit)));
  }
}

TEST(TokenUtilsTest, UnknownTokenIdLayout) {
  const uint64_t id = token_utils::kUnknownTokenIdBase | 0x61;
  EXPECT_TRUE(token_utils::IsUnknown(id));
  EXPECT_TRUE(token_utils::IsNotJoinable(id));
  EXPECT_FALSE(token_utils::IsCharacterToken(id));
  EXPECT_EQ(token_utils::GetCategory(id), 7);
  EXPECT_EQ(token_utils::GetIndex(id), 0x61u);
  // Bit 32 lies just past the category field: shifting without the mask would give 11 instead of
  // 3.
  EXPECT_EQ(token_utils::GetCategory(uint64_t{3} << 29 | uint64_t{1} << 32), 3);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
