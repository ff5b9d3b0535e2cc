/*
 * Wraps several FarmHash variants behind one set of functions. The 32- and 64-bit forms mix a
 * fixed offset into either the result or the seed, with unsigned arithmetic that wraps, while the
 * 128-bit forms pass their seeds on unchanged. The one-seed 64-bit form is the two-seed form with
 * a default first seed.
 */
#include "util/hash/city.h"

#include <utility>

#include "util/hash/internal/farmhash_exports.h"

namespace TOLVAx_util_hash {
namespace {

constexpr uint64_t kOffset = 0x5B;
constexpr uint64_t kCityMul = 0x9DDFEA08EB382D69;
constexpr uint64_t kDefaultSeed0 = 0x9AE16A3B2F90404F;

inline uint64_t Hash16(uint64_t u, uint64_t v) {
  uint64_t a = (u ^ v) * kCityMul;
  a ^= a >> 47;
  uint64_t b = (v ^ a) * kCityMul;
  b ^= b >> 47;
  return b * kCityMul;
}

// The pair holds the low half first, whereas MakeUint128 takes the high half first, hence the
// swap.
inline absl::uint128 FromPair(std::pair<uint64_t, uint64_t> v) {
  return absl::MakeUint128(v.second, v.first);
}

}  // namespace

uint32_t CityHash32(const char* s, size_t len) {
  return farmhashmk::Hash32(s, len) ^ static_cast<uint32_t>(kOffset);
}

uint32_t CityHash32WithSeed(const char* s, size_t len, uint32_t seed) {
  return farmhashmk::Hash32WithSeed(s, len,
                                    seed - static_cast<uint32_t>(kOffset));
}

uint64_t CityHash64(const char* s, size_t len) {
  return farmhashxo::Hash64(s, len) ^ kOffset;
}

uint64_t CityHash64WithSeeds(const char* s, size_t len, uint64_t seed0,
                             uint64_t seed1) {
  return Hash16(farmhashna::Hash64(s, len) - seed0, seed1 + kOffset);
}

uint64_t CityHash64WithSeed(const char* s, size_t len, uint64_t seed) {
  return CityHash64WithSeeds(s, len, kDefaultSeed0, seed);
}

absl::uint128 CityHash128(const char* s, size_t len) {
  // The pair is low half then high half, so this equals CityHash128WithSeed with MakeUint128(6,
  // 0x22B).
  return FromPair(farmhashcc::CityHash128WithSeed(s, len, {0x22B, 6}));
}

absl::uint128 CityHash128WithSeed(const char* s, size_t len,
                                  absl::uint128 seed) {
  return FromPair(farmhashcc::CityHash128WithSeed(
      s, len, {absl::Uint128Low64(seed), absl::Uint128High64(seed)}));
}

}  // namespace TOLVAx_util_hash
