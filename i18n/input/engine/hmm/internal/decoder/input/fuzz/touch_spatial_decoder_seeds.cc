// Seed inputs of touch_spatial_decoder_fuzzer: the 30-key test layout in
// Gaussian mode, with a margin and in rectangle mode, touched on a key, by
// no key and on a control key; a layout without a resolution; a cut one.
#include <string>

#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/input_method_models/keyboard_layouts.h"

TOLVA_FUZZ_SEEDS(TouchSpatialDecoderSeeds) {
  auto seed = [](const std::string& name, const std::string& mode, const std::string& layout,
                 const keyboard::decoder::TouchPoint& point) {
    const std::string bytes =
        mode + tolva_fuzz::EncodeField(layout) + tolva_fuzz::DeterministicBytes(point);
    tolva_fuzz::Seed("i18n/input/engine/hmm/internal/decoder/input", "touch_spatial_decoder_fuzzer",
                     name, bytes);
  };
  const std::string qwerty =
      tolva_testing::KeyboardLayoutSettingBytes(tolva_testing::QwertyLikeLayout());
  seed("gaussian_on_key", std::string(1, '\0'), qwerty, tolva_testing::TouchAt(268, 115, 'f'));
  seed("margin_on_key", std::string("\x02\x20", 2), qwerty, tolva_testing::TouchAt(268, 115, 'f'));
  seed("gaussian_no_key", std::string(1, '\0'), qwerty, tolva_testing::TouchAt(340, 120, -1));
  seed("rectangle_on_key", std::string(1, '\x01'), qwerty, tolva_testing::TouchAt(95, 38, 'w'));
  seed("control_key", std::string(1, '\0'), qwerty, tolva_testing::TouchAt(570, 280, '\n'));
  keyboard::decoder::KeyboardLayout unresolved = tolva_testing::QwertyLikeLayout();
  unresolved.clear_x_dpi();
  const std::string unresolved_bytes = tolva_testing::KeyboardLayoutSettingBytes(unresolved);
  seed("no_resolution", std::string(1, '\0'), unresolved_bytes,
       tolva_testing::TouchAt(95, 38, 'w'));
  seed("no_resolution_rectangle", std::string(1, '\x01'), unresolved_bytes,
       tolva_testing::TouchAt(95, 38, 'w'));
  seed("cut", std::string(1, '\0'), qwerty.substr(0, qwerty.size() / 2),
       tolva_testing::TouchAt(95, 38, 'w'));
}
