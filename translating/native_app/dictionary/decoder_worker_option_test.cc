/*
 * Checks how many decoders a batch gets and how Chinese text is turned into the script its
 * language code names. The count depends on the pool, the configured number and the sentences; the
 * converter is passed as an optional, so its absence is a case too.
 */
#include "translating/native_app/dictionary/decoder_worker_option.h"

#include <optional>
#include <string>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/cjk/c2c/c2c_converter.h"
#include "testing/fixtures/log_capture.h"
#include "thread/thread_pool.h"

namespace translating::native_app::mergeddict {
namespace {

TEST(DecoderWorkerOptionTest, DecoderCountIsCappedBySentencesAndFour) {
  ThreadPool pool(2);  // never started: only its presence counts
  struct Case {
    int configured;
    int sentences;
    int expected;
  };
  // The smallest limit wins: 8 configured with 10 sentences gives 4, with 3 sentences 3, and 2
  // configured with 10 sentences gives 2.
  for (const Case& c : {Case{8, 10, 4}, Case{8, 3, 3}, Case{8, 4, 4}, Case{2, 10, 2},
                        Case{1, 10, 1}, Case{4, 1, 1}}) {
    EXPECT_EQ(DecoderWorkerOption(&pool, c.configured).GetNumPBMTDecoders(c.sentences),
              c.expected)
        << c.configured << " decoders, " << c.sentences << " sentences";
  }
}

TEST(DecoderWorkerOptionTest, WithoutPoolOneDecoderWhateverTheCount) {
  for (int configured : {1, 3, 8}) {
    const DecoderWorkerOption option(nullptr, configured);
    EXPECT_EQ(option.GetNumPBMTDecoders(10), 1);
    // Zero sentences still give one decoder here, while with a pool they are fatal.
    EXPECT_EQ(option.GetNumPBMTDecoders(0), 1);
  }
}

TEST(DecoderWorkerOptionDeathTest, CountsBelowOneAreFatal) {
  EXPECT_DEATH(DecoderWorkerOption(nullptr, 0), "num_pbmt_decoders_ >= 1");
  ThreadPool pool(1);
  // A count of 4 is valid, so the death below comes from the zero sentences.
  const DecoderWorkerOption option(&pool, 4);
  EXPECT_DEATH(option.GetNumPBMTDecoders(0), "final_num_decoders >= 1");
}

TEST(PreprocessWithC2CTest, ConvertsIntoTheScriptOfTheCode) {
  std::optional<C2CConverter> converter;
  converter.emplace();
  EXPECT_EQ(PreprocessWithC2C("頭髮", "zh", converter), "头发");
  EXPECT_EQ(PreprocessWithC2C("頭髮", "zh-Hans", converter), "头发");
  EXPECT_EQ(PreprocessWithC2C("头发", "zh-Hant", converter), "頭髮");
  // The text mixes both scripts, so a conversion in either direction would show.
  EXPECT_EQ(PreprocessWithC2C("頭髮 头发", "ja", converter), "頭髮 头发");
  EXPECT_EQ(PreprocessWithC2C("", "zh", converter), "");
}

TEST(PreprocessWithC2CTest, ChineseWithoutConverterIsLoggedAndUnchanged) {
  const std::optional<C2CConverter> none;
  EXPECT_EQ(PreprocessWithC2C("頭髮", "de", none), "頭髮");
  // Capturing starts after the German call, so the single expected error belongs to the Chinese
  // one.
  LogCapture log;
  EXPECT_EQ(PreprocessWithC2C("頭髮", "zh", none), "頭髮");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              testing::ElementsAre(testing::HasSubstr("No Chinese script converter")));
  // The text is the user's: it stays out of the error line.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              testing::Each(testing::Not(testing::HasSubstr("頭髮"))));
}

}  // namespace
}  // namespace translating::native_app::mergeddict
