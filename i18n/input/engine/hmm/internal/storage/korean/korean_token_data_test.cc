/*
 * Checks how pushed letters build, join and restart syllables, and how states, ids, keys and
 * display text convert into each other. The fixture holds small combiner tables and a feeder that
 * numbers its inputs, so expected paths, ranges and weights follow from a letter's position. The
 * tests outside the fixture build bare states from indexes and need no combiners.
 */
#include "i18n/input/engine/hmm/internal/storage/korean/korean_token_data.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/internal/storage/korean/korean_data_utils.h"
#include "i18n/input/engine/hmm/internal/storage/korean/korean_jamo_combiner.h"
#include "i18n/input/engine/hmm/public/token_utils.h"

namespace i18n_input::engine::hmm {
namespace {

using KDU = KoreanDataUtils;
using lib::lattice::EdgeStub;
using lib::lattice::Range;
using ::testing::ElementsAre;

EdgeStub Stub(int32_t vertex, uint32_t index) {
  EdgeStub stub;
  stub.vertex = vertex;
  stub.index = index;
  return stub;
}

class KoreanTokenDataTest : public ::testing::Test {
 protected:
  KoreanTokenDataTest() {
    // Each table holds just the joins the tests need. A pair that is missing, such as U+1102
    // twice, makes the state start over.
    leads_.Init({{{"\u1100", "\u1100"}, "\u1101"}});
    vowels_.Init({{{"\u1169", "\u1161"}, "\u116A"}});
    // The tail table is typed OTHER_JAMO because its last entry makes U+11C3, which lies past the
    // tails that a modern syllable can hold.
    tails_.Init({{{"\u11A8", "\u11BA"}, "\u11AA"},
                 {{"\u11AF", "\u11A8"}, "\u11B0"},
                 {{"\u11A8", "\u11AF"}, "\u11C3"}});
  }

  KoreanTokenData Make(int category = 0,
                       KoreanTokenData::InputMode mode =
                           proto::KoreanSMTokenDictionaryMetaData::GENERAL) {
    return KoreanTokenData(&leads_, &vowels_, &tails_, category, mode);
  }

  // Feeds the letters as inputs i -> i + 1 with edge id 10 + i and weight -i.
  std::vector<bool> Feed(KoreanTokenData* data, const std::vector<std::string>& letters) {
    std::vector<bool> results;
    for (const std::string& letter : letters) {
      // The string stays in texts_ after this call, so a view of it in a recorded input remains
      // valid. fed_ runs on across calls and across states in one test: the fourth letter is 3 ->
      // 4 with edge 13 and weight -3.
      texts_.push_back(letter);
      const int i = static_cast<int>(fed_++);
      KoreanTokenData::Input input;
      input.from = static_cast<uint32_t>(i);
      input.to = i + 1;
      input.edge_id = 10 + i;
      input.weight = -static_cast<float>(i);
      input.text = texts_.back();
      results.push_back(data->PushInput(input));
    }
    return results;
  }

  KoreanJamoCombiner leads_{KDU::LEAD_JAMO};
  KoreanJamoCombiner vowels_{KDU::VOWEL_JAMO};
  KoreanJamoCombiner tails_{KDU::OTHER_JAMO};
  std::vector<std::string> texts_ = std::vector<std::string>();
  size_t fed_ = 0;

