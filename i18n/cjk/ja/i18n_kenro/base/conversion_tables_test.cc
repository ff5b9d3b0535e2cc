/*
 * Checks the compiled-in conversion tables as data and then the conversion that uses them. Most
 * tests turn a table into a std::map through Entries, which also requires every pushback to be 0,
 * and compare that map with fixed rows, with the opposite table or with ICU's NFKC. The last test
 * runs ConvertByTable itself on short strings.
 */
#include "i18n/cjk/ja/i18n_kenro/base/conversion_tables.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <map>
#include <set>
#include <string>

#include "gtest/gtest.h"

namespace i18n_kenro {
namespace {

std::string Nfkc(const std::string& text) {
  // ICU passes errors along in status: a call given a failed status does nothing, so one check at
  // the end covers both calls.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  std::string out;
  nfkc->normalize(icu::UnicodeString::fromUTF8(text), status).toUTF8String(out);
  EXPECT_TRUE(U_SUCCESS(status));
  return out;
}

std::map<std::string, std::string> Entries(const ConversionTable& table) {
  std::map<std::string, std::string> out;
  for (size_t i = 0; i < table.size; ++i) {
    EXPECT_EQ(table.entries[i].pushback, 0) << table.entries[i].key;
    // A repeated key would overwrite the earlier row, leaving the map smaller than the table.
    out[table.entries[i].key] = table.entries[i].value;
  }
  return out;
}

TEST(ConversionTablesTest, CountsAndOrder) {
  const struct {
    const ConversionTable* table;
    size_t size;
  } tables[] = {
      {&kHalfWidthAsciiToFullWidthAsciiTable, 95},
      {&kFullWidthAsciiToHalfWidthAsciiTable, 95},
      {&kHiraganaToKatakanaTable, 85},
      {&kKatakanaToHiraganaTable, 84},
      {&kHalfWidthKatakanaToFullWidthKatakanaTable, 91},
      {&kFullWidthKatakanaToHalfWidthKatakanaTable, 91},
      {&kNormalizeVoicedSoundMarkTable, 1},
  };
  for (const auto& t : tables) {
    ASSERT_EQ(t.table->size, t.size);
    // Sorted by key bytes with no repeats: the look-up's binary search
    // depends on it.
    for (size_t i = 1; i < t.table->size; ++i) {
      EXPECT_LT(std::string(t.table->entries[i - 1].key), std::string(t.table->entries[i].key));
    }
    // Entries are keyed uniquely, so the map keeps them all.
    EXPECT_EQ(Entries(*t.table).size(), t.size);
  }
}

TEST(ConversionTablesTest, FullToHalfTablesAreExactInverses) {
  const std::pair<const ConversionTable*, const ConversionTable*> pairs[] = {
      {&kHalfWidthAsciiToFullWidthAsciiTable, &kFullWidthAsciiToHalfWidthAsciiTable},
      {&kHalfWidthKatakanaToFullWidthKatakanaTable, &kFullWidthKatakanaToHalfWidthKatakanaTable},
  };
  for (const auto& [forward, backward] : pairs) {
    std::map<std::string, std::string> inverse;
    // Two keys with the same value would collapse into one row here and make the comparison fail,
    // so equality also shows that the forward values are distinct.
    for (const auto& [key, value] : Entries(*forward)) inverse[value] = key;
    EXPECT_EQ(inverse, Entries(*backward));
  }
}

TEST(ConversionTablesTest, HalfWidthKatakanaFollowsIcuNfkcExceptTheSpacingMarks) {
  // The rows whose form the tokenizer keeps apart from NFKC.
  const std::map<std::string, std::string> exceptions = {
      {"\uFF9E", "\u309B"},
      {"\uFF9F", "\u309C"},
      {"\uFF66\uFF9E", "\u30F2\u309B"},
      {"\uFF9C\uFF9E", "\u30EF\u309B"},
  };
  int singles = 0;
  for (const auto& [key, value] : Entries(kHalfWidthKatakanaToFullWidthKatakanaTable)) {
    const auto exception = exceptions.find(key);
    EXPECT_EQ(value, exception != exceptions.end() ? exception->second : Nfkc(key)) << key;
    // A half-width katakana code point takes three bytes in UTF-8, so longer keys are sequences.
    // The range has 63 code points, which leaves 28 of the 91 rows for sequences.
    if (key.size() == 3) ++singles;
  }
  EXPECT_EQ(singles, 0xFF9F - 0xFF61 + 1);  // every half-width code point
}

TEST(ConversionTablesTest, AsciiAndKanaRows) {
  const auto ascii = Entries(kHalfWidthAsciiToFullWidthAsciiTable);
  EXPECT_EQ(ascii.at(" "), "\u3000");
  EXPECT_EQ(ascii.at("A"), "\uFF21");
  EXPECT_EQ(ascii.at("\""), "\u201D");
  EXPECT_EQ(ascii.at("'"), "\u2019");
  EXPECT_EQ(ascii.at("-"), "\u2212");
  EXPECT_EQ(ascii.at("\\"), "\uFFE5");
  EXPECT_EQ(ascii.at("~"), "\u301C");
  const auto hira = Entries(kHiraganaToKatakanaTable);
  EXPECT_EQ(hira.at("\u3041"), "\u30A1");
  EXPECT_EQ(hira.at("\u3094"), "\u30F4");
  // The letter followed by a separate voiced mark gives the same katakana as the single character
  // U+3094 above.
  EXPECT_EQ(hira.at("\u3046\u309B"), "\u30F4");
  EXPECT_EQ(Entries(kKatakanaToHiraganaTable).count("\u30F5"), 0u);
}

TEST(ConversionTablesTest, LongestKeyWins) {
  std::string out;
  // U+FF8A begins both the pair and the final character: followed by U+FF9F it must convert as one
  // key, and alone at the end as the shorter one.
  ConvertByTable(kHalfWidthKatakanaToFullWidthKatakanaTable, "\uFF8A\uFF9F\uFF8A", &out);
  EXPECT_EQ(out, "\u30D1\u30CF");
  EXPECT_EQ(LongestPrefixEntry(kHiraganaToKatakanaTable, "x"), nullptr);
  // out still holds the previous result, so this also shows that empty input clears it.
  ConvertByTable(kHiraganaToKatakanaTable, "", &out);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace i18n_kenro
