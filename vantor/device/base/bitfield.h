// FormatBitfieldValue: prints a bit-field value as the names of the bit
// groups it contains, joined by "|", with bits no name covers in hex.
//
//   constexpr BitfieldName kNames[] = {{6, "kHostLocal"}, {2, "kHostVisible"},
//                                      {16, "kDeviceVisible"}};
//   FormatBitfieldValue(22, kNames);   // "kHostLocal|kDeviceVisible"
//   FormatBitfieldValue(66, kNames);   // "kHostVisible|40h"
//   FormatBitfieldValue(0, kNames);    // ""
#ifndef TOLVA_VANTOR_DEVICE_BASE_BITFIELD_H_
#define TOLVA_VANTOR_DEVICE_BASE_BITFIELD_H_

#include <cstdint>
#include <string>

#include "absl/types/span.h"

namespace vantor {
namespace device {

struct BitfieldName {
  uint32_t value;
  const char* name;
};

// Walks `names` in order: a name is printed when all its bits are still in
// the remaining value, and its bits are then removed. Leftover bits follow
// as lowercase hexadecimal with an "h" suffix.
std::string FormatBitfieldValue(uint32_t value, absl::Span<const BitfieldName> names);

}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_BASE_BITFIELD_H_
