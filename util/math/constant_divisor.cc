/*
 * Precomputes the rounded-up reciprocal by which Div multiplies, 2^128 / d or 2^64 / d.
 */
#include "util/math/constant_divisor.h"

#include "absl/log/check.h"

namespace util {
namespace math {

ConstantDivisor<uint64_t>::ConstantDivisor(uint64_t d) : divisor_(d) {
  // For d == 1 the + 1 below would wrap the multiplier to 0.
  CHECK(d > 1) << "ConstantDivisor<uint64> only supports denominators > 1.";
  const unsigned __int128 m = ~static_cast<unsigned __int128>(0) / d + 1;
  multiplier_low_ = static_cast<uint64_t>(m);
  multiplier_high_ = static_cast<uint64_t>(m >> 64);
}

ConstantDivisor<uint32_t>::ConstantDivisor(uint32_t d) : divisor_(d) {
  CHECK(d > 1) << "ConstantDivisor<uint32> only supports denominators > 1.";
  multiplier_ = UINT64_MAX / d + 1;
}

}  // namespace math
}  // namespace util
