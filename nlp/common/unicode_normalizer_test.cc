#include "nlp/common/unicode_normalizer.h"

#include <random>
#include <string>
#include <vector>

#include <unicode/uchar.h>

#include "gtest/gtest.h"
#include "i18n/utf8/encodingutils.h"
#include "nlp/common/ascii_utf8_utils.h"

namespace {

using nlp::UnicodeNormalizer;

TEST(UnicodeNormalizerTest, NormalizeString) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"plain ASCII", "plain ASCII"},
      {"ｶﾞ", "ガ"},
      {"ｶ", "カ"},
      {"ﾊﾟ", "パ"},
      {"か\u3099", "が"},
      {"ほ\u309A", "ぽ"},
      {"ウ\u309B", "ヴ"},
      {"\u1361\u1361", "."},
      {"\u1361", " "},
      {"\u1361\u1361\u1361", ". "},
      {"\u060C", ","},
      {"\u3001", ","},
      {"๕", "5"},
      {"a\u064Eb", "ab"},
      {"x\u3099", "x\u3099"},       // no pair, no key
      {"ｶﾞｶ", "ガカ"},
      {"\u00A0\u2003", "  "},
      {"\u0929", "\u0928\u093C"},   // canonical decomposition
      {"\uFBA4", "\u06D5\u0654"},   // that of the letter presented
      {"\uFC5E", "\u0651\u064C"},   // shadda first, no space
      {"\uFE71", "\u064B"},         // no tatweel
      {"\uFFA1", "\u3131"},         // compatibility letter, not jamo
      {"\uFFA0", "\u3164"},
      {"\u10A0\u2D25", "\u10D0\u10F5"},
      {"\uFB01", "fi"},
      {"\U0001D6A8", "\u0391"},
      {"\U0001D6C1", "\U0001D6C1"},  // left out of the compatibility group
      {"\u09E8", "\u09E8"},         // the Bengali two is not a key
      {"\u09E9", "3"},
      {"\u0219", "\u015F"},
      {"\uFB1F", "\u05D9\u05D9\u05B7"},
      {"\u201C", "\""},
      {"\u2019", "'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnicodeNormalizer::NormalizeString(c.in), c.out) << c.in;
  }
}

TEST(UnicodeNormalizerTest, TableSizesAndKeys) {
  const auto& pairs = UnicodeNormalizer::GetTwoCharMap();
  EXPECT_EQ(pairs.size(), 131u);
  const auto& singles = UnicodeNormalizer::GetMap();
  EXPECT_EQ(singles.size(), 1882u);
  for (const auto& [cp, value] : singles) EXPECT_GE(cp, 0x80) << cp;
  // Deleted marks map to the empty string.
  EXPECT_EQ(singles.at(0x0640), "");
  EXPECT_EQ(singles.at(0x200D), "");
  EXPECT_EQ(singles.count(0x0041), 0u);
}

// The two passes literally: pairs over the decoded text, then single
// characters over the decoded result.
std::string ReferenceNormalizeString(const std::string& s) {
  const auto& pairs = UnicodeNormalizer::GetTwoCharMap();
  const auto& singles = UnicodeNormalizer::GetMap();
  const std::vector<int> cps = EncodingUtils::DecodeUTF8(s);
  std::string paired;
  for (size_t i = 0; i < cps.size();) {
    std::string a = EncodingUtils::EncodeAsUTF8(&cps[i], 1);
    std::string b = i + 1 < cps.size() ? EncodingUtils::EncodeAsUTF8(&cps[i + 1], 1) : "";
    auto it = pairs.find(a + b);
    if (it != pairs.end()) {
      paired += it->second;
      i += 2;
    } else {
      paired += a;
      i += 1;
    }
  }
  std::string out;
  for (int cp : EncodingUtils::DecodeUTF8(paired)) {
    auto it = singles.find(cp);
    out += it != singles.end() ? it->second : EncodingUtils::EncodeAsUTF8(&cp, 1);
  }
  return out;
}

// Up to 11 pieces of `pool`, drawn at random.
std::string RandomText(const std::vector<std::string>& pool, std::mt19937* rng) {
  std::string s;
  const int n = (*rng)() % 12;
  for (int i = 0; i < n; ++i) s += pool[(*rng)() % pool.size()];
  return s;
}

TEST(UnicodeNormalizerTest, AgreesWithTheTwoPassesOnRandomText) {
  const std::vector<std::string> pool = {
      "a", " ", "\u30AB", "\u304B", "\uFF76", "\uFF8A", "\uFF9E", "\uFF9F", "\u3099",
      "\u309A", "\u309B", "\u309C", "\u1361", "\u060C", "\u064E", "\uFB01", "\uFC5E",
      "\U0001D6A8", "\xE3", "\x82", "\xFF", "\xE3\x82", "\xF0\x9D", "\uFFFD", "\u0929"};
  std::mt19937 rng(38);
  for (int round = 0; round < 3000; ++round) {
    const std::string s = RandomText(pool, &rng);
    ASSERT_EQ(UnicodeNormalizer::NormalizeString(s), ReferenceNormalizeString(s)) << s;
  }
}

// Whether the table deletes `cp`, a combining mark by ICU's category.
bool IsDeletedMark(int cp) {
  const auto& singles = UnicodeNormalizer::GetMap();
  const auto it = singles.find(cp);
  return it != singles.end() && it->second.empty() && (U_GET_GC_MASK(cp) & U_GC_M_MASK) != 0;
}

