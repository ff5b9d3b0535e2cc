// DartsCloneTrie: a read-only TrieInterface over a darts-clone double array
// that holds the key set, and fixed-length value records addressed by a
// MinimalPerfectHash of the key. The double array only says whether a byte
// string is a key (a leaf of value 0) or a prefix of one; a key's node id is
// its perfect hash. Images are built elsewhere and only loaded, persisted and
// searched here; units and records are used in place inside the chunk.
//
//   DartsCloneTrie trie;
//   if (trie.Load(chunk) == 0) ...;   // short, or a refused perfect hash
//   unsigned id;
//   if (trie.GetNodeId("abc", &id)) trie.GetValue(id, 0, &value);
//
// Image (little-endian, each block padded to 8 bytes): key count and value
// length (8 bytes each), the units behind an 8-byte length, the perfect-hash
// image behind an 8-byte length, then key count x value length bytes of
// records.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DARTS_CLONE_TRIE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DARTS_CLONE_TRIE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "absl/strings/string_view.h"
#include "darts.h"
#include "i18n/input/engine/hmm/internal/storage/tries/minimal_perfect_hash.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"

namespace i18n_input::engine::hmm {

// Where a breadth-first search stands in a darts-clone trie: the node and,
// with a wildcard, the text that led there with each wildcard replaced.
struct DartsCloneTrieNode {
  uint64_t node_pos = 0;
  std::string key;
};

class DartsCloneTrie : public TrieInterface {
 public:
  static constexpr char kDartsCloneTrieClassName[] = "DartsCloneTrie";
  using DoubleArray = Darts::DoubleArrayImpl<void, void, int, void>;

  class Iterator;
  class WildcardIterator;
  class BFSIterator;

  DartsCloneTrie();
  // A loaded trie over the three chunks (the hash's load result is not
  // checked: a refused hash answers 0 for every key).
  DartsCloneTrie(uint64_t value_length, uint64_t key_count, MemoryChunk double_array,
                 MemoryChunk perfect_hash, MemoryChunk values);
  DartsCloneTrie(const DartsCloneTrie&) = delete;
  DartsCloneTrie& operator=(const DartsCloneTrie&) = delete;
  ~DartsCloneTrie() override;

  std::string GetClassName() const override { return kDartsCloneTrieClassName; }
  // Bytes consumed, or 0 and the trie as it was.
  uint64_t Load(const MemoryChunk& chunk) override;
  bool Persist(StoragePersisterInterface* persister) const override;
  uint64_t GetSerializedSizeInBytes() const override;
  uint64_t Size() const override { return key_count_; }
  TrieInterface::Iterator* GetKeyIterator(LookupType type) const override;
  TrieInterface::Iterator* GetKeyIteratorWithOptions(const IteratorOptions& options) const override;
  TrieInterface::BFSIterator* GetBFSIterator(const BFSIteratorOptions& options) const override;
  // Keys are not stored.
  bool GetKey(unsigned node_id, std::string* key) const override;
  bool GetValue(unsigned node_id, unsigned long value_index, MemoryChunk* value) const override;
  bool GetNodeId(absl::string_view key, unsigned* node_id) const override;
  bool IsValidKey(absl::string_view text) const override;
  bool IsValidWildCardKey(absl::string_view text) const override { return IsValidKey(text); }
  Editor* Edit() const override { return nullptr; }

  // Whether key is a key (its leaf value is 0).
  bool ContainsKey(absl::string_view key) const;

 private:
  bool loaded_ = false;
  uint64_t key_count_ = 0;
  uint64_t value_length_ = 0;
  MemoryChunk double_array_chunk_;
  MemoryChunk perfect_hash_chunk_;
  MemoryChunk value_chunk_;
  std::unique_ptr<DoubleArray> double_array_;
  std::unique_ptr<MinimalPerfectHash> perfect_hash_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DARTS_CLONE_TRIE_H_
