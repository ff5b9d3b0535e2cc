// MarisaTrie: a read-only TrieInterface over a marisa-trie image with
// fixed-length value records, both used in place inside the model. A key's
// node id is its key id in the image; the traversable-node walks use the
// trie's own (LOUDS) node ids.
//
//   MarisaTrie trie;
//   if (trie.Load(chunk) == 0) ...;  // short, or not a sound image
//   unsigned id;
//   trie.GetNodeId("abc", &id);
//
// Image: trie-image length L and value length (8 bytes each, little-endian),
// the trie image padded to 8 bytes, then key count x value length bytes of
// records, padded (absent when that is 0).
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MARISA_TRIE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MARISA_TRIE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/succinct/succinct_trie.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"

namespace i18n_input::engine::hmm {

// Where a breadth-first search stands in the trie.
struct MarisaSearchStatus {
  uint32_t node_id = 0;
  // Query bytes not yet inside a node: a wildcard waiting on a multi-byte
  // label, or query bytes inside one.
  uint16_t unconsumed = 0;
  bool is_key = false;
  uint32_t pending_link = UINT32_MAX;
};

class MarisaTrie : public TrieInterface {
 public:
  class IteratorBase;
  class ExactMatchIterator;
  class PrefixIterator;
  class BFSIteratorBase;
  class BFSExactMatchIterator;
  class BFSPrefixIterator;

  MarisaTrie() = default;
  // A loaded trie over `trie`, mapped on `image`.
  MarisaTrie(MemoryChunk image, std::unique_ptr<succinct::SuccinctTrie> trie, MemoryChunk values,
             uint64_t value_length);
  MarisaTrie(const MarisaTrie&) = delete;
  MarisaTrie& operator=(const MarisaTrie&) = delete;
  ~MarisaTrie() override = default;

  std::string GetClassName() const override { return "MarisaTrie"; }
  uint64_t Load(const MemoryChunk& chunk) override;
  bool Persist(StoragePersisterInterface* persister) const override;
  uint64_t GetSerializedSizeInBytes() const override;
  uint64_t Size() const override;
  Iterator* GetKeyIterator(LookupType type) const override;
  BFSIterator* GetBFSIterator(const BFSIteratorOptions& options) const override;
  bool GetKey(unsigned node_id, std::string* key) const override;
  bool GetValue(unsigned node_id, unsigned long value_index, MemoryChunk* value) const override;
  bool GetNodeId(absl::string_view key, unsigned* node_id) const override;
  bool IsValidKey(absl::string_view text) const override { return true; }
  bool IsValidWildCardKey(absl::string_view text) const override { return false; }
  Editor* Edit() const override { return nullptr; }
  bool GetRootTraversableNodeId(unsigned* id) const override;
  bool GetChildrenByTraversableNodeId(unsigned id, std::vector<std::string>* edge_labels,
                                      std::vector<unsigned>* child_ids) const override;
  bool GetKeyByTraversableNodeId(unsigned id, std::string* key) const override;
  bool GetIncomeEdgeByTraversableNodeId(unsigned id, std::string* edge) const override;
  bool GetNodeIdByTraversableNodeId(unsigned id, unsigned* node_id) const override;

  const succinct::SuccinctTrie* trie() const { return trie_.get(); }

 private:
  bool loaded_ = false;
  MemoryChunk image_chunk_;
  std::unique_ptr<succinct::SuccinctTrie> trie_ = std::make_unique<succinct::SuccinctTrie>();
  MemoryChunk value_chunk_;
  uint64_t value_length_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MARISA_TRIE_H_
