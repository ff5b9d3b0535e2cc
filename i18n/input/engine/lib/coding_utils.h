// Base-128 decoding of packed unsigned 32-bit values: one to five bytes
// each, least significant group first, the fifth byte below 16.
//
//   std::vector<uint32_t> values;
//   coding_utils::DecodeUint32sFromString("\x96\x01", &values);  // {150}
#ifndef I18N_INPUT_ENGINE_LIB_CODING_UTILS_H_
#define I18N_INPUT_ENGINE_LIB_CODING_UTILS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace i18n_input::engine::coding_utils {

// Clears `out` and decodes values until the string ends. False, keeping the
// values decoded so far, for a bad fifth byte or a value cut short.
bool DecodeUint32sFromString(const std::string& s, std::vector<uint32_t>* out);
// One value at `*position`, which moves past it.
bool DecodeUint32FromString(const std::string& s, int* position, uint32_t* out);

}  // namespace i18n_input::engine::coding_utils

#endif  // I18N_INPUT_ENGINE_LIB_CODING_UTILS_H_
