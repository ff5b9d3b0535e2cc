// Keyboard layouts for the touch decoding tests and benchmarks, built as
// the messages the engine's keyboard layout setting carries.
//
//   keyboard::decoder::KeyboardLayout layout = tolva_testing::QwertyLikeLayout();
//   manager.EnrollSetting("en-en", "default_user_id", proto::KEYBOARD_LAYOUT_SETTING,
//                         tolva_testing::KeyboardLayoutSettingBytes(layout));
//   keyboard::decoder::TouchPoint point = tolva_testing::TouchAt(95, 38, 'w');
#ifndef TESTING_KEYBOARD_LAYOUTS_H_
#define TESTING_KEYBOARD_LAYOUTS_H_

#include <cstdint>
#include <string>

#include "i18n/input/schemas/keyboard_decoder.pb.h"
#include "i18n/input/schemas/keyboard_touch.pb.h"

namespace tolva_testing {

// Keys of the QWERTY-like layout: 60 x 80 units at 254 units per inch, so a
// key is 6 mm x 8 mm.
inline constexpr float kTestKeyWidth = 60;
inline constexpr float kTestKeyHeight = 80;
inline constexpr float kTestKeyDpi = 254;

// An empty layout with the test key size and density.
keyboard::decoder::KeyboardLayout EmptyTestLayout();
// Appends a key of the default size centred at (x, y).
keyboard::decoder::Key* AddTestKey(keyboard::decoder::KeyboardLayout* layout, int32_t code,
                                   float x, float y);

// 30 keys in four rows: q-p; a-l shifted half a key; z-m and a wide
// backspace (127); a wide space, "." and enter (10). Row r is centred at
// y = 40 + 80 r.
keyboard::decoder::KeyboardLayout QwertyLikeLayout();

// The serialized KeyboardLayoutSetting holding `layout`.
std::string KeyboardLayoutSettingBytes(const keyboard::decoder::KeyboardLayout& layout);
// The serialized TouchSpatialDecoderSetting.
std::string TouchSpatialDecoderSettingBytes(double score_margin, bool rectangle_mode);

// A touch at (x, y) that the keyboard attributed to the key `code`.
keyboard::decoder::TouchPoint TouchAt(float x, float y, int32_t code);

}  // namespace tolva_testing

#endif  // TESTING_KEYBOARD_LAYOUTS_H_
