/*
 * Builds keyboard layout, decoder setting and touch messages from a few fixed key dimensions.
 * QwertyLikeLayout starts from EmptyTestLayout, which sets the default size and density, and adds
 * its keys through AddTestKey; the setting helpers return serialized bytes. Coordinates are key
 * centres in layout units.
 */
#include "testing/input_method_models/keyboard_layouts.h"

#include "i18n/input/schemas/engine_hmm.pb.h"

namespace tolva_testing {

keyboard::decoder::KeyboardLayout EmptyTestLayout() {
  keyboard::decoder::KeyboardLayout layout;
  layout.set_default_key_width(kTestKeyWidth);
  layout.set_default_key_height(kTestKeyHeight);
  layout.set_x_dpi(kTestKeyDpi);
  layout.set_y_dpi(kTestKeyDpi);
  return layout;
}

keyboard::decoder::Key* AddTestKey(keyboard::decoder::KeyboardLayout* layout, int32_t code,
                                   float x, float y) {
  // The new key stays owned by the layout, so the returned pointer must not outlive it. No width
  // or height is set here; a caller can override the default through the pointer.
  keyboard::decoder::Key* key = layout->add_keys();
  key->set_code_point(code);
  key->set_x(x);
  key->set_y(y);
  return key;
}

keyboard::decoder::KeyboardLayout QwertyLikeLayout() {
  keyboard::decoder::KeyboardLayout layout = EmptyTestLayout();
  const float w = kTestKeyWidth;
  const float h = kTestKeyHeight;
  // Places one key per letter, 60 units apart, with the row's centre at 40 + 80 r. In row 0, which
  // starts at x = 30, "w" lands at (90, 40).
  auto row = [&](const char* letters, float first_x, int r) {
    for (int i = 0; letters[i] != '\0'; ++i) {
      AddTestKey(&layout, letters[i], first_x + w * i, h / 2 + h * r);
    }
  };
  row("qwertyuiop", w / 2, 0);
  row("asdfghjkl", w, 1);
  // The row starts at x = 90, so "m" is centred at 450 and ends at 480, where the 120-unit
  // backspace centred at 540 begins.
  row("zxcvbnm", 1.5f * w, 2);
  // Backspace fills the row's last two key widths.
  AddTestKey(&layout, 127, 9 * w, h / 2 + 2 * h)->set_width(2 * w);
  // The space spans 120 to 480, then "." spans 480 to 540 and enter 540 to 600, which ends level
  // with the top row.
  AddTestKey(&layout, ' ', 5 * w, h / 2 + 3 * h)->set_width(6 * w);
  AddTestKey(&layout, '.', 8.5f * w, h / 2 + 3 * h);
  AddTestKey(&layout, '\n', 9.5f * w, h / 2 + 3 * h);
  return layout;
}

std::string KeyboardLayoutSettingBytes(const keyboard::decoder::KeyboardLayout& layout) {
  i18n_input::engine::hmm::proto::KeyboardLayoutSetting setting;
  *setting.mutable_keyboard_layout() = layout;
  return setting.SerializeAsString();
}

std::string TouchSpatialDecoderSettingBytes(double score_margin, bool rectangle_mode) {
  i18n_input::engine::hmm::proto::TouchSpatialDecoderSetting setting;
  setting.set_nearby_key_score_margin(score_margin);
  setting.set_rectangle_mode(rectangle_mode);
  return setting.SerializeAsString();
}

// The code is stored as given and not checked against the coordinates, so a touch can name a key
// other than the one under it.
keyboard::decoder::TouchPoint TouchAt(float x, float y, int32_t code) {
  keyboard::decoder::TouchPoint point;
  point.set_x(x);
  point.set_y(y);
  point.set_code_point(code);
  return point;
}

}  // namespace tolva_testing
