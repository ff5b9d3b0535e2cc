/*
 * Checks the Korean jamo tables and the conversions built on them against one another and against
 * fixed code points. The first test ties the lead, vowel and tail tables together index by index,
 * and the later ones lean on that shared numbering when they compose syllables, classify letters,
 * look up indexes and split text into tokens. Jamo indexes start at 1, and 0 stands for no jamo,
 * which only a tail may have within a syllable. The tests share no state and can run in any order.
 */
#include "i18n/input/engine/hmm/internal/storage/korean/korean_data_utils.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"

namespace i18n_input::engine::hmm {
namespace {

using KDU = KoreanDataUtils;
using ::testing::ElementsAre;

// The conjoining spelling of a compatibility spelling, letter by letter, in
// the index space given.
std::string ConjoiningSpelling(const std::string& compat, KDU::JamoType compat_type,
                               KDU::JamoType conjoining_type) {
  std::vector<std::string> letters;
  string_utils::SplitToUTF8Chars(compat, &letters);
  std::string out;
  for (const std::string& letter : letters) {
    uint16_t index = 0;
    // Vowels are converted in place because GetJamoIndex has no index for COMPAT_VOWEL_JAMO, as
    // JamoIndexes checks; conjoining_type plays no part on this path.
    if (compat_type == KDU::COMPAT_VOWEL_JAMO) {
      std::string vowel = letter;
      EXPECT_TRUE(KDU::ConvertCompatVowelJamoToVowelJamo(&vowel)) << letter;
      out += vowel;
      continue;
    }
    // The index found among the compatibility letters is used unchanged among the conjoining ones,
    // so this works only while both tables keep the same order: U+3133 is tail 3 and comes out as
    // U+11AA.
    EXPECT_TRUE(KDU::GetJamoIndex(letter, compat_type, &index)) << letter;
    out += KDU::GetJamoString(index, conjoining_type, true);
  }
  return out;
}

TEST(KoreanDataUtilsTest, TablesAgreeWithEachOther) {
  for (uint16_t i = 1; i < KDU::kCompatLeadJamosSize; ++i) {
    SCOPED_TRACE(i);
    uint16_t index = 0;
    // ASSERT stops the test here, since a failed lookup would leave nothing meaningful in index to
    // compare.
    ASSERT_TRUE(KDU::GetJamoIndex(KDU::kCompatLeadJamos[i], KDU::COMPAT_LEAD_JAMO, &index));
    EXPECT_EQ(index, i);
    ASSERT_TRUE(KDU::GetJamoIndex(KDU::kCombinedLeadJamos[i], KDU::LEAD_JAMO, &index));
    EXPECT_EQ(index, i);
    // A double lead is spelled as two of the plain lead before it.
    const std::string spelled = KDU::kLeadJamos[i];
    // The table of spelled leads holds one letter for a plain lead and two for a double one: entry
    // 2 is U+1100 twice, so its half must equal combined entry 1.
    if (string_utils::UTF8StrLen(spelled) == 1) {
      EXPECT_EQ(spelled, KDU::kCombinedLeadJamos[i]);
    } else {
      const std::string half = string_utils::GetFirstUTF8Char(spelled);
      EXPECT_EQ(spelled, half + half);
      EXPECT_EQ(half, KDU::kCombinedLeadJamos[i - 1]);
    }
  }
  for (uint16_t i = 1; i < KDU::kCompatVowelJamosSize; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ConjoiningSpelling(KDU::kCompatVowelJamos[i], KDU::COMPAT_VOWEL_JAMO,
                                 KDU::VOWEL_JAMO),
              KDU::kVowelJamos[i]);
    // Both vowel tables go through the same conversion, which works letter by letter and so must
    // keep the number of letters in each entry.
    EXPECT_EQ(ConjoiningSpelling(KDU::kCompatCombinedVowelJamos[i], KDU::COMPAT_VOWEL_JAMO,
                                 KDU::VOWEL_JAMO),
              KDU::kCombinedVowelJamos[i]);
  }
  for (uint16_t i = 1; i < KDU::kCompatTailJamosSize; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ConjoiningSpelling(KDU::kCompatCombinedTailJamos[i], KDU::COMPAT_TAIL_JAMO,
                                 KDU::TAIL_JAMO),
              KDU::kCombinedTailJamos[i]);
    // The doubled tails keep one compatibility letter.
    const std::string expected =
        (i == 2 || i == 20) ? std::string(KDU::kCombinedTailJamos[i]) : KDU::kTailJamos[i];
    // For entries 2 and 20 the single compatibility letter converts to a single conjoining one, so
    // it is compared with the combined table and not with the two-letter spelling.
    EXPECT_EQ(ConjoiningSpelling(KDU::kCompatTailJamos[i], KDU::COMPAT_TAIL_JAMO, KDU::TAIL_JAMO),
              expected);
  }
  // The loop passes over the spelled forms of these two entries, so they are pinned here.
  EXPECT_EQ(std::string(KDU::kTailJamos[2]), "\u11A8\u11A8");
  EXPECT_EQ(std::string(KDU::kTailJamos[20]), "\u11BA\u11BA");
}

