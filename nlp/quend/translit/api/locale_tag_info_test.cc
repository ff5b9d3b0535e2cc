/*
 * Checks the embedded default-script table and the tag functions built on it against literal
 * expectations. The table test ties the row count, order and lookups to the generated data, so
 * adding a row means changing its numbers. WorkedRequests runs whole requests through the split,
 * the intermediate forms and the final tag, while the other tests take single rules: the pattern,
 * letter case, regions, pseudo-languages, logging and the precedence of arguments over the tag.
 * The tests share one process-wide table, which is read-only once built.
 */
#include "nlp/quend/translit/api/locale_tag_info.h"

#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/quend/translit/api/locale_tags.pb.h"
#include "nlp/quend/translit/api/nlp_quend_translit_api_locale_tags_embed.h"
#include "testing/fixtures/log_capture.h"

namespace translit {
namespace api {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

LocaleTags EmbeddedTags() {
  // Parses the embedded bytes afresh, apart from LocaleTagInfo's own copy, so that the table test
  // can compare the two. EXPECT_TRUE is used because the ASSERT macros need a function returning
  // void.
  const FileToc* toc = locale_tags_embed_create();
  LocaleTags tags;
  EXPECT_TRUE(tags.ParseFromArray(toc[0].data, toc[0].size));
  return tags;
}

TEST(LocaleTagsTableTest, OneEntryOf84SortedUniqueRowsThatAllResolve) {
  ASSERT_EQ(locale_tags_embed_size(), 1u);
  EXPECT_EQ(std::string(locale_tags_embed_create()[0].name),
            "locale_tags_binary_proto.binarypb");
  // The list of files ends with an entry whose name is null, so index 1 is the end marker after
  // the single file.
  EXPECT_EQ(locale_tags_embed_create()[1].name, nullptr);
  LocaleTags tags = EmbeddedTags();
  ASSERT_EQ(tags.tags_size(), 84);
  for (int i = 1; i < tags.tags_size(); ++i) {
    // Strictly less rules out duplicates as well as disorder; of two equal codes the loader would
    // keep the first without complaint.
    EXPECT_LT(tags.tags(i - 1).code(), tags.tags(i).code());
  }
  for (const LocaleTag& row : tags.tags()) {
    EXPECT_EQ(row.script().size(), 4u) << row.code();
    EXPECT_EQ(LocaleTagInfo::DefaultScript(row.code()), row.script()) << row.code();
  }
  // With the codes known to be unique, an equal size shows that no row was lost on loading.
  EXPECT_EQ(LocaleTagInfo::GetInstance().size(), 84u);
}

// One request and what the functions must return for it; an empty src or tgt means the caller
// named no script.
struct WorkedCase {
  const char* tag;
  const char* src;
  const char* tgt;
  std::vector<std::string> split;
  const char* src_lang_script;
  const char* std_tgt;
  const char* min_tgt;
  const char* translit_tag;
  bool romanize;
};

TEST(LocaleTagInfoTest, WorkedRequests) {
  // Take "hi" with source "Latn": the source differs from the default "Deva", so the tag is
  // "hi_latn"; the target falls to the native "Deva", which MinTgtScript drops, and nothing is
  // romanized. "EN" does not match the pattern, finds no table row and gets "Zzzz" as its source,
  // so its target "Latn" counts as romanizing.
  const WorkedCase cases[] = {
      {"hi", "", "", {"hi"}, "hi", "Latn", "", "hi", true},
      {"hi", "Latn", "", {"hi"}, "hi_latn", "Deva", "", "hi_latn", false},
      {"hi_latn", "", "", {"hi", "Latn"}, "hi_latn", "Deva", "", "hi_latn", false},
      {"sr-Latn", "", "", {"sr", "Latn"}, "sr_latn", "Cyrl", "", "sr_latn", false},
      {"zh_TW", "", "", {"zh_TW"}, "zh_TW", "Latn", "", "zh_TW", true},
      {"zh-TW", "", "", {"zh-TW"}, "zh-TW", "Latn", "", "zh-TW", true},
      {"sd", "Deva", "Latn", {"sd"}, "sd_deva", "Latn", "", "sd_deva", true},
      {"sd", "", "deva", {"sd"}, "sd", "deva", "deva", "sd/deva", false},
      {"bn", "", "und_x_xsampa", {"bn"}, "bn", "und_x_xsampa", "und_x_xsampa",
       "bn/und_x_xsampa", false},
      {"ja-Jpan/Latn", "", "", {"ja", "Jpan", "Latn"}, "ja", "Latn", "", "ja", true},
      {"en", "", "", {"en"}, "en", "Latn", "", "en", false},
      {"EN", "", "", {"EN"}, "EN", "Latn", "", "EN", true},
  };
  for (const WorkedCase& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " src=" + c.src + " tgt=" + c.tgt);
    EXPECT_THAT(LocaleTagInfo::TagSplit(c.tag), ElementsAreArray(c.split));
    EXPECT_EQ(LocaleTagInfo::SrcLangScript(c.tag, c.src), c.src_lang_script);
    EXPECT_EQ(LocaleTagInfo::StdTgtScript(c.tag, c.src, c.tgt), c.std_tgt);
    EXPECT_EQ(LocaleTagInfo::MinTgtScript(c.tag, c.src, c.tgt), c.min_tgt);
    EXPECT_EQ(LocaleTagInfo::TranslitTag(c.tag, c.src, c.tgt), c.translit_tag);
    EXPECT_EQ(LocaleTagInfo::IsRomanize(c.tag, c.src, c.tgt), c.romanize);
  }
}

TEST(LocaleTagInfoTest, PatternKeepsLanguageLowerCaseAndOtherSubtagsAnyCase) {
  // The language must be lower case, while the case-insensitive groups admit "sr_LATN";
  // "hi-Deva-Latn" fails because a target needs a "/" before it.
  struct {
    const char* tag;
    bool matches;
  } cases[] = {
      {"hi", true},          {"bua", true},         {"zh_TW", true},
      {"pt-br", true},       {"sr_LATN", true},     {"hi-Deva/LATN", true},
      {"ja/latn", true},     {"HI", false},         {"Hi", false},
      {"h", false},          {"hind", false},       {"hi_", false},
      {"hi/Lat", false},     {"hi-Deva-Latn", false}, {"min_fst_test", false},
      {"und_x_xsampa", false}, {"", false},         {" hi", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocaleTagInfo::IsLocale(c.tag), c.matches) << c.tag;
  }
}

TEST(LocaleTagInfoTest, OnlyTheFirstLetterOfAScriptIsRaised) {
  EXPECT_THAT(LocaleTagInfo::TagSplit("sr-LATN"), ElementsAre("sr", "LATN"));
  EXPECT_EQ(LocaleTagInfo::MinSrcScript("sr-LATN", ""), "LATN");
  EXPECT_THAT(LocaleTagInfo::TagSplit("hi_deva/latn"),
              ElementsAre("hi", "Deva", "Latn"));
  // An explicit source script is taken as written.
  EXPECT_EQ(LocaleTagInfo::MinSrcScript("sr", "latn"), "latn");
}

TEST(LocaleTagInfoTest, ARegionMakesTheTagItsOwnLanguage) {
  EXPECT_EQ(LocaleTagInfo::DefaultScript("pt"), "Latn");
  // "pt-br" is looked up whole, and without a row of its own it gets "Zzzz" rather than the script
  // of "pt"; "zh_TW" does have a row.
  EXPECT_EQ(LocaleTagInfo::DefaultScript("pt-br"), "Zzzz");
  EXPECT_EQ(LocaleTagInfo::LanguageOnly("pt-br"), "pt-br");
  EXPECT_FALSE(LocaleTagInfo::LanguageUsesLatin("pt-br"));
  EXPECT_EQ(LocaleTagInfo::NativeScript("zh_TW"), "Hant");
}

TEST(LocaleTagInfoTest, PseudoLanguagesAreLatinWithoutMatching) {
  for (const char* tag : {"min_fst_test", "und_x_xsampa"}) {
    EXPECT_THAT(LocaleTagInfo::TagSplit(tag), ElementsAre(tag));
    EXPECT_EQ(LocaleTagInfo::DefaultScript(tag), "Latn");
    EXPECT_TRUE(LocaleTagInfo::LanguageUsesLatin(tag));
  }
}

TEST(LocaleTagInfoTest, UnknownLanguageIsLoggedExceptUnd) {
  {
    // The block destroys this capture before the next one is created, so the two do not overlap.
    LogCapture log;
    EXPECT_EQ(LocaleTagInfo::DefaultScript("und"), "Zzzz");
    EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo), IsEmpty());
  }
  LogCapture log;
  EXPECT_EQ(LocaleTagInfo::DefaultScript("xx"), "Zzzz");
  std::vector<std::string> lines = log.Messages(absl::LogSeverity::kInfo);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("Consider adding a default script entry for 'xx'"));
}

