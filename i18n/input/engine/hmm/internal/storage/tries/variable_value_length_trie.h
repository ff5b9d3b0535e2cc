// VariableValueLengthTrie: a TrieInterface whose values may have any length.
// An inner trie of any registered class maps each key to a 4-byte phrase id
// (little-endian), and a phrase table holds the value bytes under that id.
// Keys, node ids, iteration order and key edits are the inner trie's.
//
//   VariableValueLengthTrie trie(inner.release(), phrases.release());
//   unsigned id;
//   if (trie.GetNodeId("abc", &id)) trie.GetValue(id, 0, &value);
//
// Image: the inner trie, then the phrase table, each behind the name header
// of its class and padded to 8 bytes.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_VARIABLE_VALUE_LENGTH_TRIE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_VARIABLE_VALUE_LENGTH_TRIE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/tries/phrase_table.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"

namespace i18n_input::engine::hmm {

class VariableValueLengthTrie : public TrieInterface {
 public:
  class KeyIterator;
  class BFSKeyIterator;
  class EditorImpl;

  VariableValueLengthTrie() = default;
  // A loaded trie; takes both.
  VariableValueLengthTrie(TrieInterface* inner, PhraseTableInterface* phrase_table);
  VariableValueLengthTrie(const VariableValueLengthTrie&) = delete;
  VariableValueLengthTrie& operator=(const VariableValueLengthTrie&) = delete;
  ~VariableValueLengthTrie() override;

  std::string GetClassName() const override { return "VariableValueLengthTrie"; }
  // Bytes consumed, or 0 and the trie as it was.
  uint64_t Load(const MemoryChunk& chunk) override;
  bool Persist(StoragePersisterInterface* persister) const override;
  uint64_t GetSerializedSizeInBytes() const override;
  uint64_t Size() const override;
  Iterator* GetKeyIterator(LookupType type) const override;
  BFSIterator* GetBFSIterator(const BFSIteratorOptions& options) const override;
  bool GetKey(unsigned node_id, std::string* key) const override;
  bool GetValue(unsigned node_id, unsigned long value_index, MemoryChunk* value) const override;
  bool GetNodeId(absl::string_view key, unsigned* node_id) const override;
  bool IsValidKey(absl::string_view text) const override;
  bool IsValidWildCardKey(absl::string_view text) const override;
  // Null when not loaded or the inner trie is not editable.
  Editor* Edit() const override;

  const TrieInterface* inner_trie() const { return inner_.get(); }

 private:
  // The phrase named by a 4-byte inner value, copied into `value`.
  bool GetValueByInternalTrieValue(const MemoryChunk& inner_value, MemoryChunk* value) const;

  bool loaded_ = false;
  std::unique_ptr<TrieInterface> inner_;
  std::unique_ptr<PhraseTableInterface> phrase_table_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_VARIABLE_VALUE_LENGTH_TRIE_H_
