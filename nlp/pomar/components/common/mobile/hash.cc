/*
 * Hashes a byte range by mixing in whole four-byte words, then the one to three bytes left over,
 * and finally stirring the state. It keeps nothing between calls, so equal bytes, length and seed
 * give an equal hash.
 */
#include "nlp/pomar/components/common/mobile/hash.h"


namespace nlp_pomar {
namespace mobile {
namespace utils {

uint32_t Hash32(const char* data, size_t length, uint32_t seed) {
  constexpr uint32_t kMul = 0x5bd1e995;
  constexpr int kShift = 24;
  uint32_t h = seed ^ static_cast<uint32_t>(length);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
  while (length >= 4) {
    // Little-endian whatever the host order: model hashes must not change.
    uint32_t k = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                 static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    k *= kMul;
    k ^= k >> kShift;
    k *= kMul;
    h *= kMul;
    h ^= k;
    p += 4;
    length -= 4;
  }
  // For 7 bytes the loop takes 4 and case 3 falls through to mix in the other 3 with a single
  // multiplication. With nothing left over, no case applies.
  switch (length) {
    case 3:
      h ^= static_cast<uint32_t>(p[2]) << 16;
      [[fallthrough]];
    case 2:
      h ^= static_cast<uint32_t>(p[1]) << 8;
      [[fallthrough]];
    case 1:
      h ^= p[0];
      h *= kMul;
  }
  h ^= h >> 13;
  h *= kMul;
  h ^= h >> 15;
  return h;
}

}  // namespace utils
}  // namespace mobile
}  // namespace nlp_pomar
