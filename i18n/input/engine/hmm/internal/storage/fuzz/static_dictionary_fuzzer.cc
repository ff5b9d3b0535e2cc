// Static dictionary images from outside bytes: an image either loads or
// fails and leaves the dictionary unloaded; a loaded one persists exactly
// GetSerializedSizeInBytes() bytes that reload to the same bytes, and its
// key, value and breadth-first look-ups and entry-id reads stay inside it.
#include <cstdint>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/fuzz/dictionary_fuzz.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionary.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/memory_chunk_bytes.h"

namespace hmm = i18n_input::engine::hmm;
using i18n_input::engine::MemoryChunk;

TOLVA_FUZZ_TARGET(static_dictionary_fuzzer) {
  hmm::StaticDictionary dict;
  const MemoryChunk chunk = tolva_testing::ChunkOf(
      std::string(reinterpret_cast<const char*>(data), size));
  if (!dict.LoadFromMemoryChunk(chunk, "").ok()) {
    FUZZ_CHECK(dict.Size() == 0 && dict.GetSerializedSizeInBytes() == 0)
        << "a failed load leaves the dictionary unloaded";
    return 0;
  }
  const std::string bytes = dictionary_fuzz::Persisted(dict);
  FUZZ_CHECK(bytes.size() == dict.GetSerializedSizeInBytes()) << "persisted size";
  hmm::StaticDictionary again;
  FUZZ_CHECK(again.LoadFromMemoryChunk(tolva_testing::ChunkOf(bytes), "").ok())
      << "a persisted image reloads";
  FUZZ_CHECK(dictionary_fuzz::Persisted(again) == bytes) << "a reload persists the same bytes";
  dictionary_fuzz::WalkAll(dict);
  return 0;
}
