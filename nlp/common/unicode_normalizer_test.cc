#include "nlp/common/unicode_normalizer.h"

#include <random>
#include <string>
#include <vector>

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

TEST(UnicodeNormalizerTest, AgreesWithTheTwoPassesOnRandomText) {
  const std::vector<std::string> pool = {
      "a", " ", "\u30AB", "\u304B", "\uFF76", "\uFF8A", "\uFF9E", "\uFF9F", "\u3099",
      "\u309A", "\u309B", "\u309C", "\u1361", "\u060C", "\u064E", "\uFB01", "\uFC5E",
      "\U0001D6A8", "\xE3", "\x82", "\xFF", "\xE3\x82", "\xF0\x9D", "\uFFFD", "\u0929"};
  std::mt19937 rng(38);
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    const int n = rng() % 12;
    for (int i = 0; i < n; ++i) s += pool[rng() % pool.size()];
    ASSERT_EQ(UnicodeNormalizer::NormalizeString(s), ReferenceNormalizeString(s)) << s;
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