TEST(KoreanDataUtilsTest, SyllableArithmetic) {
  // Lead 1, vowel 1 and no tail make the first syllable of the block.
  EXPECT_EQ(KDU::GetHangulString(1, 1, 0), "\uAC00");
  uint16_t lead, vowel, tail;
  // U+D55C lies 10588 past U+AC00, which is 18 * 588 + 0 * 28 + 4; lead and vowel count from 1,
  // the tail from 0, giving 19, 1 and 4.
  ASSERT_TRUE(KDU::GetJamoIndexOfHangul("\uD55C", &lead, &vowel, &tail));
  EXPECT_EQ(lead, 19);
  EXPECT_EQ(vowel, 1);
  EXPECT_EQ(tail, 4);
  // Every syllable decomposes and composes back.
  for (int c = KDU::kHangulMinUnicodeValue; c <= KDU::kHangulMaxUnicodeValue; ++c) {
    // ASSERT ends the test at the first bad syllable instead of reporting thousands of them.
    ASSERT_TRUE(KDU::GetJamoIndexOfHangul(c, &lead, &vowel, &tail));
    ASSERT_EQ(string_utils::Utf8StringToChar32(KDU::GetHangulString(lead, vowel, tail)),
              static_cast<char32_t>(c));
  }
  EXPECT_FALSE(KDU::GetJamoIndexOfHangul(KDU::kHangulMaxUnicodeValue + 1, &lead, &vowel, &tail));
  // The string form takes exactly one syllable, so two are refused.
  EXPECT_FALSE(KDU::GetJamoIndexOfHangul("\uD55C\uD55C", &lead, &vowel, &tail));
  // Indexes outside their ranges give no syllable.
  EXPECT_EQ(KDU::GetHangulString(0, 1, 0), "");
  // Each bad index from here on is one past its last. Plain arithmetic would turn vowel 22 into
  // U+AE4C and tail 28 into U+AC1C, both real syllables with other jamo, so the ranges have to be
  // checked.
  EXPECT_EQ(KDU::GetHangulString(20, 1, 0), "");
  EXPECT_EQ(KDU::GetHangulString(1, 22, 0), "");
  EXPECT_EQ(KDU::GetHangulString(1, 1, 28), "");

  std::string token;
  // Compound tail 9 is spelled out as its two letters, U+11AF and U+11A8; false asks for
  // conjoining letters.
  EXPECT_TRUE(KDU::GetHangulToken(0xB2ED, false, &token));  // lead 4, vowel 1, tail 9
  EXPECT_EQ(token, "\u1103\u1161\u11AF\u11A8");
  // The separator goes between syllables, not between the letters of one; true asks for
  // compatibility letters.
  EXPECT_TRUE(KDU::GetHangulWordToken("\uD55C\uAE00", " ", &token, true));
  EXPECT_EQ(token, "\u314E\u314F\u3134 \u3131\u3161\u3139");
  // One character that is no syllable fails the whole word.
  EXPECT_FALSE(KDU::GetHangulWordToken("\uD55Ca", " ", &token, true));
}

