// EncodedSingleTrieStaticDictionary: a single-trie static dictionary whose
// values are stored in a token encoding. Every operation is served by the
// inner dictionary; values read from it are decoded before they are
// returned, and value queries are encoded before they reach its trie.
//
//   EncodedSingleTrieStaticDictionary dict;
//   absl::StatusOr<uint64_t> n = dict.LoadFromMemoryChunk(chunk, "");
//   scoped_destroyable_ptr<DictionaryInterface::Iterator> it(
//       dict.GetValueIterator(DictionaryInterface::kExactMatch));
//   it->Push("\u0915");  // false for text the encoding cannot write
//
// Image: the inner dictionary's image, then the encoding behind its class
// name (a u32 length, the name and padding to 8) and padded to 8.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_ENCODED_SINGLE_TRIE_STATIC_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_ENCODED_SINGLE_TRIE_STATIC_DICTIONARY_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "absl/status/statusor.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/single_trie_static_dictionary.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/hmm/public/token_encoding_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine::hmm {

class EncodedSingleTrieStaticDictionary : public DictionaryInterface {
 public:
  EncodedSingleTrieStaticDictionary();
  ~EncodedSingleTrieStaticDictionary() override;

  // A failed load keeps the held dictionary and encoding.
  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;
  // Takes both, destroying the ones held.
  void LoadFromDictionaryAndEncoding(const SingleTrieStaticDictionary* dictionary,
                                     const TokenEncodingInterface* encoding);

  bool Persist(StoragePersisterInterface* persister) const override;
  using DictionaryInterface::GetSerializedSizeInBytes;
  size_t GetSerializedSizeInBytes() const override;
  size_t Size() const override;
  int32_t GetSupportedTokenCategory() const override;
  bool ValuesAreFullWords() const override;
  Iterator* GetKeyIterator(LookupType type) const override;
  Iterator* GetValueIterator(LookupType type) const override;
  BFSIterator* GetBFSKeyIterator(const BFSIteratorOptions& options) const override;
  BFSIterator* GetBFSValueIterator(const BFSIteratorOptions& options) const override;
  bool GetKey(uint64_t entry_id, std::string* key) const override;
  // False when the stored value does not decode.
  bool GetValue(uint64_t entry_id, std::string* value) const override;
  bool GetKeyValuePayload(uint64_t entry_id, MemoryChunk* payload) const override;
  bool GetValuePayload(uint64_t entry_id, MemoryChunk* payload) const override;
  bool GetValueFingerprint(uint64_t entry_id, uint16_t* fingerprint) const override;
  Editor* Edit() const override { return nullptr; }

 private:
  std::unique_ptr<const SingleTrieStaticDictionary> dictionary_;
  std::unique_ptr<const TokenEncodingInterface> value_encoding_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_ENCODED_SINGLE_TRIE_STATIC_DICTIONARY_H_
