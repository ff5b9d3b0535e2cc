// RankSelect: rank and select over read-only bits that stay where they are
// (inside a model or dictionary image, or a vector the caller owns). Bit i is
// bit i % 8 of byte i / 8, so 32-bit and 64-bit little-endian words give the
// same bits.
//
//   RankSelect bits;
//   bits.Build(data, /*bytes=*/8, /*size=*/64, /*select0=*/true, /*select1=*/true);
//   bits.rank1(10);   // ones before position 10
//   bits.select0(0);  // position of the first zero
//
// The index is laid out as marisa-trie lays it out, so that the engine can
// map the tables its files carry and the dictionary can build them: a
// 12-byte rank entry per 512 bits (ones before the block, then ones before
// each of its 64-bit units in fields of 7, 8, 8 and four times 9 bits), one
// more entry with the total, and, when asked, the position of every 512th
// zero (one) with the bit count last. Without a rank entry the queries count
// bit by bit. Queries out of range answer without reading: rank1(i >= size)
// is the count of ones, a select past the last zero (one) is size().
#ifndef I18N_SUCCINCT_RANK_SELECT_H_
#define I18N_SUCCINCT_RANK_SELECT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "absl/base/optimization.h"

namespace i18n_succinct {

// Index tables a RankSelect built itself.
struct RankSelectTables {
  std::vector<uint8_t> ranks;  // kRankEntryBytes an entry
  std::vector<uint32_t> select0s;
  std::vector<uint32_t> select1s;
  bool operator==(const RankSelectTables&) const = default;
};

class RankSelect {
 public:
  static constexpr size_t kBlockBits = 512;
  static constexpr size_t kRankEntryBytes = 12;

  // Tables kept elsewhere (a mapped file): entries, not bytes, are counted.
  struct MappedTables {
    const uint8_t* ranks = nullptr;
    size_t num_ranks = 0;
    const uint8_t* select0s = nullptr;
    size_t num_select0s = 0;
    const uint8_t* select1s = nullptr;
    size_t num_select1s = 0;
  };

  RankSelect() = default;
  RankSelect(const RankSelect& other) { *this = other; }
  RankSelect& operator=(const RankSelect& other);

  // The `size` bits in the `bytes` bytes at `bits` (which must outlive the
  // index and hold them), with tables built here.
  void Build(const uint8_t* bits, size_t bytes, size_t size, bool select0, bool select1);
  // The same bits with no index: the queries count.
  void Attach(const uint8_t* bits, size_t bytes, size_t size, size_t num_1s);
  // The same bits with tables kept elsewhere, which the caller has checked
  // (see BuildTables).
  void Map(const uint8_t* bits, size_t bytes, size_t size, size_t num_1s,
           const MappedTables& tables);
  // The same bits and index, the bits now at `bits` (a copy the caller
  // made of them).
  void Rebase(const uint8_t* bits) { SetBits(bits, bytes_, size_); }
  // The tables Build makes for the bits, and their count of ones.
  static size_t BuildTables(const uint8_t* bits, size_t bytes, size_t size, bool select0,
                            bool select1, RankSelectTables* out);

  bool operator[](size_t i) const { return ((Unit(i / 64) >> (i % 64)) & 1) != 0; }
  size_t size() const { return size_; }
  size_t num_1s() const { return num_1s_; }
  size_t num_0s() const { return size_ - num_1s_; }
  // Ones (zeros) before position i.
  size_t rank1(size_t i) const;
  size_t rank0(size_t i) const { return (i < size_ ? i : size_) - rank1(i); }
  // Position of the i-th one (zero), counting from 0.
  size_t select1(size_t i) const { return i >= num_1s_ ? size_ : SelectIn(true, i); }
  size_t select0(size_t i) const { return i >= num_0s() ? size_ : SelectIn(false, i); }

  // The 64-bit unit u of the bits; a last unit cut short reads as zeros
  // past the bytes.
  uint64_t Unit(size_t u) const {
    if (ABSL_PREDICT_TRUE(u < full_units_)) {
      uint64_t v;
      std::memcpy(&v, bits_ + u * 8, sizeof(v));
      return v;
    }
    return tail_;
  }

  const uint8_t* bits() const { return bits_; }
  size_t bytes() const { return bytes_; }
  const MappedTables& tables() const { return tables_; }
  bool has_rank_index() const { return tables_.num_ranks != 0; }

 private:
  // Ones before unit j (0-7) of block k.
  size_t OnesBefore(size_t k, int j) const;
  size_t SelectIn(bool ones, size_t i) const;
  void SetBits(const uint8_t* bits, size_t bytes, size_t size);
  void PointAtOwned();

  const uint8_t* bits_ = nullptr;
  size_t bytes_ = 0;
  size_t full_units_ = 0;
  uint64_t tail_ = 0;
  size_t size_ = 0;
  size_t num_1s_ = 0;
  MappedTables tables_;
  // Tables of an index built here; tables_ points into them.
  RankSelectTables owned_;
  bool owns_tables_ = false;
};

}  // namespace i18n_succinct

#endif  // I18N_SUCCINCT_RANK_SELECT_H_
