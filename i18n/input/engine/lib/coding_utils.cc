/*
 * Rebuilds 32-bit values from 7-bit groups, with the vector form calling the single-value form
 * until the position reaches the end.
 */
#include "i18n/input/engine/lib/coding_utils.h"

#include <cstddef>

namespace i18n_input::engine::coding_utils {

bool DecodeUint32FromString(const std::string& s, int* position, uint32_t* out) {
  if (*position < 0 || static_cast<size_t>(*position) >= s.size()) return false;
  size_t at = static_cast<size_t>(*position);
  uint32_t value = 0;
  for (int i = 0; i < 5; ++i) {
    if (at >= s.size()) return false;
    const uint8_t byte = static_cast<uint8_t>(s[at++]);
    // The fifth group supplies only bits 28 to 31, so anything above 15 would overflow or announce
    // a sixth byte.
    if (i == 4 && byte > 15) return false;
    value |= static_cast<uint32_t>(byte & 0x7F) << (7 * i);
    // A clear top bit ends the value; outputs are written only here, so failures leave them
    // untouched.
    if ((byte & 0x80) == 0) {
      *out = value;
      *position = static_cast<int>(at);
      return true;
    }
  }
  return false;
}

bool DecodeUint32sFromString(const std::string& s, std::vector<uint32_t>* out) {
  out->clear();
  int position = 0;
  while (static_cast<size_t>(position) < s.size()) {
    uint32_t value;
    if (!DecodeUint32FromString(s, &position, &value)) return false;
    out->push_back(value);
  }
  return true;
}

}  // namespace i18n_input::engine::coding_utils
