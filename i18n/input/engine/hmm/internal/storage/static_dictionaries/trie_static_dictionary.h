// TrieStaticDictionary<D>: what the two-trie and the single-trie static
// dictionaries answer alike once loaded: the sizes and flags of their
// metadata, keys and values as trie keys, value payloads and fingerprints by
// value node, and the four iterators over their tries. D keeps its image, its
// tables and the difference; it provides
//   meta_data()                        a StaticDictionaryMetaFields,
//   key_trie(), value_trie()           the tries of keys and of values,
//   GetValueNodeIdByEntryId(), GetValuePayloadByValueNodeId(),
//   GetValueFingerprintByValueNodeId()
// and the nested ListAccess, ValueAccess and iterator classes of
// key_list_iterators.h and value_trie_iterators.h.
//
//   class MyDictionary : public TrieStaticDictionary<MyDictionary> {
//     friend class TrieStaticDictionary<MyDictionary>;
//     ...
//   };
//   extern template class TrieStaticDictionary<MyDictionary>;
//   // and in my_dictionary.cc, after the nested classes:
//   template class TrieStaticDictionary<MyDictionary>;
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_STATIC_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_STATIC_DICTIONARY_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/hmm/public/dictionary_utils.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"

namespace i18n_input::engine::hmm {

template <typename D>
class TrieStaticDictionary : public DictionaryInterface {
 public:
  size_t Size() const override { return loaded_ ? self().meta_data().size : 0; }
  int32_t GetSupportedTokenCategory() const override {
    return loaded_ ? static_cast<int32_t>(self().meta_data().supported_token_category) : 0;
  }
  bool ValuesAreFullWords() const override {
    return !loaded_ || self().meta_data().values_are_full_words != 0;
  }
  Editor* Edit() const override { return nullptr; }

  // Keys are key-trie keys; key-side entry ids only.
  bool GetKey(uint64_t entry_id, std::string* key) const override;
  // The entry's value node: its spelling, payload and fingerprint.
  bool GetValue(uint64_t entry_id, std::string* value) const override;
  bool GetValuePayload(uint64_t entry_id, MemoryChunk* payload) const override;
  bool GetValueFingerprint(uint64_t entry_id, uint16_t* fingerprint) const override;

  // Exact and prefix look-ups only; no key iterators in the value-only form.
  Iterator* GetKeyIterator(LookupType type) const override;
  Iterator* GetValueIterator(LookupType type) const override;
  BFSIterator* GetBFSKeyIterator(const BFSIteratorOptions& options) const override;
  BFSIterator* GetBFSValueIterator(const BFSIteratorOptions& options) const override;

  bool IsLoaded() const { return loaded_; }

 protected:
  TrieStaticDictionary() = default;
  ~TrieStaticDictionary() override = default;

  bool loaded_ = false;

 private:
  const D& self() const { return static_cast<const D&>(*this); }
  bool ServesKeys() const { return loaded_ && !self().meta_data().build_value_only; }
};

template <typename D>
bool TrieStaticDictionary<D>::GetKey(uint64_t entry_id, std::string* key) const {
  return ServesKeys() && dictionary_utils::IsKeySideEntryId(entry_id) &&
         self().key_trie()->GetKey(dictionary_utils::EntryIdNode(entry_id), key);
}

template <typename D>
bool TrieStaticDictionary<D>::GetValue(uint64_t entry_id, std::string* value) const {
  uint32_t node;
  return self().GetValueNodeIdByEntryId(entry_id, &node) && self().value_trie()->GetKey(node, value);
}

template <typename D>
bool TrieStaticDictionary<D>::GetValuePayload(uint64_t entry_id, MemoryChunk* payload) const {
  uint32_t node;
  return self().GetValueNodeIdByEntryId(entry_id, &node) &&
         self().GetValuePayloadByValueNodeId(node, payload);
}

template <typename D>
bool TrieStaticDictionary<D>::GetValueFingerprint(uint64_t entry_id,
                                                  uint16_t* fingerprint) const {
  uint32_t node;
  return self().GetValueNodeIdByEntryId(entry_id, &node) &&
         self().GetValueFingerprintByValueNodeId(node, fingerprint);
}

template <typename D>
DictionaryInterface::Iterator* TrieStaticDictionary<D>::GetKeyIterator(LookupType type) const {
  if (!ServesKeys() || (type != kExactMatch && type != kPrefixMatch)) return nullptr;
  TrieInterface::Iterator* trie_it = dictionary_utils::GetTrieIterator(self().key_trie(), type);
  if (trie_it == nullptr) return nullptr;
  return new typename D::KeyIterator(typename D::ListAccess(&self()), trie_it);
}

template <typename D>
DictionaryInterface::Iterator* TrieStaticDictionary<D>::GetValueIterator(LookupType type) const {
  if (!loaded_ || (type != kExactMatch && type != kPrefixMatch)) return nullptr;
  TrieInterface::Iterator* trie_it = dictionary_utils::GetTrieIterator(self().value_trie(), type);
  if (trie_it == nullptr) return nullptr;
  return new typename D::ValueIterator(typename D::ValueAccess(&self()), trie_it);
}

template <typename D>
DictionaryInterface::BFSIterator* TrieStaticDictionary<D>::GetBFSKeyIterator(
    const BFSIteratorOptions& options) const {
  if (!ServesKeys()) return nullptr;
  TrieInterface::BFSIterator* trie_it =
      self().key_trie()->GetBFSIterator(ToTrieBFSIteratorOptions(options));
  if (trie_it == nullptr) return nullptr;
  return new typename D::BFSKeyIterator(typename D::ListAccess(&self()), trie_it, options);
}

template <typename D>
DictionaryInterface::BFSIterator* TrieStaticDictionary<D>::GetBFSValueIterator(
    const BFSIteratorOptions& options) const {
  if (!loaded_) return nullptr;
  TrieInterface::BFSIterator* trie_it =
      self().value_trie()->GetBFSIterator(ToTrieBFSIteratorOptions(options));
  if (trie_it == nullptr) return nullptr;
  return new typename D::BFSValueIterator(typename D::ValueAccess(&self()), trie_it);
}

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_STATIC_DICTIONARY_H_
