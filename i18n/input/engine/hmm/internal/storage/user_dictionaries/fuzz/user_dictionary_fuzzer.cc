// User-dictionary images from outside bytes. The first byte picks the kind
// (even: two tries, odd: one trie); the rest is the image. A failed try
// leaves the dictionary unloaded, and the tolerant load then starts an
// empty one; a loaded image persists in the latest layout to bytes that
// reload to the same bytes and the same entries, its look-ups stay inside
// it, and edits and a compaction keep the total count at or above 0.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/fuzz/dictionary_fuzz.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/user_dictionary.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace {

namespace hmm = i18n_input::engine::hmm;

std::unique_ptr<hmm::UserDictionary> NewUserDictionaryToFuzz(bool single_trie) {
  if (single_trie) return std::make_unique<hmm::SingleTrieUserDictionary>();
  return std::make_unique<hmm::DoubleTrieUserDictionary>();
}

std::vector<std::string> UserDictionaryEntriesToFuzz(const hmm::UserDictionary& dict) {
  std::vector<std::string> out;
  std::unique_ptr<hmm::UserDictionary::TraverseIterator> it(dict.Traverse());
  if (it == nullptr) return out;
  for (int n = 0; !it->Done() && n < 4096; it->Next(), ++n) {
    hmm::UserDictionary::Entry e;
    if (!it->GetEntry(&e)) continue;
    out.push_back(e.key + '\0' + e.value + '\0' + std::to_string(e.count) + ' ' +
                  std::to_string(e.expansion_type) + ' ' + std::to_string(e.modified) + ' ' +
                  std::to_string(e.direct) + ' ' + std::to_string(e.last_update_day));
  }
  return out;
}

// Readable words with a count or a deletion still to export.
size_t LiveUserDictionaryEntriesToFuzz(const hmm::UserDictionary& dict) {
  size_t live = 0;
  std::unique_ptr<hmm::UserDictionary::TraverseIterator> it(dict.Traverse());
  if (it == nullptr) return live;
  for (int n = 0; !it->Done() && n < 4096; it->Next(), ++n) {
    hmm::UserDictionary::Entry e;
    if (it->GetEntry(&e) && (e.count > 0 || e.modified)) ++live;
  }
  return live;
}

}  // namespace

TOLVA_FUZZ_TARGET(user_dictionary_fuzzer) {
  if (size == 0) return 0;
  const bool single_trie = (data[0] & 1) != 0;
  const i18n_input::engine::MemoryChunk image =
      tolva_testing::ChunkOf(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  auto dict = NewUserDictionaryToFuzz(single_trie);
  const absl::StatusOr<uint64_t> tried = dict->TryLoadFromMemoryChunk(image);
  if (!tried.ok()) {
    FUZZ_CHECK(dict->Size() == 0 && dict->GetSerializedSizeInBytes() == 0)
        << "a failed try leaves the dictionary unloaded";
    const absl::StatusOr<uint64_t> fresh = dict->LoadFromMemoryChunk(image, "");
    FUZZ_CHECK(fresh.ok() && *fresh == dict->GetSerializedSizeInBytes() && dict->Size() == 0)
        << "the tolerant load starts an empty dictionary";
    return 0;
  }
  FUZZ_CHECK(*tried <= image.GetSize()) << "consumed within the image";
  const std::string bytes = dictionary_fuzz::Persisted(*dict);
  FUZZ_CHECK(bytes.size() == dict->GetSerializedSizeInBytes()) << "persisted size";
  auto again = NewUserDictionaryToFuzz(single_trie);
  FUZZ_CHECK(again->TryLoadFromMemoryChunk(tolva_testing::ChunkOf(bytes)).ok())
      << "a persisted image reloads";
  FUZZ_CHECK(dictionary_fuzz::Persisted(*again) == bytes) << "a reload persists the same bytes";
  FUZZ_CHECK(UserDictionaryEntriesToFuzz(*again) == UserDictionaryEntriesToFuzz(*dict))
      << "a reload reads the same entries";
  dictionary_fuzz::WalkAll(*dict);
  const int type = data[0] >> 1 & 3;
  dict->InsertOrUpdate("a", "b", 3, true, true, false, type % 3);
  dict->AddCount("a", "x", 2, false, true, type % 3);
  dict->DecreaseCount("ab", "a", 5, true, false, 0);
  dict->Remove("k", "kx");
  dict->MarkAsUnmodified("a", "b");
  FUZZ_CHECK(dict->GetDictionaryCount() >= 0) << "the total never goes below 0";
  const bool compacted = dict->Compact(4);
  FUZZ_CHECK(dict->GetDictionaryCount() >= 0) << "the total never goes below 0";
  // Size() is the count the image claims; compaction keeps at most 3 of
  // the words it can read (exported deletion marks aside, which an image
  // claiming too few entries may keep). A removal that a damaged image
  // refuses fails the compaction.
  FUZZ_CHECK(!compacted || LiveUserDictionaryEntriesToFuzz(*dict) <= 3)
      << "compaction keeps at most 90% of the limit";
  dictionary_fuzz::WalkAll(*dict);
  dictionary_fuzz::Persisted(*dict);
  return 0;
}
