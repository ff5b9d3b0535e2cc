// The body of the dictionary image fuzz targets and the look-ups they run: an image from outside
// bytes either loads or fails and leaves the dictionary unloaded; a loaded
// one persists exactly GetSerializedSizeInBytes() bytes that reload to the
// same bytes, and its key, value and breadth-first look-ups and entry-id
// reads stay inside it.
//
//   TOLVA_FUZZ_TARGET(static_dictionary_fuzzer) {
//     hmm::StaticDictionary dict;
//     dictionary_fuzz::CheckImage(&dict, data, size);
//     return 0;
//   }
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_DICTIONARY_FUZZ_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_DICTIONARY_FUZZ_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace dictionary_fuzz {

namespace hmm = i18n_input::engine::hmm;
using i18n_input::engine::MemoryChunk;

inline constexpr int kMaxEntries = 64;
inline constexpr const char* kQueries[] = {"a", "b", "ab", "k", "x", ""};

// The image of a loaded dictionary, which must persist.
inline std::string Persisted(const hmm::DictionaryInterface& dict) {
  MemoryChunk out;
  i18n_input::engine::MemoryChunkStoragePersister persister(&out);
  FUZZ_CHECK(dict.Persist(&persister)) << "a loaded dictionary persists";
  return tolva_testing::ChunkBytes(out);
}

inline void ReadEntry(const hmm::DictionaryInterface& dict, uint64_t id) {
  std::string text;
  MemoryChunk payload;
  uint16_t fingerprint;
  dict.GetKey(id, &text);
  dict.GetValue(id, &text);
  dict.GetKeyValuePayload(id, &payload);
  dict.GetValuePayload(id, &payload);
  dict.GetValueFingerprint(id, &fingerprint);
}

// Every getter of an iterator's current entry; whether it has an entry id.
template <typename It>
bool ReadCurrent(const It& it, uint64_t* id) {
  std::string text;
  MemoryChunk payload;
  uint16_t fingerprint;
  it.GetKey(&text);
  it.GetValue(&text);
  it.GetKeyValuePayload(&payload);
  it.GetValuePayload(&payload);
  it.GetValueFingerprint(&fingerprint);
  return it.GetEntryId(id);
}

inline void WalkIterator(const hmm::DictionaryInterface& dict,
                         hmm::DictionaryInterface::Iterator* raw) {
  hmm::scoped_destroyable_ptr<hmm::DictionaryInterface::Iterator> it(raw);
  if (it == nullptr) return;
  for (const char* query : kQueries) {
    it->Push(query);
    for (int n = 0; !it->Done() && n < kMaxEntries; it->Next(), ++n) {
      uint64_t id;
      if (ReadCurrent(*it, &id)) ReadEntry(dict, id);
    }
    it->Reset();
  }
}

inline void WalkBreadthFirst(hmm::DictionaryInterface::BFSIterator* raw) {
  hmm::scoped_destroyable_ptr<hmm::DictionaryInterface::BFSIterator> it(raw);
  if (it == nullptr) return;
  const char* const texts[] = {"a", "b", "k"};
  for (int i = 0; i < 3; ++i) {
    hmm::BFSIteratorInput input;
    input.from = static_cast<uint32_t>(i);
    input.to = i + 1;
    input.text = texts[i];
    it->Add(input);
    it->PrepareEntries(i + 1);
    for (int n = 0; !it->Done() && n < kMaxEntries; it->Next(), ++n) {
      uint64_t id;
      ReadCurrent(*it, &id);
    }
  }
}

// Both iterator kinds of both lookup types, the breadth-first ones, and a
// few key-side and value-side ids of the first nodes.
inline void WalkAll(const hmm::DictionaryInterface& dict,
                    const hmm::DictionaryInterface::BFSIteratorOptions& bfs_options = {}) {
  for (auto type : {hmm::DictionaryInterface::kExactMatch, hmm::DictionaryInterface::kPrefixMatch}) {
    WalkIterator(dict, dict.GetKeyIterator(type));
    WalkIterator(dict, dict.GetValueIterator(type));
  }
  WalkBreadthFirst(dict.GetBFSKeyIterator(bfs_options));
  WalkBreadthFirst(dict.GetBFSValueIterator(bfs_options));
  for (uint64_t node = 0; node < 8; ++node) {
    ReadEntry(dict, node);
    for (uint64_t position : {0, 1, 511}) {
      ReadEntry(dict, (uint64_t{1} << 47) | (position << 32) | node);
    }
  }
}

// Loads the bytes into `dict` and checks what holds of any image. True
// when the image loaded.
template <typename Dict>
bool CheckImage(Dict* dict, const uint8_t* data, size_t size) {
  const MemoryChunk chunk =
      tolva_testing::ChunkOf(std::string(reinterpret_cast<const char*>(data), size));
  if (!dict->LoadFromMemoryChunk(chunk, "").ok()) {
    FUZZ_CHECK(dict->Size() == 0 && dict->GetSerializedSizeInBytes() == 0)
        << "a failed load leaves the dictionary unloaded";
    return false;
  }
  const std::string bytes = Persisted(*dict);
  FUZZ_CHECK(bytes.size() == dict->GetSerializedSizeInBytes()) << "persisted size";
  Dict again;
  FUZZ_CHECK(again.LoadFromMemoryChunk(tolva_testing::ChunkOf(bytes), "").ok())
      << "a persisted image reloads";
  FUZZ_CHECK(Persisted(again) == bytes) << "a reload persists the same bytes";
  WalkAll(*dict);
  return true;
}

// A dictionary loaded from `image` keeps persisting it after the bytes
// fail to load into it.
template <typename Dict>
void CheckFailedReloadKeeps(const std::string& image, const uint8_t* data, size_t size) {
  Dict dict;
  FUZZ_CHECK(dict.LoadFromMemoryChunk(tolva_testing::ChunkOf(image), "").ok())
      << "the reference image loads";
  const MemoryChunk chunk =
      tolva_testing::ChunkOf(std::string(reinterpret_cast<const char*>(data), size));
  if (dict.LoadFromMemoryChunk(chunk, "").ok()) return;
  FUZZ_CHECK(Persisted(dict) == image) << "a failed re-load keeps the loaded dictionary";
}

}  // namespace dictionary_fuzz

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_DICTIONARY_FUZZ_H_
