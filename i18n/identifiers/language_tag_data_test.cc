/*
 * Checks the built-in language tag tables and the helpers that turn their text form into sets and
 * maps. Exact sizes catch lost or extra entries, and samples catch wrong values. The language
 * subtag bitset is compared with a full list of two-letter codes, and the keyword table is checked
 * for order and lookup. An intended change to a table needs the matching count changed here as
 * well.
 */
#include "i18n/identifiers/internal/language_tag_data.h"

#include <bitset>
#include <set>
#include <string>
#include <vector>

#include "absl/strings/str_split.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace i18n_identifiers {
namespace internal {
namespace {

using ::testing::UnorderedElementsAre;

TEST(LanguageTagDataTest, TableCountsAndSamples) {
  const auto pseudo = CreateSetFromString(kPseudoLanguages);
  EXPECT_THAT(pseudo, UnorderedElementsAre("x-bork", "x-elmer", "x-hacker", "x-klingon",
                                           "x-piglatin", "x-pirate"));

  const auto grandfathered = CreateMapFromString(kGrandfatheredTags);
  EXPECT_EQ(grandfathered.size(), 32u);
  EXPECT_EQ(grandfathered.at("art-lojban"), "jbo");
  EXPECT_EQ(grandfathered.at("en-gb-oed"), "en-gb");
  EXPECT_EQ(grandfathered.at("i-enochian"), "und");
  // This value is itself a key of the deprecated table below, which leads from cmn on to zh.
  EXPECT_EQ(grandfathered.at("zh-guoyu"), "cmn");
  EXPECT_EQ(grandfathered.at("sgn-ch-de"), "sgg");
  EXPECT_EQ(grandfathered.at("xx-pirate"), "x-pirate");

  const auto deprecated = CreateMapFromString(kDeprecatedLanguages);
  EXPECT_EQ(deprecated.size(), 225u);
  // A value is either a plain language or a whole tag with script or region, as for sh and cnr.
  // The tag parser tells the two apart by length: values under four characters are plain
  // languages.
  const std::vector<std::pair<std::string, std::string>> samples = {
      {"x-klingon", "tlh"}, {"aam", "aas"},   {"he", "iw"},   {"nb", "no"},
      {"tl", "fil"},        {"cmn", "zh"},    {"in", "id"},   {"sh", "sr_Latn"},
      {"cnr", "sr_ME"},     {"drw", "fa_AF"}, {"tnf", "fa_AF"}, {"zyb", "za"},
      {"mo", "ro"},         {"ji", "yi"},     {"jw", "jv"},   {"swh", "sw"}};
  for (const auto& [key, value] : samples) EXPECT_EQ(deprecated.at(key), value) << key;
  // iw and no are the targets of he and nb. They must not be keys themselves, so that these
  // replacements end after one step.
  EXPECT_FALSE(deprecated.contains("iw"));
  EXPECT_FALSE(deprecated.contains("no"));

  const auto variants = CreateSetFromString(kRegisteredVariants);
  EXPECT_EQ(variants.size(), 121u);
  for (const char* v : {"polytoni", "1901", "rozaj", "xsistemo", "valencia", "pinyin"}) {
    EXPECT_TRUE(variants.contains(v)) << v;
  }

  const auto macro = CreateMacrolanguageMap(kMacrolanguages);
  EXPECT_EQ(macro.size(), 8u);
  EXPECT_EQ(macro.at("ar").size(), 30u);
  EXPECT_EQ(macro.at("kok").size(), 2u);
  EXPECT_EQ(macro.at("lv").size(), 2u);
  EXPECT_EQ(macro.at("ms").size(), 35u);
  EXPECT_EQ(macro.at("sgn").size(), 164u);
  EXPECT_EQ(macro.at("sw").size(), 2u);
  EXPECT_EQ(macro.at("uz").size(), 2u);
  EXPECT_EQ(macro.at("zh").size(), 16u);
  // This membership is what lets the parser read "zh-yue" as the language yue.
  EXPECT_TRUE(macro.at("zh").contains("yue"));
  EXPECT_TRUE(macro.at("sgn").contains("zsl"));
  EXPECT_TRUE(macro.at("ms").contains("zsm"));
}

TEST(LanguageTagDataTest, BuildersSplitAtCommasAndBlanks) {
  EXPECT_THAT(CreateSetFromString("a,b  c,,d"), UnorderedElementsAre("a", "b", "c", "d"));
  // The text splits into a:1, b:2, a:3 and c:x:y. The repeated a adds no key, which leaves three,
  // and only the first colon separates key from value.
  const auto map = CreateMapFromString("a:1, b:2,a:3 c:x:y");
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(map.at("a"), "1");  // the first piece of a key wins
  EXPECT_EQ(map.at("c"), "x:y");
  // Semicolons separate the groups; the first word of a group is its key and the others are its
  // members. The blank group is skipped, and the second group for a is neither merged nor put in
  // place of the first, so f is missing below.
  const auto macro = CreateMacrolanguageMap("a b c; ;d e; a f");
  EXPECT_THAT(macro.at("a"), UnorderedElementsAre("b", "c"));
  EXPECT_THAT(macro.at("d"), UnorderedElementsAre("e"));
}

TEST(LanguageTagDataTest, ValidLanguageSubtags) {
  EXPECT_EQ(kLanguageSubtagBitsetWords, 285);
  // The sum of set bits is the number of accepted subtags, so a single bit gained or lost shows up
  // even where no sample looks.
  int bits = 0;
  for (uint64_t word : kLanguageSubtagBitset) bits += std::bitset<64>(word).count();
  EXPECT_EQ(bits, 8778);

  const std::string two_letter =
      "aa ab ae af ak am an ar as av ay az ba be bg bh bi bm bn bo br bs ca ce ch co cr cs "
      "cu cv cy da de dv dz ee el en eo es et eu fa ff fi fj fo fr fy ga gd gl gn gu gv ha "
      "he hi ho hr ht hu hy hz ia id ie ig ii ik in io is it iu iw ja ji jv jw ka kg ki kj "
      "kk kl km kn ko kr ks ku kv kw ky la lb lg li ln lo lt lu lv mg mh mi mk ml mn mo mr "
      "ms mt my na nb nd ne ng nl nn no nr nv ny oc oj om or os pa pi pl ps pt qu rm rn ro "
      "ru rw sa sc sd se sg sh si sk sl sm sn so sq sr ss st su sv sw ta te tg th ti tk tl "
      "tn to tr ts tt tw ty ug uk ur uz ve vi vo wa wo xh yi yo za zh zu";
  const std::set<std::string> expected = absl::StrSplit(two_letter, ' ');
  // A code written twice in the text would shrink the set, so this guards the list itself before
  // it is used as the reference.
  ASSERT_EQ(expected.size(), 190u);
  std::string s = "aa";
  // All 676 pairs are tried, so a wrongly accepted pair fails just as a missing one does.
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) {
      s[0] = a;
      s[1] = b;
      EXPECT_EQ(IsValidLanguageSubtag(s), expected.count(s) == 1) << s;
    }
  }
  // The range qaa to qtz has 20 middle letters times 26 last letters, which gives 520 codes; qzz
  // below lies outside it.
  int private_use = 0;
  for (char b = 'a'; b <= 't'; ++b) {
    for (char c = 'a'; c <= 'z'; ++c) private_use += IsValidLanguageSubtag(std::string({'q', b, c}));
  }
  EXPECT_EQ(private_use, 520);
  for (const char* valid : {"aam", "cmn", "yue", "zsm", "jbo", "tlh", "mis", "mul", "und", "zxx",
                            "afa", "sit", "sgn", "he", "iw", "qaa", "qtz"}) {
    EXPECT_TRUE(IsValidLanguageSubtag(valid)) << valid;
  }
  // Lookup wants exact lower-case text of two or three letters, so "EN", "e1", the empty string
  // and "engl" are refused. "eng" and "deu" fail although en and de are accepted.
  for (const char* invalid : {"eng", "deu", "scc", "scr", "ger", "fre", "qzz", "zzz", "", "e", "engl",
                              "EN", "e1", "zz"}) {
    EXPECT_FALSE(IsValidLanguageSubtag(invalid)) << invalid;
  }
}

