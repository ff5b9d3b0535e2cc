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
// zero (one) with the bit count last. An index built here may sample its
// selects otherwise (SelectSampling): that only narrows the search, the
// answers stay the same. Without a rank entry the queries count bit by bit.
// Queries out of range answer without reading: rank1(i >= size) is the
// count of ones, a select past the last zero (one) is size().
#ifndef I18N_SUCCINCT_RANK_SELECT_H_
#define I18N_SUCCINCT_RANK_SELECT_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "absl/base/internal/endian.h"
#include "absl/base/optimization.h"

namespace i18n_succinct {

// Index tables a RankSelect built itself.
struct RankSelectTables {
  std::vector<uint8_t> ranks;  // kRankEntryBytes an entry
  std::vector<uint32_t> select0s;
  std::vector<uint32_t> select1s;
  bool operator==(const RankSelectTables&) const = default;
};

// Which positions a built index keeps for its selects: that of every
// step-th zero (one), counting from the first, rounded down to a multiple of
// `granule` bits, then the bit count; a step of 0 keeps none. Smaller steps
// narrow each select to fewer rank blocks at 4 bytes an entry.
struct SelectSampling {
  size_t select0_step = 0;
  size_t select1_step = 0;
  size_t granule = 1;
};

class RankSelect {
 public:
  static constexpr size_t kBlockBits = 512;
  static constexpr size_t kRankEntryBytes = 12;
  // The sampling of marisa's tables: every 512th zero and one, exactly.
  static constexpr SelectSampling kMarisaSampling = {kBlockBits, kBlockBits, 1};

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
  // The same with select tables sampled as `sampling` says (its steps and
  // granule at least 1 when not 0).
  void Build(const uint8_t* bits, size_t bytes, size_t size, const SelectSampling& sampling);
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
  static size_t BuildTables(const uint8_t* bits, size_t bytes, size_t size,
                            const SelectSampling& sampling, RankSelectTables* out);

  bool operator[](size_t i) const { return ((Unit(i / 64) >> (i % 64)) & 1) != 0; }
  size_t size() const { return size_; }
  size_t num_1s() const { return num_1s_; }
  size_t num_0s() const { return size_ - num_1s_; }
  // Ones (zeros) before position i.
  size_t rank1(size_t i) const {
    if (i >= size_) return num_1s_;
    if (ABSL_PREDICT_FALSE(tables_.num_ranks == 0)) return ScanRank1(i);
    const uint8_t* entry = tables_.ranks + (i / kBlockBits) * kRankEntryBytes;
    const uint64_t mask = (uint64_t{1} << (i % 64)) - 1;
    return OnesBefore(entry, static_cast<int>((i / 64) % 8)) +
           static_cast<size_t>(std::popcount(Unit(i / 64) & mask));
  }
  size_t rank0(size_t i) const { return (i < size_ ? i : size_) - rank1(i); }
  // Position of the i-th one (zero), counting from 0.
  size_t select1(size_t i) const { return i >= num_1s_ ? size_ : SelectIn<true>(i); }
  size_t select0(size_t i) const { return i >= num_0s() ? size_ : SelectIn<false>(i); }

  // The 64-bit unit u of the bits; a last unit cut short reads as zeros
  // past the bytes.
  uint64_t Unit(size_t u) const {
    if (ABSL_PREDICT_TRUE(u < full_units_)) {
      uint64_t v;
      std::memcpy(&v, bits_ + u * 8, sizeof(v));
      return absl::little_endian::ToHost64(v);
    }
    return tail_;
  }

  const uint8_t* bits() const { return bits_; }
  size_t bytes() const { return bytes_; }
  const MappedTables& tables() const { return tables_; }
  const SelectSampling& sampling() const { return sampling_; }
  bool has_rank_index() const { return tables_.num_ranks != 0; }

 private:
  // The ones before unit j (0-7) of a rank entry's block and within it: the
  // entry's absolute count, and the unit's field of 7, 8, 8 or 9 bits over
  // the entry's last 8 bytes.
  static uint32_t RelativeRank(const uint8_t* entry, int j) {
    static constexpr uint8_t kShift[8] = {0, 0, 7, 15, 23, 32, 41, 50};
    static constexpr uint16_t kMask[8] = {0, 0x7F, 0xFF, 0xFF, 0x1FF, 0x1FF, 0x1FF, 0x1FF};
    uint64_t fields;
    std::memcpy(&fields, entry + 4, 8);
    return static_cast<uint32_t>(absl::little_endian::ToHost64(fields) >> kShift[j]) & kMask[j];
  }
  static size_t OnesBefore(const uint8_t* entry, int j) {
    uint32_t absolute;
    std::memcpy(&absolute, entry, 4);
    return absl::little_endian::ToHost32(absolute) + RelativeRank(entry, j);
  }
  size_t ScanRank1(size_t i) const;
  // Position of the i-th one (kOnes) or zero, i below their count.
  template <bool kOnes>
  size_t SelectIn(size_t i) const;
  void SetBits(const uint8_t* bits, size_t bytes, size_t size);
  void PointAtOwned();

  const uint8_t* bits_ = nullptr;
  size_t bytes_ = 0;
  size_t full_units_ = 0;
  uint64_t tail_ = 0;
  size_t size_ = 0;
  size_t num_1s_ = 0;
  MappedTables tables_;
  SelectSampling sampling_ = kMarisaSampling;
  // Tables of an index built here; tables_ points into them.
  RankSelectTables owned_;
  bool owns_tables_ = false;
};

}  // namespace i18n_succinct

#endif  // I18N_SUCCINCT_RANK_SELECT_H_
