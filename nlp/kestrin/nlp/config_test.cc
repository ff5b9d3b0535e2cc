/*
 * Checks that the ways of building a configuration agree on languages, ids, labels and short
 * names, and that faults surface in the right form. Most cases compare variations of one
 * English-French text to show which changes affect the label, the id or neither. Faults are
 * checked twice: as error statuses from Parse and as process stops from the constructors.
 */
#include "nlp/kestrin/nlp/config.h"

#include <map>
#include <sstream>
#include <string>

#include "absl/status/status.h"
#include "gtest/gtest.h"
#include "util/hash/fingerprint.h"
#include "util/hash/string_hash.h"

namespace kestrin_nlp {
namespace {

using i18n::languages::ENGLISH;
using i18n::languages::FRENCH;

TEST(ConfigTest, FromLanguages) {
  const Config config(ENGLISH, FRENCH);
  EXPECT_EQ(config.label(), "mttrain_srclang=ENGLISH,mttrain_trglang=FRENCH");
  EXPECT_EQ(config.src_lang(), ENGLISH);
  EXPECT_EQ(config.trg_lang(), FRENCH);
  EXPECT_EQ(config.ShortName(), "enfr");
  std::ostringstream printed;
  printed << config;
  EXPECT_EQ(printed.str(), config.label());
  // A language code can itself contain a hyphen, so the short name is not always two pairs of
  // letters.
  EXPECT_EQ(Config(ENGLISH, i18n::languages::CHINESE_T).ShortName(), "enzh-TW");
}

TEST(ConfigTest, ParsesPairsAndVariants) {
  const Config codes("mttrain_srclang=en,mttrain_trglang=fr");
  EXPECT_EQ(codes.ShortName(), "enfr");
  // Names are accepted as well as codes, and "french" shows that they need not be in capitals.
  const Config names("mttrain_srclang=ENGLISH,mttrain_trglang=french");
  EXPECT_EQ(names.src_lang(), codes.src_lang());
  EXPECT_EQ(names.trg_lang(), codes.trg_lang());
  // The id hashes the values as written, so the same languages spelled otherwise give another id,
  // and comparison by label makes the two unequal.
  EXPECT_NE(names.id(), codes.id());
  EXPECT_NE(names, codes);

  // The id is the low 16 bits of a sum of seeded value hashes.
  uint64_t sum = 0;
  for (const auto& [key, value] : codes.config_map()) {
    sum += TOLVAx_Hash64StringWithSeed(value.data(), value.size(),
                                       FingerprintInterleavedImplementation(key.data(), key.size()));
  }
  EXPECT_EQ(codes.id(), static_cast<int32_t>(sum & 0xffff));

  // Reordering the pairs leaves the map and the id alone, but the label keeps the written order,
  // so the two compare as different and one sorts before the other.
  const Config swapped("mttrain_trglang=fr,mttrain_srclang=en");
  EXPECT_EQ(swapped.config_map(), codes.config_map());
  EXPECT_EQ(swapped.id(), codes.id());
  EXPECT_NE(swapped, codes);
  EXPECT_TRUE(codes < swapped || swapped < codes);

  // Empty pieces between commas are skipped for the map yet remain in the label.
  const Config sparse(",mttrain_srclang=en,,mttrain_trglang=fr,");
  EXPECT_EQ(sparse.config_map(), codes.config_map());
  EXPECT_EQ(sparse.label(), ",mttrain_srclang=en,,mttrain_trglang=fr,");

  const Config trailing_slash("mttrain_srclang=en,mttrain_trglang=fr/");
  EXPECT_TRUE(trailing_slash.variant_map().empty());
  // Just the first slash and the first "=" split, so the value of "b" is "x=y/z".
  const Config variant("mttrain_srclang=en,mttrain_trglang=fr/domain=news,b=x=y/z");
  EXPECT_EQ(variant.variant_map(),
            (std::map<std::string, std::string>{{"domain", "news"}, {"b", "x=y/z"}}));
  EXPECT_EQ(variant.id(), codes.id());
  // "b" sorts before "domain", so its value comes first although it was written second.
  EXPECT_EQ(variant.ShortName(), "enfr_x=y/z_news");
  const Config bare_key("mttrain_srclang=en,mttrain_trglang=fr/v");
  // The bare key has an empty value, which leaves the underscore alone at the end.
  EXPECT_EQ(bare_key.ShortName(), "enfr_");
  // A key before the "/" changes the id; the same key in the tail is fine.
  const Config extra("mttrain_srclang=en,mttrain_trglang=fr,domain=news/domain=web");
  EXPECT_NE(extra.id(), codes.id());
}

TEST(ConfigTest, FromMaps) {
  const Config config({{"mttrain_trglang", "fr"}, {"mttrain_srclang", "en"}}, {{"v", "1"}});
  // The source key sorts before the target key, so the label starts with it whatever order the map
  // was given in.
  EXPECT_EQ(config.label(), "mttrain_srclang=en,mttrain_trglang=fr/v=1");
  // The variant does not enter the id.
  EXPECT_EQ(config.id(), Config("mttrain_srclang=en,mttrain_trglang=fr").id());
  EXPECT_EQ(config.ShortName(), "enfr_1");
  EXPECT_EQ(Config({{"mttrain_srclang", "en"}, {"mttrain_trglang", "fr"}}, {}).label(),
            "mttrain_srclang=en,mttrain_trglang=fr");
}

TEST(ConfigTest, ParseReportsWhatTheConstructorWouldStopOn) {
  // The second text of each row is the full expected message. The empty text has no pairs at all
  // and fails on the source language, which is looked up first.
  const std::pair<const char*, const char*> failures[] = {
      {"mttrain_srclang=en", "Map key not found: mttrain_trglang"},
      {"mttrain_trglang=fr", "Map key not found: mttrain_srclang"},
      {"mttrain_srclang=en,mttrain_trglang=fr,mttrain_srclang=de",
       "duplicate value: (mttrain_srclang, de)"},
      {"mttrain_srclang=en,mttrain_trglang=fr/a=1,a=2", "duplicate value: (a, 2)"},
      {"mttrain_srclang=en,mttrain_trglang=klingon",
       "LanguageFromCodeOrName(qtl::FindOrDie(config_map, key), &lang)"},
      {"", "Map key not found: mttrain_srclang"},
  };
  for (const auto& [text, message] : failures) {
    const absl::StatusOr<Config> parsed = Config::Parse(text);
    EXPECT_EQ(parsed.status().code(), absl::StatusCode::kInvalidArgument) << text;
    // Exact comparison, so the wording shared with the fatal paths is fixed here.
    EXPECT_EQ(parsed.status().message(), message) << text;
  }
  // A bare key in the tail is no fault, and both routes agree on the result.
  const absl::StatusOr<Config> parsed = Config::Parse("mttrain_srclang=en,mttrain_trglang=fr/v");
  ASSERT_TRUE(parsed.ok());
  const Config constructed("mttrain_srclang=en,mttrain_trglang=fr/v");
  EXPECT_EQ(parsed->label(), constructed.label());
  EXPECT_EQ(parsed->id(), constructed.id());
  EXPECT_EQ(parsed->variant_map(), constructed.variant_map());
  EXPECT_EQ(parsed->ShortName(), "enfr_");
}

TEST(ConfigDeathTest, ConstructorsStopOnFaults) {
  EXPECT_DEATH(Config("mttrain_srclang=en"), "Map key not found: mttrain_trglang");
  // Death tests match regular expressions, hence the escaped parentheses.
  EXPECT_DEATH(Config("mttrain_srclang=en,mttrain_trglang=fr,mttrain_srclang=de"),
               "duplicate value: \\(mttrain_srclang, de\\)");
  EXPECT_DEATH(Config("mttrain_srclang=en,mttrain_trglang=klingon"),
               "LanguageFromCodeOrName\\(qtl::FindOrDie\\(config_map, key\\), &lang\\)");
  // The cast value has no name that resolves back to a language, so the text built from it fails
  // the language check in the delegated constructor.
  EXPECT_DEATH(Config(ENGLISH, static_cast<i18n::languages::Language>(183)),
               "LanguageFromCodeOrName");
}

}  // namespace
}  // namespace kestrin_nlp
