#include "i18n/input/engine/lib/bit_vector.h"

#include <algorithm>
#include <bit>
#include <string>

#include "absl/base/internal/endian.h"
#include "i18n/input/engine/lib/buffer_utils.h"

namespace i18n_input::engine {
namespace {

constexpr size_t kBlockBits = 512;
constexpr size_t kRankEntry = 12;

uint32_t Load32(const uint8_t* p) { return absl::little_endian::Load32(p); }

uint64_t Load64(const uint8_t* p) { return absl::little_endian::Load64(p); }

// The relative rank of unit j (0-7) kept in a rank entry: seven fields of
// 7, 8, 8 and four times 9 bits over its last two words.
uint32_t RelativeRank(const uint8_t* entry, int j) {
  static constexpr uint8_t kShift[8] = {0, 0, 7, 15, 23, 32, 41, 50};
  static constexpr uint16_t kMask[8] = {0, 0x7F, 0xFF, 0xFF, 0x1FF, 0x1FF, 0x1FF, 0x1FF};
  return static_cast<uint32_t>(Load64(entry + 4) >> kShift[j]) & kMask[j];
}

void SetRelativeRank(uint8_t* entry, int j, uint32_t value) {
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

// Position of the k-th set bit of `unit` (k below its count).
uint32_t SelectInUnit(uint64_t unit, size_t k) {
  uint64_t s = unit - ((unit >> 1) & 0x5555555555555555ULL);
  s = (s & 0x3333333333333333ULL) + ((s >> 2) & 0x3333333333333333ULL);
  s = (s + (s >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  const uint64_t cumulative = s * 0x0101010101010101ULL;  // byte b: ones in bytes 0..b
  int byte = 0;
  while (byte < 7 && ((cumulative >> (8 * byte)) & 0xFF) <= k) ++byte;
  if (byte > 0) k -= (cumulative >> (8 * (byte - 1))) & 0xFF;
  uint32_t bits = static_cast<uint32_t>((unit >> (8 * byte)) & 0xFF);
  for (; k > 0; --k) bits &= bits - 1;
  return static_cast<uint32_t>(8 * byte + std::countr_zero(bits));
}

// Reads the vectors of marisa's serialization: a 64-bit byte count, the
// elements, padding to 8.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool U32(uint32_t* v) {
    if (size_ - pos_ < 4) return false;
    *v = Load32(data_ + pos_);
    pos_ += 4;
    return true;
  }
  bool Vector(size_t element_size, const uint8_t** out, size_t* count) {
    if (size_ - pos_ < 8) return false;
    const uint64_t bytes = Load64(data_ + pos_);
    pos_ += 8;
    if (bytes % element_size != 0 || bytes > size_ - pos_) return false;
    const size_t padded = static_cast<size_t>(bytes) + buffer_utils::Padding(bytes, 8);
    if (padded > size_ - pos_) return false;
    *out = data_ + pos_;
    *count = static_cast<size_t>(bytes) / element_size;
    pos_ += padded;
    return true;
  }
  size_t pos() const { return pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

void AppendVector(const void* elements, size_t bytes, std::string* out) {
  const uint64_t n = bytes;
  out->append(reinterpret_cast<const char*>(&n), sizeof(n));
  out->append(static_cast<const char*>(elements), bytes);
  out->append(buffer_utils::Padding(n, 8), '\0');
}

}  // namespace

BitVector& BitVector::operator=(const BitVector& other) {
  if (this == &other) return *this;
  owned_units_ = other.owned_units_;
  owned_ = other.owned_;
  serialized_ = other.serialized_;
  units_ = other.units_;
  num_units_ = other.num_units_;
  size_ = other.size_;
  num_1s_ = other.num_1s_;
  ranks_ = other.ranks_;
  num_ranks_ = other.num_ranks_;
  select0s_ = other.select0s_;
  num_select0s_ = other.num_select0s_;
  select1s_ = other.select1s_;
  num_select1s_ = other.num_select1s_;
  if (other.units_ == reinterpret_cast<const uint8_t*>(other.owned_units_.data())) PointAtOwned();
  return *this;
}

void BitVector::PointAtOwned() {
  units_ = reinterpret_cast<const uint8_t*>(owned_units_.data());
  num_units_ = owned_units_.size();
  ranks_ = owned_.ranks.data();
  num_ranks_ = owned_.ranks.size() / kRankEntry;
  select0s_ = reinterpret_cast<const uint8_t*>(owned_.select0s.data());
  num_select0s_ = owned_.select0s.size();
  select1s_ = reinterpret_cast<const uint8_t*>(owned_.select1s.data());
  num_select1s_ = owned_.select1s.size();
}

void BitVector::push_back(bool bit) {
  if (units_ != reinterpret_cast<const uint8_t*>(owned_units_.data())) {
    // A mapped vector turns into an owned one before it grows.
    owned_units_.assign(num_units_, 0);
    if (num_units_ != 0) std::memcpy(owned_units_.data(), units_, num_units_ * 8);
    serialized_.Free();
  }
  owned_ = Tables();
  if (size_ == owned_units_.size() * 64) owned_units_.push_back(0);
  if (bit) {
    owned_units_[size_ / 64] |= uint64_t{1} << (size_ % 64);
    ++num_1s_;
  }
  ++size_;
  PointAtOwned();
}

void BitVector::BuildTables(const uint8_t* units, size_t size, bool select0, bool select1,
                            Tables* out) {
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
      abs = ones;
      const uint32_t abs32 = static_cast<uint32_t>(abs);
      std::memcpy(entry, &abs32, 4);
    } else {
      SetRelativeRank(entry, j, static_cast<uint32_t>(ones - abs));
    }
    const uint64_t unit = Load64(units + u * 8);
    const size_t unit_ones = static_cast<size_t>(std::popcount(unit));
    if (select0) {
      const size_t unit_zeros = std::min<size_t>(size - bit_id, 64) - unit_ones;
      const size_t wanted = (kBlockBits - zeros % kBlockBits) % kBlockBits;
      if (wanted < unit_zeros) {
        out->select0s.push_back(static_cast<uint32_t>(bit_id + SelectInUnit(~unit, wanted)));
      }
      zeros += unit_zeros;
    }
    if (select1) {
      const size_t wanted = (kBlockBits - ones % kBlockBits) % kBlockBits;
      if (wanted < unit_ones) {
        out->select1s.push_back(static_cast<uint32_t>(bit_id + SelectInUnit(unit, wanted)));
      }
    }
    ones += unit_ones;
  }
  // The units a last partial block lacks count as empty.
  if (size % kBlockBits != 0) {
    uint8_t* entry = out->ranks.data() + ((size - 1) / kBlockBits) * kRankEntry;
    for (int j = static_cast<int>(((size - 1) / 64) % 8) + 1; j < 8; ++j) {
      SetRelativeRank(entry, j, static_cast<uint32_t>(ones - abs));
    }
  }
  const uint32_t total = static_cast<uint32_t>(ones);
  std::memcpy(out->ranks.data() + blocks * kRankEntry, &total, 4);
  if (select0) out->select0s.push_back(static_cast<uint32_t>(size));
  if (select1) out->select1s.push_back(static_cast<uint32_t>(size));
}

void BitVector::build(bool enables_select0, bool enables_select1) {
  if (units_ != reinterpret_cast<const uint8_t*>(owned_units_.data())) {
    owned_units_.assign(num_units_, 0);
    if (num_units_ != 0) std::memcpy(owned_units_.data(), units_, num_units_ * 8);
    serialized_.Free();
  }
  owned_units_.resize((size_ + 63) / 64);
  owned_units_.shrink_to_fit();
  BuildTables(reinterpret_cast<const uint8_t*>(owned_units_.data()), size_, enables_select0,
              enables_select1, &owned_);
  PointAtOwned();
}

size_t BitVector::OnesBefore(size_t k, int j) const {
  const uint8_t* entry = ranks_ + k * kRankEntry;
  return Load32(entry) + RelativeRank(entry, j);
}

size_t BitVector::ScanRank1(size_t i) const {
  size_t ones = 0;
  for (size_t u = 0; u < i / 64; ++u) ones += static_cast<size_t>(std::popcount(Unit(u)));
  if (i % 64 != 0) {
    ones += static_cast<size_t>(std::popcount(Unit(i / 64) & ((uint64_t{1} << (i % 64)) - 1)));
  }
  return ones;
}

size_t BitVector::rank1(size_t i) const {
  if (i >= size_) return num_1s_;
  if (num_ranks_ == 0) return ScanRank1(i);
  const size_t before = OnesBefore(i / kBlockBits, static_cast<int>((i / 64) % 8));
  const uint64_t mask = (uint64_t{1} << (i % 64)) - 1;
  return before + static_cast<size_t>(std::popcount(Unit(i / 64) & mask));
}

size_t BitVector::SelectIn(bool ones, size_t i) const {
  // Ones or zeros before block k, and before unit j of it.
  auto before_block = [&](size_t k) {
    const size_t r = Load32(ranks_ + k * kRankEntry);
    return ones ? r : k * kBlockBits - r;
  };
  auto before_unit = [&](size_t k, int j) {
    const size_t r = RelativeRank(ranks_ + k * kRankEntry, j);
    return ones ? r : static_cast<size_t>(j) * 64 - r;
  };
  auto unit_bits = [&](size_t u) {
    const uint64_t unit = Unit(u);
    if (ones) return unit;
    const size_t valid = std::min<size_t>(size_ - u * 64, 64);
    return ~unit & (valid == 64 ? ~uint64_t{0} : (uint64_t{1} << valid) - 1);
  };
  if (num_ranks_ == 0) {
    for (size_t u = 0; u < num_units_; ++u) {
      const uint64_t bits = unit_bits(u);
      const size_t count = static_cast<size_t>(std::popcount(bits));
      if (i < count) return u * 64 + SelectInUnit(bits, i);
      i -= count;
    }
    return size_;
  }
  // The last block whose count before it is at most i, narrowed by the
  // select table when there is one.
  size_t lo = 0;
  size_t hi = num_ranks_ - 1;
  const uint8_t* table = ones ? select1s_ : select0s_;
  const size_t table_size = ones ? num_select1s_ : num_select0s_;
  if (table_size > i / kBlockBits + 1) {
    lo = Select(table, i / kBlockBits) / kBlockBits;
    hi = std::min(hi, (Select(table, i / kBlockBits + 1) + kBlockBits - 1) / kBlockBits);
    if (i % kBlockBits == 0) return Select(table, i / kBlockBits);
  }
  while (lo + 1 < hi) {
    const size_t mid = (lo + hi) / 2;
    if (before_block(mid) <= i) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  i -= before_block(lo);
  int j = 7;
  while (j > 0 && before_unit(lo, j) > i) --j;
  return lo * kBlockBits + static_cast<size_t>(j) * 64 +
         SelectInUnit(unit_bits(lo * 8 + static_cast<size_t>(j)), i - before_unit(lo, j));
}

size_t BitVector::select1(size_t i) const { return i >= num_1s_ ? size_ : SelectIn(true, i); }

size_t BitVector::select0(size_t i) const { return i >= num_0s() ? size_ : SelectIn(false, i); }

bool BitVector::Consistent(size_t num_units) const {
  if (num_units != (size_ + 63) / 64) return false;
  size_t ones = 0;
  for (size_t u = 0; u < num_units; ++u) ones += static_cast<size_t>(std::popcount(Unit(u)));
  if (size_ % 64 != 0 && num_units != 0 && (Unit(num_units - 1) >> (size_ % 64)) != 0) {
    return false;
  }
  if (ones != num_1s_) return false;
  if (num_ranks_ == 0) return num_select0s_ == 0 && num_select1s_ == 0;
  Tables built;
  BuildTables(units_, size_, num_select0s_ != 0, num_select1s_ != 0, &built);
  return built.ranks.size() == num_ranks_ * kRankEntry &&
         std::memcmp(built.ranks.data(), ranks_, built.ranks.size()) == 0 &&
         built.select0s.size() == num_select0s_ &&
         (num_select0s_ == 0 ||
          std::memcmp(built.select0s.data(), select0s_, num_select0s_ * 4) == 0) &&
         built.select1s.size() == num_select1s_ &&
         (num_select1s_ == 0 ||
          std::memcmp(built.select1s.data(), select1s_, num_select1s_ * 4) == 0);
}

size_t BitVector::Map(const uint8_t* data, size_t size, bool* inconsistent) {
  if (inconsistent != nullptr) *inconsistent = false;
  Cursor c(data, size);
  BitVector mapped;
  uint32_t bits;
  uint32_t ones;
  if (!c.Vector(8, &mapped.units_, &mapped.num_units_) || !c.U32(&bits) || !c.U32(&ones) ||
      !c.Vector(kRankEntry, &mapped.ranks_, &mapped.num_ranks_) ||
      !c.Vector(4, &mapped.select0s_, &mapped.num_select0s_) ||
      !c.Vector(4, &mapped.select1s_, &mapped.num_select1s_)) {
    return 0;
  }
  mapped.size_ = bits;
  mapped.num_1s_ = ones;
  if (!mapped.Consistent(mapped.num_units_)) {
    if (inconsistent != nullptr) *inconsistent = true;
    return 0;
  }
  *this = BitVector();
  units_ = mapped.units_;
  num_units_ = mapped.num_units_;
  size_ = mapped.size_;
  num_1s_ = mapped.num_1s_;
  ranks_ = mapped.ranks_;
  num_ranks_ = mapped.num_ranks_;
  select0s_ = mapped.select0s_;
  num_select0s_ = mapped.num_select0s_;
  select1s_ = mapped.select1s_;
  num_select1s_ = mapped.num_select1s_;
  return c.pos();
}

size_t BitVector::Load(const MemoryChunk& chunk) {
  size_t offset = 0;
  MemoryChunk block;
  if (!buffer_utils::GetSubMemoryChunkWithLengthHeaderAligned(chunk, 8, &offset, &block)) {
    return 0;
  }
  // The serialization must fill the block exactly.
  if (block.GetSize() == 0 ||
      Map(block.GetConstBasePointer(), block.GetSize()) != block.GetSize()) {
    return 0;
  }
  serialized_ = block;
  return offset;
}

bool BitVector::WriteToMemoryChunk(MemoryChunk* chunk) const {
  if (size_ > UINT32_MAX || num_1s_ > UINT32_MAX) {
    chunk->Free();
    return false;
  }
  if (serialized_.GetSize() != 0) {
    *chunk = serialized_;
    return true;
  }
  std::string out;
  AppendVector(units_, num_units_ * 8, &out);
  const uint32_t bits = static_cast<uint32_t>(size_);
  const uint32_t ones = static_cast<uint32_t>(num_1s_);
  out.append(reinterpret_cast<const char*>(&bits), 4);
  out.append(reinterpret_cast<const char*>(&ones), 4);
  AppendVector(ranks_, num_ranks_ * kRankEntry, &out);
  AppendVector(select0s_, num_select0s_ * 4, &out);
  AppendVector(select1s_, num_select1s_ * 4, &out);
  if (!chunk->Resize(out.size())) {
    chunk->Free();
    return false;
  }
  std::memcpy(chunk->GetBasePointer(), out.data(), out.size());
  return true;
}

size_t BitVector::GetSerializedSizeInBytes() const {
  auto vector_bytes = [](size_t bytes) { return 8 + bytes + buffer_utils::Padding(bytes, 8); };
  const size_t l = vector_bytes(num_units_ * 8) + 8 + vector_bytes(num_ranks_ * kRankEntry) +
                   vector_bytes(num_select0s_ * 4) + vector_bytes(num_select1s_ * 4);
  return 8 + l + buffer_utils::Padding(l, 8);
}

bool BitVector::Persist(StoragePersisterInterface* persister) const {
  MemoryChunk serialized;
  if (!WriteToMemoryChunk(&serialized) || serialized.GetSize() == 0) return false;
  return buffer_utils::PersistMemoryChunkWith8BytesLengthHeaderAligned(serialized, 8, persister);
}

}  // namespace i18n_input::engine
