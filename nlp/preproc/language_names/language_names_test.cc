/*
 * Checks the lookups from display names to codes and back, the parsing and printing of language
 * pairs, and the mapping to older codes. In the name cases the expected code passes through the
 * same normaliser and converter, so the comparison is between canonical forms and not between
 * spellings. The pair cases also capture the log, because a side that does not parse is reported
 * only by UNKNOWN_LANGUAGE and an error message, with no status to test.
 */
#include "nlp/preproc/language_names/language_names.h"

#include <string>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/identifiers/language_code_converter.h"
#include "nlp/nmt/data/language_codes.h"
#include "testing/fixtures/log_capture.h"

namespace nlp {
namespace language_names_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// The canonical code of a code text, as the converter gives it.
std::string CanonicalCodeOf(absl::string_view code) {
  // Normalises before converting, so "zh_hk" and "zh-HK" style spellings can be compared in one
  // form.
  return std::string(i18n_identifiers::LanguageCodeConverter::GetSingleton()
                         ->FromOther(nmt::data::NormalizeLanguageCode(code))
                         .ToString());
}

TEST(LanguageNamesTest, CodesOfNames) {
  struct Case {
    const char* name;
    const char* code;
  };
  const Case cases[] = {
      {"Chinese (Taiwan)", "zh-TW"},
      {"farsi", "fa"},
      {"ENGLISH", "en"},
      {"Korean", "ko"},
      {"sorani", "ckb"},
      {"SANTALI (LATIN)", "sat-Latn"},
      {"de", "de"},
      {"zh_hk", "zh-HK"},
  };
  for (const Case& c : cases) {
    const std::string code(GetLanguageCode(c.name).ToString());
    EXPECT_EQ(code, CanonicalCodeOf(c.code)) << c.name;
    // If both the name and the expected code came out as "und", the equality above would still
    // hold, so this rules that case out.
    EXPECT_NE(code, "und") << c.name;
  }
  // An unknown lower-case text is parsed as a code.
  EXPECT_EQ(GetLanguageCode("xx-yy"),
            i18n_identifiers::LanguageCodeConverter::GetSingleton()->FromOther(
                nmt::data::NormalizeLanguageCode("xx-yy")));
}

TEST(LanguageNamesTest, DisplayNamesOfCodes) {
  // This is the exact size of the name table, so adding or removing a display name means changing
  // the number here.
  EXPECT_EQ(NumDisplayLanguageNames(), 195);
  EXPECT_THAT(GetDisplayLanguageNames("ckb"), ElementsAre("central kurdish", "sorani"));
  EXPECT_THAT(GetDisplayLanguageNames("zh-cn"), ElementsAre("chinese (china)"));
  EXPECT_THAT(GetDisplayLanguageNames("zh-CN"), ElementsAre("chinese (china)"));
  EXPECT_THAT(GetDisplayLanguageNames("BM-NKOO"), ElementsAre("bambara (n'ko script)"));
  // The expected value is one display name with a comma inside it, not two names.
  EXPECT_THAT(GetDisplayLanguageNames("bal"), ElementsAre("balochi, baluchi"));
  EXPECT_THAT(GetDisplayLanguageNames("xx"), IsEmpty());
}

TEST(LanguageNamesTest, LanguagePairs) {
  using i18n::languages::ENGLISH;
  using i18n::languages::FRENCH;
  using i18n::languages::UNKNOWN_LANGUAGE;
  LogCapture log;
  EXPECT_THAT(GetLanguagePairFromString("en-fr", "-"), Pair(ENGLISH, FRENCH));
  EXPECT_THAT(GetLanguagePairFromNames("French", "en"), Pair(FRENCH, ENGLISH));
  // A pair that parses must log nothing, so an empty log here separates success from a quiet
  // fallback.
  EXPECT_THAT(log.Messages(), IsEmpty());

  EXPECT_THAT(GetLanguagePairFromString("en-nolang", "-"), Pair(ENGLISH, UNKNOWN_LANGUAGE));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Could not parse target language \"nolang\" (6 bytes)"));
  // The matchers below compare the whole list of errors, so the message of the previous call has
  // to be cleared first.
  log.Clear();
  // Cutting "en--fr" at "-" gives three pieces, "en", "" and "fr". The count is wrong, so both
  // sides become unknown although "en" and "fr" are valid by themselves.
  EXPECT_THAT(GetLanguagePairFromString("en--fr", "-"), Pair(UNKNOWN_LANGUAGE, UNKNOWN_LANGUAGE));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Expected two languages separated by \"-\" (1 bytes) but got "
                          "\"en--fr\" (6 bytes)"));
  log.Clear();
  // One bad side does not spoil the other: FRENCH is still returned. The message for a source says
  // "language", where the one for a target says "target language".
  EXPECT_THAT(GetLanguagePairFromNames("nolang", "fr"), Pair(UNKNOWN_LANGUAGE, FRENCH));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Could not parse language \"nolang\" (6 bytes)"));

  EXPECT_EQ(PrintLanguagePair({ENGLISH, FRENCH}), "ENGLISH FRENCH");
  EXPECT_EQ(PrintLanguagePair({ENGLISH, FRENCH}, "_", true), "en_fr");
}

TEST(LanguageNamesTest, CodePairsAndOlderCodes) {
  EXPECT_THAT(GetLanguageCodePairFromNames("", "fil", true), Pair("und", "tl"));
  EXPECT_THAT(GetLanguageCodePairFromNames("", "fil", false),
              Pair("und", nmt::data::NormalizeLanguageCode("fil")));
  // Names and codes may be mixed in one call, and the regional code "zh-TW" comes back in its
  // script form "zh-Hant".
  EXPECT_THAT(GetLanguageCodePairFromNames("Korean", "zh-TW", false), Pair("ko", "zh-Hant"));
  // Unlike the LanguagePair parser, this one accepts extra pieces: "de" is dropped, and "jv" then
  // becomes the older "jw".
  EXPECT_THAT(GetLanguageCodePairFromString("jv:en:de", ":", true), Pair("jw", "en"));
  EXPECT_THAT(GetLanguageCodePairFromString("de", ":", false), Pair("de", "und"));
  EXPECT_EQ(PrintLanguageCodePair({"en", "jw"}, "-"), "en-jw");

  EXPECT_EQ(GetBackwardsCompatibleLanguageCode("jv"), "jw");
  // A code that is already the older one maps to itself, so applying the mapping twice does no
  // harm.
  EXPECT_EQ(GetBackwardsCompatibleLanguageCode("jw"), "jw");
  EXPECT_EQ(GetBackwardsCompatibleLanguageCode("fil"), "tl");
  EXPECT_EQ(GetBackwardsCompatibleLanguageCode("en"), "en");
  EXPECT_EQ(GetBackwardsCompatibleLanguageCode("en-US"), nmt::data::NormalizeLanguageCode("en-US"));
}

}  // namespace language_names_test
}  // namespace nlp