// Works for views of pairs, compared by key, and for views of plain strings. The comparison is
// strict, so a duplicate key fails too.
template <typename View>
bool SortedByKey(const View& view) {
  for (auto it = view.begin(); it != view.end(); ++it) {
    if (it + 1 == view.end()) break;
    // The choice is made at compile time because plain strings have no member "first" and the pair
    // branch would not compile for them.
    if constexpr (std::is_same_v<typename View::value_type, StringPair>) {
      if (!(it->first < (it + 1)->first)) return false;
    } else {
      if (!(*it < *(it + 1))) return false;
    }
  }
  return true;
}

TEST(LanguageTagDataTest, KeywordMap) {
  ASSERT_EQ(kBcp47KeywordCount, 21);
  for (int i = 0; i < kBcp47KeywordCount; ++i) {
    const Bcp47Keyword& row = kBcp47KeywordMap[i];
    SCOPED_TRACE(std::string(row.legacy_key));
    if (i > 0) {
      EXPECT_LT(kBcp47KeywordMap[i - 1].legacy_key, row.legacy_key);
    }
    EXPECT_TRUE(SortedByKey(row.types));
    EXPECT_TRUE(SortedByKey(row.aliases));
    // Comparing addresses shows that the lookup returns the table row itself, not merely one with
    // equal content.
    EXPECT_EQ(FindBcp47Keyword(row.legacy_key), &row);
  }
  EXPECT_EQ(FindBcp47Keyword("calendars"), nullptr);
  EXPECT_EQ(FindBcp47Keyword(""), nullptr);

  const Bcp47Keyword* cu = FindBcp47Keyword("currency");
  ASSERT_NE(cu, nullptr);
  EXPECT_EQ(cu->bcp47_key, "cu");
  EXPECT_EQ(cu->types.size(), 306u);
  EXPECT_TRUE(cu->types.contains("eur"));
  EXPECT_TRUE(cu->types.contains("zwr"));
  // Lookup is case-sensitive, so callers must lower the text first.
  EXPECT_FALSE(cu->types.contains("EUR"));

  const Bcp47Keyword* nu = FindBcp47Keyword("numbers");
  EXPECT_EQ(nu->types.size(), 90u);
  EXPECT_TRUE(nu->types.contains("finance"));
  // A subtag holds at most eight characters, so the eleven letters of "traditional" need this
  // shorter form.
  EXPECT_EQ(nu->aliases.find("traditional")->second, "traditio");

  const Bcp47Keyword* tz = FindBcp47Keyword("timezone");
  EXPECT_EQ(tz->types.size(), 17u);
  EXPECT_EQ(tz->aliases.size(), 595u);
  EXPECT_EQ(tz->aliases.find("africa/abidjan")->second, "ciabj");
  EXPECT_EQ(tz->aliases.find("africa/accra")->second, "ghacc");
  EXPECT_EQ(tz->aliases.find("us/pacific")->second, "uslax");
  // The 17 accepted identifiers are exactly those without an alias.
  for (const StringPair& alias : tz->aliases) EXPECT_FALSE(tz->types.contains(alias.second));

  const Bcp47Keyword* ca = FindBcp47Keyword("calendar");
  EXPECT_EQ(ca->bcp47_key, "ca");
  EXPECT_EQ(ca->types.size(), 16u);
  EXPECT_EQ(ca->aliases.find("gregorian")->second, "gregory");
  const Bcp47Keyword* kn = FindBcp47Keyword("colnumeric");
  EXPECT_EQ(kn->bcp47_key, "kn");
  // The empty value stands for "true", which ParseOptions also stores as empty; "no" has to be
  // spelled out as "false".
  EXPECT_EQ(kn->aliases.find("yes")->second, "");
  EXPECT_EQ(kn->aliases.find("no")->second, "false");
  EXPECT_EQ(FindBcp47Keyword("colstrength")->aliases.size(), 6u);
  EXPECT_EQ(FindBcp47Keyword("collation")->types.size(), 15u);
  EXPECT_TRUE(FindBcp47Keyword("variabletop")->types.empty());
}

