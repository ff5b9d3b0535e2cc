/*
 * Holds the language enumeration, its table of names and codes, and the functions that search it
 * to literal values. A sample of rows is compared with typed-in text, then a loop over 0 to 182
 * takes the name and first code of every row back to its number, so both directions of look-up
 * must agree. The table-driven look-up tests preset the output to GERMAN, which makes a failed
 * search show that it stored UNKNOWN_LANGUAGE. The tests share no state and can run in any order.
 */
#include "i18n/languages/language_utils.h"

#include <string>

#include "gtest/gtest.h"

namespace {

using i18n::languages::Language;

// Casts without a range check, which lets the tests pass values such as -1 or 200 that have no
// enumerator.
Language L(int v) { return static_cast<Language>(v); }

TEST(LanguageEnumTest, GeneratedHelpersCoverTheWholeEnumeration) {
  EXPECT_EQ(i18n::languages::NUM_LANGUAGES, 183);
  EXPECT_TRUE(i18n::languages::Language_IsValid(0));
  // 183 is the enumerator NUM_LANGUAGES itself, so the generated check accepts it although the
  // table has no row for it; the name and code functions treat it as invalid.
  EXPECT_TRUE(i18n::languages::Language_IsValid(183));
  EXPECT_FALSE(i18n::languages::Language_IsValid(184));
  EXPECT_FALSE(i18n::languages::Language_IsValid(-1));
  EXPECT_EQ(i18n::languages::Language_Name(L(182)), "WARAY_PHILIPPINES");
  EXPECT_EQ(i18n::languages::Language_Name(L(184)), "");
  Language parsed = L(5);
  EXPECT_TRUE(i18n::languages::Language_Parse("HAITIAN_CREOLE", &parsed));
  EXPECT_EQ(parsed, 139);
  // The generated parser respects case and leaves its output alone on failure. LanguageFromName
  // differs on both counts: it finds "haitian_creole" and stores UNKNOWN_LANGUAGE when it finds
  // nothing.
  EXPECT_FALSE(i18n::languages::Language_Parse("haitian_creole", &parsed));
  EXPECT_EQ(parsed, 139);  // unchanged
}

// A sample of rows against the table they were typed from.
TEST(LanguageTableTest, SampleRows) {
  struct Row {
    int value;
    const char* name;
    const char* enum_name;
    const char* code;
    const char* iso1;
    const char* iso2;
  };
  constexpr char kNone[] = " invalid_language_code";
  // The code column repeats iso1 when there is one, else iso2, else it is a code of neither
  // standard: row 0 has "en", row 107 falls back to "chr", and row 69 has only "zh-TW".
  const Row rows[] = {
      {0, "ENGLISH", "ENGLISH", "en", "en", "eng"},
      {6, "HEBREW", "HEBREW", "iw", "iw", "heb"},
      {8, "Japanese", "JAPANESE", "ja", "ja", "jpn"},
      {9, "Korean", "KOREAN", "ko", "ko", "kor"},
      {16, "Chinese", "CHINESE", "zh", "zh", "chi"},
      {25, "TG_UNKNOWN_LANGUAGE", "TG_UNKNOWN_LANGUAGE", "ut", kNone, kNone},
      {26, "Unknown", "UNKNOWN_LANGUAGE", "un", kNone, kNone},
      {28, "CROATIAN", "CROATIAN", "hr", "hr", "scr"},
      {69, "ChineseT", "CHINESE_T", "zh-TW", kNone, kNone},
      {92, "SERBO_CROATIAN", "SERBO_CROATIAN", "sh", "sh", kNone},
      {107, "CHEROKEE", "CHEROKEE", "chr", kNone, "chr"},
      {109, "LIMBU", "LIMBU", "sit-NP", kNone, kNone},
      {113, "INTERLINGUE", "INTERLINGUE", "ie", "ie", "ine"},
      {124, "CREOLES_AND_PIDGINS_ENGLISH_BASED", "CREOLES_AND_PIDGINS_ENGLISH_BASED", "cpe",
       kNone, "cpe"},
      {151, "SISWANT", "SISWANT", "ss", "ss", "ssw"},
      {160, "MONTENEGRIN", "MONTENEGRIN", "sr-ME", kNone, kNone},
      {177, "PEDI", "PEDI", "nso", kNone, "nso"},
      {182, "WARAY_PHILIPPINES", "WARAY_PHILIPPINES", "war", kNone, "war"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    // These functions return const char*, so EXPECT_STREQ is needed to compare text; EXPECT_EQ
    // would compare addresses. Language_Name returns a std::string, for which EXPECT_EQ does
    // compare text.
    EXPECT_STREQ(LanguageName(L(r.value)), r.name);
    EXPECT_STREQ(LanguageEnumName(L(r.value)), r.enum_name);
    EXPECT_EQ(i18n::languages::Language_Name(L(r.value)), r.enum_name);
    EXPECT_STREQ(LanguageCode(L(r.value)), r.code);
    EXPECT_STREQ(LanguageCodeISO639_1(L(r.value)), r.iso1);
    EXPECT_STREQ(LanguageCodeISO639_2(L(r.value)), r.iso2);
  }
}

// Every row's name and codes lead back to the row, and the enumerator names
// match the generated descriptor.
TEST(LanguageTableTest, EveryRowRoundTrips) {
  int rows_with_code = 0;
  for (int v = 0; v < i18n::languages::NUM_LANGUAGES; ++v) {
    SCOPED_TRACE(v);
    Language found;
    // Names must be unique regardless of case: if two rows shared one, the look-up could lead back
    // to only one of them. ASSERT ends the test at the first row that fails.
    ASSERT_TRUE(LanguageFromName(LanguageName(L(v)), &found));
    EXPECT_EQ(found, v);
    EXPECT_EQ(i18n::languages::Language_Name(L(v)), LanguageEnumName(L(v)));
    // Copied to a std::string so that the comparison below is by text and not by pointer.
    const std::string code = LanguageCode(L(v));
    ASSERT_NE(code, invalid_language_code());
    ++rows_with_code;
    // The same rule for first codes: a new row that reuses another row's first code makes one of
    // the two fail here.
    ASSERT_TRUE(LanguageFromCode(code, &found));
    EXPECT_EQ(found, v);
  }
  EXPECT_EQ(rows_with_code, 183);
}

TEST(LanguageTableTest, DefaultsAndInvalidValues) {
  EXPECT_EQ(default_language(), i18n::languages::ENGLISH);
  EXPECT_STREQ(default_language_name(), "ENGLISH");
  EXPECT_STREQ(default_language_code(), "en");
  EXPECT_STREQ(invalid_language_name(), "invalid_language");
  EXPECT_STREQ(invalid_language_code(), " invalid_language_code");
  // 183 is the first value past the last row, -1 lies below the first, and 1000 is far outside.
  for (int v : {183, -1, 1000}) {
    SCOPED_TRACE(v);
    EXPECT_STREQ(LanguageCode(L(v)), " invalid_language_code");
    EXPECT_STREQ(LanguageCodeISO639_1(L(v)), " invalid_language_code");
    EXPECT_STREQ(LanguageCodeISO639_2(L(v)), " invalid_language_code");
    EXPECT_STREQ(LanguageName(L(v)), "invalid_language");
    EXPECT_STREQ(LanguageEnumName(L(v)), "NUM_LANGUAGES");
  }
  // CHINESE is the case where the dialect form differs, as its plain code is "zh"; CHINESE_T
  // already has "zh-TW" in the table.
  EXPECT_STREQ(LanguageCodeWithDialects(i18n::languages::CHINESE), "zh-CN");
  EXPECT_STREQ(LanguageCodeWithDialects(i18n::languages::CHINESE_T), "zh-TW");
  EXPECT_STREQ(LanguageCodeWithDialects(i18n::languages::GERMAN), "de");
}

TEST(LanguageFromNameTest, Names) {
  struct Case {
    const char* name;
    bool found;
    int value;
  };
  // "Unknown" is a successful look-up of row 26, and a failed one stores 26 too, so only the
  // return value tells them apart. "JAPANESEX" shows that a matching prefix is not enough.
  const Case cases[] = {
      {"japanese", true, 8},      {"JAPANESE", true, 8},   {"Japanese", true, 8},
      {"CHINESE_T", true, 69},    {"chineset", true, 69},  {"Unknown", true, 26},
      {"UNKNOWN_LANGUAGE", true, 26}, {"HATIAN_CREOLE", true, 139},
      {"haitian_creole", true, 139}, {"QUECHAU", true, 118}, {"Quechua", true, 118},
      {"", false, 26},            {"Klingon", false, 26},  {"JAPANESEX", false, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Language l = i18n::languages::GERMAN;
    EXPECT_EQ(LanguageFromName(c.name, &l), c.found);
    EXPECT_EQ(l, c.value);
  }
}

TEST(LanguageFromCodeTest, Codes) {
  struct Case {
    const char* code;
    bool found;
    int value;
  };
  // Several codes may lead to one row, as "he" and "iw" do to 6. "abcdefghi" has 9 bytes and
  // exceeds the length limit, while "zh-TW-xx" has exactly 8 and fails because the table lacks it.
  const Case cases[] = {
      {"ZH_tw", true, 69},  {"zh-TW", true, 69},   {"zh-tw", true, 69},
      {"zh-Hant", false, 26}, {"he", true, 6},     {"iw", true, 6},
      {"nb", true, 10},     {"no", true, 10},      {"in", true, 38},
      {"jv", true, 48},     {"jw", true, 48},      {"fil", true, 32},
      {"sr-Latn", true, 92}, {"ro-MD", true, 116}, {"mul", true, 25},
      {"und", true, 26},    {"un", true, 26},      {"lif", true, 109},
      {"sit-NP", true, 109}, {"SIT_np", true, 109}, {"eng", true, 0},
      {"", false, 26},      {"abcdefghi", false, 26}, {"zh-TW-xx", false, 26},
      {"xx", false, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Language l = i18n::languages::GERMAN;
    EXPECT_EQ(LanguageFromCode(c.code, &l), c.found);
    EXPECT_EQ(l, c.value);
  }
  EXPECT_STREQ(LanguageNameFromCode("zh_tw"), "ChineseT");
  EXPECT_STREQ(LanguageNameFromCode("xx"), "invalid_language");
}

TEST(LanguageFromCodeTest, CodeOrName) {
  Language l;
  EXPECT_TRUE(LanguageFromCodeOrName("de", &l));
  EXPECT_EQ(l, i18n::languages::GERMAN);
  // "german" is no code, so this succeeds only through the second step, the search by name.
  EXPECT_TRUE(LanguageFromCodeOrName("german", &l));
  EXPECT_EQ(l, i18n::languages::GERMAN);
  // Neither a code nor a name; the output must change from the GERMAN left by the call before.
  EXPECT_FALSE(LanguageFromCodeOrName("germanic", &l));
  EXPECT_EQ(l, i18n::languages::UNKNOWN_LANGUAGE);
}

TEST(LanguageCodeToUnderscoreFormTest, FitsOrLeavesEmptyBuffer) {
  char buf[16];
  buf[0] = 'x';
  // Five characters and the NUL need 6 bytes, so 5 is one too few and 6 is the smallest size that
  // works.
  EXPECT_FALSE(LanguageCodeToUnderscoreForm("en-us", buf, 5));
  EXPECT_EQ(buf[0], '\0');
  EXPECT_TRUE(LanguageCodeToUnderscoreForm("en-us", buf, 6));
  EXPECT_STREQ(buf, "en_US");
  EXPECT_TRUE(LanguageCodeToUnderscoreForm("PT_br", buf, 16));
  EXPECT_STREQ(buf, "pt_BR");
  EXPECT_TRUE(LanguageCodeToUnderscoreForm("sr-latn-rs", buf, 16));
  EXPECT_STREQ(buf, "sr_LATN_RS");
  // An empty code still needs one byte for its NUL, which is why size 1 succeeds here and size 0
  // fails below.
  EXPECT_TRUE(LanguageCodeToUnderscoreForm("", buf, 1));
  EXPECT_STREQ(buf, "");
  // Sizes of 0 and below write nothing at all.
  buf[0] = 'x';
  EXPECT_FALSE(LanguageCodeToUnderscoreForm("", buf, 0));
  EXPECT_FALSE(LanguageCodeToUnderscoreForm("en", buf, -3));
  EXPECT_EQ(buf[0], 'x');
}

TEST(LanguagePredicatesTest, GroupsAndDirections) {
  // The groups by number: 12, 81 and 82 are Portuguese, 10 and 80 Norwegian, 22 and 116 Romanian,
  // 16 and 69 Chinese.
  EXPECT_TRUE(IsSameLanguage(L(12), L(82)));
  EXPECT_TRUE(IsSameLanguage(L(81), L(82)));
  EXPECT_TRUE(IsSameLanguage(L(10), L(80)));
  EXPECT_TRUE(IsSameLanguage(L(22), L(116)));
  EXPECT_TRUE(IsSameLanguage(L(16), L(69)));
  EXPECT_TRUE(IsSameLanguage(L(5), L(5)));
  // Chinese and Korean are both CJK, but that is not one of the groups that count as the same
  // language.
  EXPECT_FALSE(IsSameLanguage(L(16), L(9)));
  // Equal values are not enough: validity comes first, so an invalid value is not even the same as
  // itself.
  EXPECT_FALSE(IsSameLanguage(L(200), L(200)));
  EXPECT_FALSE(IsSameLanguage(L(-1), L(-1)));

  int cjk = 0, rtl = 0, maybe_rtl = 0;
  // Runs one past NUM_LANGUAGES and starts at -1, so a predicate that accepted an invalid value
  // there would raise its total.
  for (int v = -1; v <= 184; ++v) {
    cjk += IsCJKLanguage(L(v));
    rtl += IsRightToLeftLanguage(L(v));
    maybe_rtl += IsMaybeRightToLeftLanguage(L(v));
    if (IsRightToLeftLanguage(L(v))) {
      EXPECT_TRUE(IsMaybeRightToLeftLanguage(L(v))) << v;
    }
  }
  EXPECT_EQ(cjk, 4);
  EXPECT_EQ(rtl, 11);
  // As the loop shows the right-to-left set to be contained in this one, 22 means 11 further
  // languages. Adding a language to either set changes these totals.
  EXPECT_EQ(maybe_rtl, 22);
  EXPECT_TRUE(IsRightToLeftLanguage(i18n::languages::KASHMIRI));
  EXPECT_FALSE(IsRightToLeftLanguage(i18n::languages::PUNJABI));
  EXPECT_TRUE(IsMaybeRightToLeftLanguage(i18n::languages::HAUSA));
  EXPECT_TRUE(IsChineseLanguage(L(69)));
  EXPECT_FALSE(IsChineseLanguage(L(8)));
  EXPECT_TRUE(IsCJKLanguage(L(9)));
  EXPECT_TRUE(IsNorwegianLanguage(L(80)));
  EXPECT_TRUE(IsPortugueseLanguage(L(81)));
  EXPECT_TRUE(IsRomanianLanguage(L(116)));
  // 23 is the neighbour of 22 and must not slip into the group.
  EXPECT_FALSE(IsRomanianLanguage(L(22 + 1)));
}

}  // namespace
