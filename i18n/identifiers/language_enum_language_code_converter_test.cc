/*
 * Checks the enumeration converter against literal values and codes, in both directions and
 * through exact lookup, best matching and the web and language-identification variants. The tests
 * share the process-wide converter and parse their input with the language code converter, either
 * with synonyms folded together or with legacy codes kept apart. Unknown results appear as value
 * 26, and 183 is the first number past the end of the enumeration.
 */
#include "i18n/identifiers/language_enum_language_code_converter.h"

#include <string>

#include "absl/container/flat_hash_set.h"
#include "gtest/gtest.h"
#include "i18n/identifiers/language_code_converter.h"
#include "i18n/languages/language_utils.h"

namespace i18n_identifiers {
namespace {

using i18n::languages::Language;

const LanguageEnumLanguageCodeConverter& Enums() {
  return LanguageEnumLanguageCodeConverter::GetSingleton();
}

// Gives the canonical form, which suits codes whose modern spelling is under test.
LanguageCode EnumTestCode(absl::string_view text) {
  return LanguageCodeConverter::GetSingleton()->FromOther(text);
}

// Keeps a legacy code such as mo from being replaced by its modern synonym; without this the
// special entries for legacy codes could not be reached.
LanguageCode EnumTestLegacyCode(absl::string_view text) {
  return LanguageCodeConverter::GetSingleton()->FromOtherGeneral(text, DISTINGUISH_SYNONYMS);
}

TEST(LanguageEnumLanguageCodeConverterTest, FromOther) {
  // Two values may share a code: 12 and 81 both give pt-PT, and 116 and 22 both give ro. Only one
  // value of such a pair can be what the code maps back to.
  const std::pair<int, const char*> cases[] = {
      {12, "pt-PT"}, {81, "pt-PT"}, {82, "pt"},  {116, "ro"},     {22, "ro"},
      {90, "tw"},    {6, "iw"},     {10, "no"},  {16, "zh"},      {69, "zh-Hant"},
      {25, "mul"},   {26, "und"},   {32, "fil"}, {48, "jv"},      {107, "chr"},
      {109, "sit-NP"}, {160, "sr-ME"}, {0, "en"},
  };
  for (const auto& [value, code] : cases) {
    EXPECT_EQ(Enums().FromOther(static_cast<Language>(value)).ToString(), code) << value;
  }
  // The values just outside both ends must yield UNDEFINED instead of indexing past the table.
  EXPECT_EQ(Enums().FromOther(static_cast<Language>(183)), LanguageCode::UNDEFINED());
  EXPECT_EQ(Enums().FromOther(static_cast<Language>(-1)), LanguageCode::UNDEFINED());
  EXPECT_EQ(Enums().GetUnknown(), LanguageCode::UNDEFINED());

  // Every value has a code, and no value is UNDEFINED except UNKNOWN_LANGUAGE.
  for (int v = 0; v < 183; ++v) {
    const LanguageCode& code = Enums().FromOther(static_cast<Language>(v));
    EXPECT_EQ(code == LanguageCode::UNDEFINED(), v == 26) << v << " " << code;
  }
}

TEST(LanguageEnumLanguageCodeConverterTest, ToOtherIsExact) {
  const std::pair<const char*, int> cases[] = {
      {"pt", 82},      {"pt-PT", 81}, {"pt-BR", 82}, {"ckb", 95},   {"pt-AO", 26},
      {"zh-Hant", 69}, {"zh-Hant-TW", 26}, {"zh", 16}, {"iw", 6},   {"he", 6},
      {"und", 26},     {"mul", 25},   {"qaa", 26},
  };
  for (const auto& [code, value] : cases) {
    EXPECT_EQ(Enums().ToOther(EnumTestCode(code)), value) << code;
  }
  // Legacy codes kept apart from their modern synonyms.
  EXPECT_EQ(Enums().ToOther(EnumTestLegacyCode("mo")), 116);
  EXPECT_EQ(Enums().ToOther(EnumTestLegacyCode("tw")), 90);
  EXPECT_EQ(Enums().ToOther(EnumTestLegacyCode("nb")), 10);
  EXPECT_EQ(Enums().ToOther(EnumTestLegacyCode("in")), 38);

  // Each value's own code maps back to it, apart from the one-way values.
  for (int v = 0; v < 183; ++v) {
    // Values 12 and 116 would not come back to themselves: 12 gives pt-PT, which maps to 81, and
    // 116 gives ro, which maps to 22.
    if (v == 12 || v == 90 || v == 116) continue;
    EXPECT_EQ(Enums().ToOther(Enums().FromOther(static_cast<Language>(v))), v) << v;
  }
}

TEST(LanguageEnumLanguageCodeConverterTest, ToOtherBestMatch) {
  const std::pair<const char*, int> cases[] = {
      {"ro-RO", 22},  {"ro", 22},      {"ro-Latn-MD", 22}, {"pt-AO", 81},
      {"en-GB", 0},   {"zh-TW", 69},   {"zh-Hant-TW", 69}, {"zh-CN", 16},
      {"fr-CA", 4},   {"qaa", 26},     {"und", 26},        {"pt", 82},
  };
  for (const auto& [code, value] : cases) {
    EXPECT_EQ(Enums().ToOtherBestMatch(EnumTestCode(code)), value) << code;
    // The second answer comes from a cache.
    EXPECT_EQ(Enums().ToOtherBestMatch(EnumTestCode(code)), value) << code;
  }
  EXPECT_EQ(Enums().ToOtherBestMatch(EnumTestLegacyCode("mo")), 116);
  // With a region there is no exact entry, so this goes through the rule for Moldavian in Latin
  // script.
  EXPECT_EQ(Enums().ToOtherBestMatch(EnumTestLegacyCode("mo-MD")), 116);
  EXPECT_EQ(Enums().ToOtherBestMatch(EnumTestLegacyCode("sh-Latn")), 92);
  EXPECT_EQ(Enums().ToOtherBestMatch(EnumTestLegacyCode("sh")), 92);
  // Cyrillic Romanian goes to the matcher.
  EXPECT_NE(Enums().ToOtherBestMatch(EnumTestCode("ro-Cyrl")), 116);
}

TEST(LanguageEnumLanguageCodeConverterTest, Status) {
  // A code that parses well still counts as UNKNOWN when no table entry holds it. UNDEFINED is
  // exempt, although its lookup also gives the unknown value.
  EXPECT_EQ(Enums().GetStatus(EnumTestCode("pt-AO")), UNKNOWN);
  EXPECT_EQ(Enums().GetStatus(EnumTestCode("pt")), VALID);
  EXPECT_EQ(Enums().GetStatus(LanguageCode::UNDEFINED()), VALID);
  EXPECT_EQ(Enums().GetStatusFromOther(static_cast<Language>(183)), ILL_FORMED);
  EXPECT_EQ(Enums().GetStatusFromOther(static_cast<Language>(0)), VALID);
}

TEST(LanguageEnumFreeFunctionsTest, WebAndLangIdConversions) {
  // Plain pt gives 12 here, where the exact map gives 82, and a script without a region changes
  // nothing. For pt-AO the answer is the ordinary best match.
  const std::pair<const char*, int> web[] = {
      {"pt-BR", 82}, {"pt-PT", 81}, {"pt", 12}, {"pt-Latn", 12}, {"pt-AO", 81},
      {"en", 0},     {"zh-TW", 69},
  };
  for (const auto& [code, value] : web) {
    EXPECT_EQ(WebEnumFromLanguageCode(EnumTestCode(code)), value) << code;
  }
  const std::pair<int, const char*> codes[] = {
      {12, "pt"}, {16, "zh-CN"}, {69, "zh-TW"}, {82, "pt-BR"}, {81, "pt-PT"}, {0, "en"},
  };
  for (const auto& [value, code] : codes) {
    EXPECT_EQ(WebLanguageCodeFromEnum(static_cast<Language>(value)).ToString(), code) << value;
  }
  // Contrasts with the web form above, where the same value 16 gives zh-CN.
  EXPECT_EQ(Enums().FromOther(static_cast<Language>(16)).ToString(), "zh");

  // The first six rows come from the table of unusual scripts. A script alone is not enough, as
  // qaa-Latn stays unknown, and fr is answered by plain best matching.
  const std::pair<const char*, int> lang_id[] = {
      {"ru-Latn", 13}, {"bg-Latn", 27}, {"el-Latn", 18}, {"ks-Deva", 142},
      {"ms-Arab", 40}, {"pa-Arab", 60}, {"qaa", 26},     {"qaa-Latn", 26}, {"fr", 4},
  };
  for (const auto& [code, value] : lang_id) {
    EXPECT_EQ(HackEnumFromLangIdLanguageCode(EnumTestCode(code)), value) << code;
  }
}

}  // namespace
}  // namespace i18n_identifiers
