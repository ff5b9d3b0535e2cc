// Division by a number fixed at run time, done with multiplications.
//
//   util::math::ConstantDivisor<uint64_t> by_buckets(bucket_count);
//   uint64_t bucket = by_buckets.Mod(hash);
//
// The divisor must be above 1 (0 or 1 ends the process). Quotient and
// remainder are exact for every dividend.
#ifndef TOLVA_UTIL_MATH_CONSTANT_DIVISOR_H_
#define TOLVA_UTIL_MATH_CONSTANT_DIVISOR_H_

#include <cstdint>

namespace util {
namespace math {

template <typename T>
class ConstantDivisor;

template <>
class ConstantDivisor<uint64_t> {
 public:
  explicit ConstantDivisor(uint64_t d);

  uint64_t Div(uint64_t x) const {
    using u128 = unsigned __int128;
    // Top 64 bits of the 192-bit product M * x.
    const u128 low = static_cast<u128>(multiplier_low_) * x;
    const u128 high = static_cast<u128>(multiplier_high_) * x;
    return static_cast<uint64_t>((high + (low >> 64)) >> 64);
  }
  uint64_t Mod(uint64_t x) const { return x - Div(x) * divisor_; }
  void DivMod(uint64_t x, uint64_t* quotient, uint64_t* remainder) const {
    *quotient = Div(x);
    *remainder = x - *quotient * divisor_;
  }
  uint64_t divisor() const { return divisor_; }

 private:
  // M = floor((2^128 - 1) / d) + 1, as two 64-bit halves.
  uint64_t multiplier_low_;
  uint64_t multiplier_high_;
  uint64_t divisor_;
};

template <>
class ConstantDivisor<uint32_t> {
 public:
  explicit ConstantDivisor(uint32_t d);

  uint32_t Div(uint32_t x) const {
    return static_cast<uint32_t>(
        (static_cast<unsigned __int128>(multiplier_) * x) >> 64);
  }
  uint32_t Mod(uint32_t x) const { return x - Div(x) * divisor_; }
  void DivMod(uint32_t x, uint32_t* quotient, uint32_t* remainder) const {
    *quotient = Div(x);
    *remainder = x - *quotient * divisor_;
  }
  uint32_t divisor() const { return divisor_; }

 private:
  // floor((2^64 - 1) / d) + 1
  uint64_t multiplier_;
  uint32_t divisor_;
};

}  // namespace math
}  // namespace util

#endif  // TOLVA_UTIL_MATH_CONSTANT_DIVISOR_H_
