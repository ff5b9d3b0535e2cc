// Keyboard layout settings as a setting scheme brings them, decoded against
// one touch. Input: a mode byte (bit 0 rectangle mode, bit 1 a score margin
// of the next byte / 16), a length-prefixed serialized KeyboardLayoutSetting,
// then a serialized TouchPoint (its defaults when it does not parse).
// Checks: every alternative is the UTF-8 of a decodable key of the layout in
// use, no more than it has keys; rectangle mode scores 0; Gaussian mode only
// decodes a layout with a positive resolution.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/input/touch_spatial_decoder.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

namespace touch_fuzz_hmm = ::i18n_input::engine::hmm;

bool TouchFuzzOffersKey(const keyboard::decoder::KeyboardLayout& layout, const std::string& text) {
  for (const keyboard::decoder::Key& key : layout.keys()) {
    if (key.code_point() < 32 || key.code_point() == 127) continue;
    std::string encoded;
    i18n_input::engine::string_utils::AppendUTF8Char(static_cast<char32_t>(key.code_point()),
                                                     &encoded);
    if (encoded == text) return true;
  }
  return false;
}

}  // namespace

TOLVA_FUZZ_TARGET(touch_spatial_decoder_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t mode = in.Byte();
  const bool rectangle_mode = (mode & 1) != 0;
  const double margin = (mode & 2) != 0 ? in.Byte() / 16.0 : 0;
  const std::string layout_bytes = in.Field();
  keyboard::decoder::TouchPoint point;
  if (!point.ParseFromString(std::string(in.Rest()))) point.Clear();

  touch_fuzz_hmm::SettingManager manager;
  touch_fuzz_hmm::proto::TouchSpatialDecoderSetting setting;
  setting.set_nearby_key_score_margin(margin);
  setting.set_rectangle_mode(rectangle_mode);
  manager.EnrollSetting("xx-xx", "u", touch_fuzz_hmm::proto::TOUCH_SPATIAL_DECODER_SETTING,
                        setting.SerializeAsString());
  manager.EnrollSetting("xx-xx", "u", touch_fuzz_hmm::proto::KEYBOARD_LAYOUT_SETTING,
                        layout_bytes);
  touch_fuzz_hmm::TouchSpatialDecoder decoder("xx-xx", "u", &manager);

  const keyboard::decoder::KeyboardLayout& layout = decoder.layout();
  if (!rectangle_mode && layout.keys_size() > 0) {
    FUZZ_CHECK(layout.x_dpi() > 0 && layout.y_dpi() > 0)
        << layout.x_dpi() << " " << layout.y_dpi();
  }
  const std::vector<touch_fuzz_hmm::ScoredInput> inputs = decoder.GetNearestInputs(point);
  FUZZ_CHECK(inputs.size() <= static_cast<size_t>(layout.keys_size())) << inputs.size();
  for (const touch_fuzz_hmm::ScoredInput& input : inputs) {
    FUZZ_CHECK(TouchFuzzOffersKey(layout, input.text)) << input.text;
    if (rectangle_mode) FUZZ_CHECK(input.score == 0) << input.score;
  }
  return 0;
}
