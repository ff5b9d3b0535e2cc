/*
 * Checks the language table against the global one of i18n/languages, then exercises look-ups in
 * both directions and the fatal bounds check. Expected languages are written as plain numbers,
 * which are also row positions, so a shifted row makes these tests fail. The By... helpers turn a
 * look-up's result and output into one value for ExpectLookUp.
 */
#include "nlp/common/languages.h"

#include <string>

#include "gtest/gtest.h"
#include "i18n/languages/language_utils.h"

namespace kestrin_nlp {
namespace {

using i18n::languages::Language;

struct LookUp {
  bool found;
  int value;
};

// Starting from ENGLISH, which is 0, exposes a miss that fails to write the output, because a miss
// must give 26.
LookUp ByName(absl::string_view text) {
  Language l = i18n::languages::ENGLISH;
  const bool found = Languages::LanguageFromName(text, &l);
  return {found, l};
}
LookUp ByCode(absl::string_view text) {
  Language l = i18n::languages::ENGLISH;
  const bool found = Languages::LanguageFromCode(text, &l);
  return {found, l};
}
LookUp ByCodeOrName(absl::string_view text) {
  Language l = i18n::languages::ENGLISH;
  const bool found = Languages::LanguageFromCodeOrName(text, &l);
  return {found, l};
}

void ExpectLookUp(LookUp got, bool found, int value, absl::string_view text) {
  EXPECT_EQ(got.found, found) << text;
  EXPECT_EQ(got.value, value) << text;
}

TEST(KestrinLanguagesTest, MapsHoldTheTable) {
  EXPECT_EQ(Languages::LanguageTable().size(), 183u);
  EXPECT_EQ(Languages::CodeToLang().size(), 334u);
  // One name for each of the 183 rows, plus the alias "chinese_t".
  EXPECT_EQ(Languages::NameToLang().size(), 184u);
  for (int v = 0; v < Languages::kNumEntries; ++v) {
    const auto language = static_cast<Language>(v);
    const Languages::LanguageEntry& row = Languages::LanguageTable()[v];
    EXPECT_EQ(row.language, language);
    // The same rows as the global table.
    EXPECT_EQ(row.name, ::LanguageName(language)) << v;
    EXPECT_EQ(Languages::LanguageCode(language), ::LanguageCode(language)) << v;
    // The global table answers " invalid_language_code" for an absent code.
    EXPECT_EQ(row.iso_639_1.empty() ? ::invalid_language_code() : row.iso_639_1,
              ::LanguageCodeISO639_1(language)) << v;
    EXPECT_EQ(row.iso_639_2.empty() ? ::invalid_language_code() : row.iso_639_2,
              ::LanguageCodeISO639_2(language)) << v;
    // Looking each name up again shows that no other row or alias has taken its key.
    ExpectLookUp(ByName(row.name), true, v, row.name);
  }
}

TEST(KestrinLanguagesTest, LooksUpNamesAndCodes) {
  for (const char* name : {"ENGLISH", "English", "english"}) ExpectLookUp(ByName(name), true, 0, name);
  for (const char* code : {"EN", "en", "eng"}) ExpectLookUp(ByCode(code), true, 0, code);
  // The second spelling matches the row's own name; the other two reach the alias.
  for (const char* name : {"chinese_t", "ChineseT", "CHINESE_T"}) {
    ExpectLookUp(ByName(name), true, 69, name);
  }
  for (const char* code : {"zh-TW", "ZH-TW"}) ExpectLookUp(ByCode(code), true, 69, code);
  // These are further codes of rows that also have an ISO code, so they are not keys. "zh-TW"
  // above is found because its row has none.
  for (const char* text : {"zh-CN", "he", "nb", "fil", "in", "jv", "ji", "sr-Latn", "ro-MD"}) {
    ExpectLookUp(ByCode(text), false, 26, text);
    ExpectLookUp(ByName(text), false, 26, text);
    ExpectLookUp(ByCodeOrName(text), false, 26, text);
  }
  // The value equals that of a miss, so only the flag tells them apart.
  ExpectLookUp(ByCode("un"), true, 26, "un");
  ExpectLookUp(ByName("Unknown"), true, 26, "Unknown");
  ExpectLookUp(ByCode("ut"), true, 25, "ut");
  // "ga" is a code for 30 and a name for 167; the combined look-up prefers the code. "twi" and
  // "ewe" give the same language either way.
  ExpectLookUp(ByCode("ga"), true, 30, "ga");
  ExpectLookUp(ByCodeOrName("ga"), true, 30, "ga");
  ExpectLookUp(ByName("ga"), true, 167, "ga");
  ExpectLookUp(ByCodeOrName("twi"), true, 90, "twi");
  ExpectLookUp(ByName("twi"), true, 90, "twi");
  ExpectLookUp(ByCodeOrName("ewe"), true, 166, "ewe");
  ExpectLookUp(ByCodeOrName("Japanese"), true, 8, "Japanese");
  ExpectLookUp(ByCodeOrName(""), false, 26, "");
  ExpectLookUp(ByCodeOrName(" en"), false, 26, " en");
  // Only ASCII letters change case.
  ExpectLookUp(ByName("ENGLİSH"), false, 26, "ENGLİSH");
  // The global table knows more codes than this one.
  Language global;
  EXPECT_TRUE(::LanguageFromCodeOrName("he", &global));
}

TEST(KestrinLanguagesTest, NamesAndPreferredCodes) {
  // Covers each level of the preference: "iw" is a two-letter code, "chr" a three-letter one and
  // "pt-PT" a further code.
  const std::pair<int, const char*> codes[] = {
      {6, "iw"}, {16, "zh"}, {69, "zh-TW"}, {107, "chr"}, {92, "sh"}, {25, "ut"},
      {182, "war"}, {81, "pt-PT"},
  };
  for (const auto& [value, code] : codes) {
    EXPECT_EQ(Languages::LanguageCode(static_cast<Language>(value)), code) << value;
  }
  EXPECT_EQ(Languages::LanguageName(static_cast<Language>(69)), "ChineseT");
  EXPECT_EQ(Languages::LanguageName(static_cast<Language>(182)), "WARAY_PHILIPPINES");
  // The same object on every call.
  EXPECT_EQ(&Languages::LanguageName(static_cast<Language>(8)),
            &Languages::LanguageName(static_cast<Language>(8)));
}

TEST(KestrinLanguagesDeathTest, ValuesBeyondTheTableAreFatal) {
  // 183 is the first value past the last row. The expected text is the condition as written in
  // Row, so renaming either operand there breaks this match.
  EXPECT_DEATH(Languages::LanguageName(static_cast<Language>(183)), "l < kNumEntries");
  EXPECT_DEATH(Languages::LanguageCode(static_cast<Language>(183)), "l < kNumEntries");
}

}  // namespace
}  // namespace kestrin_nlp