TEST(KoreanDataUtilsTest, JamoTypes) {
  const struct {
    const char* text;
    // When set, tails and old letters such as U+1113 both become OTHER_JAMO; when clear, they are
    // TAIL_JAMO and SINGLE_JAMO. Modern leads, vowels and compatibility letters come out the same
    // either way.
    bool tail_side;
    KDU::JamoType expected;
  } kCases[] = {
      {"\u3131", false, KDU::COMPAT_CONSONANT_JAMO}, {"\u314E", true, KDU::COMPAT_CONSONANT_JAMO},
      {"\u314F", false, KDU::COMPAT_VOWEL_JAMO},     {"\u3164", false, KDU::INVALID_JAMO},
      {"\u1100", false, KDU::LEAD_JAMO},             {"\u115F", true, KDU::LEAD_JAMO},
      {"\u1160", false, KDU::VOWEL_JAMO},            {"\u1175", true, KDU::VOWEL_JAMO},
      {"\u11A8", false, KDU::TAIL_JAMO},             {"\u11A8", true, KDU::OTHER_JAMO},
      {"\u11C3", false, KDU::SINGLE_JAMO},           {"\u1113", false, KDU::SINGLE_JAMO},
      {"\u1113", true, KDU::OTHER_JAMO},             {"\uAC00", false, KDU::INVALID_JAMO},
      {"", false, KDU::INVALID_JAMO},                {"\u3131\u3131", false, KDU::INVALID_JAMO},
      {"\xE3\x84", false, KDU::INVALID_JAMO},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(KDU::GetHangulJamoType(c.text, c.tail_side), c.expected)
        << c.text << " " << c.tail_side;
  }
}

TEST(KoreanDataUtilsTest, JamoIndexes) {
  // Each type numbers its letters separately. Leads run to 19, vowels to 21 and tails to 27, while
  // SINGLE_JAMO counts from U+10FF (U+11C3 is 0xC4) and OTHER_JAMO from U+11A7 (U+11C3 is 28). The
  // fillers U+115F and U+1160 have a type but no index.
  const struct {
    const char* text;
    KDU::JamoType type;
    int expected;  // -1: none
  } kCases[] = {
      {"\u3131", KDU::COMPAT_LEAD_JAMO, 1},   {"\u3133", KDU::COMPAT_LEAD_JAMO, -1},
      {"\u3133", KDU::COMPAT_TAIL_JAMO, 3},   {"\u3138", KDU::COMPAT_TAIL_JAMO, -1},
      {"\u314E", KDU::COMPAT_TAIL_JAMO, 27},  {"\u314F", KDU::COMPAT_LEAD_JAMO, -1},
      {"\u1112", KDU::LEAD_JAMO, 19},         {"\u115F", KDU::LEAD_JAMO, -1},
      {"\u11C2", KDU::TAIL_JAMO, 27},         {"\u11C3", KDU::TAIL_JAMO, -1},
      {"\u1175", KDU::VOWEL_JAMO, 21},        {"\u1160", KDU::VOWEL_JAMO, -1},
      {"\u11C3", KDU::SINGLE_JAMO, 0xC4},     {"\u11A8", KDU::SINGLE_JAMO, -1},
      {"\u11C3", KDU::OTHER_JAMO, 28},        {"\u1100", KDU::OTHER_JAMO, -1},
      {"\u314F", KDU::COMPAT_VOWEL_JAMO, -1}, {"\u3131", KDU::INVALID_JAMO, -1},
  };
  for (const auto& c : kCases) {
    uint16_t index = 0;
    const bool found = KDU::GetJamoIndex(c.text, c.type, &index);
    EXPECT_EQ(found, c.expected >= 0) << c.text << " " << c.type;
    if (found) EXPECT_EQ(index, c.expected) << c.text << " " << c.type;
  }
  // Old letters below the tail block keep their code point through the
  // tail-side index.
  for (const char* letter : {"\u1113", "\u1176", "\u11FF"}) {
    // Counted from U+11A7, U+1113 falls below zero and wraps to 0xFF6C in 16 bits; the way back
    // has to wrap again to reach the same letter.
    uint16_t index = 0;
    ASSERT_TRUE(KDU::GetJamoIndex(letter, KDU::OTHER_JAMO, &index)) << letter;
    EXPECT_EQ(KDU::GetJamoString(index, KDU::OTHER_JAMO, true), letter);
    ASSERT_TRUE(KDU::GetJamoIndex(letter, KDU::SINGLE_JAMO, &index)) << letter;
    EXPECT_EQ(KDU::GetJamoString(index, KDU::SINGLE_JAMO, true), letter);
  }
  // False spells a double lead as two plain letters.
  EXPECT_EQ(KDU::GetJamoString(2, KDU::LEAD_JAMO, false), "\u1100\u1100");
  EXPECT_EQ(KDU::GetJamoString(20, KDU::LEAD_JAMO, true), "");
  // Index 1 is a good lead, but GetJamoString gives nothing for a compatibility type.
  EXPECT_EQ(KDU::GetJamoString(1, KDU::COMPAT_LEAD_JAMO, true), "");
  // Subtracting 0x10FF turns a code point into its SINGLE_JAMO index. Some old letters have a
  // compatibility form and others, such as U+1113, have none and give an empty string.
  EXPECT_EQ(KDU::GetCompatJamoString(0x111A - 0x10FF, KDU::SINGLE_JAMO), "\u3140");
  EXPECT_EQ(KDU::GetCompatJamoString(0x11CE - 0x10FF, KDU::SINGLE_JAMO), "\u316A");
  EXPECT_EQ(KDU::GetCompatJamoString(0x1113 - 0x10FF, KDU::SINGLE_JAMO), "");
  EXPECT_EQ(KDU::GetCompatJamoString(3, KDU::TAIL_JAMO), "\u3133");
  EXPECT_EQ(KDU::GetCompatJamoString(28, KDU::TAIL_JAMO), "");
}

