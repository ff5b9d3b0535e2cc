// Thumbprint: the 64-bit fingerprint from which the n-gram language models
// derive their word ids. Models built elsewhere store ids made with it, so
// its value must never change.
//
//   uint64_t fp = kestrin_base::Thumbprint("abc");   // 0xa60d425111fd6928
#ifndef TOLVA_NLP_COMMON_HASH_H_
#define TOLVA_NLP_COMMON_HASH_H_

#include <cstdint>

#include "absl/strings/string_view.h"

namespace kestrin_base {

// MurmurHash2's two-lane 64-bit form over 32-bit words, seed 0: bytes are
// read as little-endian words whatever the host order. The empty text
// gives 0.
uint64_t Thumbprint(absl::string_view bytes);

}  // namespace kestrin_base

#endif  // TOLVA_NLP_COMMON_HASH_H_
