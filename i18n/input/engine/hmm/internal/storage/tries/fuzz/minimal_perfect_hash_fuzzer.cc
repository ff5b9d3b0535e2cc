// Minimal perfect hashes from outside bytes (the value index of darts-clone
// tries). A hash loads only with a half size above 0 and bit vectors of at
// least twice that; a loaded one persists to an image that reloads with the
// same answers, and every index lies within its used positions.
#include <cstddef>
#include <cstdint>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/tries/fuzz/trie_fuzz_support.h"
#include "i18n/input/engine/hmm/internal/storage/tries/minimal_perfect_hash.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

using i18n_input::engine::hmm::MinimalPerfectHash;

TOLVA_FUZZ_TARGET(minimal_perfect_hash_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const std::string keys = in.Field();
  const std::string bytes(in.Rest());
  MinimalPerfectHash hash;
  const size_t consumed = hash.Load(tolva_testing::ChunkOf(bytes));
  if (consumed == 0) {
    FUZZ_CHECK(hash.Size() == 0 && hash.GetMinimalPerfectHash("a", 1) == 0);
    return 0;
  }
  FUZZ_CHECK(consumed <= bytes.size());
  FUZZ_CHECK(hash.GetSerializedSizeInBytes() == consumed) << "size of " << consumed;
  MinimalPerfectHash reloaded;
  trie_fuzz::CheckReloads(hash, &reloaded);
  for (size_t at = 0; at <= keys.size(); at += 3) {
    const size_t length = keys.size() - at < 7 ? keys.size() - at : 7;
    const uint32_t index = hash.GetMinimalPerfectHash(keys.data() + at, length);
    // The rank of a position is at most the number of used positions.
    FUZZ_CHECK(index <= hash.Size()) << index << " of " << hash.Size();
    FUZZ_CHECK(reloaded.GetMinimalPerfectHash(keys.data() + at, length) == index);
  }
  return 0;
}
