/*
 * Turns a hash into an index by choosing one of two positions and ranking it among the used bits.
 * Load establishes what GetIndexOfHash relies on, a nonzero n and two vectors of at least 2n bits,
 * before it replaces any of the data. The `loaded_` flag gates saving, sizing and look-up alike.
 * Persist, Load and GetSerializedSizeInBytes have to agree on the 16-byte head and the padding to
 * 8.
 */
#include "i18n/input/engine/hmm/internal/storage/tries/minimal_perfect_hash.h"

#include <utility>

#include "absl/base/internal/endian.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/storage_utils.h"
#include "util/hash/murmur.h"

namespace i18n_input::engine::hmm {

MinimalPerfectHash::MinimalPerfectHash()
    : selection_(std::make_unique<BitVector>()), used_(std::make_unique<BitVector>()) {}

MinimalPerfectHash::MinimalPerfectHash(uint64_t seed, uint32_t n,
                                       std::unique_ptr<BitVector> selection,
                                       std::unique_ptr<BitVector> used)
    : loaded_(true),
      seed_(seed),
      n_(n),
      selection_(std::move(selection)),
      used_(std::move(used)) {}

size_t MinimalPerfectHash::Load(const MemoryChunk& chunk) {
  // Cleared first, so that each early return leaves the hash unloaded.
  loaded_ = false;
  const uint8_t* base = chunk.GetConstBasePointer();
  if (base == nullptr || chunk.GetSize() < 16) return 0;
  const uint64_t seed = absl::little_endian::Load64(base);
  const uint32_t n = absl::little_endian::Load32(base + 8);
  size_t offset = 16;
  auto selection = std::make_unique<BitVector>();
  auto used = std::make_unique<BitVector>();
  // Each call moves `offset` past one padded block, so the selection bits must be read before the
  // used bits.
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, selection.get()) == 0 ||
      storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, used.get()) == 0) {
    return 0;
  }
  // The look-up divides by n and reads both bit vectors up to position 2n.
  const uint64_t positions = uint64_t{n} * 2;
  if (n == 0 || selection->size() < positions || used->size() < positions) return 0;
  seed_ = seed;
  n_ = n;
  selection_ = std::move(selection);
  used_ = std::move(used);
  loaded_ = true;
  return offset;
}

bool MinimalPerfectHash::Persist(StoragePersisterInterface* persister) const {
  if (persister == nullptr || !loaded_) return false;
  // Zeroed so that bytes 12 to 15, which no field fills, are written as zeros.
  uint8_t head[16] = {};
  absl::little_endian::Store64(head, seed_);
  absl::little_endian::Store32(head + 8, n_);
  return persister->Append(head, sizeof(head)) &&
         storage_utils::PersistModelAligned(*selection_, 8, persister) &&
         storage_utils::PersistModelAligned(*used_, 8, persister);
}

size_t MinimalPerfectHash::GetSerializedSizeInBytes() const {
  if (!loaded_) return 0;
  const size_t g = selection_->GetSerializedSizeInBytes();
  const size_t u = used_->GetSerializedSizeInBytes();
  return 16 + g + buffer_utils::Padding(g, 8) + u + buffer_utils::Padding(u, 8);
}

size_t MinimalPerfectHash::Size() const { return loaded_ ? used_->num_1s() : 0; }

uint32_t MinimalPerfectHash::GetMinimalPerfectHash(const char* key, unsigned long length) const {
  if (!loaded_) return 0;
  return GetIndexOfHash(TOLVAx_util_hash::MurmurHash64WithSeed(key, length, seed_));
}

uint32_t MinimalPerfectHash::GetIndexOfHash(uint64_t hash) const {
  if (!loaded_) return 0;
  // The low half of the hash picks a position in 0 .. n - 1 and the high half one in n .. 2n - 1,
  // so the two candidates cannot coincide.
  const uint32_t a = static_cast<uint32_t>(hash) % n_;
  const uint32_t b = n_ + static_cast<uint32_t>(hash >> 32) % n_;
  const uint32_t p = (*selection_)[a] != (*selection_)[b] ? b : a;
  // The rank counts the used bits below p, leaving out p itself, so two different used positions
  // get different indexes.
  return static_cast<uint32_t>(used_->rank1(p));
}

}  // namespace i18n_input::engine::hmm
