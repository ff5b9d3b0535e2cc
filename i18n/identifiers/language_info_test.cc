/*
 * Checks the likely-subtags table, the language facts derived through it, and the cache that keeps
 * computed forms. The table tests look up raw keys, while the LanguageInfo tests go through the
 * process-wide singleton and compare results as text. The cache tests that count entries or
 * computations make their own cache and impl, so what other tests left in the singleton cannot
 * change their numbers. Their input codes are parsed from the table's own keys, which gives a
 * large supply of distinct codes.
 */
#include "i18n/identifiers/language_info.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/string_view.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/identifiers/internal/language_info_cache.h"
#include "i18n/identifiers/internal/language_info_impl.h"
#include "i18n/identifiers/internal/likely_subtags.h"
#include "i18n/identifiers/language_code_converter.h"

namespace i18n_identifiers {
namespace {

// Text that does not parse comes back as LanguageCode::UNDEFINED(), which the table-driven tests
// below check for.
LanguageCode LanguageInfoTestCode(absl::string_view text) {
  return LanguageCodeConverter::GetSingleton()->FromOther(text);
}

// The placeholder is not a possible language tag, so an empty optional cannot compare equal to a
// real code, and case tables can name it as an expected result.
std::string LanguageInfoTestText(const std::optional<LanguageCode>& code) {
  return code.has_value() ? std::string(code->ToString()) : "<none>";
}

const LanguageInfo& Info() { return *LanguageInfo::GetSingleton(); }

TEST(LikelySubtagsTableTest, HoldsTheEditionWithoutHe) {
  using internal::GetLikelySubtagsStringByString;
  // Pins the size of the table. The index 8208 used below is its last row, so the two numbers have
  // to change together.
  EXPECT_EQ(internal::kLikelySubtagsRowCount, 8209);
  // Ends the process if neighbouring rows are out of order or share a key, so a badly sorted table
  // stops the test before the lookups.
  LanguageInfo::CheckIntegrity();

  // Keys where a region or script changes the rest of the answer: "sr" gives Cyrl but "sr-ME"
  // gives Latn, and "zh" gives Hans but "zh-TW" gives Hant.
  const std::pair<absl::string_view, absl::string_view> telling[] = {
      {"und", "en-Latn-US"},   {"en", "en-Latn-US"},       {"zh", "zh-Hans-CN"},
      {"zh-TW", "zh-Hant-TW"}, {"zh-Hant", "zh-Hant-TW"},  {"zh-HK", "zh-Hant-HK"},
      {"und-Hant", "zh-Hant-TW"}, {"pt", "pt-Latn-BR"},    {"sr", "sr-Cyrl-RS"},
      {"sr-ME", "sr-Latn-ME"}, {"pa-Arab", "pa-Arab-PK"},  {"iw", "iw-Hebr-IL"},
      {"mo", "mo-Latn-RO"},    {"yue", "yue-Hant-HK"},     {"aa", "aa-Latn-ET"},
  };
  for (const auto& [key, value] : telling) {
    EXPECT_EQ(GetLikelySubtagsStringByString(key), value) << key;
  }
  // The table knows Hebrew by its older code alone, so a raw lookup of "he" finds nothing. Through
  // LanguageInfo, "he" still gives "iw-Hebr-IL", as tested further down.
  EXPECT_EQ(GetLikelySubtagsStringByString("he"), "");
  for (absl::string_view legacy : {"iw", "in", "jw", "mo", "no", "tl"}) {
    EXPECT_NE(GetLikelySubtagsStringByString(legacy), "") << legacy;
  }
  // The ends of the table and a key between two rows.
  EXPECT_NE(GetLikelySubtagsStringByString(internal::g_likely_subtags[0].key), "");
  EXPECT_NE(GetLikelySubtagsStringByString(internal::g_likely_subtags[8208].key), "");
  // A key without a row must give an empty value, not that of a neighbour such as "zh-TW", which
  // sorts just before it.
  EXPECT_EQ(GetLikelySubtagsStringByString("zh-TX"), "");
  EXPECT_EQ(GetLikelySubtagsStringByString(""), "");
}

TEST(LikelySubtagsTableTest, EveryValueIsACanonicalCode) {
  int unparsed = 0;
  for (const internal::LikelySubtagsRow& row : internal::g_likely_subtags) {
    const LanguageCode code = LanguageInfoTestCode(row.value);
    if (code == LanguageCode::UNDEFINED()) {
      ++unparsed;
      // A non-fatal failure, so one run names all the rows that do not parse instead of stopping
      // at the first.
      ADD_FAILURE() << row.key << " -> " << row.value;
    }
    // A value lacking script or region would yield an added form that is not maximal.
    EXPECT_TRUE(code.has_script() && code.has_region()) << row.value;
  }
  EXPECT_EQ(unparsed, 0);
}

// The minimal form depends on the input as well as on its maximal form. "zh-Hant" and "zh-Hant-TW"
// both grow to "zh-Hant-TW", yet they shrink to "zh-Hant" and "zh-TW". Variants and extensions
// pass through both operations: "de-DE-1901" loses its likely region and becomes "de-1901".
TEST(LanguageInfoTest, AddsAndRemovesLikelySubtags) {
  struct Case {
    const char* code;
    const char* added;
    const char* minimized;
  };
  const Case cases[] = {
      {"zh-TW", "zh-Hant-TW", "zh-TW"},
      {"zh-Hant-TW", "zh-Hant-TW", "zh-TW"},
      {"zh-Hans-CN", "zh-Hans-CN", "zh"},
      {"zh", "zh-Hans-CN", "zh"},
      {"zh-Hant", "zh-Hant-TW", "zh-Hant"},
      {"zh-Hant-HK", "zh-Hant-HK", "zh-HK"},
      {"sr", "sr-Cyrl-RS", "sr"},
      {"sr-ME", "sr-Latn-ME", "sr-ME"},
      {"sr-Latn", "sr-Latn-RS", "sr-Latn"},
      {"und", "en-Latn-US", "und"},
      {"und-AT", "de-Latn-AT", "und-AT"},
      {"und-Hant", "zh-Hant-TW", "und-Hant"},
      {"en", "en-Latn-US", "en"},
      {"en-GB", "en-Latn-GB", "en-GB"},
      {"en-Latn-US", "en-Latn-US", "en"},
      {"en-u-ca-gregory", "en-Latn-US-u-ca-gregory", "en-u-ca-gregory"},
      {"en-US-x-foo", "en-Latn-US-x-foo", "en-x-foo"},
      {"pt-Latn-PT", "pt-Latn-PT", "pt-PT"},
      {"pt", "pt-Latn-BR", "pt"},
      {"he", "iw-Hebr-IL", "iw"},
      {"pa-Arab", "pa-Arab-PK", "pa-Arab"},
      {"de-DE-1901", "de-Latn-DE-1901", "de-1901"},
      {"qaa", "<none>", "<none>"},
      {"", "<none>", "<none>"},
  };
  for (const Case& c : cases) {
    const LanguageCode code = LanguageInfoTestCode(c.code);
    EXPECT_EQ(LanguageInfoTestText(Info().AddLikelySubtags(code)), c.added) << c.code;
    EXPECT_EQ(LanguageInfoTestText(Info().MinimizeSubtags(code)), c.minimized) << c.code;
    // The second answer comes from the cache.
    EXPECT_EQ(LanguageInfoTestText(Info().AddLikelySubtags(code)), c.added) << c.code;
  }
}

TEST(LanguageInfoTest, LikelyScriptRegionDirectionAndCase) {
  EXPECT_EQ(Info().GetLikelyRegionCode(LanguageInfoTestCode("pt")).ToString(), "BR");
  EXPECT_EQ(Info().GetLikelyRegionCode(LanguageInfoTestCode("en")).ToString(), "US");
  // ZZ counts as no region, so the likely US is filled in. GetCurrency treats the same code
  // differently: there "en-ZZ" gives "XXX".
  EXPECT_EQ(Info().GetLikelyRegionCode(LanguageInfoTestCode("en-ZZ")).ToString(), "US");
  EXPECT_EQ(Info().GetLikelyRegionCode(LanguageInfoTestCode("en-CA")).ToString(), "CA");
  EXPECT_EQ(Info().GetLikelyRegionCode(LanguageInfoTestCode("qaa")).ToString(), "ZZ");
  EXPECT_EQ(Info().GetLikelyScriptCode(LanguageInfoTestCode("ru")), Cyrl);
  // A script written in the code wins over the likely one, which would be Cyrl here.
  EXPECT_EQ(Info().GetLikelyScriptCode(LanguageInfoTestCode("ru-Latn")), Latn);
  EXPECT_EQ(Info().GetLikelyScriptCode(LanguageInfoTestCode("qaa")), Zzzz);

  // Direction follows the script, not the language: "pa-Arab" is right to left, while plain "pa"
  // in the next list is not.
  for (const char* rtl : {"ar", "iw", "he", "pa-Arab", "fa", "ur"}) {
    EXPECT_TRUE(Info().IsRightToLeftLanguage(LanguageInfoTestCode(rtl))) << rtl;
  }
  for (const char* ltr : {"pa", "en", "ru", "qaa"}) {
    EXPECT_FALSE(Info().IsRightToLeftLanguage(LanguageInfoTestCode(ltr))) << ltr;
  }
  EXPECT_TRUE(LanguageInfo::IsRightToLeftScript(Phlv));
  EXPECT_TRUE(LanguageInfo::IsRightToLeftScript(Hebr));
  // Zzzz is the script an unknown language ends up with, so this is also why "qaa" counts as left
  // to right.
  EXPECT_FALSE(LanguageInfo::IsRightToLeftScript(Zzzz));
  EXPECT_TRUE(Info().HasCapitalization(LanguageInfoTestCode("ru")));
  EXPECT_FALSE(Info().HasCapitalization(LanguageInfoTestCode("ja")));
}

TEST(LanguageInfoTest, ScriptDensityAndChineseScript) {
  // The code's own script decides first: "en-Hira" gives 2, although the likely script of "en" is
  // Latn with density 1. "qaa" has no likely script and falls back to 1.
  const std::pair<const char*, int> densities[] = {
      {"ja", 2}, {"ko", 3}, {"zh", 3}, {"zh-TW", 3}, {"ru", 1}, {"chr", 2},
      {"am", 2}, {"qaa", 1}, {"en-Hira", 2},
  };
  for (const auto& [code, density] : densities) {
    EXPECT_EQ(Info().GetScriptDensity(LanguageInfoTestCode(code)), density) << code;
  }
  // An explicit "zh-Zzzz" stays Zzzz, unlike in GetLikelyScriptCode, where Zzzz counts as absent.
  // "zh-Hant-CN" keeps its own Hant although "zh-CN" means Hans, and "yue-Hant" gives Zzzz because
  // its language is not "zh".
  const std::pair<const char*, ScriptCode> chinese[] = {
      {"zh-TW", Hant}, {"zh-HK", Hant}, {"zh", Hans}, {"zh-CN", Hans},
      {"zh-Zzzz", Zzzz}, {"zh-Hant-CN", Hant}, {"yue-Hant", Zzzz}, {"ja", Zzzz},
  };
  for (const auto& [code, script] : chinese) {
    EXPECT_EQ(Info().GetChineseScriptCode(LanguageInfoTestCode(code)), script) << code;
  }
  // Pins the numeric values, so a renumbering of the script constants fails here instead of
  // silently changing integers held elsewhere.
  EXPECT_EQ(static_cast<int>(Hant), 74);
  EXPECT_EQ(static_cast<int>(Hans), 73);
}

TEST(LanguageInfoTest, Currency) {
  // The "cu" option beats the region, so "en-u-cu-eur" gives EUR and not the USD of the likely US.
  // "en-ZZ" names a region, so no likely one is added, and ZZ has no currency.
  const std::pair<const char*, const char*> cases[] = {
      {"en", "USD"},          {"de-CH", "CHF"},   {"pt", "BRL"},     {"pt-PT", "EUR"},
      {"en-u-cu-eur", "EUR"}, {"ja", "JPY"},      {"qaa", "XXX"},    {"en-ZZ", "XXX"},
  };
  for (const auto& [code, currency] : cases) {
    EXPECT_EQ(Info().GetCurrency(LanguageInfoTestCode(code)).ToString(), currency) << code;
  }
}

TEST(LanguageInfoTest, CreateLanguageCodeKeepsTheBaseExtensions) {
  const LanguageCode base = LanguageInfoTestCode("en-US-u-ca-gregory");
  EXPECT_EQ(Info()
                .CreateLanguageCode(std::nullopt, std::nullopt, RegionCode::FromChars("GB"),
                                    std::nullopt, base)
                .ToString(),
            "en-GB-u-ca-gregory");
  // Of the first argument just the language counts. The TW in "zh-TW" is ignored, and with no
  // region given the US of the base stays, hence "zh-Hant-US".
  EXPECT_EQ(Info()
                .CreateLanguageCode(LanguageInfoTestCode("zh-TW"), Hant, std::nullopt,
                                    std::nullopt, base)
                .ToString(),
            "zh-Hant-US-u-ca-gregory");
  EXPECT_EQ(Info()
                .CreateLanguageCode(std::nullopt, Latn, std::nullopt,
                                    std::vector<std::string>{"1901"},
                                    LanguageInfoTestCode("de-DE"))
                .ToString(),
            "de-Latn-DE-1901");
  // Base variants stay unless replaced.
  EXPECT_EQ(Info()
                .CreateLanguageCode(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                    LanguageInfoTestCode("de-DE-1901-x-foo"))
                .ToString(),
            "de-DE-1901-x-foo");
}

TEST(LanguageInfoDeathTest, LanguageMustNotBeEmpty) {
  // With no language given, the base's is used, and ROOT's is empty. The expected message is a
  // regular expression, so its parentheses are escaped.
  EXPECT_DEATH(Info().CreateLanguageCode(std::nullopt, Latn, std::nullopt, std::nullopt,
                                         LanguageCode::ROOT()),
               "!language.empty\\(\\)");
}

// Returns up to `n` codes parsed from the table's keys, in table order, and fewer if the table
// runs out first.
std::vector<LanguageCode> LanguageInfoTestCodes(int n) {
  std::vector<LanguageCode> codes;
  for (int i = 0; static_cast<int>(codes.size()) < n && i < internal::kLikelySubtagsRowCount;
       ++i) {
    const LanguageCode code = LanguageInfoTestCode(internal::g_likely_subtags[i].key);
    if (code == LanguageCode::UNDEFINED()) continue;
    // Different keys can parse to the same code. Comparing with the previous code is enough while
    // such keys lie next to each other; the size checks below rely on the result having no
    // duplicates.
    if (!codes.empty() && codes.back() == code) continue;
    codes.push_back(code);
  }
  return codes;
}

TEST(LanguageCodeCacheManagerTest, GrowsAndKeepsEveryAnswer) {
  internal::LanguageInfoImpl impl;
  // The limit is well above the 300 codes used, so growth alone is tested and no answer goes
  // unkept.
  internal::LanguageCodeCacheManager cache(1000);
  EXPECT_EQ(cache.bucket_count(), 4u);
  const std::vector<LanguageCode> codes = LanguageInfoTestCodes(300);
  int computed = 0;
  for (const LanguageCode& code : codes) {
    cache.Get(code, internal::LanguageCodeCacheManager::kAdded, [&] {
      ++computed;
      return impl.ComputeEntry(code);
    });
  }
  EXPECT_EQ(cache.size(), codes.size());
  // One computation per code: growing the cache must not lose an entry and cause a second one.
  EXPECT_EQ(computed, static_cast<int>(codes.size()));
  // Load stays under 0.7 after each growth.
  EXPECT_GE(cache.bucket_count() * 7, cache.size() * 10);
  for (const LanguageCode& code : codes) {
    const internal::LanguageInfoEntry* entry = cache.Find(code.ToString());
    ASSERT_NE(entry, nullptr) << code;
    EXPECT_EQ(LanguageInfoTestText(entry->added),
              LanguageInfoTestText(impl.AddLikelySubtags(code)));
    const std::optional<LanguageCode> min =
        cache.Get(code, internal::LanguageCodeCacheManager::kMinimized, [&] {
          ++computed;
          return impl.ComputeEntry(code);
        });
    EXPECT_EQ(LanguageInfoTestText(min),
              LanguageInfoTestText(impl.MinimizeSubtags(code, impl.AddLikelySubtags(code))));
  }
  EXPECT_EQ(computed, static_cast<int>(codes.size()));
}

TEST(LanguageCodeCacheManagerTest, StopsGrowingAtItsLimit) {
  internal::LanguageInfoImpl impl;
  internal::LanguageCodeCacheManager cache(5);
  const std::vector<LanguageCode> codes = LanguageInfoTestCodes(20);
  std::vector<std::string> first;
  for (const LanguageCode& code : codes) {
    first.push_back(LanguageInfoTestText(cache.Get(
        code, internal::LanguageCodeCacheManager::kAdded, [&] { return impl.ComputeEntry(code); })));
  }
  EXPECT_EQ(cache.size(), 5u);
  // The first five codes keep their places and later ones are not stored, so nothing is evicted to
  // make room for the last code.
  EXPECT_EQ(cache.Find(codes[19].ToString()), nullptr);
  int computed = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    const std::string again = LanguageInfoTestText(
        cache.Get(codes[i], internal::LanguageCodeCacheManager::kAdded, [&] {
          ++computed;
          return impl.ComputeEntry(codes[i]);
        }));
    // A code that found no room must still get the same answer as on the first pass.
    EXPECT_EQ(again, first[i]) << codes[i];
  }
  // The five kept entries answer without computing; the rest compute again.
  EXPECT_EQ(computed, 15);
  EXPECT_EQ(cache.size(), 5u);
}

TEST(LanguageCodeCacheManagerTest, SingletonIsBounded) {
  // Codes from callers' text: far more distinct ones than the cache keeps.
  const std::vector<LanguageCode> codes = LanguageInfoTestCodes(6000);
  // Without more codes than the limit, the size check below would pass even for an unbounded
  // cache.
  ASSERT_GT(codes.size(), internal::LanguageCodeCacheManager::kDefaultMaxEntries);
  // Fills the singleton for the rest of the process, so tests run after this one cannot count on a
  // new code being kept.
  for (const LanguageCode& code : codes) Info().AddLikelySubtags(code);
  EXPECT_LE(internal::LanguageCodeCacheManager::GetSingleton()->size(),
            internal::LanguageCodeCacheManager::kDefaultMaxEntries);
  // Answers past the limit stay the same.
  EXPECT_EQ(LanguageInfoTestText(Info().AddLikelySubtags(LanguageInfoTestCode("zh-MO"))),
            "zh-Hant-MO");
  EXPECT_EQ(LanguageInfoTestText(Info().MinimizeSubtags(LanguageInfoTestCode("zh-Hant-MO"))),
            "zh-MO");
}

TEST(LanguageInfoTest, ConcurrentCallersSeeOneAnswer) {
  internal::LanguageInfoImpl impl;
  internal::LanguageCodeCacheManager cache(100000);
  const std::vector<LanguageCode> codes = LanguageInfoTestCodes(400);
  std::vector<std::thread> threads;
  // One slot per thread, so the counts need no lock; they are read after the joins.
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < codes.size(); ++i) {
        // Each thread visits all 400 codes once, since 7 and 400 share no factor, but from its own
        // start: thread 0 goes 0, 7, 14 and thread 1 goes 31, 38, 45. Lookups and inserts of
        // different codes therefore overlap.
        const LanguageCode& code = codes[(i * 7 + t * 31) % codes.size()];
        const std::optional<LanguageCode> got = cache.Get(
            code, internal::LanguageCodeCacheManager::kAdded, [&] { return impl.ComputeEntry(code); });
        if (LanguageInfoTestText(got) != LanguageInfoTestText(impl.AddLikelySubtags(code))) {
          ++mismatches[t];
        }
      }
    });
  }
  // Must come before the counts are read, and before the vector goes away: destroying a thread
  // that is still joinable ends the process.
  for (std::thread& t : threads) t.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
  // Threads that miss on the same code at once must still leave a single entry for it.
  EXPECT_EQ(cache.size(), codes.size());
}

}  // namespace
}  // namespace i18n_identifiers
