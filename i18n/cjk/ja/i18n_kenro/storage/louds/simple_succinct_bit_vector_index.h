// Rank and select over read-only bits that stay where they are (inside a
// dictionary image): a table of 1-bit counts per chunk and block tables
// that narrow each select to a few chunks.
//
//   SimpleSuccinctBitVectorIndex index(32);
//   if (!index.Init(bits, length, 1024, 1024)) return false;
//   int ones_before_100 = index.Rank1(100);
//   int position_of_third_one = index.Select1(3);
//
// Bit i is bit (i mod 32) of the little-endian 32-bit word i / 32. Counts
// and positions outside the bits are answered, never read: Rank1 counts up
// to the end, and a select past the last 0- or 1-bit gives the bit count.
// Rank and select use the POPCNT instruction when the processor has it.
#ifndef I18N_CJK_JA_I18N_KENRO_STORAGE_LOUDS_SIMPLE_SUCCINCT_BIT_VECTOR_INDEX_H_
#define I18N_CJK_JA_I18N_KENRO_STORAGE_LOUDS_SIMPLE_SUCCINCT_BIT_VECTOR_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace i18n_kenro {
namespace storage {
namespace louds {

class SimpleSuccinctBitVectorIndex {
 public:
  // `chunk_bytes`: a multiple of 4.
  explicit SimpleSuccinctBitVectorIndex(int chunk_bytes = 32);

  // Indexes the `length` bytes at `data`, which must outlive the index.
  // False (logged) when `length` is negative or not a multiple of 4.
  bool Init(const uint8_t* data, int length, size_t select0_blocks, size_t select1_blocks);
  void Reset();

  // 1-bits at positions [0, n).
  int Rank1(int n) const;
  // Position of the n-th 0-bit (1-bit), n from 1; the bit count past the
  // last one, -1 for n below 1.
  int Select0(int n) const;
  int Select1(int n) const;
  int CountOnes() const { return index_.back(); }
  int CountZeros() const { return 8 * length_ - CountOnes(); }
  // How many 1-bits follow one another from `pos` on (0 outside the bits).
  int OnesFrom(int pos) const;
  // The bit at `pos`; false outside the bits.
  bool Get(int pos) const;
  int bits() const { return 8 * length_; }

 private:
  template <typename Pop>
  friend struct IndexOps;

  uint32_t Word(int i) const;

  const uint8_t* data_ = nullptr;
  int length_ = 0;
  int chunk_bytes_;
  std::vector<int> index_;
  int select0_step_ = 1;
  std::vector<int> select0_blocks_;
  int select1_step_ = 1;
  std::vector<int> select1_blocks_;
  bool popcnt_ = false;
};

}  // namespace louds
}  // namespace storage
}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_STORAGE_LOUDS_SIMPLE_SUCCINCT_BIT_VECTOR_INDEX_H_
