// Bob Jenkins' mix of three 32-bit or three 64-bit words (his lookup2 and
// lookup8 hashes): every bit of a, b and c changes c (and the others).
//
//   uint32_t a = x, b = 0x9E3779B9, c = seed;
//   TOLVAx_util_hash::JenkinsMix96(a, b, c);   // c is the mixed value
#ifndef TOLVA_UTIL_HASH_JENKINS_MIX_H_
#define TOLVA_UTIL_HASH_JENKINS_MIX_H_

#include <cstdint>

namespace TOLVAx_util_hash {

// The golden ratio as a 32-bit fraction: the customary start of b.
inline constexpr uint32_t kGoldenRatio32 = 0x9E3779B9;

inline void JenkinsMix96(uint32_t& a, uint32_t& b, uint32_t& c) {
  a -= b; a -= c; a ^= (c >> 13);
  b -= c; b -= a; b ^= (a << 8);
  c -= a; c -= b; c ^= (b >> 13);
  a -= b; a -= c; a ^= (c >> 12);
  b -= c; b -= a; b ^= (a << 16);
  c -= a; c -= b; c ^= (b >> 5);
  a -= b; a -= c; a ^= (c >> 3);
  b -= c; b -= a; b ^= (a << 10);
  c -= a; c -= b; c ^= (b >> 15);
}

inline void JenkinsMix192(uint64_t& a, uint64_t& b, uint64_t& c) {
  a -= b; a -= c; a ^= (c >> 43);
  b -= c; b -= a; b ^= (a << 9);
  c -= a; c -= b; c ^= (b >> 8);
  a -= b; a -= c; a ^= (c >> 38);
  b -= c; b -= a; b ^= (a << 23);
  c -= a; c -= b; c ^= (b >> 5);
  a -= b; a -= c; a ^= (c >> 35);
  b -= c; b -= a; b ^= (a << 49);
  c -= a; c -= b; c ^= (b >> 11);
  a -= b; a -= c; a ^= (c >> 12);
  b -= c; b -= a; b ^= (a << 18);
  c -= a; c -= b; c ^= (b >> 22);
}

// c after mixing (x, kGoldenRatio32, c): one word folded into a running
// 32-bit hash.
inline uint32_t JenkinsMixInto(uint32_t x, uint32_t c) {
  uint32_t b = kGoldenRatio32;
  JenkinsMix96(x, b, c);
  return c;
}

}  // namespace TOLVAx_util_hash

#endif  // TOLVA_UTIL_HASH_JENKINS_MIX_H_
