// Functions that the packaged FarmHash library exports although its header
// does not declare them. Only util/hash/city.cc includes this.
#ifndef TOLVA_UTIL_HASH_INTERNAL_FARMHASH_EXPORTS_H_
#define TOLVA_UTIL_HASH_INTERNAL_FARMHASH_EXPORTS_H_

#include <cstddef>
#include <cstdint>
#include <utility>

namespace farmhashxo {
uint64_t Hash64(const char* s, size_t len);
}  // namespace farmhashxo

namespace farmhashna {
uint64_t Hash64(const char* s, size_t len);
}  // namespace farmhashna

namespace farmhashmk {
uint32_t Hash32(const char* s, size_t len);
uint32_t Hash32WithSeed(const char* s, size_t len, uint32_t seed);
}  // namespace farmhashmk

namespace farmhashcc {
// FarmHash's 128-bit values are (low 64 bits, high 64 bits) pairs.
std::pair<uint64_t, uint64_t> CityHash128WithSeed(
    const char* s, size_t len, std::pair<uint64_t, uint64_t> seed);
}  // namespace farmhashcc

#endif  // TOLVA_UTIL_HASH_INTERNAL_FARMHASH_EXPORTS_H_
