// Copies and comparisons of secret bytes that are meant to keep secrets out
// of core dumps. Register sanitization is not available on this platform:
// with the flag core_register_sanitization_enabled set, every guarded
// operation stops the process; with it off (the default) they are plain
// copies and constant-time comparisons.
#ifndef SECURITY_COREDUMP_SANITIZATION_COREDUMP_SANITIZATION_H_
#define SECURITY_COREDUMP_SANITIZATION_COREDUMP_SANITIZATION_H_

#include <cstddef>
#include <utility>

#include "absl/flags/declare.h"

ABSL_DECLARE_FLAG(bool, core_register_sanitization_enabled);

namespace security {
namespace coredump_sanitization {

// Stops the process quietly when register sanitization was asked for.
void CheckSanitizationUnsupported();

// memcpy.
void SafeMemCopy(void* dst, const void* src, size_t n);

// Constant-time equality of n bytes.
bool SafeCryptoMemEquals(const void* a, const void* b, size_t n);

// Runs f with secrets in registers; here only the flag check applies.
template <typename F>
auto CallWithCoreDumpProtection(F&& f) {
  CheckSanitizationUnsupported();
  return std::forward<F>(f)();
}

}  // namespace coredump_sanitization
}  // namespace security

#endif  // SECURITY_COREDUMP_SANITIZATION_COREDUMP_SANITIZATION_H_