TEST(LocaleTagInfoTest, ScriptsOfTheTagAndOfTheArguments) {
  // The tag's own script decides whether it uses Latin.
  EXPECT_TRUE(LocaleTagInfo::LanguageUsesLatin("sr-Latn"));
  EXPECT_FALSE(LocaleTagInfo::LanguageUsesLatin("sr"));
  EXPECT_EQ(LocaleTagInfo::DefaultScript("ja/Latn"), "");
  // A source equal to the default is no source at all.
  EXPECT_EQ(LocaleTagInfo::MinSrcScript("hi", "Deva"), "");
  EXPECT_EQ(LocaleTagInfo::StdSrcScript("hi", "Deva"), "Deva");
  EXPECT_EQ(LocaleTagInfo::TranslitTag("hi", "Deva", ""), "hi");
  // With an explicit source, the tag's script is the target.
  EXPECT_EQ(LocaleTagInfo::StdTgtScript("hi-latn", "Latn", ""), "Latn");
  EXPECT_EQ(LocaleTagInfo::StdTgtScript("sr-cyrl", "Latn", ""), "Cyrl");
  // The source "Latn" differs from the default "Cyrl" and gives "sr_latn"; the target "Cyrl" is
  // the native script for a Latin source, so no "/cyrl" is added.
  EXPECT_EQ(LocaleTagInfo::TranslitTag("sr-cyrl", "Latn", ""), "sr_latn");
  EXPECT_EQ(LocaleTagInfo::StdTgtScript("hi", "", "Arab"), "Arab");
  EXPECT_EQ(LocaleTagInfo::TranslitTag("hi", "", "Arab"), "hi/arab");
  // A target in the tag is read when no target argument is given.
  EXPECT_EQ(LocaleTagInfo::StdTgtScript("ja-Jpan/Hira", "", ""), "Hira");
  // The argument outranks the target in the tag.
  EXPECT_EQ(LocaleTagInfo::StdTgtScript("ja-Jpan/Hira", "", "Latn"), "Latn");
}

}  // namespace
}  // namespace api
}  // namespace translit
