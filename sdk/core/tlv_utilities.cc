#include "sdk/core/tlv_utilities.h"

#include <sys/utsname.h>

#include <cmath>

#include "absl/strings/match.h"

bool TLVAreStringsEqualOrBothEmpty(const std::optional<std::string>& a,
                                   const std::optional<std::string>& b) {
  const bool a_empty = !a.has_value() || a->empty();
  const bool b_empty = !b.has_value() || b->empty();
  if (a_empty && b_empty) return true;
  return TLVAreEqualOrBothNil(a, b);
}

bool TLVAreFloatsEqual(float a, float b) {
  // NaN compares false here as required.
  return std::fabs(a - b) <= 1e-5f;
}

bool TLVIsConfidenceValid(float x) { return x >= 0.0f && x <= 1.0f; }

bool TLVIs32BitApp() { return false; }

bool TLVIs32BitCPU() {
  struct utsname name;
  if (uname(&name) != 0) return false;
  return tlv_internal::Is32BitMachineName(name.machine);
}

namespace tlv_internal {

bool Is32BitMachineName(absl::string_view machine) {
  // 32-bit x86 reports i386 to i686; 32-bit ARM reports "arm" with its
  // version ("armv7l"), while 64-bit ARM reports "aarch64" or "arm64".
  if (machine == "x86") return true;
  if (machine.size() == 4 && machine[0] == 'i' && machine[1] >= '3' && machine[1] <= '6' &&
      absl::EndsWith(machine, "86")) {
    return true;
  }
  return absl::StartsWith(machine, "arm") && !absl::StartsWith(machine, "arm64");
}

}  // namespace tlv_internal
