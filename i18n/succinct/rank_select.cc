/*
 * Builds the rank and select tables over borrowed bits and answers selects, plus ranks when there
 * is no index. BuildTables makes one pass over the 64-bit units and fills plain vectors; Build
 * keeps those vectors in the object and points tables_ at them, while Map points tables_ at memory
 * owned elsewhere and Attach leaves it empty. Queries read only through tables_, so they do not
 * care who owns the tables. A select narrows the range with a sampled position, searches the rank
 * entries by halves, then picks the unit and finally the bit.
 */
#include "i18n/succinct/rank_select.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "absl/base/internal/endian.h"

namespace i18n_succinct {
namespace {

constexpr size_t kBlockBits = RankSelect::kBlockBits;
constexpr size_t kRankEntry = RankSelect::kRankEntryBytes;

// Reads byte by byte order, not by type, so p needs no alignment; mapped tables may start at any
// address.
uint32_t Load32(const uint8_t* p) { return absl::little_endian::Load32(p); }

uint64_t Load64(const uint8_t* p) { return absl::little_endian::Load64(p); }

// Unit u of `bytes` bytes of bits, zeros past their end.
uint64_t LoadUnit(const uint8_t* bits, size_t bytes, size_t u) {
  // Whole units are loaded directly; otherwise only the bytes that exist are copied. With 10
  // bytes, unit 1 takes 2 bytes and six zeros, and unit 2 is all zeros.
  if ((u + 1) * 8 <= bytes) return Load64(bits + u * 8);
  uint8_t last[8] = {};
  if (u * 8 < bytes) std::memcpy(last, bits + u * 8, bytes - u * 8);
  return Load64(last);
}

// Writes the field of unit j (1-7) of a rank entry (see RelativeRank).
void SetRelativeRank(uint8_t* entry, int j, uint32_t value) {
  // lo holds the fields of units 1 to 4 (7 + 8 + 8 + 9 = 32 bits), hi those of 5 to 7. The widths
  // fit the largest counts: 64 ones before unit 1, 192 before unit 3, 256 before unit 4, 448
  // before unit 7.
  uint32_t lo = Load32(entry + 4);
  uint32_t hi = Load32(entry + 8);
  switch (j) {
    case 1: lo = (lo & ~0x7Fu) | (value & 0x7F); break;
    case 2: lo = (lo & ~(0xFFu << 7)) | ((value & 0xFF) << 7); break;
    case 3: lo = (lo & ~(0xFFu << 15)) | ((value & 0xFF) << 15); break;
    case 4: lo = (lo & ~(0x1FFu << 23)) | ((value & 0x1FF) << 23); break;
    case 5: hi = (hi & ~0x1FFu) | (value & 0x1FF); break;
    case 6: hi = (hi & ~(0x1FFu << 9)) | ((value & 0x1FF) << 9); break;
    default: hi = (hi & ~(0x1FFu << 18)) | ((value & 0x1FF) << 18); break;
  }
  std::memcpy(entry + 4, &lo, 4);
  std::memcpy(entry + 8, &hi, 4);
}

// a + b, or the largest size_t when that overflows.
size_t SaturatingAdd(size_t a, size_t b) { return b > SIZE_MAX - a ? SIZE_MAX : a + b; }

// Position of the k-th set bit of `unit` (k below its count).
uint32_t SelectInUnit(uint64_t unit, size_t k) {
  // Adds neighbouring bits, pairs and nibbles until each byte of s holds its own count of ones.
  uint64_t s = unit - ((unit >> 1) & 0x5555555555555555ULL);
  s = (s & 0x3333333333333333ULL) + ((s >> 2) & 0x3333333333333333ULL);
  s = (s + (s >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  const uint64_t cumulative = s * 0x0101010101010101ULL;  // byte b: ones in bytes 0..b
  // Finds the first byte whose running count exceeds k. For unit 0x0500 and k = 1 the counts are
  // 0, 2, ..., so byte 1 is taken; its bits 0x05 lose their lowest one, leaving 0x04, and the
  // answer is 8 + 2 = 10.
  int byte = 0;
  while (byte < 7 && ((cumulative >> (8 * byte)) & 0xFF) <= k) ++byte;
  if (byte > 0) k -= (cumulative >> (8 * (byte - 1))) & 0xFF;
  uint32_t bits = static_cast<uint32_t>((unit >> (8 * byte)) & 0xFF);
  // Each round clears the lowest set bit, so the k-th one becomes the lowest.
  for (; k > 0; --k) bits &= bits - 1;
  return static_cast<uint32_t>(8 * byte + std::countr_zero(bits));
}

}  // namespace

RankSelect& RankSelect::operator=(const RankSelect& other) {
  if (this == &other) return *this;
  bits_ = other.bits_;
  bytes_ = other.bytes_;
  full_units_ = other.full_units_;
  tail_ = other.tail_;
  size_ = other.size_;
  num_1s_ = other.num_1s_;
  tables_ = other.tables_;
  sampling_ = other.sampling_;
  owned_ = other.owned_;
  owns_tables_ = other.owns_tables_;
  // The copied pointers still lead into the other object's vectors and would dangle once it is
  // gone. Mapped tables and the bits themselves stay shared, so their pointers are kept as copied.
  if (owns_tables_) PointAtOwned();
  return *this;
}

void RankSelect::SetBits(const uint8_t* bits, size_t bytes, size_t size) {
  bits_ = bits;
  bytes_ = bytes;
  full_units_ = bytes / 8;
  // The unit cut short is loaded once here, so Unit() can answer for it without reading past the
  // bytes. With 12 bytes, full_units_ is 1 and tail_ holds bytes 8 to 11.
  tail_ = bytes % 8 == 0 ? 0 : LoadUnit(bits, bytes, full_units_);
  size_ = size;
}

// Must run again whenever owned_ is refilled or copied, as the vectors may then have new storage.
void RankSelect::PointAtOwned() {
  tables_.ranks = owned_.ranks.data();
  tables_.num_ranks = owned_.ranks.size() / kRankEntry;
  tables_.select0s = reinterpret_cast<const uint8_t*>(owned_.select0s.data());
  tables_.num_select0s = owned_.select0s.size();
  tables_.select1s = reinterpret_cast<const uint8_t*>(owned_.select1s.data());
  tables_.num_select1s = owned_.select1s.size();
}

void RankSelect::Build(const uint8_t* bits, size_t bytes, size_t size, bool select0,
                       bool select1) {
  Build(bits, bytes, size,
        SelectSampling{select0 ? kBlockBits : 0, select1 ? kBlockBits : 0, 1});
}

void RankSelect::Build(const uint8_t* bits, size_t bytes, size_t size,
                       const SelectSampling& sampling) {
  SetBits(bits, bytes, size);
  sampling_ = sampling;
  // BuildTables takes a granule of 0 as 1; storing 1 keeps SelectIn, which tests for exactly 1, in
  // agreement with it.
  if (sampling_.granule == 0) sampling_.granule = 1;
  num_1s_ = BuildTables(bits, bytes, size, sampling_, &owned_);
  owns_tables_ = true;
  PointAtOwned();
}

void RankSelect::Attach(const uint8_t* bits, size_t bytes, size_t size, size_t num_1s) {
  SetBits(bits, bytes, size);
  // Taken on trust, not counted: the range checks of select0 and select1 rest on this number.
  num_1s_ = num_1s;
  owned_ = RankSelectTables();
  owns_tables_ = false;
  // With no rank entries, rank1 goes to ScanRank1 and SelectIn to its linear scan.
  tables_ = MappedTables();
  sampling_ = kMarisaSampling;
}

void RankSelect::Map(const uint8_t* bits, size_t bytes, size_t size, size_t num_1s,
                     const MappedTables& tables) {
  // Comes first because it clears tables_. It also sets the sampling to every 512th position,
  // which the mapped select tables must follow.
  Attach(bits, bytes, size, num_1s);
  tables_ = tables;
}

size_t RankSelect::BuildTables(const uint8_t* bits, size_t bytes, size_t size, bool select0,
                               bool select1, RankSelectTables* out) {
  return BuildTables(bits, bytes, size,
                     SelectSampling{select0 ? kBlockBits : 0, select1 ? kBlockBits : 0, 1}, out);
}

size_t RankSelect::BuildTables(const uint8_t* bits, size_t bytes, size_t size,
                               const SelectSampling& sampling, RankSelectTables* out) {
  const bool select0 = sampling.select0_step != 0;
  const bool select1 = sampling.select1_step != 0;
  const size_t granule = sampling.granule == 0 ? 1 : sampling.granule;
  // The index of the next zero (one) whose position is kept.
  size_t next0 = 0;
  size_t next1 = 0;
  // Rounded up, with one more entry for the total: 1000 bits give 2 blocks and 3 entries, and 0
  // bits give just the total.
  const size_t blocks = (size + kBlockBits - 1) / kBlockBits;
  out->ranks.assign((blocks + 1) * kRankEntry, 0);
  out->select0s.clear();
  out->select1s.clear();
  const size_t num_units = (size + 63) / 64;
  size_t ones = 0;
  size_t zeros = 0;
  size_t abs = 0;
  for (size_t u = 0; u < num_units; ++u) {
    const size_t bit_id = u * 64;
    uint8_t* entry = out->ranks.data() + (bit_id / kBlockBits) * kRankEntry;
    const int j = static_cast<int>(u % 8);
    if (j == 0) {
      // The unit's own ones are added at the end of the round, so an entry counts what lies before
      // it. If a block starts after 100 ones and its first unit has 3, the entry stores 100 and
      // the field of unit 1 stores 3.
      abs = ones;
      const uint32_t abs32 = static_cast<uint32_t>(abs);
      std::memcpy(entry, &abs32, 4);
    } else {
      SetRelativeRank(entry, j, static_cast<uint32_t>(ones - abs));
    }
    const uint64_t unit = LoadUnit(bits, bytes, u);
    const size_t unit_ones = static_cast<size_t>(std::popcount(unit));
    // A step below 64 may keep several positions of one unit. The zeros
    // past the size are ones of ~unit above every counted zero.
    if (select0) {
      // Only bits below the size count as zeros: with 70 bits, unit 1 has 6 bits less its ones.
      const size_t unit_zeros = std::min<size_t>(size - bit_id, 64) - unit_ones;
      // next0 counts zeros from the start of the bits, so zeros is subtracted to get the index
      // within this unit. The saturating step keeps a huge step from wrapping round to a small
      // index.
      for (; next0 < zeros + unit_zeros; next0 = SaturatingAdd(next0, sampling.select0_step)) {
        const size_t pos = bit_id + SelectInUnit(~unit, next0 - zeros);
        // Rounds down to the granule: with 64, position 130 is kept as 128.
        out->select0s.push_back(static_cast<uint32_t>(pos - pos % granule));
      }
      zeros += unit_zeros;
    }
    if (select1) {
      for (; next1 < ones + unit_ones; next1 = SaturatingAdd(next1, sampling.select1_step)) {
        const size_t pos = bit_id + SelectInUnit(unit, next1 - ones);
        out->select1s.push_back(static_cast<uint32_t>(pos - pos % granule));
      }
    }
    ones += unit_ones;
  }
  // The units a last partial block lacks count as empty.
  if (size % kBlockBits != 0) {
    uint8_t* entry = out->ranks.data() + ((size - 1) / kBlockBits) * kRankEntry;
    // SelectIn tries units from 7 downwards, and a field left at 0 would make it stop at a unit
    // that does not exist. With 100 bits, the fields of units 2 to 7 are filled.
    for (int j = static_cast<int>(((size - 1) / 64) % 8) + 1; j < 8; ++j) {
      SetRelativeRank(entry, j, static_cast<uint32_t>(ones - abs));
    }
  }
  const uint32_t total = static_cast<uint32_t>(ones);
  std::memcpy(out->ranks.data() + blocks * kRankEntry, &total, 4);
  // The closing entry gives the last sample an upper neighbour. With 600 zeros and a step of 512
  // the table has 3 entries, so zero 599 finds both entry 1 and entry 2.
  if (select0) out->select0s.push_back(static_cast<uint32_t>(size));
  if (select1) out->select1s.push_back(static_cast<uint32_t>(size));
  return ones;
}

size_t RankSelect::ScanRank1(size_t i) const {
  size_t ones = 0;
  for (size_t u = 0; u < i / 64; ++u) ones += static_cast<size_t>(std::popcount(Unit(u)));
  // When i is a multiple of 64 the mask is 0 and the last unit adds nothing. For i = 70, unit 0
  // counts in full and unit 1 with its low 6 bits.
  const uint64_t mask = (uint64_t{1} << (i % 64)) - 1;
  return ones + static_cast<size_t>(std::popcount(Unit(i / 64) & mask));
}

template <bool ones>
size_t RankSelect::SelectIn(size_t i) const {
  const uint8_t* ranks = tables_.ranks;
  // Ones or zeros before block k, and before unit j of it.
  auto before_block = [&](size_t k) {
    const size_t r = Load32(ranks + k * kRankEntry);
    // For the total entry after a partial block this counts the absent bits as zeros too, which
    // leaves it a valid upper bound.
    return ones ? r : k * kBlockBits - r;
  };
  auto before_unit = [&](size_t k, int j) {
    const size_t r = RankSelect::RelativeRank(ranks + k * kRankEntry, j);
    return ones ? r : static_cast<size_t>(j) * 64 - r;
  };
  auto unit_bits = [&](size_t u) {
    const uint64_t unit = Unit(u);
    if (ones) return unit;
    const size_t valid = std::min<size_t>(size_ - u * 64, 64);
    // Hides the inverted bits past the size. A full unit is treated apart because a shift by 64 is
    // undefined.
    return ~unit & (valid == 64 ? ~uint64_t{0} : (uint64_t{1} << valid) - 1);
  };
  if (tables_.num_ranks == 0) {
    const size_t num_units = (size_ + 63) / 64;
    for (size_t u = 0; u < num_units; ++u) {
      const uint64_t bits = unit_bits(u);
      const size_t count = static_cast<size_t>(std::popcount(bits));
      if (i < count) return u * 64 + SelectInUnit(bits, i);
      i -= count;
    }
    return size_;
  }
  // The last block whose count before it is at most i, narrowed by the
  // select table when there is one: its entry k is at or before the
  // (k * step)-th zero (one), and less than a granule before it.
  size_t lo = 0;
  // The search keeps before_block(lo) <= i < before_block(hi); the total entry meets the upper
  // side because i is below the count.
  size_t hi = tables_.num_ranks - 1;
  const uint8_t* table = ones ? tables_.select1s : tables_.select0s;
  const size_t table_size = ones ? tables_.num_select1s : tables_.num_select0s;
  const size_t step = ones ? sampling_.select1_step : sampling_.select0_step;
  if (step != 0 && table_size > i / step + 1) {
    const uint32_t first = Load32(table + (i / step) * 4);
    // A sample rounded to a coarser granule is not the answer itself, so only exact tables may
    // return here.
    if (i % step == 0 && sampling_.granule == 1) return first;
    lo = first / kBlockBits;
    const size_t next = Load32(table + (i / step + 1) * 4);
    // The next sample may really lie up to granule - 1 bits later, so that is added before
    // rounding up to a block. With granule 64 and next 1024, hi is 1598 / 512 = 3.
    hi = std::min(hi, (next + sampling_.granule - 1 + kBlockBits - 1) / kBlockBits);
  }
  while (lo + 1 < hi) {
    const size_t mid = (lo + hi) / 2;
    // Equality moves lo, which skips blocks without a match: for counts 0, 5, 5, 9 and i = 5 the
    // search ends at block 2.
    if (before_block(mid) <= i) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  i -= before_block(lo);
  // Stops at unit 0 at the latest, before which the block has counted nothing.
  int j = 7;
  while (j > 0 && before_unit(lo, j) > i) --j;
  return lo * kBlockBits + static_cast<size_t>(j) * 64 +
         SelectInUnit(unit_bits(lo * 8 + static_cast<size_t>(j)), i - before_unit(lo, j));
}

// The inline select1 and select0 of the header call these from other source files, which cannot
// see the template's body.
template size_t RankSelect::SelectIn<true>(size_t i) const;
template size_t RankSelect::SelectIn<false>(size_t i) const;

}  // namespace i18n_succinct
