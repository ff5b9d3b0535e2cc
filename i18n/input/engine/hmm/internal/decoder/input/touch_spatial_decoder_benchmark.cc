// GetNearestInputs on the 30-key QWERTY-like test layout, over 1,000 touches
// spread uniformly across the keyboard, each attributed to the key under it
// (-1 in the gaps, which takes the fallback in Gaussian mode). Argument 0 is
// Gaussian mode, 1 rectangle mode; the counter inputs is the mean number of
// alternatives per touch.
#include <memory>
#include <random>
#include <vector>

#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/decoder/input/touch_spatial_decoder.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/input_method_models/keyboard_layouts.h"

namespace {

namespace hmm = i18n_input::engine::hmm;

constexpr int kTouchBenchPoints = 1000;

void BM_TouchGetNearestInputs(benchmark::State& state) {
  const bool rectangle_mode = state.range(0) == 1;
  hmm::SettingManager manager;
  manager.EnrollSetting("xx-xx", "default_user_id", hmm::proto::KEYBOARD_LAYOUT_SETTING,
                        tolva_testing::KeyboardLayoutSettingBytes(
                            tolva_testing::QwertyLikeLayout()));
  manager.EnrollSetting("xx-xx", "default_user_id", hmm::proto::TOUCH_SPATIAL_DECODER_SETTING,
                        tolva_testing::TouchSpatialDecoderSettingBytes(0, rectangle_mode));
  hmm::TouchSpatialDecoder decoder("xx-xx", "default_user_id", &manager);

  std::mt19937 rng(11);
  std::uniform_real_distribution<float> across(0, 4 * tolva_testing::kTestKeyHeight);
  std::uniform_real_distribution<float> along(0, 10 * tolva_testing::kTestKeyWidth);
  std::vector<keyboard::decoder::TouchPoint> touches;
  for (int i = 0; i < kTouchBenchPoints; ++i) {
    const float x = along(rng);
    const float y = across(rng);
    int32_t code = -1;
    for (const keyboard::decoder::Key& key : decoder.layout().keys()) {
      if (hmm::TouchSpatialDecoder::SquaredDistanceToEdge(key, x, y) == 0) {
        code = key.code_point();
        break;
      }
    }
    touches.push_back(tolva_testing::TouchAt(x, y, code));
  }

  size_t inputs = 0;
  for (auto _ : state) {
    for (const keyboard::decoder::TouchPoint& touch : touches) {
      std::vector<hmm::ScoredInput> nearest = decoder.GetNearestInputs(touch);
      inputs += nearest.size();
      benchmark::DoNotOptimize(nearest.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kTouchBenchPoints);
  state.counters["inputs"] =
      static_cast<double>(inputs) / static_cast<double>(state.iterations() * kTouchBenchPoints);
}
BENCHMARK(BM_TouchGetNearestInputs)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
