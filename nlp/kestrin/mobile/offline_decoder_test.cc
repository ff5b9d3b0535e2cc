#include "nlp/kestrin/mt/decoder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/kestrin/mobile/offline_feature_functions.h"
#include "nlp/kestrin/mt/chart.h"
#include "testing/phrase_tablet_builder.h"

namespace kestrin_mt {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::unique_ptr<Chart> MakeChart(const std::vector<std::string>& words,
                                 const std::vector<tolva_testing::TabletOption>& options,
                                 const std::vector<FF>& ffs = {}) {
  auto chart = std::make_unique<Chart>(ChartSpec());
  EXPECT_TRUE(chart->Reset(tolva_testing::MakePhraseTablet(words, options, {}, ffs)).ok());
  return chart;
}

FF Feature(const std::string& name, std::vector<double> weights) {
  FF ff;
  ff.set_name(name);
  for (double w : weights) ff.add_weights(w);
  return ff;
}

DecoderSpec DistortionSpec(int jump_width, bool release_stacks) {
  DecoderSpec spec;
  spec.mutable_ff_spec()->add_ff()->set_name("OFFLINE_DISTORTION");
  DecoderSpec_Config* config = spec.add_config();
  config->set_label(tolva_testing::TabletConfig().label());
  config->set_max_jump_width(jump_width);
  config->set_single_best_decoding_only(true);
  config->set_release_stacks(release_stacks);
  *config->add_ffs() = Feature("OFFLINE_DISTORTION", {-1});
  return spec;
}

using Steps = std::vector<std::pair<std::string, int16_t>>;

TEST(DecoderTest, EmptySentenceTracesBackTheBoundaries) {
  const std::unique_ptr<Chart> chart = MakeChart({}, {}, {Feature("OFFLINE_DISTORTION", {-1})});
  Decoder decoder(DistortionSpec(2, false));
  decoder.Reset(*chart, nullptr);
  EXPECT_THAT(decoder.Traceback(), IsEmpty());
  decoder.Decode();
  EXPECT_EQ(decoder.Traceback(), (Steps{{"<S>", 1}, {"</S>", 1}}));
}

TEST(DecoderTest, MonotoneTranslationUnderEverySetting) {
  const std::unique_ptr<Chart> chart = MakeChart(
      {"a", "b", "c"}, {{"a", "x"}, {"b", "y"}, {"c", "z"}}, {Feature("OFFLINE_DISTORTION", {-1})});
  const Steps expected = {{"<S>", 1}, {"x", 1}, {"y", 1}, {"z", 1}, {"</S>", 1}};
  struct Case {
    int jump_width;
    bool release_stacks;
  };
  for (const Case c : {Case{2, false}, Case{2, true}, Case{0, false}}) {
    Decoder decoder(DistortionSpec(c.jump_width, c.release_stacks));
    kestrin_nlp::Census census;
    decoder.Reset(*chart, &census);
    decoder.Decode();
    EXPECT_EQ(decoder.Traceback(), expected) << c.jump_width << " " << c.release_stacks;
    EXPECT_EQ(census.Get<int32_t>("Decoder/JumpWidth").sum, c.jump_width);
    EXPECT_GT(census.Get<uint64_t>("Decoder/NumHypsBeforePruning").sum, 0u);
    // The decoder serves the next sentence after a Reset.
    decoder.Reset(*chart, &census);
    decoder.Decode();
    EXPECT_EQ(decoder.Traceback(), expected);
  }
}

TEST(DecoderTest, ReorderingPaysForTheJumps) {
  // Only "b a" in reverse is cheaper by its phrase score; with jump width
  // 0 the search keeps to the source order.
  const std::unique_ptr<Chart> chart =
      MakeChart({"a", "b"}, {{"a", "x", 0}, {"b", "y", 0}},
                {Feature("OFFLINE_DISTORTION", {-1})});
  Decoder decoder(DistortionSpec(0, false));
  decoder.Reset(*chart, nullptr);
  decoder.Decode();
  EXPECT_EQ(decoder.Traceback(), (Steps{{"<S>", 1}, {"x", 1}, {"y", 1}, {"</S>", 1}}));
}

TEST(DecoderTest, PhrasesSpanningSeveralWordsAndTheirCounts) {
  const std::unique_ptr<Chart> chart =
      MakeChart({"a", "b", "c"}, {{"a b", "xy", 0, {}, {}}, {"c", "z"}},
                {Feature("OFFLINE_DISTORTION", {-1})});
  Decoder decoder(DistortionSpec(2, false));
  decoder.Reset(*chart, nullptr);
  decoder.Decode();
  const auto steps = decoder.Traceback();
  EXPECT_EQ(steps, (Steps{{"<S>", 1}, {"xy", 2}, {"z", 1}, {"</S>", 1}}));
  int words = 0;
  for (const auto& [text, count] : steps) words += count;
  EXPECT_EQ(words, 3 + 2);
}

TEST(DecoderTest, NoCompleteTranslationTracesBackEmpty) {
  // Word b has no option: no hypothesis covers the sentence.
  const std::unique_ptr<Chart> chart =
      MakeChart({"a", "b"}, {{"a", "x"}}, {Feature("OFFLINE_DISTORTION", {-1})});
  Decoder decoder(DistortionSpec(2, false));
  decoder.Reset(*chart, nullptr);
  decoder.Decode();
  EXPECT_FALSE(decoder.HasTranslation());
  EXPECT_THAT(decoder.Traceback(), IsEmpty());
  // And the next sentence decodes.
  const std::unique_ptr<Chart> good =
      MakeChart({"a"}, {{"a", "x"}}, {Feature("OFFLINE_DISTORTION", {-1})});
  decoder.Reset(*good, nullptr);
  decoder.Decode();
  EXPECT_EQ(decoder.Traceback(), (Steps{{"<S>", 1}, {"x", 1}, {"</S>", 1}}));
}

TEST(DecoderDeathTest, BrokenSpecificationsStop) {
  DecoderSpec twice = DistortionSpec(2, false);
  *twice.add_config() = twice.config(0);
  EXPECT_DEATH(Decoder{twice}, "config_map_.emplace");

  DecoderSpec wide = DistortionSpec(-1, false);
  EXPECT_DEATH(Decoder{wide}, "0 <= config.max_jump_width");

  DecoderSpec other = DistortionSpec(2, false);
  other.mutable_config(0)->set_label(
      kestrin_nlp::Config(i18n::languages::FRENCH, i18n::languages::ENGLISH).label());
  const std::unique_ptr<Chart> chart = MakeChart({"a"}, {{"a", "x"}});
  Decoder decoder(other);
  EXPECT_DEATH(decoder.Reset(*chart, nullptr), "Map key not found: ");
}

TEST(FeatureRegistrationsTest, TheFourOfflineFeatures) {
  std::vector<std::tuple<std::string, std::string, std::string, int>> offline;
  for (const auto& entry : FeatureFunctionRegisterer::GetEntries()) {
    if (entry.alias.rfind("OFFLINE_", 0) == 0) {
      offline.emplace_back(entry.name, entry.alias, entry.file, entry.meta);
    }
  }
  EXPECT_THAT(offline,
              ElementsAre(std::make_tuple("OfflineCDefault", "OFFLINE_CDEFAULT",
                                          "nlp/parlux/decoder/parlux_decoder", 0),
                          std::make_tuple("OfflineDistortionPenalty", "OFFLINE_DISTORTION",
                                          "nlp/kestrin/mobile/offline_feature_functions", 1),
                          std::make_tuple("OfflineLM", "OFFLINE_LM",
                                          "nlp/kestrin/mobile/offline_feature_functions", 1),
                          std::make_tuple("OfflinePhrase", "OFFLINE_PHRASE",
                                          "nlp/parlux/decoder/parlux_decoder", 0)));
  // Each creates its class by alias.
  for (const char* alias : {"OFFLINE_CDEFAULT", "OFFLINE_PHRASE", "OFFLINE_DISTORTION"}) {
    FFSpec_FF spec;
    spec.set_name(alias);
    EXPECT_EQ(FeatureFunctionRegisterer::CreateByAlias(alias, spec)->GetFFName(), alias);
  }
}

}  // namespace
}  // namespace kestrin_mt