TEST(KoreanDataUtilsTest, TextTests) {
  EXPECT_TRUE(KDU::IsHangul("\uAC00"));
  EXPECT_FALSE(KDU::IsHangul("\uAC00\uAC00"));
  EXPECT_FALSE(KDU::IsHangul("\u3131"));
  EXPECT_TRUE(KDU::StartWithHangul("\uD7A3a"));
  EXPECT_FALSE(KDU::StartWithHangul("a\uD7A3"));
  EXPECT_TRUE(KDU::ContainHangul("a\uD7A3"));
  EXPECT_FALSE(KDU::ContainHangul(""));
  EXPECT_FALSE(KDU::ContainHangul("\u3131\u1100"));
  int value = 0;
  // A correctly encoded U+FFFD must be told apart from a decoding failure, for which the same
  // character is the usual replacement.
  EXPECT_TRUE(KDU::GetUnicodeValue("\xEF\xBF\xBD", &value));
  EXPECT_EQ(value, 0xFFFD);
  EXPECT_FALSE(KDU::GetUnicodeValue("\xFF", &value));

  std::string vowel = "\u3163";
  EXPECT_TRUE(KDU::ConvertCompatVowelJamoToVowelJamo(&vowel));
  EXPECT_EQ(vowel, "\u1175");
  std::string consonant = "\u3131";
  // A refused letter leaves the string as it was.
  EXPECT_FALSE(KDU::ConvertCompatVowelJamoToVowelJamo(&consonant));
  EXPECT_EQ(consonant, "\u3131");
}

TEST(KoreanDataUtilsTest, Alternatives) {
  // The old entry shows that GetTokens replaces the list and does not add to it.
  std::vector<std::string> alternatives = {"stale"};
  // A consonant may be a lead or a tail.
  ASSERT_TRUE(KDU::GetTokens(false, "\u3131\uAC00", &alternatives));
  EXPECT_THAT(alternatives, ElementsAre("\u1100 \u1100\u1161", "\u11A8 \u1100\u1161"));
  // U+3132 can be a lead or a tail, but U+3133 only a tail, so there are two alternatives and not
  // four.
  ASSERT_TRUE(KDU::GetTokens(false, "\u3132\u3133", &alternatives));
  EXPECT_THAT(alternatives, ElementsAre("\u1100\u1100 \u11A8\u11BA", "\u11A8\u11A8 \u11A8\u11BA"));
  // Compatibility output does not tell lead from tail, so one alternative is enough; the letter
  // "a" becomes a token of its own.
  ASSERT_TRUE(KDU::GetTokens(true, "a\u3131\uAC00", &alternatives));
  EXPECT_THAT(alternatives, ElementsAre("a \u3131 \u3131\u314F"));
  EXPECT_FALSE(KDU::GetTokens(true, "\uAC00?", &alternatives));
  // A vowel letter has no conjoining consonant spelling.
  EXPECT_FALSE(KDU::GetTokens(false, "\u314F", &alternatives));

  std::vector<std::string> list = {"x", "y"};
  // No choices means failure with the list untouched, not a product with nothing in it.
  EXPECT_FALSE(KDU::PushToken(&list, {}));
  EXPECT_THAT(list, ElementsAre("x", "y"));
  // Every entry is paired with every choice, 2 * 2 = 4, and the entries run through in order for
  // each choice in turn.
  EXPECT_TRUE(KDU::PushToken(&list, {"1", "2"}));
  EXPECT_THAT(list, ElementsAre("x 1", "y 1", "x 2", "y 2"));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
