/*
 * Exercises the flag hooks for language codes and regions, first by direct calls and then through
 * Abseil's own flag registry, and checks the memory estimate. The direct tests reuse one variable
 * across several parses, so the order of the steps matters: each starts from the value and the
 * error text that the step before left behind.
 */
#include "i18n/identifiers/language_code_flags.h"

#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/identifiers/language_code_converter.h"

// Abseil finds the hooks by argument-dependent lookup. The list type is a std::vector, so it is
// the element type, LanguageCode, that brings in their namespace.
ABSL_FLAG(i18n_identifiers::LanguageCodeList, test_flag_languages, {},
          "Languages of the flag hook test.");
ABSL_FLAG(i18n_identifiers::LanguageCode, test_flag_language,
          i18n_identifiers::LanguageCode::UNDEFINED(), "A language of the flag hook test.");

namespace i18n_identifiers {
namespace {

LanguageCode FlagTestCode(absl::string_view text) {
  return LanguageCodeConverter::GetSingleton()->FromOther(text);
}

std::vector<std::string> FlagTestTexts(const LanguageCodeList& list) {
  std::vector<std::string> texts;
  for (const LanguageCode& code : list) texts.emplace_back(code.ToString());
  return texts;
}

TEST(LanguageCodeFlagsTest, LanguageCodes) {
  std::string error;
  LanguageCode code = LanguageCode::ROOT();
  EXPECT_TRUE(AbslParseFlag("EN_us", &code, &error));
  EXPECT_EQ(code.ToString(), "en-US");
  // The code holds en-US at this point, so the next check shows that UNDEFINED was really stored,
  // and the empty error shows that it was no failure.
  EXPECT_TRUE(AbslParseFlag("und", &code, &error));
  EXPECT_EQ(code, LanguageCode::UNDEFINED());
  EXPECT_EQ(error, "");
  // A recognisable value, to show that the failed parse leaves it alone.
  code = FlagTestCode("fr");
  EXPECT_FALSE(AbslParseFlag("!!", &code, &error));
  EXPECT_EQ(error, "Can't convert '!!' to a valid language code. ");
  EXPECT_EQ(code.ToString(), "fr");

  LanguageCodeList list;
  // The hooks append to the error, so the old message must go before a new one can be compared
  // exactly.
  error.clear();
  EXPECT_TRUE(AbslParseFlag(" en , fr-CA", &list, &error));
  EXPECT_THAT(FlagTestTexts(list), ::testing::ElementsAre("en", "fr-CA"));
  EXPECT_TRUE(AbslParseFlag("en,, ,de", &list, &error));
  EXPECT_THAT(FlagTestTexts(list), ::testing::ElementsAre("en", "de"));
  EXPECT_EQ(AbslUnparseFlag(list), "en,de");
  // Parsing stops at the second item. "en" stays, and the previous contents are gone.
  EXPECT_FALSE(AbslParseFlag("en,!!", &list, &error));
  EXPECT_EQ(error, "Can't convert '!!' to a valid language code. ");
  EXPECT_THAT(FlagTestTexts(list), ::testing::ElementsAre("en"));
  // A default-constructed view has a null data pointer, and it empties the list, which held "en".
  EXPECT_TRUE(AbslParseFlag(absl::string_view(), &list, &error));
  EXPECT_THAT(list, ::testing::IsEmpty());
  EXPECT_EQ(AbslUnparseFlag(FlagTestCode("zh-TW")), "zh-TW");
}

TEST(LanguageCodeFlagsTest, Regions) {
  std::string error;
  RegionCode region;
  EXPECT_TRUE(AbslParseFlag("uk", &region, &error));
  EXPECT_EQ(region.ToString(), "GB");
  EXPECT_TRUE(AbslParseFlag("ZZ", &region, &error));
  EXPECT_EQ(region, RegionCode());
  EXPECT_EQ(error, "");
  region = RegionCode::FromChars("FR");
  EXPECT_FALSE(AbslParseFlag("U1", &region, &error));
  EXPECT_EQ(error, "Can't convert 'U1' to a valid region code. ");
  EXPECT_EQ(region.ToString(), "FR");
  error.clear();
  EXPECT_FALSE(AbslParseFlag("QQ", &region, &error));
  EXPECT_EQ(error, "Can't convert 'QQ' to a valid region code. ");

  std::vector<RegionCode> regions;
  error.clear();
  EXPECT_TRUE(AbslParseFlag(" us, 419 ,de", &regions, &error));
  EXPECT_EQ(AbslUnparseFlag(regions), "US,419,DE");
  // "de" is valid but comes after the failing item, so it is never reached.
  EXPECT_FALSE(AbslParseFlag("us,U1,de", &regions, &error));
  EXPECT_EQ(AbslUnparseFlag(regions), "US");
  EXPECT_EQ(AbslUnparseFlag(RegionCode::FromChars("BR")), "BR");
}

TEST(LanguageCodeFlagsTest, WorkAsAbseilFlags) {
  // Restores the flag values when the test ends, so the settings below don't leak into other
  // tests.
  absl::FlagSaver saver;
  std::string error;
  // The name must match the ABSL_FLAG definition above, as the lookup happens at run time.
  absl::CommandLineFlag* flag = absl::FindCommandLineFlag("test_flag_languages");
  ASSERT_NE(flag, nullptr);
  EXPECT_TRUE(flag->ParseFrom("zh_hant_tw, he", &error)) << error;
  EXPECT_THAT(FlagTestTexts(absl::GetFlag(FLAGS_test_flag_languages)),
              ::testing::ElementsAre("zh-Hant-TW", "iw"));
  EXPECT_EQ(flag->CurrentValue(), "zh-Hant-TW,iw");
  EXPECT_FALSE(flag->ParseFrom("en,??", &error));

  absl::SetFlag(&FLAGS_test_flag_language, FlagTestCode("pt-BR"));
  EXPECT_EQ(absl::FindCommandLineFlag("test_flag_language")->CurrentValue(), "pt-BR");
}

TEST(LanguageCodeFlagsTest, EstimateMemoryOwned) {
  // Language, script and region fit inline, so just the 16 bytes of the object count.
  EXPECT_EQ(EstimateMemoryOwned(FlagTestCode("zh-Hant-TW")), 16u);
  // 88, the text with its NUL, 24 for the variant.
  EXPECT_EQ(EstimateMemoryOwned(FlagTestCode("de-DE-1901")), 88u + 11 + 24);
  // Two options.
  const LanguageCode options = FlagTestCode("en-u-ca-gregory-nu-latn");
  // The length is taken from the code itself, since its canonical text is what is stored.
  EXPECT_EQ(EstimateMemoryOwned(options), 88u + options.ToString().size() + 1 + 2 * 40);
  // A transform language with its own estimate, and one transform option.
  const LanguageCode transform = FlagTestCode("en-t-ja-m0-ungegn");
  EXPECT_EQ(EstimateMemoryOwned(transform),
            88u + transform.ToString().size() + 1 + 40 + EstimateMemoryOwned(FlagTestCode("ja")));
}

}  // namespace
}  // namespace i18n_identifiers
