// Small bit utilities: population counts, capped Hamming distance and
// ceiling logarithms.
//
//   Bits::Log2Ceiling(5);   // 3
#ifndef TOLVA_UTIL_CODING_BITS_H_
#define TOLVA_UTIL_CODING_BITS_H_

#include <cstddef>
#include <cstdint>

#include "absl/numeric/int128.h"

class Bits {
 public:
  // Number of one bits in the n bytes at m.
  static int Count(const void* m, size_t n);

  // Number of differing bits between two n-byte blocks, summed byte by
  // byte while the sum is at most `cap`: a result above `cap` is only a
  // lower bound of the true distance.
  static int CappedDifference(const void* m1, const void* m2, size_t n,
                              int cap);

  // Ceiling of log2 v; -1 for 0.
  static int Log2Ceiling(uint32_t v);
  static int Log2Ceiling64(uint64_t v);
  static int Log2Ceiling128(absl::uint128 v);
};

#endif  // TOLVA_UTIL_CODING_BITS_H_
