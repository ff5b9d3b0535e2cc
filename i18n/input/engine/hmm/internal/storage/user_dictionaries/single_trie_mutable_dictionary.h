// SingleTrieMutableDictionary: the editable dictionary that keeps keys and
// values in one trie. Every distinct string is one node, whatever role it
// plays; a pair is one phrase (the key's node id, the value's node id, the
// B-byte key-value payload) listed in the key's range and, when the value
// differs from the key, in the value's range. Trie values are 6 bytes: the
// range reference and the 16-bit fingerprint of the node's string (0 when
// the dictionary keeps none). There are no value payloads.
//
//   dict->SetPayloadEncoder(&encoder);  // editors then keep ranges by count
//   scoped_destroyable_ptr<DictionaryInterface::Editor> editor(dict->Edit());
//   editor->Add("key", "value", payload, MemoryChunk());
//
// With a payload encoder, each range an edit links into, unlinks from or
// rewrites a payload through is re-sorted, highest count first.
//
// Image (each section padded to 8): meta data as in MutableDictionary, the
// trie behind its name header, the range table, the phrase table behind
// its name header.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SINGLE_TRIE_MUTABLE_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SINGLE_TRIE_MUTABLE_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary_base.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary_utils.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/payload_encoder.h"
#include "i18n/input/engine/hmm/internal/storage/tries/phrase_table.h"
#include "i18n/input/engine/hmm/internal/storage/tries/range_table.h"
#include "i18n/input/engine/hmm/public/mutable_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/schemas/engine_hmm_dictionary.pb.h"

namespace i18n_input::engine::hmm {

class SingleTrieMutableDictionary : public MutableDictionaryBase {
 public:
  class EditorImpl;
  template <typename TrieIt>
  class CommonIterator;
  class KeyIterator;
  class ValueIterator;
  class BFSKeyIterator;
  class BFSKeyMergeSortIterator;

  static constexpr size_t kTrieValueSize = 6;
  static constexpr size_t kPhraseHeaderSize = 8;

  SingleTrieMutableDictionary();
  // Loaded; takes the three objects.
  SingleTrieMutableDictionary(const proto::MutableDictionaryMetaData& meta, TrieInterface* trie,
                              RangeTable* range_table, PhraseTableInterface* phrase_table);
  ~SingleTrieMutableDictionary() override;

  Iterator* GetKeyIterator(LookupType type) const override;
  Iterator* GetValueIterator(LookupType type) const override;
  // With a ranking score function, a merge-sort iterator that yields the
  // pairs of all matched keys by descending score.
  BFSIterator* GetBFSKeyIterator(const BFSIteratorOptions& options) const override;
  bool GetKeyValuePayload(uint64_t entry_id, MemoryChunk* payload) const override;
  bool GetValuePayload(uint64_t, MemoryChunk*) const override { return false; }
  Editor* Edit() const override;
  void SetPayloadEncoder(const PayloadEncoderInterface* encoder) override {
    payload_encoder_ = encoder;
  }

  const TrieInterface* trie() const { return trie_.get(); }
  const RangeTable* range_table() const { return range_table_.get(); }
  const PhraseTableInterface* phrase_table() const { return phrase_table_.get(); }

 private:
  // This dictionary's parts, for the base.
  static std::vector<Side> SidesOf(SingleTrieMutableDictionary* d);
  // The pair's phrase at the entry id's position in its node's range.
  bool GetPhraseByEntryId(uint64_t entry_id, const void** data, size_t* length) const;

  std::unique_ptr<TrieInterface> trie_;
  std::unique_ptr<RangeTable> range_table_;
  std::unique_ptr<PhraseTableInterface> phrase_table_;
  const PayloadEncoderInterface* payload_encoder_ = nullptr;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SINGLE_TRIE_MUTABLE_DICTIONARY_H_
