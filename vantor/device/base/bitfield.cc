/*
 * Turns a bit-field value into text by removing each matched group's bits in turn.
 */
#include "vantor/device/base/bitfield.h"

#include "absl/strings/str_cat.h"

namespace vantor {
namespace device {

std::string FormatBitfieldValue(uint32_t value, absl::Span<const BitfieldName> names) {
  std::string out;
  for (const BitfieldName& name : names) {
    // A zero-valued name would pass the all-bits test for every value, so it is skipped.
    if (name.value == 0 || (value & name.value) != name.value) continue;
    absl::StrAppend(&out, out.empty() ? "" : "|", name.name);
    value &= ~name.value;
  }
  if (value != 0) absl::StrAppend(&out, out.empty() ? "" : "|", absl::Hex(value), "h");
  return out;
}

}  // namespace device
}  // namespace vantor
