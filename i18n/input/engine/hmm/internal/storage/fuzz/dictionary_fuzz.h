// Look-ups the dictionary fuzz targets run over a loaded dictionary: every
// getter of every entry that the key, value and breadth-first iterators
// reach for a few queries, and reads by entry id, which must stay inside
// the dictionary whatever its image held.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_DICTIONARY_FUZZ_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_DICTIONARY_FUZZ_H_

#include <cstdint>
#include <string>

#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/memory_chunk_bytes.h"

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

}  // namespace dictionary_fuzz

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_DICTIONARY_FUZZ_H_
