// MutableDictionary: the editable two-trie dictionary. Keys live in a key
// trie, values in a value trie; every trie value starts with a range
// reference into its side's range table, and each range lists the phrases
// that link the node to its partners. A key-value phrase is the value's
// node id and the pair's B-byte payload; a value-key phrase is the key's
// node id. A value-trie value carries the value's P-byte payload after the
// reference (and after a 16-bit fingerprint when kept).
//
//   std::unique_ptr<DictionaryInterface> dict(
//       dictionary_builder_utils::BuildDictionary("MutableDictionary", options, &entries));
//   scoped_destroyable_ptr<DictionaryInterface::Editor> editor(dict->Edit());
//   editor->Add("key", "value", payload, MemoryChunk());
//
// Image (each section padded to 8): meta data (a string of the serialized
// MutableDictionaryMetaData, or the 24-byte legacy words when the header's
// major version is below 3), key trie and value trie behind their name
// headers, the key-value and value-key range tables, the key-value and
// value-key phrase tables behind their name headers. Persist always writes
// the message form.
//
// Phrases are never deleted: a removal only unlinks them. Entry ids are
// valid until the next edit of their node's range.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary_base.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary_utils.h"
#include "i18n/input/engine/hmm/internal/storage/tries/phrase_table.h"
#include "i18n/input/engine/hmm/internal/storage/tries/range_table.h"
#include "i18n/input/engine/hmm/public/mutable_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/schemas/engine_hmm_dictionary.pb.h"

namespace i18n_input::engine::hmm {

class MutableDictionary : public MutableDictionaryBase {
 public:
  class EditorImpl;
  template <typename TrieIt>
  class CommonIterator;
  class DFSIteratorBase;
  class KeyIterator;
  class ValueIterator;
  class BFSKeyIterator;
  class TraversableLexiconImpl;

  MutableDictionary();
  // Loaded; takes the six objects.
  MutableDictionary(const proto::MutableDictionaryMetaData& meta, TrieInterface* key_trie,
                    TrieInterface* value_trie, RangeTable* key_value_range_table,
                    RangeTable* value_key_range_table, PhraseTableInterface* key_value_phrase_table,
                    PhraseTableInterface* value_key_phrase_table);
  ~MutableDictionary() override;

  Iterator* GetKeyIterator(LookupType type) const override;
  Iterator* GetValueIterator(LookupType type) const override;
  BFSIterator* GetBFSKeyIterator(const BFSIteratorOptions& options) const override;
  bool GetKeyValuePayload(uint64_t entry_id, MemoryChunk* payload) const override;
  // The bytes after the value trie value's reference (and fingerprint).
  bool GetValuePayload(uint64_t entry_id, MemoryChunk* payload) const override;
  Editor* Edit() const override;
  keyboard::decoder::LexiconInterface* GetTraversableLexiconInterface(
      const std::string* config) const override;

  const TrieInterface* key_trie() const { return key_trie_.get(); }
  const TrieInterface* value_trie() const { return value_trie_.get(); }
  const RangeTable* key_value_range_table() const { return key_value_range_table_.get(); }
  const RangeTable* value_key_range_table() const { return value_key_range_table_.get(); }
  const PhraseTableInterface* key_value_phrase_table() const {
    return key_value_phrase_table_.get();
  }
  const PhraseTableInterface* value_key_phrase_table() const {
    return value_key_phrase_table_.get();
  }

 private:
  // This dictionary's parts, for the base.
  static std::vector<Side> SidesOf(MutableDictionary* d);
  // The key-value phrase of the pair that a value-key phrase names from the
  // value side.
  static bool GetCorrespondingPhrase(const void* value_key_phrase, size_t value_key_length,
                                     uint32_t value_node_id, const TrieInterface& key_trie,
                                     const RangeTable& range_table,
                                     const PhraseTableInterface& phrase_table,
                                     MemoryChunk* scratch, const void** data, size_t* length);
  bool GetValueTrieValue(uint64_t entry_id, MemoryChunk* value) const;
  size_t ValueBytesBeforePayload() const;

  std::unique_ptr<TrieInterface> key_trie_;
  std::unique_ptr<TrieInterface> value_trie_;
  std::unique_ptr<RangeTable> key_value_range_table_;
  std::unique_ptr<RangeTable> value_key_range_table_;
  std::unique_ptr<PhraseTableInterface> key_value_phrase_table_;
  std::unique_ptr<PhraseTableInterface> value_key_phrase_table_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_H_
