/*
 * Checks the conversion of language tags to canonical codes, the status reported for them and the
 * codes derived from them, largely through tables of input and expected text. Most checks go
 * through the process-wide singleton, so cached entries and counters carry over from one test to
 * the next. Two tests also build a converter without the seeded table, through the test peer, and
 * use its answers as the reference for the singleton's.
 */
#include "i18n/identifiers/language_code_converter.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/strings/str_split.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/identifiers/internal/language_tag_data.h"

namespace i18n_identifiers {

// A converter without the table of seeded tags, to check that the table
// answers as the parser does.
class LanguageCodeConverterTestPeer {
 public:
  // The new is written out because access granted to this class does not extend to
  // std::make_unique, which would call the constructor from its own code.
  static std::unique_ptr<LanguageCodeConverter> WithoutFrozenCache() {
    return std::unique_ptr<LanguageCodeConverter>(new LanguageCodeConverter(false));
  }
  static size_t FrozenEntries(const LanguageCodeConverter& c) {
    return c.frozen_cache_.folded.size();
  }
};

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

const LanguageCodeConverter& Converter() { return *LanguageCodeConverter::GetSingleton(); }

// Copies the text, so that the result doesn't depend on the temporary code it was read from.
std::string From(absl::string_view text) { return std::string(Converter().FromOther(text).ToString()); }

TEST(LanguageCodeConverterTest, Canonicalises) {
  struct Case {
    const char* text;
    const char* canonical;
  };
  // Some rows fix rules that are easy to break. Extension keys come out sorted, and the first of a
  // repeated key wins: "en-u-co-phonebk-ca-buddhist-ca-gregory" gives
  // "en-u-ca-buddhist-co-phonebk". The t extension is printed before u whatever the input order.
  // The value "true" is dropped, so "en-u-kn-true" gives "en-u-kn". An unfit transform field
  // disappears if another one is good, but "ja-t-it-m0-xx", where none is left, fails as a whole.
  const Case cases[] = {
      {"en_us", "en-US"},
      {"EN-US", "en-US"},
      {"en-US", "en-US"},
      {"zh-hant-tw", "zh-Hant-TW"},
      {"sl-rozaj", "sl-ROZAJ"},
      {"he", "iw"},
      {"nb", "no"},
      {"tl", "fil"},
      {"in", "id"},
      {"cmn", "zh"},
      {"en-u-ca-gregory-t-es-mx", "en-t-es-MX-u-ca-gregory"},
      {"en_US@calendar=buddhist", "en-US-u-ca-buddhist"},
      {"en@calendar=gregorian;collation=phonebook", "en-u-ca-gregory-co-phonebk"},
      {"en@calendar=gregorian,collation=phonebook", "en-u-ca-gregory-co-phonebk"},
      {"en@colnumeric=yes", "en-u-kn"},
      {"en@colnumeric=no", "en-u-kn-false"},
      {"en@colreorder=latn-others-digit", "en-u-kr-latn-others-digit"},
      {"en@variabletop=0041-10ffff", "en-u-vt-0041-10ffff"},
      {"en@timezone=usnavajo", "en-u-tz-usnavajo"},
      {"en@timezone=utc", "en-u-tz-utc"},
      {"en@timezone=navajo", "en-u-tz-usden"},
      {"de_DE-1901-u-co-phonebk-x-foo", "de-DE-1901-u-co-phonebk-x-foo"},
      {"zh-yue", "yue"},
      {"zh-419", "zh-419"},
      {"ar-arb", "ar"},
      {"i-klingon", "tlh"},
      {"und-x-bork", "x-bork"},
      {"x-klingon", "tlh"},
      {"xx-klingon", "tlh"},
      {"xx-pirate", "x-pirate"},
      {"x-piglatin", "x-piglatin"},
      {"sh", "sr-Latn"},
      {"sh-RS", "sr-Latn-RS"},
      {"sh-Cyrl", "sr-Cyrl"},
      {"cnr", "sr-ME"},
      {"drw", "fa-AF"},
      {"en-us-u-ca-buddhist-t-en", "en-US-t-en-u-ca-buddhist"},
      {"en-u-kn-true", "en-u-kn"},
      {"en-u-co-phonebk-ca-buddhist-ca-gregory", "en-u-ca-buddhist-co-phonebk"},
      {"en-t-m0-ungegn", "en-t-m0-ungegn"},
      {"und-t-m0-ungegn", "und-t-m0-ungegn"},
      {"en-t-und", "en-t-und"},
      {"ja-t-it-m0-ungegn-xx-ab-s0-ascii", "ja-t-it-m0-ungegn-s0-ascii"},
      {"ja-t-it-m0-xx", "und"},
      {"de-1901-1901", "de-1901"},
      {"en-uk", "en-GB"},
      {"en-gb-oed", "en-GB"},
      {"zh-min-nan", "nan"},
      {"art-lojban", "jbo"},
      {"sgn-be-fr", "sfb"},
      {"i-enochian", "und"},
      {"en-x-foo-bar", "en-x-foo-bar"},
      {"en-US-x-a-b", "en-US-x-a-b"},
      {"abc-Latn-419", "abc-Latn-419"},
      {"root", ""},
      {"ROOT", ""},
      {"", ""},
      {"und", "und"},
  };
  // The streamed input names the failing row, since many rows share an expected text.
  for (const Case& c : cases) EXPECT_EQ(From(c.text), c.canonical) << c.text;
  EXPECT_EQ(&Converter(), LanguageCodeConverter::GetSingleton());
  // "root" and the empty text both mean ROOT, which prints as "", while a rejected tag gives
  // UNDEFINED, which prints as "und". The two must stay distinct.
  EXPECT_EQ(Converter().FromOther("root"), LanguageCode::ROOT());
  EXPECT_EQ(Converter().FromOther(""), LanguageCode::ROOT());
  EXPECT_EQ(Converter().FromOther("i-enochian"), LanguageCode::UNDEFINED());
  EXPECT_EQ(Converter().GetUnknown(), LanguageCode::UNDEFINED());
  EXPECT_EQ(Converter().ToOther(Converter().FromOther("EN_us")), "en-US");
}

TEST(LanguageCodeConverterTest, DistinguishingSynonyms) {
  struct Case {
    const char* text;
    const char* canonical;
  };
  // Only the synonym step is switched off here. Other replacements still happen, so "i-klingon"
  // becomes "tlh" while "x-klingon" stays, and "zh-guoyu" still becomes "zh". Rejected tags give
  // "und" in either mode.
  const Case cases[] = {
      {"he", "he"},         {"nb", "nb"},           {"cmn", "cmn"},
      {"sh", "sh"},         {"x-klingon", "x-klingon"}, {"i-klingon", "tlh"},
      {"zh-guoyu", "zh"},   {"he-IL", "he-IL"},     {"en-t-he", "en-t-he"},
      {"root", ""},         {"en-abc", "und"},      {"en-us-gb", "und"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Converter().FromOtherGeneral(c.text, DISTINGUISH_SYNONYMS).ToString(), c.canonical)
        << c.text;
  }
  EXPECT_EQ(Converter().FromOtherGeneral("he", FOLD_SYNONYMS).ToString(), "iw");
  // Folding also reaches the language nested in the t extension, not just the leading one.
  EXPECT_EQ(Converter().FromOtherGeneral("en-t-he", FOLD_SYNONYMS).ToString(), "en-t-iw");
}

// Each row is checked in three ways: FromOther gives UNDEFINED for the whole text, the status
// tells malformed from merely unknown, and TryFromOther returns the part that was accepted before
// the trouble.
TEST(LanguageCodeConverterTest, FailuresAndTheirStatus) {
  struct Case {
    const char* text;
    CodeStatus status;
    const char* tried;  // TryFromOther
  };
  // For "en-us-gb" the second region is refused and "en-US" is kept. A second u section is refused
  // as well, so "en-u-ca-gregory-u-co-trad" keeps just the first. Length decides some statuses:
  // "en-abcd" is unknown, but "en-123456789" is ill-formed because a subtag has at most 8
  // characters. A character that can't occur in a tag, as in "en us" or "en*", leaves nothing to
  // keep, whereas the empty subtag in "en--us" still leaves "en".
  const Case cases[] = {
      {"en-abc", UNKNOWN, "en"},
      {"en us", ILL_FORMED, "und"},
      {"en--us", ILL_FORMED, "en"},
      {"-en", ILL_FORMED, "und"},
      {"e", ILL_FORMED, "und"},
      {"eng", UNKNOWN, "und"},
      {"scc", UNKNOWN, "und"},
      {"zh-abc", UNKNOWN, "zh"},
      {"-x-foo", UNKNOWN, "und"},
      {"@x", UNKNOWN, "und"},
      {"en-u-ca-a-u-co-x", UNKNOWN, "en-u-ca"},
      {"en-u-ca-gregory-u-co-trad", ILL_FORMED, "en-u-ca-gregory"},
      {"en-u-abc", ILL_FORMED, "en"},
      {"en-u-ca-t", UNKNOWN, "en-u-ca"},
      {"en-t", UNKNOWN, "en"},
      {"en-t-m0", ILL_FORMED, "en"},
      {"en-t-en-t-de", ILL_FORMED, "en-t-en"},
      {"en-t-eng", UNKNOWN, "en"},
      {"en-t-e", ILL_FORMED, "en"},
      {"en-abcd", UNKNOWN, "en"},
      {"en-us-gb", UNKNOWN, "en-US"},
      {"en-qq", UNKNOWN, "en"},
      {"en-u1", UNKNOWN, "en"},
      {"en-fonipax", UNKNOWN, "en"},
      {"en-123456789", ILL_FORMED, "en"},
      {"en@calendar=julian", ILL_FORMED, "en"},
      {"en@calendar", ILL_FORMED, "en"},
      {"en@klingon=yes", ILL_FORMED, "en"},
      {"en@variabletop=110000", ILL_FORMED, "en"},
      {"en@colreorder=latn-abcd", ILL_FORMED, "en"},
      {"en-u-ca-gregory@x=y", UNKNOWN, "und"},
      {"en-x-", ILL_FORMED, "en"},
      {"en-x-toolongsubtag", ILL_FORMED, "en"},
      {"en-US\xC3\xA9", ILL_FORMED, "und"},
      {"en*", ILL_FORMED, "und"},
      {"i-enochian", UNKNOWN, "und"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Converter().FromOther(c.text), LanguageCode::UNDEFINED());
    EXPECT_EQ(Converter().GetStatusFromOther(c.text), c.status);
    EXPECT_EQ(Converter().TryFromOther(c.text).ToString(), c.tried);
  }
}

TEST(LanguageCodeConverterTest, StatusOfValidCodes) {
  // FromOther gives UNDEFINED both for "und" and for a failure. The status is what tells them
  // apart, so it has to be VALID here.
  EXPECT_EQ(Converter().GetStatusFromOther("und"), VALID);
  EXPECT_EQ(Converter().GetStatusFromOther("UND"), VALID);
  EXPECT_EQ(Converter().GetStatusFromOther("en-US"), VALID);
  EXPECT_EQ(Converter().GetStatusFromOther("root"), VALID);
  EXPECT_EQ(Converter().GetStatusFromOther("he"), VALID);  // folded to iw first
  // With synonyms kept apart, "he" survives as a code of its own, and the status then shows that
  // it isn't the canonical choice.
  EXPECT_EQ(Converter().GetStatusFromOtherGeneral("he", DISTINGUISH_SYNONYMS), NON_CANONICAL);
  EXPECT_EQ(Converter().GetStatusFromOther("x-bork"), DEPRECATED);
  // The status can be asked of the text or of the finished code, and both ways must agree.
  EXPECT_EQ(Converter().GetStatus(Converter().FromOther("x-bork")), DEPRECATED);
  EXPECT_EQ(Converter().GetStatus(Converter().FromOtherGeneral("he", DISTINGUISH_SYNONYMS)),
            NON_CANONICAL);
  EXPECT_EQ(Converter().GetStatus(Converter().FromOther("en-US")), VALID);
  EXPECT_EQ(Converter().GetStatus(Converter().FromOther("sr-YU")), VALID);
}

TEST(LanguageCodeConverterTest, CodeFieldsAndParents) {
  const LanguageCode de = Converter().FromOther("de_DE-1901-u-co-phonebk-x-foo");
  EXPECT_EQ(de.ToString(), "de-DE-1901-u-co-phonebk-x-foo");
  EXPECT_EQ(de.private_use(), "foo");
  EXPECT_THAT(de.variants(), ElementsAre("1901"));
  EXPECT_THAT(de.options(), ElementsAre(Pair("co", "phonebk")));
  EXPECT_EQ(de.region_subtag().ToString(), "DE");
  // Each step up removes one part, the variant first, then the region. The options and the private
  // use text travel along unchanged until only the language is left, whose parent is ROOT.
  EXPECT_EQ(de.parent().ToString(), "de-DE-u-co-phonebk-x-foo");
  EXPECT_EQ(de.parent().parent().ToString(), "de-u-co-phonebk-x-foo");
  EXPECT_EQ(de.parent().parent().parent(), LanguageCode::ROOT());

  const LanguageCode zh = Converter().FromOther("zh-Hant-TW");
  EXPECT_EQ(zh.script(), Hant);
  EXPECT_EQ(zh.parent().ToString(), "zh-Hant");
  EXPECT_EQ(zh.parent().parent().ToString(), "zh");
  EXPECT_EQ(zh.parent().parent().parent(), LanguageCode::ROOT());
  // The written language drops the region but keeps the script; the language subtag drops both.
  EXPECT_EQ(zh.written_language(), Converter().FromOther("zh-Hant"));
  EXPECT_EQ(zh.language_subtag(), Converter().FromOther("zh"));

  EXPECT_EQ(Converter().FromOther("en-US-u-ca-buddhist").parent().ToString(), "en-u-ca-buddhist");
  EXPECT_EQ(Converter().FromOther("es-419").region_subtag().ToString(), "419");
  // A code without a region answers with the unknown region, printed as "ZZ".
  EXPECT_EQ(Converter().FromOther("en").region_subtag().ToString(), "ZZ");
  // "sh" folds to "sr-Latn", so the script comes from the replacement and not from the input.
  EXPECT_EQ(Converter().FromOther("sh").script(), Latn);

  const LanguageCode t = Converter().FromOther("en-u-ca-gregory-t-es-mx-m0-ungegn");
  EXPECT_EQ(t.ToString(), "en-t-es-MX-m0-ungegn-u-ca-gregory");
  // A fatal check, because the lines below dereference the optional.
  ASSERT_TRUE(t.transform_language().has_value());
  EXPECT_EQ(*t.transform_language(), Converter().FromOther("es-MX"));
  EXPECT_EQ(t.transform_language()->region_subtag().ToString(), "MX");
  EXPECT_THAT(t.transform_options(), ElementsAre(Pair("m0", "ungegn")));
  EXPECT_THAT(t.options(), ElementsAre(Pair("ca", "gregory")));
  // With no variant, region or script to remove, the parent is ROOT at once, in spite of the
  // extensions.
  EXPECT_EQ(t.parent(), LanguageCode::ROOT());

  const LanguageCode pu = Converter().FromOther("en-x-foo-bar");
  EXPECT_EQ(pu.private_use(), "foo-bar");
  EXPECT_THAT(pu.options(), IsEmpty());
  EXPECT_THAT(pu.transform_options(), IsEmpty());

  // The first x introduces the pseudo-language and belongs to the language subtag. Only the second
  // one starts the private use part.
  const LanguageCode pseudo = Converter().FromOther("x-piglatin-x-foo");
  EXPECT_EQ(pseudo.ToString(), "x-piglatin-x-foo");
  EXPECT_EQ(pseudo.language_subtag().ToString(), "x-piglatin");
  EXPECT_EQ(pseudo.private_use(), "foo");
}

// Every seeded tag answers from the table exactly as the parser would.
TEST(LanguageCodeConverterTest, SeedsConvertAsWithoutTheFrozenCache) {
  const std::unique_ptr<LanguageCodeConverter> plain =
      LanguageCodeConverterTestPeer::WithoutFrozenCache();
  // Proves that the reference converter really has no table. Otherwise the loop could compare the
  // table with itself.
  EXPECT_EQ(LanguageCodeConverterTestPeer::FrozenEntries(*plain), 0u);
  // Guards against a table that was built short, which the loop would not notice, because a tag
  // missing from it would simply be parsed.
  EXPECT_GT(LanguageCodeConverterTestPeer::FrozenEntries(Converter()), 593u);
  for (absl::string_view seed : absl::StrSplit(internal::kLanguageCodeSeeds, ',')) {
    SCOPED_TRACE(seed);
    const LanguageCode folded = Converter().FromOther(seed);
    const LanguageCode expected = plain->FromOther(seed);
    EXPECT_EQ(folded, expected);
    // Equal codes are not enough here: the derived codes are compared too, for both converters.
    EXPECT_EQ(folded.parent(), expected.parent());
    EXPECT_EQ(folded.written_language(), expected.written_language());
    EXPECT_EQ(folded.region_subtag(), expected.region_subtag());
    EXPECT_EQ(folded.script(), expected.script());
    EXPECT_EQ(Converter().TryFromOther(seed), plain->TryFromOther(seed));
    EXPECT_EQ(Converter().FromOtherGeneral(seed, DISTINGUISH_SYNONYMS),
              plain->FromOtherGeneral(seed, DISTINGUISH_SYNONYMS));
    EXPECT_EQ(Converter().GetStatusFromOther(seed), plain->GetStatusFromOther(seed));
  }
  // The special entries change results: the parser alone rejects them.
  EXPECT_EQ(plain->FromOther("root"), LanguageCode::UNDEFINED());
  EXPECT_EQ(plain->FromOther(""), LanguageCode::UNDEFINED());
  EXPECT_EQ(plain->FromOther("und"), LanguageCode::UNDEFINED());
}

TEST(LanguageCodeConverterTest, CacheCounters) {
  const LanguageCodeConverter& c = Converter();
  absl::SetFlag(&FLAGS_languagecode_cache_counters, false);
  // The counters belong to the shared singleton and may already have moved, so the checks below
  // use differences from these values.
  const uint64_t hits = c.GetNumCacheHits(), misses = c.GetNumCacheMisses();
  // With the flag off, neither a repeated lookup nor one of a common tag may move a counter.
  c.FromOther("kok-Deva-IN");
  c.FromOther("kok-Deva-IN");
  c.FromOther("en");
  EXPECT_EQ(c.GetNumCacheHits(), hits);
  EXPECT_EQ(c.GetNumCacheMisses(), misses);

  absl::SetFlag(&FLAGS_languagecode_cache_counters, true);
  // The first lookup has to be a miss, so this tag must not be seeded, nor be looked up through
  // the singleton earlier in the process, even with counting off.
  EXPECT_EQ(c.FromOther("sa-Deva-IN-u-nu-deva").ToString(), "sa-Deva-IN-u-nu-deva");
  EXPECT_EQ(c.GetNumCacheMisses(), misses + 1);
  EXPECT_EQ(c.GetNumCacheHits(), hits);
  EXPECT_EQ(c.FromOther("sa-Deva-IN-u-nu-deva").ToString(), "sa-Deva-IN-u-nu-deva");
  EXPECT_EQ(c.GetNumCacheMisses(), misses + 1);
  EXPECT_EQ(c.GetNumCacheHits(), hits + 1);
  c.FromOther("en-US");  // the frozen table counts as a hit
  EXPECT_EQ(c.GetNumCacheHits(), hits + 2);
  c.FromOther("en us");  // rejected text counts nothing
  EXPECT_EQ(c.GetNumCacheHits(), hits + 2);
  EXPECT_EQ(c.GetNumCacheMisses(), misses + 1);
  // Leaves counting off for tests that run later in the same process.
  absl::SetFlag(&FLAGS_languagecode_cache_counters, false);
}

TEST(LanguageCodeConverterTest, SameResultsFromManyThreads) {
  std::vector<std::string> tags = {"en_us", "zh-hant-tw", "de_DE-1901-u-co-phonebk-x-foo",
                                   "en-u-ca-gregory-t-es-mx", "sl-rozaj", "en-abc", "sh-RS"};
  // Adds "en-100" to "en-399", 300 distinct texts, which makes 307 tags with the 7 above.
  for (int i = 0; i < 300; ++i) tags.push_back("en-" + std::to_string(100 + i % 800));
  std::vector<std::string> expected;
  const std::unique_ptr<LanguageCodeConverter> plain =
      LanguageCodeConverterTestPeer::WithoutFrozenCache();
  // The expected texts are computed on one thread by the converter without the table, before the
  // others start, and are only read afterwards.
  for (const std::string& tag : tags) expected.emplace_back(plain->TryFromOther(tag).ToString());
  // One slot for each thread, so the counts need no lock. They are read only after the joins.
  std::vector<int> wrong(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The thread number is captured by value because the loop changes it while threads run. The
    // rest is captured by reference and outlives them, as they are joined below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        for (size_t i = 0; i < tags.size(); ++i) {
          // Shifts each thread's starting point by 31 tags, so thread 7 begins at index 217 of
          // 307. The threads thus ask for different tags at the same moment, yet each one still
          // covers the full list in each round.
          const size_t j = (i + t * 31) % tags.size();
          if (Converter().TryFromOther(tags[j]).ToString() != expected[j]) ++wrong[t];
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_THAT(wrong, testing::Each(0));
}

}  // namespace
}  // namespace i18n_identifiers
