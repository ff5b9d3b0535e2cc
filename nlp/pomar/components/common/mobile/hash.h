// utils::Hash32: the 32-bit MurmurHash2 (multiplier 0x5bd1e995, shift 24)
// that the hashed features use, always with the seed 0xBEEF.
//
//   uint32_t h = utils::Hash32(ngram.data(), ngram.size(), 0xBEEF);
#ifndef NLP_POMAR_COMPONENTS_COMMON_MOBILE_HASH_H_
#define NLP_POMAR_COMPONENTS_COMMON_MOBILE_HASH_H_

#include <cstddef>
#include <cstdint>

namespace nlp_pomar {
namespace mobile {
namespace utils {

uint32_t Hash32(const char* data, size_t length, uint32_t seed);

}  // namespace utils
}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_COMMON_MOBILE_HASH_H_
