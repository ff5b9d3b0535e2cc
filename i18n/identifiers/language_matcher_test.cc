/*
 * Tests LanguagePriorityList and LanguageMatcher together, since the matcher takes its supported
 * and wanted languages from such lists. The list tests feed in Accept-Language text or single
 * codes and compare the printed list, which shows order and weights at once. The matcher tests
 * build a matcher from a list or a Builder, ask for languages with and without a close relative,
 * and compare the printed answer. Expected matches and score bounds rest on ICU's
 * language-matching data, expected defaults on the Builder's settings.
 */
#include "i18n/identifiers/language_matcher.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/identifiers/language_code_converter.h"
#include "i18n/identifiers/language_priority_list.h"

namespace i18n_identifiers {
namespace {

LanguageCode MatcherTestCode(absl::string_view text) {
  return LanguageCodeConverter::GetSingleton()->FromOther(text);
}

std::string MatcherTestText(const std::optional<LanguageCode>& code) {
  return code.has_value() ? std::string(code->ToString()) : "<none>";
}

TEST(LanguagePriorityListTest, ParsesAcceptLanguageText) {
  struct Case {
    const char* text;
    const char* parsed;  // ToString of the list
  };
  // "*" is no language code and disappears. q=0 and weights outside (0, 1] leave the code out.
  // Blanks around ";" and "=" are allowed, and the empty piece between two commas is dropped. In
  // "en, fr, en;q=0.3" the second en removes the first and goes to the end. "xx-!!" disappears
  // while "UND" stays, because only a spelled-out und may give the undefined code.
  const Case cases[] = {
      {"fr-CH, fr;q=0.9, en;q=0.8, de;q=0.7, *;q=0.5", "fr-CH, fr;q=0.9, en;q=0.8, de;q=0.7"},
      {"english, Deutsch;q=0.5", "en, de;q=0.5"},
      {"en;q=0, fr", "fr"},
      {"en, fr, en;q=0.3", "fr, en;q=0.3"},
      {" en-us ;  q = 0.25 ,, ZH_tw", "en-US;q=0.25, zh-TW"},
      {"en;q=1.5, fr;q=-1, de;q=0.5", "de;q=0.5"},
      // A weight that is not a number: the whole piece is taken as a code.
      {"en;q=abc, it", "it"},
      {"UND, xx-!!, italian", "und, it"},
      {"", ""},
      {",,,", ""},
  };
  for (const Case& c : cases) {
    LanguagePriorityList list;
    list.AddLangListString(c.text);
    EXPECT_EQ(list.ToString(), c.parsed) << c.text;
  }

  LanguagePriorityList list;
  list.AddLangListString("en, fr, en;q=0.3");
  // The weights are compared exactly, which works because the parsed text 0.3 and the literal 0.3
  // give the same nearest double.
  const LanguageWeightPairList expected = {{MatcherTestCode("fr"), 1.0},
                                           {MatcherTestCode("en"), 0.3}};
  EXPECT_EQ(list.GetList(), expected);
}

TEST(LanguagePriorityListTest, TryParsingKeepsWhatParsed) {
  LanguagePriorityList folded;
  // The second subtag has nine letters, one more than a subtag may have. With true the whole piece
  // is refused; with false the language en before the fault is kept.
  folded.AddLangListStringGeneral("en-abcdefghi, fr", true);
  EXPECT_EQ(folded.ToString(), "fr");
  LanguagePriorityList tried;
  tried.AddLangListStringGeneral("en-abcdefghi, fr", false);
  EXPECT_EQ(tried.ToString(), "en, fr");
}

TEST(LanguagePriorityListTest, AddsAndPrints) {
  LanguagePriorityList list;
  list.AddLang(MatcherTestCode("en"));
  list.AddLangAndWeight(MatcherTestCode("fr"), 0.5);
  EXPECT_EQ(list.ToString(), "en, fr;q=0.5");
  EXPECT_EQ(list.GetList().ToString(), "en, fr;q=0.5");

  list.AddLangAndWeight(MatcherTestCode("de"), 0.1);
  EXPECT_EQ(list.ToString(), "en, fr;q=0.5, de;q=0.1");
  list.AddLangAndWeight(MatcherTestCode("en"), 2.0);  // out of range: removed
  EXPECT_EQ(list.ToString(), "fr;q=0.5, de;q=0.1");

  const std::vector<LanguageCode> set = {MatcherTestCode("ja"), MatcherTestCode("fr")};
  // fr is already in the list, so it loses its weight 0.5 and moves behind ja with weight 1.
  list.AddLangSet(set);
  EXPECT_EQ(list.ToString(), "de;q=0.1, ja, fr");

  LanguagePriorityList other;
  other.AddLangAndWeight(MatcherTestCode("de"), 0.75);
  list.AddLangPriorityList(other);
  EXPECT_EQ(list.ToString(), "ja, fr, de;q=0.75");
}

TEST(LanguageMatcherBuilderTest, SupportedLanguagesByDescendingWeight) {
  LanguagePriorityList list;
  list.AddLangAndWeight(MatcherTestCode("ar"), 0.5);
  list.AddLangAndWeight(MatcherTestCode("bg"), 1.0);
  list.AddLangAndWeight(MatcherTestCode("ca"), 0.5);
  LanguageMatcher::Builder builder;
  builder.SetSupportedLanguagesFromPriorityList(list);
  EXPECT_THAT(builder.supported_languages(),
              ::testing::ElementsAre(MatcherTestCode("bg"), MatcherTestCode("ar"),
                                     MatcherTestCode("ca")));
  EXPECT_EQ(builder.ToDebugString(), "LanguageMatcher::Builder(supported=[bg, ar, ca])");
  builder.SetDefaultLanguage(MatcherTestCode("ar")).SetDirection(1);
  EXPECT_EQ(builder.ToDebugString(),
            "LanguageMatcher::Builder(supported=[bg, ar, ca] default=ar only-two-way)");
}

TEST(LanguageMatcherTest, MatchesWithTheFirstSupportedAsDefault) {
  LanguagePriorityList list;
  // The weights are all 1, so the order stays as given: und gets index 0 and becomes the default,
  // en 1, fr 2.
  list.AddLangSet(std::vector<LanguageCode>{LanguageCode::UNDEFINED(), MatcherTestCode("en"),
                                            MatcherTestCode("fr"), MatcherTestCode("pt"),
                                            MatcherTestCode("zh-Hant")});
  const LanguageMatcher matcher(list);
  const std::pair<const char*, const char*> cases[] = {
      {"en-GB", "en"},   {"fr-CA", "fr"},      {"pt-BR", "pt"},
      {"zh-TW", "zh-Hant"}, {"ja", "und"},     {"en", "en"},
  };
  for (const auto& [desired, best] : cases) {
    EXPECT_EQ(MatcherTestText(matcher.GetBestMatchForLang(MatcherTestCode(desired))), best)
        << desired;
  }
  EXPECT_EQ(matcher.GetBestSupportedIndexForLang(MatcherTestCode("fr-BE")), 2);
  // The index reports the missing match itself; the default und, although supported at index 0,
  // does not replace -1.
  EXPECT_EQ(matcher.GetBestSupportedIndexForLang(MatcherTestCode("ja")), -1);
  // The default answers only after the whole list has failed, so the unmatched ja does not stop fr
  // at 0.5 from winning over en at 0.4.
  EXPECT_EQ(MatcherTestText(matcher.GetBestMatchForLangListString("ja, fr;q=0.5, en;q=0.4")),
            "fr");
  EXPECT_EQ(MatcherTestText(matcher.GetBestMatchForLangListString("ja;q=0.9, ko")), "und");

  LanguagePriorityList desired;
  desired.AddLangAndWeight(MatcherTestCode("en"), 0.2);
  desired.AddLangAndWeight(MatcherTestCode("pt-PT"), 0.8);
  EXPECT_EQ(MatcherTestText(matcher.GetBestMatchForLangPriorityList(desired)), "pt");

  EXPECT_TRUE(matcher.IsMatch(MatcherTestCode("en-GB"), MatcherTestCode("en")));
  EXPECT_FALSE(matcher.IsMatch(MatcherTestCode("ja"), MatcherTestCode("en")));
}

TEST(LanguageMatcherTest, DefaultAnswerFollowsTheBuilder) {
  const std::vector<LanguageCode> supported = {MatcherTestCode("en"), MatcherTestCode("fr")};
  const LanguageCode ja = MatcherTestCode("ja");

  LanguageMatcher::Builder plain;
  plain.SetSupportedLanguages(supported);
  EXPECT_EQ(MatcherTestText(LanguageMatcher(plain).GetBestMatchForLang(ja)), "en");

  LanguageMatcher::Builder no_default;
  no_default.SetSupportedLanguages(supported).SetUseDefault(false);
  EXPECT_EQ(MatcherTestText(LanguageMatcher(no_default).GetBestMatchForLang(ja)), "<none>");

  LanguageMatcher::Builder with_default;
  with_default.SetSupportedLanguages(supported).SetDefaultLanguage(MatcherTestCode("fr"));
  EXPECT_EQ(MatcherTestText(LanguageMatcher(with_default).GetBestMatchForLang(ja)), "fr");
  // This only withdraws the first supported language as default; one set with SetDefaultLanguage
  // still answers.
  with_default.SetUseDefault(false);
  EXPECT_EQ(MatcherTestText(LanguageMatcher(with_default).GetBestMatchForLang(ja)), "fr");

  // Defaults are on here, yet without supported languages there is no first one to fall back on.
  LanguageMatcher::Builder empty;
  EXPECT_EQ(MatcherTestText(LanguageMatcher(empty).GetBestMatchForLang(ja)), "<none>");

  // Moving keeps the answers.
  LanguageMatcher moved(std::move(plain));
  LanguageMatcher target = std::move(moved);
  EXPECT_EQ(MatcherTestText(target.GetBestMatchForLang(MatcherTestCode("fr-CH"))), "fr");
}

TEST(LanguageMatcherTest, SettingsReachIcu) {
  // Two-way only: a one-way fallback (Swiss German understood as German)
  // does not count.
  LanguageMatcher::Builder builder;
  builder.SetSupportedLanguages({MatcherTestCode("de")}).SetUseDefault(false);
  EXPECT_EQ(MatcherTestText(LanguageMatcher(builder).GetBestMatchForLang(MatcherTestCode("gsw"))),
            "de");
  builder.SetDirection(1);
  EXPECT_EQ(MatcherTestText(LanguageMatcher(builder).GetBestMatchForLang(MatcherTestCode("gsw"))),
            "<none>");

  // A maximum distance as close as en-US to en-GB excludes en for fr.
  LanguageMatcher::Builder close;
  close.SetSupportedLanguages({MatcherTestCode("en"), MatcherTestCode("de")})
      .SetUseDefault(false)
      .SetMaxDistance(MatcherTestCode("en-US"), MatcherTestCode("en-GB"));
  EXPECT_EQ(MatcherTestText(LanguageMatcher(close).GetBestMatchForLang(MatcherTestCode("en-AU"))),
            "en");
  // gsw reached de in the first part of this test. The direction is again 0, so only the distance
  // limit can refuse it here.
  EXPECT_EQ(MatcherTestText(LanguageMatcher(close).GetBestMatchForLang(MatcherTestCode("gsw"))),
            "<none>");
}

TEST(LanguageMatcherTest, MatchScores) {
  EXPECT_EQ(LanguageMatcher::Match(MatcherTestCode("en"), MatcherTestCode("en")), 1.0);
  const double en_gb = LanguageMatcher::Match(MatcherTestCode("en-GB"), MatcherTestCode("en"));
  const double ja = LanguageMatcher::Match(MatcherTestCode("ja"), MatcherTestCode("en"));
  // Bounds instead of exact scores let the test survive small changes in ICU's distances.
  EXPECT_GT(en_gb, 0.9);
  EXPECT_LT(en_gb, 1.0);
  EXPECT_LT(ja, 0.5);
}

}  // namespace
}  // namespace i18n_identifiers
