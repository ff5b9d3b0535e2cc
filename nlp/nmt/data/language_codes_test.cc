/*
 * Pins down the normalised form of language codes and the order and serialized bytes of language
 * pairs. Codes go in as text, as parsed codes and as enumeration values, and the expected results
 * are the same short forms. Further tests cover names, legacy and base codes, and validation,
 * which reports an error where plain normalisation would give "und". The log test depends on a
 * count kept for the whole process, so its bounds allow for tests that ran earlier.
 */
#include "nlp/nmt/data/language_codes.h"

#include <algorithm>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/identifiers/language_code_converter.h"
#include "nlp/nmt/data/language_pair.pb.h"
#include "nlp/nmt/data/language_pair_less.h"
#include "testing/fixtures/log_capture.h"

namespace nlp {
namespace nmt {
namespace data {
namespace {

using i18n_identifiers::LanguageCode;

LanguageCode Parsed(absl::string_view text) {
  return i18n_identifiers::LanguageCodeConverter::GetSingleton()->FromOther(text);
}

TEST(NormalizeLanguageCodeTest, KeepsOnlySubtagsThatChangeTheWrittenForm) {
  // A script or region survives only where it changes the writing: "zh-TW" becomes "zh-Hant",
  // while "sr-Cyrl-RS" loses both subtags and ends as "sr". Private tags go three ways:
  // "ar-x-gulf" becomes a language of its own, "zh-x-dalu" loses the tag, and "nrf-x-gallo" gives
  // "und". Empty text stays empty, unlike the unparsable "!!".
  const std::pair<const char*, const char*> cases[] = {
      {"zh-TW", "zh-Hant"},    {"zh-CN", "zh"},        {"zh-Hant-TW", "zh-Hant"},
      {"zh-Hans", "zh"},       {"zh-HK", "zh-HK"},   {"zh", "zh"},
      {"pt-BR", "pt"},         {"pt-PT", "pt-PT"},     {"pt", "pt"},
      {"en-US", "en"},         {"en-GB", "en-GB"},     {"en", "en"},
      {"es-419", "es-419"},    {"es-ES", "es"},        {"sr-Latn", "sr-Latn"},
      {"sr", "sr"},            {"sr-Cyrl-RS", "sr"},   {"sr-ME", "sr-ME"},
      {"ar-x-gulf", "afb"},    {"ar-x-levant", "apc"}, {"skr-x-urdu", "skr"},
      {"en-x-unified", "en"},  {"nrf-x-gallo", "und"}, {"zh-x-dalu", "zh"},
      {"qaa", "qaa"},          {"en-t-ja", "und"},     {"iw", "iw"},
      {"he", "iw"},            {"en-u-ca-gregory", "en"}, {"fr-CA", "fr-CA"},
      {"und", "und"},          {"", ""},               {"!!", "und"},
      {"ber", "ber"},          {"pa-Arab", "pa-Arab"}, {"pa", "pa"},
  };
  // Both overloads run on each row, so text and parsed input cannot drift apart.
  for (const auto& [code, normalized] : cases) {
    EXPECT_EQ(NormalizeLanguageCode(absl::string_view(code)), normalized) << code;
    EXPECT_EQ(NormalizeLanguageCode(Parsed(code)), normalized) << code;
  }
  EXPECT_EQ(NormalizeLanguageCode(absl::string_view("zxx-x-foo")), "zxx-x-foo");
  EXPECT_EQ(NormalizeLanguageCode(i18n::languages::PORTUGUESE), "pt");
  EXPECT_EQ(NormalizeLanguageCode(i18n::languages::PORTUGUESE_B), "pt");
  EXPECT_EQ(NormalizeLanguageCode(i18n::languages::PORTUGUESE_P), "pt-PT");
  EXPECT_EQ(NormalizeLanguageCode(i18n::languages::CHINESE_T), "zh-Hant");
  EXPECT_EQ(NormalizeLanguageCode(i18n::languages::HEBREW), "iw");
}

TEST(NormalizeLanguageCodeTest, NormalizedCodesAreFixedPoints) {
  for (const char* code : {"zh-Hant", "pt-PT", "en-GB", "es-419", "sr-Latn", "iw", "und"}) {
    EXPECT_TRUE(IsNormalized(absl::string_view(code))) << code;
    EXPECT_TRUE(IsNormalized(Parsed(code))) << code;
  }
  for (const char* code : {"zh-TW", "pt-BR", "en-US", "he"}) {
    EXPECT_FALSE(IsNormalized(absl::string_view(code))) << code;
  }
  // Every enumerated language normalises to a code that stays as it is;
  // TWI's code "tw" is kept apart from its synonym only inside the
  // enumeration converter, and reads as "ak" as text.
  for (int v = 0; v < i18n::languages::NUM_LANGUAGES; ++v) {
    if (v == i18n::languages::TWI) continue;
    const std::string code = NormalizeLanguageCode(static_cast<i18n::languages::Language>(v));
    EXPECT_EQ(NormalizeLanguageCode(absl::string_view(code)), code) << v;
  }
}

TEST(NormalizeLanguageCodeTest, PrivateTagLogLineIsLimited) {
  LogCapture log;
  // Fifteen calls exceed the ten lines allowed, so the allowance is spent when the loop ends,
  // whatever ran before. The limit touches logging only: each call must still return "und".
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(NormalizeLanguageCode(absl::string_view("ar-x-foo")), "und");
  }
  int lines = 0;
  for (const std::string& m : log.Messages(absl::LogSeverity::kError)) {
    if (absl::StartsWith(m, "Private tag not handled for: ")) {
      ++lines;
      EXPECT_EQ(m, "Private tag not handled for: ar-x-foo");
    }
  }
  // The process allows ten in all; this test may follow others that logged.
  EXPECT_GE(lines, 1);
  EXPECT_LE(lines, 10);
  // With the allowance spent, one more call must leave no error line at all.
  log.Clear();
  NormalizeLanguageCode(absl::string_view("ar-x-foo"));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ::testing::IsEmpty());
}

TEST(LanguageCodesTest, NamesBaseAndLegacyCodes) {
  EXPECT_EQ(LanguageCodeFromNameOrCode("Korean"), NormalizeLanguageCode(i18n::languages::KOREAN));
  EXPECT_EQ(LanguageCodeFromNameOrCode("Korean"), "ko");
  EXPECT_EQ(LanguageCodeFromNameOrCode("ChineseT"), "zh-Hant");
  EXPECT_EQ(LanguageCodeFromNameOrCode("en"), "en");
  // The small first letter makes this a code to normalise, not a name to look up.
  EXPECT_EQ(LanguageCodeFromNameOrCode("english"), NormalizeLanguageCode(absl::string_view("english")));
  EXPECT_EQ(LanguageCodeFromNameOrCode(""), "");

  EXPECT_EQ(GetLegacyLanguageString("he"), "iw");
  EXPECT_EQ(GetLegacyLanguageString("zh-TW"), "zh");
  EXPECT_EQ(GetLegacyLanguageString("pt-BR"), "pt");
  EXPECT_EQ(GetBaseLanguage("zh-Hant-TW"), "zh");
  EXPECT_EQ(GetBaseLanguage("he"), "iw");
}

TEST(LanguageCodesTest, Validation) {
  EXPECT_TRUE(ValidateLanguage("UND").ok());
  EXPECT_TRUE(ValidateLanguage("zh-TW").ok());
  // Empty text normalises to itself and not to "und", so it passes; "xx-t-yy" below fails because
  // it gives "und" without being "und".
  EXPECT_TRUE(ValidateLanguage("").ok());
  const absl::Status bad = ValidateLanguage("xx-t-yy");
  EXPECT_EQ(bad.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(bad.message(), "Invalid language code [xx-t-yy]");

  struct Case {
    const char* text;
    EmptyStringMode mode;
    const char* code;  // or the error message
    bool ok;
  };
  // The last three rows fail at different points: "en us" is malformed, "xq" is well formed but
  // not valid, and "en-t-ja" gets past both checks yet normalises to "und". The two empty rows
  // differ only in the mode.
  const Case cases[] = {
      {"zh-TW", REJECT_EMPTY_STRING, "zh-Hant", true},
      {"pt-BR", REJECT_EMPTY_STRING, "pt", true},
      {"und", REJECT_EMPTY_STRING, "und", true},
      {"", REJECT_EMPTY_STRING, "Language code is the empty string.", false},
      {"", ACCEPT_EMPTY_STRING, "", true},
      {"en us", REJECT_EMPTY_STRING, "Language code is ill-formed according to BCP-47.", false},
      {"xq", REJECT_EMPTY_STRING, "Language code is invalid according to BCP-47.", false},
      {"en-t-ja", REJECT_EMPTY_STRING, "Language code is not valid for use in Translate.", false},
  };
  for (const Case& c : cases) {
    const absl::StatusOr<LanguageCode> result = ParseAndNormalizeLanguageCode(c.text, c.mode);
    if (c.ok) {
      // Must be an assertion that stops the test, because reading the value of a failed StatusOr
      // below would end the process.
      ASSERT_TRUE(result.ok()) << c.text << ": " << result.status();
      EXPECT_EQ(result->ToString(), c.code) << c.text;
    } else {
      EXPECT_EQ(result.status().code(), absl::StatusCode::kInvalidArgument) << c.text;
      EXPECT_EQ(result.status().message(), c.code) << c.text;
    }
  }
}

TEST(LanguagePairTest, OrderAndWireForm) {
  auto pair = [](const char* source, const char* target) {
    LanguagePair p;
    p.set_source_language(source);
    p.set_target_language(target);
    return p;
  };
  std::vector<LanguagePair> pairs = {pair("es", "de"), pair("en", "fr-CA"), pair("en", "fr")};
  // The source decides first, so "es" comes last although its target "de" is the smallest. Between
  // the two "en" pairs, "fr" precedes "fr-CA" because a prefix sorts before the longer text.
  std::sort(pairs.begin(), pairs.end(), LanguagePairLess());
  EXPECT_EQ(pairs[0].target_language(), "fr");
  EXPECT_EQ(pairs[1].target_language(), "fr-CA");
  EXPECT_EQ(pairs[2].source_language(), "es");
  // std::sort needs a strict order, in which no element is less than itself.
  EXPECT_FALSE(LanguagePairLess()(pairs[0], pairs[0]));

  LanguagePairList list;
  *list.add_pairs() = pairs[0];
  *list.add_pairs() = pairs[2];
  // The first pair takes 10 bytes: tag 0x0a, length 8, then two fields of tag, length 2 and two
  // letters. The literal is split before "en" and "fr" because "e" and "f" are hex digits and
  // would otherwise extend the \x02 escape.
  std::string wire = list.SerializeAsString();
  // pairs (field 1) holding source (1) "en" and target (2) "fr".
  EXPECT_EQ(wire.substr(0, 10), std::string("\x0a\x08\x0a\x02" "en" "\x12\x02" "fr", 10));
  // Unknown fields survive a round trip, after the known ones.
  wire += std::string("\x18\x07", 2);  // field 3, varint 7
  LanguagePairList read;
  ASSERT_TRUE(read.ParseFromString(wire));
  EXPECT_EQ(read.pairs_size(), 2);
  EXPECT_EQ(read.SerializeAsString(), wire);

  LanguagePairList merged;
  // Merging appends repeated fields without removing duplicates, so two rounds of two pairs give
  // four.
  merged.MergeFrom(read);
  merged.MergeFrom(read);
  EXPECT_EQ(merged.pairs_size(), 4);
}

}  // namespace
}  // namespace data
}  // namespace nmt
}  // namespace nlp