TEST(LanguageTagDataTest, SeedList) {
  const std::vector<std::string> seeds = absl::StrSplit(kLanguageCodeSeeds, ',');
  ASSERT_EQ(seeds.size(), 593u);
  const std::vector<std::string> first(seeds.begin(), seeds.begin() + 22);
  EXPECT_EQ(first, (std::vector<std::string>{"en", "en-US", "en-us", "fr", "es", "zh-CN", "de",
                                             "ja", "ko", "ru", "ko-KR", "it", "pl", "tr",
                                             "en-GB", "pt-BR", "ja-JP", "nl", "de-DE", "th",
                                             "es-ES", "en-gb"}));
  // Uniqueness is by exact spelling: "en-US" and "en-us" above count as two seeds.
  EXPECT_EQ(std::set<std::string>(seeds.begin(), seeds.end()).size(), 593u);
  for (const std::string& seed : seeds) {
    EXPECT_FALSE(seed.empty());
    std::string lower = seed;
    // Lowering the text and turning "_" into "-" lets the one search below also find spellings
    // such as "_T_".
    for (char& c : lower) c = c == '_' ? '-' : static_cast<char>(std::tolower(c));
    EXPECT_EQ(lower.find("-t-"), std::string::npos) << seed;
  }
  EXPECT_NE(std::find(seeds.begin(), seeds.end(), "xx-pirate"), seeds.end());
}

}  // namespace
}  // namespace internal
}  // namespace i18n_identifiers
