/*
 * Checks the four ways to load an IcuRewrite, what remains after a failed load, and the ICU model
 * that the registry builds. Several tests reload one object on purpose, because replacing or
 * keeping the held transliterator is part of what they check. Expected texts are chosen so that
 * they differ between rule sets, which shows which one actually ran.
 */
#include "nlp/quend/translit/api/icu_rewrite.h"

#include <memory>
#include <string>

#include "absl/status/status.h"
#include "file/memfile/memfile.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/quend/translit/api/translit_model.h"
#include "nlp/quend/translit/api/uniform_model.h"
#include "testing/fixtures/log_capture.h"
#include "unicode/translit.h"

namespace translit {
namespace api {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;

// An error becomes text in angle brackets, so a comparison fails with the status in its message
// instead of reading a missing value.
std::string Rewritten(const IcuRewrite& rewrite, const std::string& text) {
  absl::StatusOr<std::string> out = rewrite.Rewrite(text);
  return out.ok() ? *out : "<" + out.status().ToString() + ">";
}

TEST(IcuRewrite, LanguageChoosesItsIdList) {
  IcuRewrite rewrite;
  ASSERT_TRUE(rewrite.LoadLanguage("ru").ok());
  EXPECT_EQ(Rewritten(rewrite, "щука"), "shchuka");
  EXPECT_EQ(Rewritten(rewrite, "Юрий"), "Yuriy");
  ASSERT_TRUE(rewrite.LoadLanguage("yue").ok());
  EXPECT_EQ(Rewritten(rewrite, "香港"), "hoeng1 gong2");
  // The word-list files register when a language's id list first names them.
  ASSERT_TRUE(rewrite.LoadLanguage("ko").ok());
  // Two steps show here: the Hanja become the Hangul 은행, which is then romanised. Any-Latin alone
  // would read the characters as Chinese.
  EXPECT_EQ(Rewritten(rewrite, "銀行"), "eunhaeng");
  ASSERT_TRUE(rewrite.LoadLanguage("zh").ok());
  // The character 行 has several readings; "háng" rather than "xíng" shows that the word was taken
  // as a whole.
  EXPECT_EQ(Rewritten(rewrite, "银行"), "yínháng");
  // The exact count makes this test fail when a custom id is added or dropped, so the number has
  // to change along with the list.
  ASSERT_EQ(i18n_translit::ICUTransliteration::CustomIds().size(), 27u);
  for (const char* id : i18n_translit::ICUTransliteration::CustomIds()) {
    UErrorCode err = U_ZERO_ERROR;
    UParseError parse_error = {};
    // The ids are opened through ICU itself, which proves that they are registered there and not
    // merely listed.
    std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
        icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, parse_error, err));
    EXPECT_TRUE(U_SUCCESS(err) && t != nullptr) << id;
  }
  ASSERT_NE(IcuIdsForLanguage("ne"), nullptr);
  EXPECT_EQ(*IcuIdsForLanguage("ne"), *IcuIdsForLanguage("mr"));
}

TEST(IcuRewrite, UnknownLanguageFallsBackToAnyLatin) {
  // The upper-case "RU" is as unknown as the empty code, because the table is searched for the
  // exact string.
  for (const std::string language : {"RU", ""}) {
    IcuRewrite rewrite;
    LogCapture log;
    ASSERT_TRUE(rewrite.LoadLanguage(language).ok());
    EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo),
                Contains("No ICU translit ID available for language: '" + language +
                         "'. Using the generic rule 'Any-Latin' for romanization."));
    // The generic rule gives "ŝuka" where the Russian list gives "shchuka", so the output confirms
    // the fallback as well as the log does.
    EXPECT_EQ(Rewritten(rewrite, "щука"), "ŝuka");
  }
}

TEST(IcuRewrite, FailedLoadsKeepTheEarlierTransliteration) {
  IcuRewrite rewrite;
  EXPECT_EQ(rewrite.Rewrite("x").status().code(), absl::StatusCode::kFailedPrecondition);
  ASSERT_TRUE(rewrite.LoadLanguage("ru").ok());

  // The first rule is valid and the open bracket after it is not; the text is rejected as a whole.
  const absl::Status rules = rewrite.LoadRules("a > b; [");
  EXPECT_FALSE(rules.ok());
  EXPECT_THAT(rules.message(), HasSubstr("Error: "));

  // Any-Latin exists, but the unknown id before it is enough to fail the list.
  const absl::Status ids = rewrite.LoadIds("No-Such-Script; Any-Latin");
  EXPECT_EQ(ids.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(ids.message(),
              HasSubstr("Could not init ICU transliterator with the ID list string: "
                        "No-Such-Script; Any-Latin"));

  EXPECT_EQ(rewrite.LoadFile("/memfile/icu_rewrite_test/missing.txt").code(),
            absl::StatusCode::kNotFound);
  // After three failed loads of different kinds, the Russian rules from the start still answer.
  EXPECT_EQ(Rewritten(rewrite, "щука"), "shchuka");
}

TEST(IcuRewrite, RulesFromTextOrFile) {
  IcuRewrite rewrite;
  ASSERT_TRUE(rewrite.LoadRules("a > b;").ok());
  EXPECT_EQ(Rewritten(rewrite, "banana"), "bbnbnb");
  RegisteredMemFile file("/memfile/icu_rewrite_test/rules.txt", "n > m;", DISALLOW_MMAP);
  ASSERT_TRUE(rewrite.LoadFile("/memfile/icu_rewrite_test/rules.txt").ok());
  // The letter "a" is left alone this time, so the rules from the file have replaced "a > b;"
  // rather than joined it.
  EXPECT_EQ(Rewritten(rewrite, "banana"), "bamama");
  // The custom ids resolve inside rules once registered.
  ASSERT_TRUE(rewrite.LoadIds("Russian-Latin_BGNsorvikfix").ok());
  EXPECT_EQ(Rewritten(rewrite, "тс"), "ts");
}

TEST(ICUTranslitModel, RomanisesThroughTheRegistry) {
  // A superset is asked for because other model kinds may be linked in and registered too.
  EXPECT_THAT(TranslitModelRegisterer::GetNames(),
              IsSupersetOf({"FSTTranslitModel", "ICUTranslitModel"}));
  auto model =
      ModelBuilder().SetLanguage("ru").SetMethodType(METHOD_ICU).SetService("").Build();
  ASSERT_TRUE(model.ok()) << model.status();
  EXPECT_EQ((*model)->GetTransliteration("щука"), "shchuka");
  EXPECT_EQ((*model)->GetTransliteration(""), "");
}

}  // namespace
}  // namespace api
}  // namespace translit
