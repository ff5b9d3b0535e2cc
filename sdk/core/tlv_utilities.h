// Small helpers of the SDK: equality of optional values and texts, float and
// confidence checks, and whether the app or the machine is 32-bit.
//
//   TLVAreStringsEqualOrBothEmpty(std::nullopt, "");   // true
//   TLVAreEqualOrBothNil(model_a, model_b);            // by isEqual()
//   TLVAreFloatsEqual(0.5f, 0.500009f);                // true
#ifndef TOLVA_SDK_CORE_TLV_UTILITIES_H_
#define TOLVA_SDK_CORE_TLV_UTILITIES_H_

#include <memory>
#include <optional>
#include <string>

#include "absl/strings/string_view.h"

// How descriptions and log lines print an absent value.
inline constexpr char kTLVNullDescription[] = "(null)";

// True when both are absent or both present and equal (operator==).
template <typename T>
bool TLVAreEqualOrBothNil(const std::optional<T>& a, const std::optional<T>& b) {
  if (!a.has_value() || !b.has_value()) return a.has_value() == b.has_value();
  return *a == *b;
}

// True when both point to the same object (both null included), false when
// exactly one is null, otherwise a->isEqual(b.get()).
template <typename T, typename U>
bool TLVAreEqualOrBothNil(const std::shared_ptr<T>& a, const std::shared_ptr<U>& b) {
  if (static_cast<const void*>(a.get()) == static_cast<const void*>(b.get())) return true;
  if (a == nullptr || b == nullptr) return false;
  return a->isEqual(b.get());
}

// True when both texts are empty (an absent text counts as empty) or both
// are present and equal.
bool TLVAreStringsEqualOrBothEmpty(const std::optional<std::string>& a,
                                   const std::optional<std::string>& b);

// |a - b| <= 1e-5; false when either is NaN.
bool TLVAreFloatsEqual(float a, float b);

// 0 <= x <= 1; false for NaN.
bool TLVIsConfidenceValid(float x);

// Always false: the SDK is built for 64-bit only.
bool TLVIs32BitApp();

// True when the machine the process runs on is a 32-bit ARM or x86 machine.
bool TLVIs32BitCPU();

namespace tlv_internal {
// Whether a machine name as uname reports it ("armv7l", "i686", "x86_64")
// names a 32-bit ARM or x86 machine.
bool Is32BitMachineName(absl::string_view machine);
}  // namespace tlv_internal

#endif  // TOLVA_SDK_CORE_TLV_UTILITIES_H_
