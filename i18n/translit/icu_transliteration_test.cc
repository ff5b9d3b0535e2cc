#include "i18n/translit/icu_transliteration.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "file/base/interface/file.h"
#include "file/base/options/options.h"
#include "file/memfile/memfile.h"
#include "file/memfile/memory_file.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/translit/i18n_translit_rules_embed.h"
#include "i18n/translit/icu_translit_rule_loader.h"
#include "testing/fixtures/log_capture.h"
#include "unicode/translit.h"

namespace i18n_translit {
namespace {

using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

bool IcuResolves(const std::string& id) {
  UErrorCode err = U_ZERO_ERROR;
  UParseError parse_error = {};
  std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
      icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, parse_error, err));
  return U_SUCCESS(err) && t != nullptr;
}

std::string Apply(const char* id, const std::string& text) {
  std::unique_ptr<ICUTransliteration> t(ICUTransliteration::CreateICUInstance(id));
  if (t == nullptr) return "<no transliterator>";
  return t->Transliterate(text);
}

// The table carries the rule file of every custom id and nothing else, and
// its size says so.
TEST(ICUTransliterationInit, TheTableShipsTheRuleFilesOfTheCustomIds) {
  std::vector<std::string> shipped;
  for (const FileToc* entry = embedded_transliteration_data_create(); entry->name != nullptr;
       ++entry) {
    shipped.push_back(entry->name);
  }
  std::vector<std::string> expected;
  for (const char* id : ICUTransliteration::CustomIds()) {
    expected.push_back(absl::StrCat("ostranddata/i18n/translit/", id, ".txt"));
  }
  EXPECT_THAT(shipped, UnorderedElementsAreArray(expected));
  EXPECT_EQ(embedded_transliteration_data_size(), shipped.size());
}

TEST(ICUTransliterationInit, RegistersEveryEmbeddedRuleFileOnce) {
  ASSERT_TRUE(ICUTransliteration::Init().ok());
  for (const FileToc* entry = embedded_transliteration_data_create(); entry->name != nullptr;
       ++entry) {
    std::string id = std::string(entry->name).substr(sizeof("ostranddata/i18n/translit/") - 1);
    id.resize(id.size() - 4);  // ".txt"
    EXPECT_TRUE(IcuResolves(id)) << id;
  }
  LogCapture log;
  EXPECT_TRUE(ICUTransliteration::Init().ok());
  EXPECT_THAT(log.Messages(), IsEmpty());
}

// Start-up mounts the rule files where the program carries them: nothing
// is copied.
TEST(ICUTransliterationInit, MountedRuleFilesAreTheEmbeddedBytes) {
  for (const FileToc* entry = embedded_transliteration_data_create(); entry->name != nullptr;
       ++entry) {
    File* file = nullptr;
    ASSERT_TRUE(
        file::Open(absl::StrCat("/memfile/", entry->name), "r", &file, file::Defaults()).ok())
        << entry->name;
    const auto* mem = dynamic_cast<const MemFile*>(file);
    EXPECT_NE(mem, nullptr) << entry->name;
    if (mem != nullptr) EXPECT_EQ(mem->data(), entry->data) << entry->name;
    EXPECT_TRUE(file->Close(file::Defaults()).ok());
  }
}

TEST(ICUTransliterationInit, CustomRulesTransliterate) {
  ASSERT_TRUE(ICUTransliteration::Init().ok());
  struct Case {
    const char* ids;
    std::string text, want;
  } cases[] = {
      {"Russian-Latin_BGNsorvikfix; Any-Latin", "щука Юрий", "shchuka Yuriy"},
      // The BGN rules separate these letters with a dot; ours do not.
      {"Russian-Latin_BGNsorvikfix", "тсшч", "tsshch"},
      {"Tajik-Latin; Any-Latin", "ҷ қ ғ", "j q gh"},
      {"VietnameseUnaccent", "Đường phố", "Duong pho"},
      {"Han-JyutpingBase; Any-Latin", "香港", "hoeng1 gong2"},
      {"Hanja-Hangul", "漢字", "한자"},
      {"PreprocessHindi; Any-Latin; PostprocessHindi", "नमस्ते।", "namaste."},
      {"Lao-Latin", "ກາ", "kaa"},
      {"Tifinagh-Latin", "ⴰⵣ", "az"},
  };
  for (const Case& c : cases) EXPECT_EQ(Apply(c.ids, c.text), c.want) << c.ids;
}

TEST(ICUTransliterationById, UnresolvableIdListIsReportedNotFatal) {
  LogCapture log;
  EXPECT_EQ(ICUTransliteration::CreateICUInstance("No-Such-Script; Any-Latin"), nullptr);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              Contains(HasSubstr("Creating transliterator No-Such-Script; Any-Latin")));
  ICUTransliteration direct("Latin-Nowhere");
  EXPECT_FALSE(direct.status().ok());
}

