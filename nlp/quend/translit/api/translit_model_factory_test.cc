#include "nlp/quend/translit/api/translit_model_factory.h"

#include <string>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using ::testing::HasSubstr;
using translit::api::TranslitModelFactory;

constexpr char kService[] = "translate_ondevice";

// The engines this program links: FST and ICU.
TEST(TranslitModelFactoryTest, WhichLanguagesHaveARomanizer) {
  for (const char* language : {"hi", "ne", "ru", "yue", "xx"}) {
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
  for (const char* language : {"hi"}) {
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

TEST(TranslitModelFactoryTest, UnsupportedLanguageIsNotBuilt) {
  auto model = TranslitModelFactory::CompactRomanizer("km", kService, "", "/nonexistent", {});
  EXPECT_EQ(model.status().code(), absl::StatusCode::kInvalidArgument);
}

}  // namespace
