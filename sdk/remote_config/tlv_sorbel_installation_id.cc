#include "sdk/remote_config/tlv_sorbel_installation_id.h"

#include <cstdint>

#include "absl/base/thread_annotations.h"
#include "absl/random/distributions.h"
#include "absl/random/random.h"
#include "absl/strings/ascii.h"
#include "absl/strings/escaping.h"
#include "absl/synchronization/mutex.h"

namespace {

constexpr size_t kIdLength = 22;
constexpr size_t kRandomBytes = 17;

}  // namespace

std::string TLVSorbelInstallationId::generateRandomSorbelInstallationId() {
  // One generator for the process, seeded from system entropy.
  static absl::Mutex mu(absl::kConstInit);
  static absl::BitGen* gen ABSL_GUARDED_BY(mu) = nullptr;
  std::string bytes(kRandomBytes, '\0');
  {
    absl::MutexLock lock(&mu);
    if (gen == nullptr) gen = new absl::BitGen();
    for (char& b : bytes) b = static_cast<char>(absl::Uniform<uint8_t>(*gen));
  }
  // Top bits 0111 make the first character one of c, d, e or f.
  bytes[0] = static_cast<char>(0x70 | (static_cast<uint8_t>(bytes[0]) & 0x0f));
  std::string text = absl::WebSafeBase64Escape(bytes);  // 23 characters, no padding
  text.resize(kIdLength);
  return text;
}

bool TLVSorbelInstallationId::isValidSorbelInstallationId(absl::string_view text) {
  if (text.size() != kIdLength) return false;
  if (text[0] < 'c' || text[0] > 'f') return false;
  for (char c : text) {
    if (!absl::ascii_isalnum(c) && c != '-' && c != '_') return false;
  }
  return true;
}
