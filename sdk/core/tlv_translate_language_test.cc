/*
 * Checks the language-code functions against fixed samples: the supported list, the normaliser
 * that turns aliases into listed codes, and the mapping from a listed code to the internal one.
 */
#include "sdk/core/tlv_translate_language.h"

#include <optional>
#include <string>

#include "gtest/gtest.h"

namespace {

TEST(TLVTranslateLanguageTest, SupportsExactlyTheFiftyNineCodes) {
  const auto& all = TLVTranslateAllLanguages();
  EXPECT_EQ(all.size(), 59u);
  for (const char* code : {"af", "en", "he", "ht", "id", "no", "zh"}) EXPECT_TRUE(all.count(code));
  for (const char* code : {"iw", "in", "nb", "EN", "zh-TW", ""}) EXPECT_FALSE(all.count(code));
}

TEST(TLVTranslateLanguageTest, NormalizesAliasesAndRejectsOtherSpellings) {
  const struct {
    const char* code;
    // Empty braces in the table stand for no value, so those rows expect the code to be rejected.
    std::optional<std::string> normalized;
  } cases[] = {
      {"iw", "he"}, {"he", "he"}, {"in", "id"},          {"nb", "no"},       {"no", "no"},
      {"de", "de"}, {"EN", {}},   {"zh-TW", {}},         {"zh_TW", {}},      {"", {}},
      {"xx", {}},   {"En", {}},   {"de ", {}},           {"iw-IL", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TLVTranslateNormalizeLanguageTag(c.code), c.normalized) << '"' << c.code << '"';
  }
}

TEST(TLVTranslateLanguageTest, InternalCodes) {
  // For "he" this undoes the alias step, since "iw" normalises to "he"; "id" stays as it is
  // although "in" is its alias.
  EXPECT_EQ(TLVTranslateInternalLanguageCodeForLanguage("he"), "iw");
  EXPECT_EQ(TLVTranslateInternalLanguageCodeForLanguage("de"), "de");
  EXPECT_EQ(TLVTranslateInternalLanguageCodeForLanguage("id"), "id");
}

}  // namespace
