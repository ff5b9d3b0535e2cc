// Rank and select over read-only bits that stay where they are (inside a
// dictionary image), in the dictionary's terms: int positions, selects
// counted from 1. The index is the shared RankSelect's, built at Init; the
// chunk size and block counts set how its select tables are sampled (one
// position per block of zeros or ones, at the start of its chunk), never
// what the queries answer.
//
//   SimpleSuccinctBitVectorIndex index(/*chunk_bytes=*/32);
//   if (!index.Init(bits, length, /*select0_blocks=*/1024, /*select1_blocks=*/0)) return false;
//   int ones_before_100 = index.Rank1(100);
//   int position_of_third_one = index.Select1(3);
//
// Bit i is bit (i mod 32) of the little-endian 32-bit word i / 32. Counts
// and positions outside the bits are answered, never read: Rank1 counts up
// to the end, and a select past the last 0- or 1-bit gives the bit count.
#ifndef I18N_CJK_JA_I18N_KENRO_STORAGE_LOUDS_SIMPLE_SUCCINCT_BIT_VECTOR_INDEX_H_
#define I18N_CJK_JA_I18N_KENRO_STORAGE_LOUDS_SIMPLE_SUCCINCT_BIT_VECTOR_INDEX_H_

#include <cstddef>
#include <cstdint>

#include "i18n/succinct/rank_select.h"

namespace i18n_kenro {
namespace storage {
namespace louds {

class SimpleSuccinctBitVectorIndex {
 public:
  // `chunk_bytes`: a positive multiple of 4 (32 for the dictionary's
  // vectors, 4 for the connector's rows); Init refuses any other.
  explicit SimpleSuccinctBitVectorIndex(int chunk_bytes) : chunk_bytes_(chunk_bytes) {}

  // Indexes the `length` bytes at `data`, which must outlive the index,
  // with a select-0 (select-1) table of about `select0_blocks`
  // (`select1_blocks`) entries: one every (zeros / blocks) zeros, or only
  // the first zero for 0 blocks. False (logged) when `length` is negative,
  // not a multiple of 4 or more bits than an int counts, or the chunk size
  // is not a positive multiple of 4.
  bool Init(const uint8_t* data, int length, size_t select0_blocks, size_t select1_blocks);
  // Forgets the bits and the tables.
  void Reset() { bits_ = i18n_succinct::RankSelect(); }

  // 1-bits at positions [0, n).
  int Rank1(int n) const { return n <= 0 ? 0 : static_cast<int>(bits_.rank1(n)); }
  // Position of the n-th 0-bit (1-bit), n from 1; the bit count past the
  // last one, -1 for n below 1.
  int Select0(int n) const { return n < 1 ? -1 : static_cast<int>(bits_.select0(n - 1)); }
  int Select1(int n) const { return n < 1 ? -1 : static_cast<int>(bits_.select1(n - 1)); }
  int CountOnes() const { return static_cast<int>(bits_.num_1s()); }
  int CountZeros() const { return static_cast<int>(bits_.num_0s()); }
  // How many 1-bits follow one another from `pos` on (0 outside the bits).
  int OnesFrom(int pos) const;
  // The bit at `pos`; false outside the bits.
  bool Get(int pos) const { return pos >= 0 && pos < bits() && bits_[pos]; }
  int bits() const { return static_cast<int>(bits_.size()); }
  int chunk_bytes() const { return chunk_bytes_; }
  // Zeros (ones) between two kept select positions; 1 before Init.
  int select0_step() const { return Step(bits_.sampling().select0_step); }
  int select1_step() const { return Step(bits_.sampling().select1_step); }
  const i18n_succinct::RankSelect& rank_select() const { return bits_; }

 private:
  int Step(size_t step) const { return bits_.bits() == nullptr ? 1 : static_cast<int>(step); }

  int chunk_bytes_;
  i18n_succinct::RankSelect bits_;
};

}  // namespace louds
}  // namespace storage
}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_STORAGE_LOUDS_SIMPLE_SUCCINCT_BIT_VECTOR_INDEX_H_
