// SingleTrieStaticDictionary: the read-only dictionary whose keys and
// values are keys of one data trie. A key's values are a list of positions
// in a key-value table, each naming the value's node in the same trie and
// carrying a one-byte key-value payload; values carry a flag, an optional
// 16-bit fingerprint and a fixed-size value payload.
//
//   SingleTrieStaticDictionary dict;
//   absl::StatusOr<uint64_t> n = dict.LoadFromMemoryChunk(chunk, "");
//   scoped_destroyable_ptr<DictionaryInterface::Iterator> it(
//       dict.GetKeyIterator(DictionaryInterface::kExactMatch));
//   for (it->Push("k"); !it->Done(); it->Next()) it->GetValue(&value);
//
// Basic form: each key's trie value is (list start << 9) | count. Compact
// form: the trie has no values and a select index maps key node ids to
// their lists. A key node with an empty list is its own single value;
// its entry ids carry position 511. Value-only form: no key-value tables.
//
// Image (every item at a multiple of 8; "block" is a u64 length, the bytes
// and padding): metadata; unless value-only the key-value node table and
// payload table as blocks, and in the compact form the index; the data
// trie; the node flags, the fingerprints (when present) and the value
// payloads as blocks.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SINGLE_TRIE_STATIC_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SINGLE_TRIE_STATIC_DICTIONARY_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "absl/status/statusor.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/static_dictionary_meta_fields.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/trie_static_dictionary.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/bit_vector.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine::hmm {

class SingleTrieStaticDictionary : public TrieStaticDictionary<SingleTrieStaticDictionary> {
 public:
  // `size`: in the basic form the entries, also the length of the
  // key-value tables; in the compact form the stored entries + 1.
  // `has_value_fingerprint`: nonzero when the fingerprint chunk is present.
  struct MetaData : StaticDictionaryMetaFields {
    std::string trie_type_name;

    // Bytes read; 0 when any part is short.
    size_t Load(const MemoryChunk& chunk);
    bool Persist(StoragePersisterInterface* persister) const;
    size_t GetSerializedSizeInBytes() const;
  };

  // Compact form: per data-trie node id a 1 bit, then a 0 bit per entry
  // of its value list; a final 1 bit.
  class KeyValueTableIndex {
   public:
    KeyValueTableIndex() = default;
    // Takes the vector, built with select-1 support.
    explicit KeyValueTableIndex(BitVector* bit_vector);

    // Bytes consumed, 0 on failure.
    size_t Load(const MemoryChunk& chunk);
    bool Persist(StoragePersisterInterface* persister) const;
    // Padded to 8; 0 while invalid.
    size_t GetSerializedSizeInBytes() const;
    bool RangeFromTrieNodeId(uint32_t node_id, uint32_t* start, uint32_t* count) const;
    bool valid() const { return valid_; }

   private:
    std::unique_ptr<BitVector> bit_vector_;
    bool valid_ = false;
  };

  class KeyIterator;
  class ValueIterator;
  class BFSKeyIterator;
  class BFSValueIterator;
  class TraversableLexiconImpl;

  SingleTrieStaticDictionary();
  // The builder's constructor: takes the trie and the index (which may be
  // null) and shares the chunks; loaded when they initialize.
  SingleTrieStaticDictionary(const MetaData& meta, TrieInterface* data_trie,
                             const MemoryChunk& node_flag_chunk,
                             const MemoryChunk& key_value_node_chunk,
                             const MemoryChunk& key_value_payload_chunk,
                             const MemoryChunk& value_fingerprint_chunk,
                             const MemoryChunk& value_payload_chunk, KeyValueTableIndex* index);
  ~SingleTrieStaticDictionary() override;

  // A failed load, also one that fails to initialize, keeps the dictionary
  // as it was.
  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;
  // The list entry's one-byte payload; position 511 reads the table's last
  // byte.
  bool GetKeyValuePayload(uint64_t entry_id, MemoryChunk* payload) const override;
  // A new view owned by the caller; `config` is not read.
  keyboard::decoder::LexiconInterface* GetTraversableLexiconInterface(
      const std::string* config) const override;
  bool Persist(StoragePersisterInterface* persister) const override;
  using DictionaryInterface::GetSerializedSizeInBytes;
  size_t GetSerializedSizeInBytes() const override;

  bool RangeFromKeyTrieNodeId(uint32_t node_id, uint32_t* start, uint32_t* count) const;
  // Key-side ids below position 511: the list start + position, when below
  // `size`.
  bool GetIndexInKVTableByEntryId(uint64_t entry_id, uint32_t* index) const;
  bool GetKeyNodeIdByEntryId(uint64_t entry_id, uint32_t* node_id) const;
  bool GetValueNodeIdByEntryId(uint64_t entry_id, uint32_t* node_id) const;
  // A null chunk only tests presence.
  bool GetValuePayloadByValueNodeId(uint32_t node_id, MemoryChunk* payload) const;
  bool GetValueFingerprintByValueNodeId(uint32_t node_id, uint16_t* fingerprint) const;

  const MetaData& meta_data() const;

 private:
  friend class TrieStaticDictionary<SingleTrieStaticDictionary>;

  // The read parts and what Initialize makes of them, replaced as one.
  struct Parts;
  // What the key iterators read of a key's list.
  class ListAccess;
  // What the value iterators read of a value node.
  class ValueAccess;

  // Makes the vectors and views of newly read parts; false (logged) when
  // one does not load.
  static bool Initialize(Parts* parts);
  void LogSizes() const;
  // Keys and values are both keys of the data trie.
  const TrieInterface* key_trie() const;
  const TrieInterface* value_trie() const { return key_trie(); }

  bool IsValueNode(uint32_t node_id) const;
  bool KeyValueNode(uint32_t index, uint32_t* node_id) const;
  // Position 511 reads the table's last byte.
  bool KeyValuePayloadAt(uint32_t index, bool own_value, MemoryChunk* payload) const;

  std::unique_ptr<Parts> parts_;
};

extern template class TrieStaticDictionary<SingleTrieStaticDictionary>;

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SINGLE_TRIE_STATIC_DICTIONARY_H_