TEST(ICUTransliterationFromRules, ReportsParseErrorsThroughTheStatus) {
  absl::Status status;
  ICUTransliteration good("a > b;", &status);
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(good.Transliterate("banana"), "bbnbnb");

  ICUTransliteration bad("a > b; [", &status);
  EXPECT_FALSE(status.ok());
  EXPECT_THAT(status.message(), HasSubstr("Error parsing rule"));
  // A later failure keeps the first error.
  const absl::Status first = status;
  ICUTransliteration worse("x > ; (", &status);
  EXPECT_EQ(status, first);
}

class RuleFileTest : public ::testing::Test {
 protected:
  // Registers `rules` as a file and loads it under `id`.
  absl::Status LoadFile(const std::string& id, const std::string& rules,
                        TransDirection dir = FORWARD) {
    const std::string path = "/memfile/rule_loader_test/" + id + ".txt";
    file_ = std::make_unique<RegisteredMemFile>(path, rules_ = rules, DISALLOW_MMAP);
    return ICUTranslitRuleLoader::LoadRules(id, path, dir);
  }
  std::string rules_;
  std::unique_ptr<RegisteredMemFile> file_;
};

TEST_F(RuleFileTest, SkipsCommentAndEmptyLinesOnly) {
  ASSERT_TRUE(LoadFile("RuleFileTest-Comments", "# x > y;\n\nx > z;\n#\n").ok());
  EXPECT_EQ(Apply("RuleFileTest-Comments", "xx"), "zz");
  // Only comments: empty rules, which ICU makes into its "Any-Null" rather
  // than a transliterator of this id.
  EXPECT_EQ(LoadFile("RuleFileTest-OnlyComments", "# a > b;\n\n# c > d;\n").code(),
            absl::StatusCode::kInvalidArgument);
  EXPECT_FALSE(IcuResolves("RuleFileTest-OnlyComments"));
}

TEST_F(RuleFileTest, ParseErrorShowsTheRulesAroundItsOffset) {
  // The error names the id and shows 20 units from 10 before the offset.
  absl::Status early = LoadFile("RuleFileTest-Early", "a > ;[\n");
  ASSERT_FALSE(early.ok());
  EXPECT_THAT(early.message(), HasSubstr("[RuleFileTest-Early]\na > ;["));
  // An indented "#" is no comment to the loader: it reaches ICU.
  const std::string long_rules =
      "abcdefghij > x;\n  # not skipped\nklmnopqrst > y;\nuvw > z;\n( > w;\n";
  absl::Status late = LoadFile("RuleFileTest-Late", long_rules);
  ASSERT_FALSE(late.ok());
  EXPECT_THAT(late.message(), HasSubstr("[RuleFileTest-Late]\n"));
  EXPECT_FALSE(IcuResolves("RuleFileTest-Late"));
  // "<ICU error> <offset> [id]\n<20 units from offset - 10>"
  const std::string message(late.message());
  const size_t id_at = message.find(" [RuleFileTest-Late]\n");
  const int offset = std::stoi(message.substr(message.rfind(' ', id_at - 1) + 1));
  ASSERT_GT(offset, 10);
  EXPECT_EQ(message.substr(id_at + sizeof(" [RuleFileTest-Late]\n") - 1),
            long_rules.substr(offset - 10, 20));
}

TEST_F(RuleFileTest, KnownIdIsNotLoadedAgain) {
  LogCapture log;
  EXPECT_TRUE(ICUTranslitRuleLoader::LoadRules("Any-Latin", "/memfile/no/such/file.txt", FORWARD)
                  .ok());
  EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo),
              Contains("ID Any-Latin has already been registered!"));
}

TEST_F(RuleFileTest, FailuresAreStatusesAndRegisterNothing) {
  EXPECT_EQ(ICUTranslitRuleLoader::LoadRules("RuleFileTest-Missing",
                                             "/memfile/no/such/file.txt", FORWARD)
                .code(),
            absl::StatusCode::kNotFound);
  EXPECT_EQ(LoadFile("RuleFileTest-Direction", "a > b;\n", static_cast<TransDirection>(3)).code(),
            absl::StatusCode::kInvalidArgument);
  EXPECT_FALSE(IcuResolves("RuleFileTest-Missing"));
  EXPECT_FALSE(IcuResolves("RuleFileTest-Direction"));
  ASSERT_TRUE(LoadFile("RuleFileTest-Reverse", "a <> b;\n", REVERSE).ok());
  EXPECT_EQ(Apply("RuleFileTest-Reverse", "abba"), "aaaa");
}

}  // namespace
}  // namespace i18n_translit
