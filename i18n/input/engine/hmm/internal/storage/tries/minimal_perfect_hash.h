// MinimalPerfectHash: maps each key of the fixed key set it was built for to
// a distinct index in 0 .. Size() - 1, storing no keys. One 64-bit hash of a
// key names two candidate positions, a selection bit decides between them,
// and the rank of the chosen position among the used ones is the index. A
// key outside the set gets some index in range too: callers test membership
// first. The hash is only loaded, persisted and queried here; images are
// built elsewhere.
//
//   MinimalPerfectHash hash;
//   if (hash.Load(chunk) == 0) ...;   // short or not a sound image
//   uint32_t index = hash.GetMinimalPerfectHash(key.data(), key.size());
//
// Image (little-endian): seed (8 bytes), half size n (4 bytes and 4 zero
// bytes), then the selection bits and the used bits as padded BitVector
// blocks of at least 2n bits each.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MINIMAL_PERFECT_HASH_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MINIMAL_PERFECT_HASH_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "i18n/input/engine/lib/bit_vector.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine::hmm {

class MinimalPerfectHash {
 public:
  MinimalPerfectHash();
  // A loaded hash; `selection` and `used` need at least 2n bits and `used`
  // its rank index.
  MinimalPerfectHash(uint64_t seed, uint32_t n, std::unique_ptr<BitVector> selection,
                     std::unique_ptr<BitVector> used);
  MinimalPerfectHash(const MinimalPerfectHash&) = delete;
  MinimalPerfectHash& operator=(const MinimalPerfectHash&) = delete;

  // Bytes consumed, or 0 and the hash unloaded (also when it was loaded).
  size_t Load(const MemoryChunk& chunk);
  bool Persist(StoragePersisterInterface* persister) const;
  size_t GetSerializedSizeInBytes() const;
  // The number of keys; 0 when not loaded.
  size_t Size() const;
  // 0 when not loaded.
  uint32_t GetMinimalPerfectHash(const char* key, unsigned long length) const;
  // The index of a key whose MurmurHash64A with the seed is `hash`.
  uint32_t GetIndexOfHash(uint64_t hash) const;

 private:
  bool loaded_ = false;
  uint64_t seed_ = 0;
  uint32_t n_ = 0;
  std::unique_ptr<BitVector> selection_;
  std::unique_ptr<BitVector> used_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MINIMAL_PERFECT_HASH_H_
