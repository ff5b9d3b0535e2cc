// Static dictionary images from outside bytes: an image either loads or
// fails and leaves the dictionary unloaded; a loaded one persists exactly
// GetSerializedSizeInBytes() bytes that reload to the same bytes, and its
// key, value and breadth-first look-ups and entry-id reads stay inside it.
#include <cstdint>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/static_dictionary.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/memory_chunk_bytes.h"

namespace {

namespace hmm = i18n_input::engine::hmm;
using i18n_input::engine::MemoryChunk;

constexpr int kMaxStaticEntries = 64;
const char* const kStaticQueries[] = {"a", "b", "ab", "k", "x", ""};

std::string PersistedStatic(const hmm::StaticDictionary& dict) {
  MemoryChunk out;
  i18n_input::engine::MemoryChunkStoragePersister persister(&out);
  FUZZ_CHECK(dict.Persist(&persister)) << "a loaded dictionary persists";
  return tolva_testing::ChunkBytes(out);
}

void StaticReadEntry(const hmm::StaticDictionary& dict, uint64_t id) {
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
bool StaticReadCurrent(const It& it, uint64_t* id) {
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

void StaticWalkIterator(const hmm::StaticDictionary& dict, hmm::DictionaryInterface::Iterator* raw) {
  hmm::scoped_destroyable_ptr<hmm::DictionaryInterface::Iterator> it(raw);
  if (it == nullptr) return;
  for (const char* query : kStaticQueries) {
    it->Push(query);
    for (int n = 0; !it->Done() && n < kMaxStaticEntries; it->Next(), ++n) {
      uint64_t id;
      if (StaticReadCurrent(*it, &id)) StaticReadEntry(dict, id);
    }
    it->Reset();
  }
}

void StaticWalkBreadthFirst(hmm::DictionaryInterface::BFSIterator* raw) {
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
    for (int n = 0; !it->Done() && n < kMaxStaticEntries; it->Next(), ++n) {
      uint64_t id;
      StaticReadCurrent(*it, &id);
    }
  }
}

}  // namespace

TOLVA_FUZZ_TARGET(static_dictionary_fuzzer) {
  hmm::StaticDictionary dict;
  const MemoryChunk chunk = tolva_testing::ChunkOf(
      std::string(reinterpret_cast<const char*>(data), size));
  if (!dict.LoadFromMemoryChunk(chunk, "").ok()) {
    FUZZ_CHECK(dict.Size() == 0 && dict.GetSerializedSizeInBytes() == 0)
        << "a failed load leaves the dictionary unloaded";
    return 0;
  }
  const std::string bytes = PersistedStatic(dict);
  FUZZ_CHECK(bytes.size() == dict.GetSerializedSizeInBytes()) << "persisted size";
  hmm::StaticDictionary again;
  FUZZ_CHECK(again.LoadFromMemoryChunk(tolva_testing::ChunkOf(bytes), "").ok())
      << "a persisted image reloads";
  FUZZ_CHECK(PersistedStatic(again) == bytes) << "a reload persists the same bytes";
  for (auto type : {hmm::DictionaryInterface::kExactMatch, hmm::DictionaryInterface::kPrefixMatch}) {
    StaticWalkIterator(dict, dict.GetKeyIterator(type));
    StaticWalkIterator(dict, dict.GetValueIterator(type));
  }
  StaticWalkBreadthFirst(dict.GetBFSKeyIterator({}));
  StaticWalkBreadthFirst(dict.GetBFSValueIterator({}));
  for (uint64_t node = 0; node < 8; ++node) {
    StaticReadEntry(dict, node);
    for (uint64_t position : {0, 1, 511}) {
      StaticReadEntry(dict, (uint64_t{1} << 47) | (position << 32) | node);
    }
  }
  return 0;
}
