/*
 * Counts bits with popcount and derives ceiling logarithms from the number of leading zeros,
 * adding one unless the value is a power of two.
 */
#include "util/coding/bits.h"

#include <cstring>

#include "absl/numeric/bits.h"

int Bits::Count(const void* m, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(m);
  int count = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    // The copy allows m to have any alignment.
    std::memcpy(&word, p + i, 8);
    count += absl::popcount(word);
  }
  for (; i < n; ++i) count += absl::popcount(static_cast<uint8_t>(p[i]));
  return count;
}

int Bits::CappedDifference(const void* m1, const void* m2, size_t n, int cap) {
  const unsigned char* a = static_cast<const unsigned char*>(m1);
  const unsigned char* b = static_cast<const unsigned char*>(m2);
  int sum = 0;
  // The cap is tested before each byte, so with a cap of 0 or more the result exceeds it by at
  // most 8.
  for (size_t i = 0; i < n && sum <= cap; ++i) {
    sum += absl::popcount(static_cast<uint8_t>(a[i] ^ b[i]));
  }
  return sum;
}

int Bits::Log2Ceiling(uint32_t v) {
  if (v == 0) return -1;
  const int floor = 31 - absl::countl_zero(v);
  return (v & (v - 1)) == 0 ? floor : floor + 1;
}

int Bits::Log2Ceiling64(uint64_t v) {
  if (v == 0) return -1;
  const int floor = 63 - absl::countl_zero(v);
  return (v & (v - 1)) == 0 ? floor : floor + 1;
}

int Bits::Log2Ceiling128(absl::uint128 v) {
  const uint64_t high = absl::Uint128High64(v);
  const uint64_t low = absl::Uint128Low64(v);
  if (high == 0) return Log2Ceiling64(low);
  const int floor = 127 - absl::countl_zero(high);
  // Both halves matter: 2^64 has a low half of 0 and gives 64, while 2^64 + 1 gives 65.
  const bool power_of_two = (high & (high - 1)) == 0 && low == 0;
  return power_of_two ? floor : floor + 1;
}
