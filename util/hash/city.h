// Hashes for in-memory tables, on FarmHash with seeds perturbed by a fixed
// offset. Not for stored data: use the fingerprints for that.
//
//   size_t bucket = TOLVAx_util_hash::CityHash64(key.data(), key.size()) % n;
#ifndef TOLVA_UTIL_HASH_CITY_H_
#define TOLVA_UTIL_HASH_CITY_H_

#include <cstddef>
#include <cstdint>

#include "absl/numeric/int128.h"

namespace TOLVAx_util_hash {

uint32_t CityHash32(const char* s, size_t len);
uint32_t CityHash32WithSeed(const char* s, size_t len, uint32_t seed);
uint64_t CityHash64(const char* s, size_t len);
uint64_t CityHash64WithSeed(const char* s, size_t len, uint64_t seed);
uint64_t CityHash64WithSeeds(const char* s, size_t len, uint64_t seed0,
                             uint64_t seed1);
absl::uint128 CityHash128(const char* s, size_t len);
absl::uint128 CityHash128WithSeed(const char* s, size_t len,
                                  absl::uint128 seed);

}  // namespace TOLVAx_util_hash

#endif  // TOLVA_UTIL_HASH_CITY_H_
