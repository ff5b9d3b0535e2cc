// Murmur hashes: MurmurHash64A, its 128-bit widening, MurmurCat, which
// computes MurmurHash64WithSeed of data appended in pieces, and
// MurmurHash64TwoLanes, MurmurHash2's 64-bit form for 32-bit arithmetic.
//
//   uint64_t h = TOLVAx_util_hash::MurmurHash64WithSeed(s.data(), s.size(), 0);
//
//   TOLVAx_util_hash::MurmurCat cat;
//   cat.Init(seed, total_length);
//   cat.Append(part1.data(), part1.size());
//   cat.Append(part2.data(), part2.size());
//   uint64_t same = cat.GetHash();
#ifndef TOLVA_UTIL_HASH_MURMUR_H_
#define TOLVA_UTIL_HASH_MURMUR_H_

#include <cstddef>
#include <cstdint>

#include "absl/numeric/int128.h"

namespace TOLVAx_util_hash {

uint64_t MurmurHash64WithSeed(const char* s, size_t len, uint64_t seed);
absl::uint128 MurmurHash128WithSeed(const char* s, size_t len,
                                    absl::uint128 seed);

// Two 32-bit MurmurHash2 lanes (multiplier 0x5BD1E995, shift 24) that take
// the 4-byte little-endian words in turn, the first into the high lane;
// the high lane starts at the low seed word xor the length, the low lane at
// the high seed word. A value of its own, unrelated to MurmurHash64WithSeed.
uint64_t MurmurHash64TwoLanes(const char* s, size_t len, uint64_t seed);

class MurmurCat {
 public:
  // `total_length` is the length of everything that will be appended.
  void Init(uint64_t seed, size_t total_length);
  void Append(const char* s, size_t len);
  // Processes whole 8-byte words directly; continues the hash correctly
  // only when no appended bytes are pending.
  void AppendAligned(const uint64_t* words, size_t count);
  // MurmurHash64WithSeed of everything appended, once it adds up to the
  // length given to Init. Does not change the state.
  uint64_t GetHash() const;

 private:
  uint64_t hash_ = 0;
  uint64_t pending_ = 0;
  int32_t num_pending_ = 0;
};

}  // namespace TOLVAx_util_hash

#endif  // TOLVA_UTIL_HASH_MURMUR_H_
