/*
 * Compares byte arrays through CRYPTO_memcmp, which takes a single length; the early length check
 * therefore comes first and keeps reads within both arrays.
 */
#include "security/util/constant_time.h"

#include <openssl/crypto.h>

#include "security/coredump_sanitization/coredump_sanitization.h"

namespace security {

bool ConstantTime::AreEqualArrays(const void* a, size_t a_len, const void* b,
                                  size_t b_len) {
  coredump_sanitization::CheckSanitizationUnsupported();
  if (a_len != b_len) return false;
  return CRYPTO_memcmp(a, b, a_len) == 0;
}

}  // namespace security
