/*
 * Provides the copy and comparison of secret bytes, each behind a check that ends the process when
 * the register sanitization flag is set.
 */
#include "security/coredump_sanitization/coredump_sanitization.h"

#include <openssl/crypto.h>

#include <cstring>

#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"

namespace {

constexpr char kUnsupported[] =
    "Register sanitization is not supported on this platform";

// Reads the flag itself and takes no value, so the same function serves as update callback and as
// the check at start.
void OnSanitizationFlagUpdate() {
  QCHECK(!absl::GetFlag(FLAGS_core_register_sanitization_enabled))
      << kUnsupported;
}

}  // namespace

ABSL_FLAG(bool, core_register_sanitization_enabled, false,
          "Keep secrets out of registers seen by core dumps (unsupported "
          "here; setting it stops the process).")
    .OnUpdate(OnSanitizationFlagUpdate);

namespace {

// The check runs once when the module starts, as on every change.
const bool kCheckedAtStart = (OnSanitizationFlagUpdate(), true);

}  // namespace

namespace security {
namespace coredump_sanitization {

void CheckSanitizationUnsupported() {
  if (absl::GetFlag(FLAGS_core_register_sanitization_enabled)) {
    LOG(QFATAL) << kUnsupported;
  }
}

void SafeMemCopy(void* dst, const void* src, size_t n) {
  CheckSanitizationUnsupported();
  // The guard keeps memcpy from being called with null pointers when n is 0.
  if (n != 0) std::memcpy(dst, src, n);
}

bool SafeCryptoMemEquals(const void* a, const void* b, size_t n) {
  CheckSanitizationUnsupported();
  // CRYPTO_memcmp returns 0 for equal bytes and takes a time that does not depend on where they
  // differ.
  return CRYPTO_memcmp(a, b, n) == 0;
}

}  // namespace coredump_sanitization
}  // namespace security
