/*
 * Pins the LangId pair table from both sides: a pair turned into its class id, an id turned back
 * into its pair, and the lists a language or a script yields. Spot checks fix the numbers
 * themselves, since a reordered table could still agree with itself and pass the round trips. The
 * block table and the fatal range checks have tests of their own. Lists of languages are compared
 * by code, through LanguageCode, so that a failure prints something readable.
 */
#include "i18n/langid/unicode/lang_id.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/languages/language_utils.h"

namespace {

using i18n::languages::Language;
using ::testing::ElementsAre;
namespace lang = i18n::languages;

// Order is kept, because the callers compare with ElementsAre, which checks position as well as
// content.
std::vector<std::string> LangIdTestCodes(const std::vector<Language>& languages) {
  std::vector<std::string> codes;
  for (const Language language : languages) codes.push_back(LanguageCode(language));
  return codes;
}

TEST(LangIdTest, ClassidsOfPairs) {
  EXPECT_EQ(LangId::ScriptAndLanguageClassSize(), 174);
  EXPECT_EQ(LangId::ScriptAndLanguageToClassid(UScript_Han, lang::JAPANESE), 10);
  EXPECT_EQ(LangId::ScriptAndLanguageToClassid(UScript_Cyrillic, lang::ENGLISH), -1);
  EXPECT_EQ(LangId::ScriptAndLanguageToClassid(UScript_Latin, lang::UNKNOWN_LANGUAGE), -1);
  // A number outside the enum is answered with -1 here, while IsLanguageScriptCompatible dies on
  // one.
  EXPECT_EQ(LangId::ScriptAndLanguageToClassid(UScript_Latin, static_cast<Language>(500)), -1);

  // Class ids of the table, named by language code, spread over its length.
  struct Row {
    int classid;
    const char* code;
    UnicodeScript script;
  };
  // A language with several scripts takes neighbouring ids: Japanese holds 8, 9 and, by the check
  // above, 10.
  const Row kRows[] = {
      {0, "en", UScript_Latin},        {6, "iw", UScript_Hebrew},
      {8, "ja", UScript_Katakana},     {9, "ja", UScript_Hiragana},
      {12, "ko", UScript_Han},         {19, "zh", UScript_Han},
      {31, "sr", UScript_Cyrillic},    {71, "zh-TW", UScript_Han},
      {72, "zh-TW", UScript_Bopomofo}, {77, "uz", UScript_Arabic},
      {81, "az", UScript_Cyrillic},    {109, "mn", UScript_Cyrillic},
      {116, "my", UScript_Myanmar},    {122, "sit-NP", UScript_Devanagari},
      {134, "tg", UScript_Arabic},     {155, "iu", UScript_Canadian_Aboriginal},
      {169, "za", UScript_Han},        {173, "gv", UScript_Latin},
  };
  for (const Row& row : kRows) {
    // Out-of-range start values, so a call that returned true without writing would fail the
    // comparisons below.
    UnicodeScript script = UScript_NUM_SCRIPTS;
    Language language = lang::NUM_LANGUAGES;
    ASSERT_TRUE(LangId::ScriptAndLanguageFromClassid(row.classid, &script, &language));
    EXPECT_EQ(LanguageCode(language), std::string(row.code)) << row.classid;
    EXPECT_EQ(script, row.script) << row.classid;
    EXPECT_EQ(LangId::ScriptAndLanguageToClassid(script, language), row.classid);
  }

  // Valid values this time: both ids lie just outside 0..173, and a refused call must leave these
  // as they were.
  UnicodeScript script = UScript_Thai;
  Language language = lang::THAI;
  EXPECT_FALSE(LangId::ScriptAndLanguageFromClassid(174, &script, &language));
  EXPECT_FALSE(LangId::ScriptAndLanguageFromClassid(-1, &script, &language));
  EXPECT_EQ(script, UScript_Thai);
  EXPECT_EQ(language, lang::THAI);
}

TEST(LangIdTest, EveryPairRoundTripsAndLanguagesHoldTheirRanges) {
  int total = 0;
  for (int l = 0; l < lang::NUM_LANGUAGES; ++l) {
    std::vector<UnicodeScript> scripts;
    const int count = LangId::ScriptsFromLanguage(static_cast<Language>(l), &scripts);
    ASSERT_EQ(count, static_cast<int>(scripts.size()));
    for (const UnicodeScript script : scripts) {
      EXPECT_TRUE(LangId::IsLanguageScriptCompatible(static_cast<Language>(l), script));
    }
    // Values 0..159 without the two unknown ones leave 158 languages, which share the 174 pairs.
    if (l == lang::TG_UNKNOWN_LANGUAGE || l == lang::UNKNOWN_LANGUAGE || l >= 160) {
      EXPECT_EQ(count, 0) << l;
    } else {
      EXPECT_GE(count, 1) << l;
    }
    total += count;
  }
  EXPECT_EQ(total, 174);
  // Each id decodes to a pair that encodes back to the same id, so no two ids can share a pair.
  for (int classid = 0; classid < 174; ++classid) {
    UnicodeScript script;
    Language language;
    ASSERT_TRUE(LangId::ScriptAndLanguageFromClassid(classid, &script, &language));
    EXPECT_EQ(LangId::ScriptAndLanguageToClassid(script, language), classid);
  }
}

TEST(LangIdTest, ScriptsAndLanguages) {
  // The leftover Thai entry must vanish, as the result replaces the contents and is not appended.
  std::vector<UnicodeScript> scripts = {UScript_Thai};
  EXPECT_EQ(LangId::ScriptsFromLanguage(lang::JAPANESE, &scripts), 3);
  EXPECT_THAT(scripts, ElementsAre(UScript_Katakana, UScript_Hiragana, UScript_Han));
  EXPECT_EQ(LangId::ScriptsFromLanguage(lang::KURDISH, nullptr), 3);
  EXPECT_EQ(LangId::ScriptsFromLanguage(lang::UNKNOWN_LANGUAGE, &scripts), 0);
  EXPECT_TRUE(scripts.empty());

  std::vector<Language> languages;
  EXPECT_EQ(LangId::LanguagesFromScript(UScript_Han, &languages), 5);
  // Class-id order: the Han pairs are 10, 12, 19, 71 and 169.
  EXPECT_THAT(LangIdTestCodes(languages), ElementsAre("ja", "ko", "zh", "zh-TW", "za"));
  EXPECT_EQ(LangId::LanguagesFromScript(UScript_Hangul, &languages), 1);
  EXPECT_THAT(LangIdTestCodes(languages), ElementsAre("ko"));
  EXPECT_EQ(LangId::LanguagesFromScript(UScript_Runic, &languages), 0);
  EXPECT_TRUE(languages.empty());
  EXPECT_THAT(LangId::ClassidsFromScript(UScript_Bopomofo), ElementsAre(72));
  EXPECT_THAT(LangId::ClassidsFromScript(UScript_Hebrew), ElementsAre(6, 99));

  EXPECT_TRUE(LangId::IsLanguageScriptCompatible(lang::SERBIAN, UScript_Latin));
  EXPECT_FALSE(LangId::IsLanguageScriptCompatible(lang::RUSSIAN, UScript_Latin));
  EXPECT_TRUE(LangId::LanguagesBelongToSameScript(lang::SERBIAN, lang::RUSSIAN));
  // Han is the link here and in the next check: ids 169 and 12 against 10 for Japanese.
  EXPECT_TRUE(LangId::LanguagesBelongToSameScript(lang::JAPANESE, lang::ZHUANG));
  EXPECT_TRUE(LangId::LanguagesBelongToSameScript(lang::JAPANESE, lang::KOREAN));
  EXPECT_FALSE(LangId::LanguagesBelongToSameScript(lang::GREEK, lang::ENGLISH));
  EXPECT_FALSE(LangId::LanguagesBelongToSameScript(lang::UNKNOWN_LANGUAGE, lang::ENGLISH));
}

TEST(LangIdTest, BlocksToScripts) {
  const auto& table = LangId::kUnicodeToScripts;
  ASSERT_EQ(table.size(), 4096u);
  // The index is the code point divided by 16, so U+4E00 is read at 0x4E0.
  EXPECT_EQ(table[0x4E0], UScript_Han);
  EXPECT_EQ(table[0x304], UScript_Hiragana);
  EXPECT_EQ(table[0], UScript_Latin);
  // The edges of runs.
  EXPECT_EQ(table[0x024], UScript_Latin);
  // Block 0x024 ends at U+024F; U+0250 opens the next one.
  EXPECT_EQ(table[0x025], UScript_Common);
  EXPECT_EQ(table[0x07B], UScript_Thaana);
  EXPECT_EQ(table[0x07C], UScript_Nko);
  EXPECT_EQ(table[0x9FB], UScript_Han);
  EXPECT_EQ(table[0x9FC], UScript_Common);
  EXPECT_EQ(table[0xD7A], UScript_Hangul);
  EXPECT_EQ(table[0xD7B], UScript_Common);
  EXPECT_EQ(table[0xFF5], UScript_Common);
  EXPECT_EQ(table[0xFF6], UScript_Katakana);
  EXPECT_EQ(table[0xFFD], UScript_Katakana);
  EXPECT_EQ(table[0xFFE], UScript_Common);
  EXPECT_EQ(table[0xFFF], UScript_Common);
}

TEST(LangIdDeathTest, ScriptOutOfRangeIsFatal) {
  // The number in each message is the first value past the range, 163 for scripts and 183 for
  // languages, so a new script or language changes this text too.
  EXPECT_DEATH(LangId::ClassidsFromScript(UScript_NUM_SCRIPTS), "Invlid script enum id: 163");
  EXPECT_DEATH(LangId::IsLanguageScriptCompatible(lang::NUM_LANGUAGES, UScript_Latin),
               "Invliad language enum :183");
}

}  // namespace
