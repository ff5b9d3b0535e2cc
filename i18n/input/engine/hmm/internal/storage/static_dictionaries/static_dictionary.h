// StaticDictionary: the read-only two-trie dictionary. A key trie holds the
// distinct keys, a value trie the distinct values (their value payloads as
// trie values), and a key-value table lists per key its values with a
// one-byte payload per pair; 16-bit value fingerprints may follow.
//
//   StaticDictionary dict;
//   absl::StatusOr<uint64_t> n = dict.LoadFromMemoryChunk(chunk, "");
//   scoped_destroyable_ptr<DictionaryInterface::Iterator> it(
//       dict.GetKeyIterator(DictionaryInterface::kExactMatch));
//
// Basic form: the key trie's 32-bit value of a key is (first row << 9) |
// count. Compact form: the key trie has no values and dense node ids; keys
// with one value own row "node id + shift", and only keys with several
// values are listed in an index. Value-only form: no key trie or tables.
//
// Image (each part padded to 8): metadata; unless value-only the key trie,
// the node table's u64 byte length, the node table (u32 rows, or in the
// compact form a FlatVector<32> image), the payload table (`size` bytes)
// and in the compact form the index (two FlatVector<32>); the value trie;
// the fingerprint table (a u16 per value trie entry) when present.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_STATIC_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_STATIC_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "absl/status/statusor.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/static_dictionary_meta_fields.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/trie_static_dictionary.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/flat_vector.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine::hmm {

class StaticDictionary : public TrieStaticDictionary<StaticDictionary> {
 public:
  struct MetaData : StaticDictionaryMetaFields {
    std::string key_trie_type_name;
    std::string value_trie_type_name;

    // Bytes read; 0 when any part is short.
    size_t Load(const MemoryChunk& chunk);
    bool Persist(StoragePersisterInterface* persister) const;
    size_t GetSerializedSizeInBytes() const;
  };

  // Compact form: the keys with several values, ascending, then the key
  // count; and the row of each one's first value, then the row count.
  struct KeyValueTableIndex {
    FlatVector<32> exception_keys;
    FlatVector<32> exception_offsets;

    size_t Load(const MemoryChunk& chunk);
    bool Persist(StoragePersisterInterface* persister) const;
    size_t GetSerializedSizeInBytes() const;
  };

  class KeyIterator;
  class ValueIterator;
  class BFSKeyIterator;
  class BFSValueIterator;

  StaticDictionary();
  // The builder's constructor: takes the tries and the index (the key trie
  // and index may be null); loaded unless the compact node table does not
  // read as a flat vector.
  StaticDictionary(const MetaData& meta, TrieInterface* key_trie, TrieInterface* value_trie,
                   MemoryChunk node_table, MemoryChunk payload_table, MemoryChunk fingerprint_table,
                   KeyValueTableIndex* index);
  ~StaticDictionary() override;

  // A failed load keeps the dictionary as it was.
  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;
  // The row's one-byte payload.
  bool GetKeyValuePayload(uint64_t entry_id, MemoryChunk* payload) const override;
  bool Persist(StoragePersisterInterface* persister) const override;
  using DictionaryInterface::GetSerializedSizeInBytes;
  size_t GetSerializedSizeInBytes() const override;

  bool GetKeyNodeIdByEntryId(uint64_t entry_id, uint32_t* node_id) const;
  // Row = first row of the key's range + the id's position; true when below
  // Size() (the position is not compared with the key's count).
  bool GetIndexInKVTableByEntryId(uint64_t entry_id, uint32_t* row) const;
  bool GetValueNodeIdByEntryId(uint64_t entry_id, uint32_t* node_id) const;
  // The rows of a key's values; either output may be null.
  bool RangeFromKeyTrieNodeId(uint32_t key_node_id, uint32_t* first_row, uint32_t* count) const;
  // The value trie's value; a null chunk only tests presence.
  bool GetValuePayloadByValueNodeId(uint32_t value_node, MemoryChunk* payload) const;

  const MetaData& meta_data() const { return meta_; }

 private:
  // The parts a load or the builder hands over as one.
  struct Tables;
  // What the key iterators read of a key's rows.
  class ListAccess;
  // What the value iterators read of a value node.
  class ValueAccess;

  friend class TrieStaticDictionary<StaticDictionary>;

  const TrieInterface* key_trie() const;
  const TrieInterface* value_trie() const;
  void Adopt(std::unique_ptr<Tables> tables);
  bool RowValueNode(uint32_t row, uint32_t* value_node) const;
  bool GetValueFingerprintByValueNodeId(uint32_t value_node, uint16_t* fingerprint) const;
  bool RowPayload(uint32_t row, MemoryChunk* payload) const;

  MetaData meta_;
  std::unique_ptr<Tables> tables_;
};

extern template class TrieStaticDictionary<StaticDictionary>;

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_STATIC_DICTIONARY_H_
