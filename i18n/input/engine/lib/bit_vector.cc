/*
 * Builds a bit vector from pushed bits or maps one onto serialized bytes, and writes either back
 * in one layout. Queries go through bits_, a view that points into owned_units_ for built vectors
 * and into the serialized bytes for mapped ones, so a change of storage has to re-point it. Load
 * strips the length header and hands the block to Map, which walks the fields with a Cursor and
 * accepts them only if Consistent rebuilds the same tables. push_back and build first call
 * OwnUnits, which turns a mapped vector into an owned one.
 */
#include "i18n/input/engine/lib/bit_vector.h"

#include <algorithm>
#include <bit>
#include <string>

#include "absl/base/internal/endian.h"
#include "i18n/input/engine/lib/buffer_utils.h"

namespace i18n_input::engine {
namespace {

using i18n_succinct::RankSelect;

constexpr size_t kRankEntry = RankSelect::kRankEntryBytes;

uint32_t Load32(const uint8_t* p) { return absl::little_endian::Load32(p); }

uint64_t Load64(const uint8_t* p) { return absl::little_endian::Load64(p); }

// Reads the vectors of marisa's serialization: a 64-bit byte count, the
// elements, padding to 8.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool U32(uint32_t* v) {
    // pos_ never passes size_, so this subtraction cannot wrap.
    if (size_ - pos_ < 4) return false;
    *v = Load32(data_ + pos_);
    pos_ += 4;
    return true;
  }
  bool Vector(size_t element_size, const uint8_t** out, size_t* count) {
    if (size_ - pos_ < 8) return false;
    const uint64_t bytes = Load64(data_ + pos_);
    pos_ += 8;
    // The count is checked against the bytes left before the padding is added, so a huge count
    // cannot overflow padded. Five 12-byte rank entries give bytes = 60, padded = 64 and *count =
    // 5.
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
  serialized_ = other.serialized_;
  // The view is copied with its address: mapped bits stay where they are, while owned ones must be
  // moved to this vector's units.
  bits_ = other.bits_;
  // The copy's bits are its own units.
  if (other.bits_.bits() == other.OwnedBytes()) bits_.Rebase(OwnedBytes());
  return *this;
}

// Leaves bits_ on its old address and frees the block that may hold it, so callers take only the
// counts from bits_ until Attach or Build re-points it.
void BitVector::OwnUnits() {
  if (bits_.bits() == OwnedBytes()) return;
  const size_t num_units = bits_.bytes() / 8;
  owned_units_.assign(num_units, 0);
  if (num_units != 0) std::memcpy(owned_units_.data(), bits_.bits(), num_units * 8);
  serialized_.Free();
}

void BitVector::push_back(bool bit) {
  // A mapped vector turns into an owned one before it grows; a built one
  // loses its index.
  OwnUnits();
  const size_t size = bits_.size();
  size_t ones = bits_.num_1s();
  // Units fill from the low bit: bit 70 is bit 6 of unit 1. Bit 64 is the first to need a second
  // unit.
  if (size == owned_units_.size() * 64) owned_units_.push_back(0);
  if (bit) {
    owned_units_[size / 64] |= uint64_t{1} << (size % 64);
    ++ones;
  }
  // Attached last, since growing owned_units_ may have moved it.
  bits_.Attach(OwnedBytes(), owned_units_.size() * 8, size + 1, ones);
}

void BitVector::build(bool enables_select0, bool enables_select1) {
  OwnUnits();
  const size_t size = bits_.size();
  owned_units_.resize((size + 63) / 64);
  owned_units_.shrink_to_fit();
  bits_.Build(OwnedBytes(), owned_units_.size() * 8, size, enables_select0, enables_select1);
}

// Costs a pass over the bits and a rebuild of the tables. The unit count is checked first, which
// keeps the rebuild inside the mapped units.
bool BitVector::Consistent(const RankSelect& mapped) {
  const size_t size = mapped.size();
  const size_t num_units = mapped.bytes() / 8;
  if (num_units != (size + 63) / 64) return false;
  size_t ones = 0;
  for (size_t u = 0; u < num_units; ++u) {
    ones += static_cast<size_t>(std::popcount(mapped.Unit(u)));
  }
  // Bits past the end must be zero, or the popcount would take them for ones. With 2000 bits, 2000
  // % 64 = 16, so the top 48 bits of unit 31 must be clear.
  if (size % 64 != 0 && num_units != 0 && (mapped.Unit(num_units - 1) >> (size % 64)) != 0) {
    return false;
  }
  if (ones != mapped.num_1s()) return false;
  const RankSelect::MappedTables& t = mapped.tables();
  if (t.num_ranks == 0) return t.num_select0s == 0 && t.num_select1s == 0;
  i18n_succinct::RankSelectTables built;
  RankSelect::BuildTables(mapped.bits(), mapped.bytes(), size, t.num_select0s != 0,
                          t.num_select1s != 0, &built);
  return built.ranks.size() == t.num_ranks * kRankEntry &&
         std::memcmp(built.ranks.data(), t.ranks, built.ranks.size()) == 0 &&
         built.select0s.size() == t.num_select0s &&
         (t.num_select0s == 0 ||
          std::memcmp(built.select0s.data(), t.select0s, t.num_select0s * 4) == 0) &&
         built.select1s.size() == t.num_select1s &&
         (t.num_select1s == 0 ||
          std::memcmp(built.select1s.data(), t.select1s, t.num_select1s * 4) == 0);
}

size_t BitVector::Map(const uint8_t* data, size_t size, bool* inconsistent) {
  if (inconsistent != nullptr) *inconsistent = false;
  Cursor c(data, size);
  const uint8_t* units;
  size_t num_units;
  uint32_t bits;
  uint32_t ones;
  RankSelect::MappedTables t;
  // Fields are read in file order. A failure here leaves the vector as it was and *inconsistent
  // false, since nothing has been compared yet.
  if (!c.Vector(8, &units, &num_units) || !c.U32(&bits) || !c.U32(&ones) ||
      !c.Vector(kRankEntry, &t.ranks, &t.num_ranks) ||
      !c.Vector(4, &t.select0s, &t.num_select0s) || !c.Vector(4, &t.select1s, &t.num_select1s)) {
    return 0;
  }
  RankSelect mapped;
  mapped.Map(units, num_units * 8, bits, ones, t);
  if (!Consistent(mapped)) {
    if (inconsistent != nullptr) *inconsistent = true;
    return 0;
  }
  *this = BitVector();
  bits_ = mapped;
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
  // Set after Map, whose reset would have cleared it; bits_ points into this block.
  serialized_ = block;
  return offset;
}

bool BitVector::WriteToMemoryChunk(MemoryChunk* chunk) const {
  if (size() > UINT32_MAX || num_1s() > UINT32_MAX) {
    chunk->Free();
    return false;
  }
  // A loaded vector returns the block it was read from. OwnUnits frees that block before the bits
  // change, so it cannot be stale.
  if (serialized_.GetSize() != 0) {
    *chunk = serialized_;
    return true;
  }
  std::string out;
  const RankSelect::MappedTables& t = bits_.tables();
  AppendVector(bits_.bits(), bits_.bytes(), &out);
  const uint32_t bits = static_cast<uint32_t>(size());
  const uint32_t ones = static_cast<uint32_t>(num_1s());
  out.append(reinterpret_cast<const char*>(&bits), 4);
  out.append(reinterpret_cast<const char*>(&ones), 4);
  AppendVector(t.ranks, t.num_ranks * kRankEntry, &out);
  AppendVector(t.select0s, t.num_select0s * 4, &out);
  AppendVector(t.select1s, t.num_select1s * 4, &out);
  if (!chunk->Resize(out.size())) {
    chunk->Free();
    return false;
  }
  std::memcpy(chunk->GetBasePointer(), out.data(), out.size());
  return true;
}

// Counts the container's 8-byte length header too, which WriteToMemoryChunk leaves out. An unbuilt
// vector of 100 bits has 2 units: 8 + 16 for them, 8 for the two counts and 3 * 8 for the empty
// tables make 56, and 64 with the header.
size_t BitVector::GetSerializedSizeInBytes() const {
  auto vector_bytes = [](size_t bytes) { return 8 + bytes + buffer_utils::Padding(bytes, 8); };
  const RankSelect::MappedTables& t = bits_.tables();
  const size_t l = vector_bytes(bits_.bytes()) + 8 + vector_bytes(t.num_ranks * kRankEntry) +
                   vector_bytes(t.num_select0s * 4) + vector_bytes(t.num_select1s * 4);
  return 8 + l + buffer_utils::Padding(l, 8);
}

bool BitVector::Persist(StoragePersisterInterface* persister) const {
  MemoryChunk serialized;
  if (!WriteToMemoryChunk(&serialized) || serialized.GetSize() == 0) return false;
  return buffer_utils::PersistMemoryChunkWith8BytesLengthHeaderAligned(serialized, 8, persister);
}

}  // namespace i18n_input::engine
