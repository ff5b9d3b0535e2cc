/*
 * Builds a UUID from 16 random bytes, fixes the version and variant bits, and prints it in groups
 * of 8-4-4-4-12 digits.
 */
#include "platform/foundation/uuid.h"

#include <cstdint>

#include "absl/base/const_init.h"
#include "absl/random/random.h"
#include "absl/strings/str_format.h"
#include "absl/synchronization/mutex.h"

namespace platform::foundation {

std::string NewUUIDString() {
  static absl::Mutex mu(absl::kConstInit);
  uint8_t bytes[16];
  {
    static absl::BitGen* gen = new absl::BitGen;
    // The generator is shared and not thread-safe; formatting needs no lock.
    absl::MutexLock lock(&mu);
    for (uint8_t& byte : bytes) byte = absl::Uniform<uint8_t>(*gen);
  }
  // For example, 0xAB becomes 0x4B.
  bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
  bytes[8] = (bytes[8] & 0x3F) | 0x80;  // RFC 4122 variant
  std::string text;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    absl::StrAppendFormat(&text, "%02X", bytes[i]);
  }
  return text;
}

}  // namespace platform::foundation
