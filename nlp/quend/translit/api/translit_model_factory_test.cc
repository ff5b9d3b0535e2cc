#include "nlp/quend/translit/api/translit_model_factory.h"

#include <string>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/kenro_demo_model.h"
#include "testing/log_capture.h"
#include "testing/scratch_dir.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using translit::api::TranslitModelFactory;

constexpr char kService[] = "translate_ondevice";

// The engines this program links: FST, ICU and Kenro, as the translation
// front end does.
TEST(TranslitModelFactoryTest, WhichLanguagesHaveARomanizer) {
  for (const char* language : {"hi", "ja", "ne", "ru", "yue", "xx"}) {
    EXPECT_TRUE(TranslitModelFactory::IsRomanizerSupported(language, kService)) << language;
  }
  // km, lo, my and yi name an engine that is not built; zh_TW and en none.
  for (const char* language : {"km", "lo", "my", "yi", "zh_TW", "en"}) {
    EXPECT_FALSE(TranslitModelFactory::IsRomanizerSupported(language, kService)) << language;
  }
  // ICU romanizes from rules compiled into the program.
  for (const char* language : {"ne", "si", "yue", "ru"}) {
    EXPECT_FALSE(TranslitModelFactory::RomanizerNeedsModelFiles(language, kService)) << language;
  }
  for (const char* language : {"hi", "ja"}) {
    EXPECT_TRUE(TranslitModelFactory::RomanizerNeedsModelFiles(language, kService)) << language;
  }
}

TEST(TranslitModelFactoryTest, RomanizerWithoutFilesUsesTheCompiledInRules) {
  auto model = TranslitModelFactory::CompactRomanizer("ru", kService, "", "", {});
  ASSERT_TRUE(model.ok()) << model.status();
  EXPECT_EQ((*model)->GetTransliteration("щука и юрий"), "shchuka i yuriy");
}

TEST(TranslitModelFactoryTest, RomanizerWithoutItsModelFileFails) {
  // No path and no files: the compact store's place in the program, which
  // holds no Hindi model.
  auto model = TranslitModelFactory::CompactRomanizer("hi", kService, "", "", {});
  ASSERT_FALSE(model.ok());
  EXPECT_THAT(model.status().message(),
              HasSubstr("Could not read FST file: "
                        "/memfile/translit/nlp/quend/translit/api/models/compact/hi/model.fst"));
  EXPECT_THAT(model.status().message(), HasSubstr("Load() failed for <hi, , >."));
}

// The ja_en demo package's reading model: kana read as themselves, a few
// kanji words from its dictionary.
TEST(TranslitModelFactoryTest, JapaneseRomanizerReadsThePackageModel) {
  tolva_testing::ScratchDir dir;
  dir.Write("translit_ja/model.data", tolva_testing::KenroDemoModelData());
  auto model =
      TranslitModelFactory::CompactRomanizer("ja", kService, "", dir.Path("translit_ja"), {});
  ASSERT_TRUE(model.ok()) << model.status();
  const std::pair<const char*, const char*> cases[] = {
      {"きょうは", "kyouha"},        {"まっちゃ", "mattya"}, {"きんえん", "kin'en"},
      {"ゔぁいおりん", "vaiorin"}, {"東京", "toukyou"},
  };
  for (const auto& [text, romaji] : cases) {
    EXPECT_EQ((*model)->GetTransliteration(text), romaji) << text;
  }
  // 2,049 bytes, one more than the tokenizer takes: the text comes back.
  std::string long_text;
  for (int i = 0; i < 683; ++i) long_text += "あ";
  ASSERT_EQ(long_text.size(), 2049u);
  LogCapture log;
  EXPECT_EQ((*model)->GetTransliteration(long_text), long_text);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning), Contains("Input is too long"));

  dir.Write("other/model.fst", "x");
  auto missing =
      TranslitModelFactory::CompactRomanizer("ja", kService, "", dir.Path("other"), {});
  ASSERT_FALSE(missing.ok());
  EXPECT_THAT(missing.status().message(), HasSubstr("Couldn't access model file from: '"));
}

TEST(TranslitModelFactoryTest, UnsupportedLanguageIsNotBuilt) {
  auto model = TranslitModelFactory::CompactRomanizer("km", kService, "", "/nonexistent", {});
  EXPECT_EQ(model.status().code(), absl::StatusCode::kInvalidArgument);
}

}  // namespace