  // Room for 64 letters up front keeps push_back from moving the earlier strings.
  void SetUp() override { texts_.reserve(64); }
};

TEST_F(KoreanTokenDataTest, SecondLeadMovesIntoTheNextSyllable) {
  KoreanTokenData data = Make(2);
  // The third letter becomes tail 4 and is also kept as second lead 3.
  EXPECT_THAT(Feed(&data, {"\u3131", "\u314F", "\u3134"}), ElementsAre(true, true, true));
  std::string hangul;
  ASSERT_TRUE(data.GetHangulString(0, &hangul));
  EXPECT_EQ(hangul, "\uAC04");
  EXPECT_EQ(data.lead(), 1);
  EXPECT_EQ(data.vowel(), 1);
  EXPECT_EQ(data.tail(), 4);
  EXPECT_EQ(data.second_lead(), 3);
  // Second lead 3 sits in the lead bits, 3 << 11 = 6144, and the id is partial because row 1 has
  // no vowel.
  EXPECT_EQ(data.GetTokenID(1),
            (uint64_t{2} << 29) | token_utils::kInitialBit | (uint64_t{3} << 11));
  EXPECT_EQ(data.GetEncodedString(1), " \u1102");
  EXPECT_FALSE(data.GetHangulString(1, &hangul));
  Range range;
  ASSERT_TRUE(data.GetPathRange(1, &range));
  // Input 2 counts in both rows: it ends the syllable, 0 to 3, and makes up row 1 by itself, 2 to
  // 3.
  EXPECT_EQ(range, Range(2, 3));
  ASSERT_TRUE(data.GetPathRange(0, &range));
  EXPECT_EQ(range, Range(0, 3));

  // The vowel claims the second lead, so inputs 0 and 1 are dropped with the old syllable, and
  // inputs 2 and 3 remain.
  EXPECT_THAT(Feed(&data, {"\u314F"}), ElementsAre(true));
  ASSERT_TRUE(data.GetHangulString(0, &hangul));
  EXPECT_EQ(hangul, "\uB098");
  EXPECT_EQ(data.second_lead(), 0);
  // The preset entry has to vanish, which shows that the path is replaced and not appended to.
  std::vector<EdgeStub> path = {Stub(99, 99)};
  ASSERT_TRUE(data.GetReversedLatticeEdgePath(0, &path));
  EXPECT_THAT(path, ElementsAre(Stub(4, 13), Stub(3, 12)));
  ASSERT_TRUE(data.GetPathRange(0, &range));
  EXPECT_EQ(range, Range(2, 4));
  // Starting at 1 shows that the weights are added to the caller's value: 1 - 2 - 3 = -4.
  float weight = 1;
  ASSERT_TRUE(data.GetPathWeight(0, &weight));
  EXPECT_FLOAT_EQ(weight, 1 - 2 - 3);
  EXPECT_FALSE(data.GetPathWeight(2, &weight));
  EXPECT_FALSE(data.GetReversedLatticeEdgePath(2, &path));
  EXPECT_FALSE(data.GetPathRange(1, &range));  // no second inputs left
}

TEST_F(KoreanTokenDataTest, CombinesLettersThroughTheCombiners) {
  KoreanTokenData data = Make();
  // Double lead, compound vowel, then a compound tail whose second letter
  // may start the next syllable.
  EXPECT_THAT(Feed(&data, {"\u3131", "\u3131", "\u3157", "\u314F", "\u3131", "\u3145"}),
              ElementsAre(true, true, true, true, true, true));
  // Lead 1 joined with itself gives 2, and the two vowels give 10. Tail 1 joins the last letter to
  // make 3, while that letter by itself is lead 10.
  EXPECT_EQ(data.lead(), 2);
  EXPECT_EQ(data.vowel(), 10);
  EXPECT_EQ(data.tail(), 3);
  EXPECT_EQ(data.second_lead(), 10);
  // Compounds are spelled out, so six letters follow the separator.
  EXPECT_EQ(data.GetEncodedString(0), " \u1100\u1100\u1169\u1161\u11A8\u11BA");
  // A pair no combiner holds starts over.
  KoreanTokenData other = Make();
  EXPECT_THAT(Feed(&other, {"\u3134", "\u3134"}), ElementsAre(true, true));
  EXPECT_EQ(other.lead(), 3);
  // The failed join clears the list before the second input is recorded, so just that one remains.
  EXPECT_EQ(other.first_inputs().size(), 1u);
  // A syllable replaces the state; a letter of no kind fails.
  EXPECT_THAT(Feed(&other, {"\uD55C", "a"}), ElementsAre(true, false));
  // The failed letter leaves the indexes of U+D55C untouched, so its id is unchanged.
  EXPECT_EQ(other.GetTokenID(0), 8427592u);
}

TEST_F(KoreanTokenDataTest, RomanisedVowelTakesTheSilentLead) {
  KoreanTokenData romaja = Make(0, proto::KoreanSMTokenDictionaryMetaData::ROMAJA);
  KoreanTokenData general = Make();
  EXPECT_THAT(Feed(&romaja, {"\u314F"}), ElementsAre(true));
  EXPECT_THAT(Feed(&general, {"\u314F"}), ElementsAre(true));
  // With no lead pushed, ROMAJA fills in index 12 and the id is complete. GENERAL keeps 0 and gets
  // the partial bit with 1 << 6 = 64.
  EXPECT_EQ(romaja.lead(), KoreanTokenData::kSpecialLeadJamo);
  EXPECT_TRUE(token_utils::IsCompleteSyllable(romaja.GetTokenID(0)));
  EXPECT_EQ(general.lead(), 0);
  EXPECT_EQ(general.GetTokenID(0), token_utils::kInitialBit | (uint64_t{1} << 6));
  std::string hangul;
  EXPECT_FALSE(general.GetHangulString(0, &hangul));
}

TEST_F(KoreanTokenDataTest, OldCompoundTailStandsAlone) {
  KoreanTokenData data = Make(1);
  // The last two letters join to U+11C3, which is too high for the tail slot and moves to
  // single_jamo_.
  EXPECT_THAT(Feed(&data, {"\u3131", "\u314F", "\u3131", "\u3139"}),
              ElementsAre(true, true, true, true));
  // Stand-alone indexes count from U+10FF, so this is 196, and the id's low bits are 196 * 2 + 1 =
  // 393.
  const uint16_t letter = 0x11C3 - 0x10FF;
  EXPECT_EQ(data.single_jamo(), letter);
  EXPECT_TRUE(data.single_from_tail());
  EXPECT_EQ(data.GetTokenID(0),
            (uint64_t{1} << 29) | token_utils::kInitialBit | (uint64_t{letter} << 1) | 1);
  EXPECT_EQ(data.GetEncodedString(0), " \u11C3");
  // Only the tail's two letters are the token's path.
  std::vector<EdgeStub> path;
  ASSERT_TRUE(data.GetReversedLatticeEdgePath(0, &path));
  EXPECT_THAT(path, ElementsAre(Stub(4, 13), Stub(3, 12)));
  Range range;
  ASSERT_TRUE(data.GetPathRange(0, &range));
  EXPECT_EQ(range, Range(2, 4));

  // A conjoining old letter typed alone.
  KoreanTokenData single = Make();
  // The old letter wipes the lead typed before it, along with that lead's input.
  EXPECT_THAT(Feed(&single, {"\u3131", "\u1140"}), ElementsAre(true, true));
  EXPECT_EQ(single.lead(), 0);
  EXPECT_EQ(single.first_inputs().size(), 1u);
  EXPECT_EQ(KoreanTokenData::GetTokenStringFromTokenID(single.GetTokenID(0)), "\u317F");
}

TEST(KoreanTokenDataIdTest, EncodedStrings) {
  const struct {
    uint16_t lead, vowel, tail;
    const char* expected;
  } kCases[] = {
      {2, 0, 1, "\u1101\u1160\u11A8"},
      {2, 0, 0, "\u1100\u1100"},
      {0, 1, 4, "\u115F\u1161\u11AB"},
      {19, 10, 3, "\u1112\u1169\u1161\u11A8\u11BA"},
      {0, 0, 0, ""},
  };
  // Lead 2 with tail 1 needs a filler and stays whole as U+1101, while lead 2 alone is spelled as
  // U+1100 twice. Each case also goes through an id and back, which must give the same key.
  for (const auto& c : kCases) {
    EXPECT_EQ(KoreanTokenData::GetEncodedString(c.lead, c.vowel, c.tail), c.expected)
        << c.lead << " " << c.vowel << " " << c.tail;
    const KoreanTokenData bare(0, c.lead, c.vowel, c.tail, 0, 0);
    EXPECT_EQ(bare.GetEncodedString(0), std::string(" ") + c.expected);
    EXPECT_EQ(KoreanTokenData::GetEncodedStringFromTokenID(bare.GetTokenID(0)),
              bare.GetEncodedString(0));
  }
  EXPECT_EQ(KoreanTokenData(0).GetEncodedString(2), "");
}

TEST(KoreanTokenDataIdTest, TokenIdsAndDisplayStrings) {
  const KoreanTokenData han(0, 19, 1, 4, 0, 0);
  const uint64_t id = han.GetTokenID(0);
  // The lead adds 38912, the vowel 64, the tail 8 and the complete bit 8388608.
  EXPECT_EQ(id, 19u * 2048 + 1 * 64 + 4 * 2 + (1u << 23));
  EXPECT_EQ(id, 8427592u);
  // Category 5 lands above the syllable's bits, so the three indexes decode as before.
  const KoreanTokenData back = KoreanTokenData::GetTokenDataFromTokenID(id | (uint64_t{5} << 29));
  EXPECT_EQ(back.category(), 5);
  EXPECT_EQ(back.lead(), 19);
  EXPECT_EQ(back.vowel(), 1);
  EXPECT_EQ(back.tail(), 4);

  const struct {
    KoreanTokenData state;
    const char* display;
    bool lead_only;
    bool hangul;
  } kCases[] = {
      {han, "\uD55C", false, true},
      {KoreanTokenData(0, 2, 0, 0, 0, 0), "\u3132", true, false},
      {KoreanTokenData(0, 2, 0, 1, 0, 0), "\u1101\u1160\u11A8", false, false},
      {KoreanTokenData(0, 0, 10, 0, 0, 0), "\u3158", false, false},
      {KoreanTokenData(0, 0, 0, 3, 0, 0), "\u3133", false, false},
      {KoreanTokenData(0, 0, 0, 0, 0, 0x1140 - 0x10FF), "\u317F", false, false},
      {KoreanTokenData(0, 31, 31, 0, 0, 0), "", false, true},  // indexes of no jamo
  };
  // Everything is checked from the id alone. A lead with a tail is neither a lone lead nor Hangul,
  // and 31 with 31 counts as Hangul though it displays as nothing.
  for (const auto& c : kCases) {
    const uint64_t token = c.state.GetTokenID(0);
    EXPECT_EQ(KoreanTokenData::GetTokenStringFromTokenID(token), c.display) << token;
    EXPECT_EQ(KoreanTokenData::IsLeadJamo(token), c.lead_only) << token;
    EXPECT_EQ(KoreanTokenData::IsHangul(token), c.hangul) << token;
  }
}

TEST(KoreanTokenDataIdTest, SpecialVowelComesAndGoes) {
  const KoreanTokenData lone(3, 10, 0, 0, 0, 0);
  const TokenValue original(lone.GetEncodedString(0), lone.GetTokenID(0));
  TokenValue value = original;
  KoreanTokenData::AddSpecialVowel(&value);
  // With lead and vowel both set, the partial bit gives way to the complete one; the fields are 10
  // << 11 = 20480 and 19 << 6 = 1216.
  EXPECT_EQ(value.token_id(), (uint64_t{3} << 29) | token_utils::kCompleteSyllableBit |
                                  (uint64_t{10} << 11) | (uint64_t{19} << 6));
  EXPECT_EQ(value.string(), " \u1109\u1173");
  // The edge holds the unchanged value next to the new one, which is how the added vowel is found
  // again.
  TokenEdge edge(value, original, true, 0, 0, 0, 0, 1);
  EXPECT_TRUE(KoreanTokenData::HasSpecialVowel(edge));
  EXPECT_TRUE(KoreanTokenData::DeleteSpecialVowel(&edge));
  EXPECT_EQ(edge.value.token_id(), original.token_id());
  EXPECT_EQ(edge.value.string(), original.string());
  // Both strings are equal after the removal, so there is nothing left to delete.
  EXPECT_FALSE(KoreanTokenData::DeleteSpecialVowel(&edge));

  // A stand-alone letter takes no vowel.
  const KoreanTokenData single(1, 0, 0, 0, 0, 0x41);
  TokenValue letter(single.GetEncodedString(0), single.GetTokenID(0));
  KoreanTokenData::AddSpecialVowel(&letter);
  // GetTokenID had already set the partial bit, so making the id partial again changes nothing.
  EXPECT_EQ(letter.token_id(), single.GetTokenID(0));
  EXPECT_EQ(letter.string(), single.GetEncodedString(0));
  // The empty stand-alone id becomes the vowel alone.
  TokenValue empty("", 1);
  // Id 1 is bit 0 with index 0. It turns into vowel 19 with no lead, hence partial, and its string
  // carries no separator.
  KoreanTokenData::AddSpecialVowel(&empty);
  EXPECT_EQ(empty.token_id(), token_utils::kInitialBit | (uint64_t{19} << 6));
  EXPECT_EQ(empty.string(), "\u1173");
}

}  // namespace
}  // namespace i18n_input::engine::hmm
