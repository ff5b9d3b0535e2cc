// Universal hash functions through which approximate tables address their
// cells: x maps to ((a_ * x + b_) mod 2^64) mod p_.
//
//   nlp::UniversalHash<unsigned long long> h;
//   if (!h.Load(reader, padding_factor)) return false;
//   uint64_t cell = h(key);  // below h.p_, which the table checks is >= 1
#ifndef TOLVA_NLP_APPROX_MAP_INTERNAL_UNIVERSAL_HASH_H_
#define TOLVA_NLP_APPROX_MAP_INTERNAL_UNIVERSAL_HASH_H_

#include <cstdint>

#include "nlp/approx_map/internal/padding.h"
#include "nlp/approx_map/public/input_reader.h"

namespace nlp {

template <typename T>
struct UniversalHash;

template <>
struct UniversalHash<unsigned long long> {
  uint64_t a_ = 0;  // multiplier
  uint64_t b_ = 0;  // offset
  uint64_t p_ = 0;  // range; a loaded table has p_ >= 1

  uint64_t operator()(uint64_t x) const { return (a_ * x + b_) % p_; }

  // Reads a_, b_, p_ and the filler of their 24 bytes; false without a
  // report when the stream ends first.
  bool Load(approx_map::InputReader* reader, int padding_factor) {
    return reader->Read(&a_, sizeof(a_)) && reader->Read(&b_, sizeof(b_)) &&
           reader->Read(&p_, sizeof(p_)) &&
           approx_map::SkipFiller(reader, padding_factor, 3 * sizeof(uint64_t));
  }
};

}  // namespace nlp

#endif  // TOLVA_NLP_APPROX_MAP_INTERNAL_UNIVERSAL_HASH_H_
