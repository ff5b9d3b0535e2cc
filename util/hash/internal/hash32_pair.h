// Two TOLVAx_Hash32StringWithSeed values of one input computed in a single
// pass, whose independent multiply chains overlap. For the fingerprint.
#ifndef TOLVA_UTIL_HASH_INTERNAL_HASH32_PAIR_H_
#define TOLVA_UTIL_HASH_INTERNAL_HASH32_PAIR_H_

#include <cstdint>

namespace tolva_hash_internal {

void Hash32StringWithTwoSeeds(const char* s, uint64_t len, uint32_t seed1,
                              uint32_t seed2, uint32_t* out1, uint32_t* out2);

}  // namespace tolva_hash_internal

#endif  // TOLVA_UTIL_HASH_INTERNAL_HASH32_PAIR_H_
