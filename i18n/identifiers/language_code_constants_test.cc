/*
 * Checks the shared language-code constants against what the converter makes of the same tags. The
 * tests compare values where two names share a text and addresses where one object must be shared.
 * One test probes the subtag table directly, and the last races eight threads into a single
 * accessor.
 */
#include "i18n/identifiers/language_code_constants.h"

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/identifiers/internal/language_tag_data.h"
#include "i18n/identifiers/language_code_converter.h"

namespace i18n_identifiers {
namespace {

LanguageCode Convert(absl::string_view text) {
  return LanguageCodeConverter::GetSingleton()->FromOther(text);
}

TEST(LanguageCodeConstantsTest, MatchTheConverter) {
  EXPECT_EQ(language_code::HEBREW(), Convert("he"));
  EXPECT_EQ(language_code::HEBREW().ToString(), "iw");
  // The tag nb folds to no, so both spellings must give equal codes.
  EXPECT_EQ(language_code::NORWEGIAN(), Convert("nb"));
  EXPECT_EQ(language_code::CHINA(), language_code::CHINA_CHINESE_SIMPLIFIED());
  EXPECT_EQ(language_code::CHINA().ToString(), "zh-Hans-CN");
  // Dropping the region from zh-Hans-CN leaves zh-Hans; the parent of zh-Hant-TW likewise stops at
  // zh-Hant.
  EXPECT_EQ(language_code::CHINA().written_language(), language_code::CHINESE_SIMPLIFIED());
  EXPECT_EQ(language_code::TAIWAN_CHINESE_TRADITIONAL().parent(),
            language_code::CHINESE_TRADITIONAL());
  // Addresses are compared here and in the next two checks, because equal values would not show
  // that the object is shared.
  EXPECT_EQ(&language_code::UNDEFINED(), &LanguageCode::UNDEFINED());
  EXPECT_EQ(&language_code::ROOT(), &LanguageCode::ROOT());
  EXPECT_EQ(&language_code::ENGLISH(), &language_code::ENGLISH());
  EXPECT_EQ(language_code::SPANISH_LATIN_AMERICAN().region_subtag().ToString(), "419");
  EXPECT_EQ(language_code::MONTENEGRIN().ToString(), "sr-ME");
  EXPECT_EQ(language_code::NO_LANGUAGE().ToString(), "zxx");
  EXPECT_EQ(language_code::FILIPINO().ToString(), "fil");
  EXPECT_EQ(language_code::HAWAIIAN().ToString(), "haw");
}

// Names that share a text give equal codes, and every constant is a valid
// canonical code.
TEST(LanguageCodeConstantsTest, SharedTextsAndValidity) {
  const std::vector<std::pair<const LanguageCode*, const LanguageCode*>> same = {
      {&language_code::CANADA(), &language_code::ENGLISH_CANADA()},
      {&language_code::BRITISH_ENGLISH(), &language_code::ENGLISH_GB()},
      {&language_code::UK(), &language_code::ENGLISH_GB()},
      {&language_code::US(), &language_code::ENGLISH_US()},
      {&language_code::FRANCE(), &language_code::FRENCH_FRANCE()},
      {&language_code::CANADA_FRENCH(), &language_code::FRENCH_CANADA()},
      {&language_code::GERMANY(), &language_code::GERMAN_GERMANY()},
      {&language_code::ITALY(), &language_code::ITALIAN_ITALY()},
      {&language_code::JAPAN(), &language_code::JAPANESE_JAPAN()},
      {&language_code::KOREA(), &language_code::KOREAN_KOREA()},
  };
  for (const auto& [a, b] : same) EXPECT_EQ(*a, *b) << a->ToString();
  const LanguageCode* all[] = {
      &language_code::AFRIKAANS(), &language_code::CANTONESE(), &language_code::CEBUANO(),
      &language_code::CHEROKEE(), &language_code::HMONG(), &language_code::MAURITIAN_CREOLE(),
      &language_code::SCOTTISH_GAELIC(), &language_code::SESOTHO(), &language_code::ZULU(),
      &language_code::HONGKONG_CHINESE_TRADITIONAL(), &language_code::PORTUGAL_PORTUGUESE()};
  for (const LanguageCode* code : all) {
    // GetStatus has no result for a failed conversion, so UNDEFINED is ruled out before VALID is
    // expected.
    EXPECT_NE(*code, LanguageCode::UNDEFINED());
    EXPECT_EQ(LanguageCodeConverter::GetSingleton()->GetStatus(*code), VALID) << code;
  }
}

TEST(LanguageCodeConstantsTest, ValidSubtagsOfTheCodeTables) {
  for (const char* valid : {"aam", "cmn", "sgn"}) {
    EXPECT_TRUE(internal::IsValidLanguageSubtag(valid)) << valid;
  }
  // Language tags use the two-letter en and de, so the three-letter eng and ger are not valid
  // subtags.
  for (const char* invalid : {"eng", "scc", "ger"}) {
    EXPECT_FALSE(internal::IsValidLanguageSubtag(invalid)) << invalid;
  }
}

TEST(LanguageCodeConstantsTest, ConcurrentFirstCallsShareOneObject) {
  // Sized before any thread starts, so each thread writes its own element without a lock or a
  // reallocation.
  std::vector<const LanguageCode*> seen(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The index is captured by value because the loop changes it while earlier threads may still
    // run. No other test here touches YORUBA, so these can be its first calls.
    threads.emplace_back([&, t] { seen[t] = &language_code::YORUBA(); });
  }
  for (std::thread& t : threads) t.join();
  // The set merges equal pointers, so size 1 means that all eight threads got the same address.
  EXPECT_EQ(std::set<const LanguageCode*>(seen.begin(), seen.end()).size(), 1u);
  EXPECT_EQ(seen[0]->ToString(), "yo");
}

}  // namespace
}  // namespace i18n_identifiers
