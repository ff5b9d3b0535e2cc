// Annotation dictionaries from outside bytes. Loading never fails and
// consumes no more than it was given; every whole pair of the input is found
// with the value of its last occurrence, and the dictionary persists to its
// own size and loads again with the same answers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "i18n/input/engine/hmm/internal/storage/word_attributes/annotation_dictionary.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::hmm::AnnotationDictionary;

// The whole pairs of the input, later ones winning.
absl::flat_hash_map<std::string, std::string> AnnotationFuzzPairs(const std::string& bytes) {
  absl::flat_hash_map<std::string, std::string> pairs;
  size_t offset = 0;
  while (offset < bytes.size()) {
    std::string key, value;
    if (!i18n_input::engine::buffer_utils::ReadStringFromPtrWithLengthHeaderAligned(
            bytes.data(), bytes.size(), 8, &offset, &key) ||
        !i18n_input::engine::buffer_utils::ReadStringFromPtrWithLengthHeaderAligned(
            bytes.data(), bytes.size(), 8, &offset, &value)) {
      break;
    }
    pairs[std::move(key)] = std::move(value);
  }
  return pairs;
}

}  // namespace

TOLVA_FUZZ_TARGET(annotation_dictionary_fuzzer) {
  tolva_fuzz::QuietLogs();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  AnnotationDictionary dictionary;
  auto consumed = dictionary.LoadFromMemoryChunk(tolva_testing::ChunkOf(bytes), "");
  FUZZ_CHECK(consumed.ok());
  FUZZ_CHECK(*consumed <= bytes.size());
  const auto pairs = AnnotationFuzzPairs(bytes);
  for (const auto& [key, value] : pairs) FUZZ_CHECK(dictionary.LookUp(key) == value);
  MemoryChunk stored;
  MemoryChunkStoragePersister persister(&stored);
  FUZZ_CHECK(dictionary.Persist(&persister));
  FUZZ_CHECK(stored.GetSize() == dictionary.GetSerializedSizeInBytes());
  AnnotationDictionary reloaded;
  auto reconsumed = reloaded.LoadFromMemoryChunk(stored, "");
  FUZZ_CHECK(reconsumed.ok() && *reconsumed == stored.GetSize());
  for (const auto& [key, value] : pairs) FUZZ_CHECK(reloaded.LookUp(key) == value);
  return 0;
}
