#include "nlp/quend/translit/api/translit_model_factory.h"

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/log_capture.h"

namespace {

using translit::api::TranslitModelFactory;

TEST(TranslitModelFactoryTest, NoRomanizerIsSupportedOrBuilt) {
  LogCapture log;
  EXPECT_FALSE(
      TranslitModelFactory::IsRomanizerSupported("ja", "translate_ondevice"));
  EXPECT_FALSE(
      TranslitModelFactory::RomanizerNeedsModelFiles("ja", "translate_ondevice"));
  auto model = TranslitModelFactory::CompactRomanizer(
      "hi", "translate_ondevice", "", "/nonexistent", {});
  EXPECT_EQ(model.status().code(), absl::StatusCode::kUnimplemented);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              testing::Contains("transliteration engine not built"));
}

}  // namespace