// `s` without the combining marks the table deletes.
std::string WithoutDeletedMarks(const std::string& s) {
  std::string out;
  for (int cp : EncodingUtils::DecodeUTF8(s)) {
    if (!IsDeletedMark(cp)) out += EncodingUtils::EncodeAsUTF8(&cp, 1);
  }
  return out;
}

// The fold keeping marks leaves every combining mark where it stood, on a
// Latin letter with a precomposed form or without one, stacked, or with no
// base; the full fold deletes those of its table and nothing else differs.
TEST(UnicodeNormalizerTest, KeepingMarksLeavesEveryCombiningMark) {
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "\u0301";
  const struct {
    std::string in;
    std::string kept;    // NormalizeStringKeepingMarks
    std::string folded;  // NormalizeString
  } cases[] = {
      // No precomposed letter holds o with dot below and grave.
      {"Ad\u00E9b\u00E1y\u1ECD\u0300", "Ad\u00E9b\u00E1y\u1ECD\u0300", "Ad\u00E9b\u00E1y\u1ECD"},
      {"\u1ECC\u0300y\u1ECD\u0301", "\u1ECC\u0300y\u1ECD\u0301", "\u1ECCy\u1ECD"},
      {"g\u0303", "g\u0303", "g"},
      {"e\u0301", "e\u0301", "e"},  // decomposed, a precomposed form exists
      {"\u00E9", "\u00E9", "\u00E9"},
      {"o\u0323\u0300", "o\u0323\u0300", "o\u0323"},  // the dot below is no deletion
      {"a\u0301\u0302\u0303\u0300", "a\u0301\u0302\u0303\u0300", "a"},  // stacked
      {"a\u0308\u0301", "a\u0308\u0301", "a\u0308"},
      {"\u0301house", "\u0301house", "house"},  // no base at the start
      {"\u0301", "\u0301", ""},                 // alone
      {"house \u0301\u0300", "house \u0301\u0300", "house "},  // after a space
      {twenty, twenty, ""},
      {"x" + twenty, "x" + twenty, "x"},
      {"a\u064Eb", "a\u064Eb", "ab"},  // Arabic vowel marks too
      {"\u0915\u0951", "\u0915\u0951", "\u0915"},
      {"\u02C6a", "a", "a"},            // a modifier letter, not a mark
      {"a\u0640b", "ab", "ab"},         // the tatweel likewise
      {"\u304B\u3099", "\u304C", "\u304C"},  // a pair still composes
      {"\u304B\u0301\u3099", "\u304B\u0301\u3099", "\u304B\u3099"},
      {"\u0301\uFF76\uFF9E\u060C", "\u0301\u30AC,", "\u30AC,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(UnicodeNormalizer::NormalizeStringKeepingMarks(c.in), c.kept);
    EXPECT_EQ(UnicodeNormalizer::NormalizeString(c.in), c.folded);
  }
}

// The table deletes 63 combining marks; on random text the two folds differ
// in those alone.
TEST(UnicodeNormalizerTest, KeepingMarksDiffersInTheDeletedMarksAlone) {
  int marks = 0;
  for (const auto& [cp, value] : UnicodeNormalizer::GetMap()) marks += IsDeletedMark(cp);
  EXPECT_EQ(marks, 63);
  const std::vector<std::string> pool = {
      "a", " ", "g", "\u00E9", "\u1ECD", "\u0300", "\u0301", "\u0303", "\u0308", "\u0323",
      "\u064E", "\u0651", "\u0640", "\u02C6", "\u304B", "\u3099", "\u309A", "\uFF76",
      "\uFF9E", "\u1361", "\u060C", "\u200D", "\xE3", "\x82", "\xCC", "\uFFFD"};
  std::mt19937 rng(178);
  for (int round = 0; round < 3000; ++round) {
    const std::string s = RandomText(pool, &rng);
    const std::string kept = UnicodeNormalizer::NormalizeStringKeepingMarks(s);
    ASSERT_EQ(WithoutDeletedMarks(kept), UnicodeNormalizer::NormalizeString(s)) << s;
  }
}

TEST(AsciiUtf8UtilsTest, MapsAreSharedAndHoldTheirPairs) {
  const nlp::PunctuationMap* zh = nlp::ASCIIUTF8Utils::ChineseAsciiToUTF8Map();
  EXPECT_EQ(zh, nlp::ASCIIUTF8Utils::ChineseAsciiToUTF8Map());
  EXPECT_EQ(zh->size(), 12u);
  EXPECT_EQ(zh->at(","), "\uFF0C");
  EXPECT_EQ(zh->at("--"), " - ");
  const nlp::PunctuationMap* ja = nlp::ASCIIUTF8Utils::JapaneseAsciiToUTF8Map();
  EXPECT_EQ(ja->size(), 13u);
  EXPECT_EQ(ja->at(","), "\u3001");
  EXPECT_EQ(ja->at("\u00B7"), "\u30FB");
  EXPECT_EQ(nlp::ASCIIUTF8Utils::UrduAsciiToUTF8Map()->size(), 5u);
  EXPECT_EQ(nlp::ASCIIUTF8Utils::EthiopicAsciiToUTF8Map()->at(":"), "\u1365");
  EXPECT_EQ(nlp::ASCIIUTF8Utils::GreekAsciiToUTF8Map()->at("?"), ";");
  EXPECT_EQ(nlp::ASCIIUTF8Utils::DandaAsciiToUTF8Map()->at("."), "\u0964");
}

}  // namespace
