// MutableDictionaryBase: what the two-trie and the single-trie mutable
// dictionaries share: the metadata, and an image of the metadata followed by
// each side's trie, then each side's range table, then each side's phrase
// table (each padded to 8, tries and phrase tables behind their name
// headers). The base loads, persists and sizes those parts, and answers what
// reads the same in both from the first side (keys) and the last (values):
// keys, values and their fingerprints by entry id, range sizes, pair payloads
// by strings and entry checks. Each dictionary keeps its parts in its own
// members, names its sides and its phrase layout, and does the rest.
//
//   class MyDictionary : public MutableDictionaryBase {
//     MyDictionary()
//         : MutableDictionaryBase("MyDictionary", kLayout, {{&trie_, &ranges_, &phrases_}}) {}
//   };
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_BASE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_BASE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary_utils.h"
#include "i18n/input/engine/hmm/internal/storage/tries/phrase_table.h"
#include "i18n/input/engine/hmm/internal/storage/tries/range_table.h"
#include "i18n/input/engine/hmm/public/mutable_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/schemas/engine_hmm_dictionary.pb.h"

namespace i18n_input::engine::hmm {

class MutableDictionaryBase : public MutableDictionaryInterface {
 public:
  using LegacyMetaData = MutableDictionaryLegacyMetaData;
  // Where a dictionary's phrases keep the pair. A key-side phrase holds the
  // value's node id at `value_word_offset`; when that is not 0 the key's
  // node id comes first. The key-value payload follows `header_size` bytes.
  struct PhraseLayout {
    size_t header_size;
    size_t value_word_offset;
    bool has_value_payloads;
  };

  // The latest header (3.1); the options are ignored.
  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;
  // A failed load keeps the dictionary as it was.
  absl::StatusOr<uint64_t> LoadFromMemoryChunkWithVersion(const MemoryChunk& chunk,
                                                          const DataVersionHeader& header);
  uint64_t Load(const MemoryChunk& chunk, const DataVersionHeader& header) override;
  bool Persist(StoragePersisterInterface* persister) const override;
  size_t GetSerializedSizeInBytes() const override;
  size_t GetSerializedSizeInBytes(const DataVersionHeader& header) const override;
  size_t Size() const override { return loaded_ ? static_cast<size_t>(meta_.size()) : 0; }
  int32_t GetSupportedTokenCategory() const override { return meta_.supported_token_category(); }
  int32_t GetBytesPerKeyValuePayload() const override {
    return meta_.bytes_per_key_value_payload();
  }

  bool GetKey(uint64_t entry_id, std::string* key) const override;
  bool GetValue(uint64_t entry_id, std::string* value) const override;
  bool GetValueFingerprint(uint64_t entry_id, uint16_t* fingerprint) const override;
  int32_t GetCorrespondingSize(uint64_t entry_id) const override;
  bool GetKeyValuePayloadByString(absl::string_view key, absl::string_view value,
                                  MemoryChunk* payload) const override;

  // False for a payload of the wrong size (any value payload where the
  // layout has none) or a string a trie refuses; null arguments are not
  // checked.
  bool IsValidEntry(const absl::string_view* key, const absl::string_view* value,
                    const MemoryChunk* key_value_payload, const MemoryChunk* value_payload) const;

  const proto::MutableDictionaryMetaData& meta_data() const { return meta_; }

 protected:
  // One side's parts, as members of the dictionary, and their names in
  // errors: "the <trie> trie", "the <table>range table".
  struct Side {
    std::unique_ptr<TrieInterface>* trie;
    std::unique_ptr<RangeTable>* range_table;
    std::unique_ptr<PhraseTableInterface>* phrase_table;
    const char* trie_name = "";
    const char* table_name = "";
  };

  // `name` opens errors. Unloaded; loaded with `meta` (the dictionary then
  // fills its parts).
  MutableDictionaryBase(const char* name, PhraseLayout layout, std::vector<Side> sides);
  MutableDictionaryBase(const char* name, PhraseLayout layout, std::vector<Side> sides,
                        const proto::MutableDictionaryMetaData& meta);
  ~MutableDictionaryBase() override;

  // The node at the other end of the entry's pair: the value's for a
  // key-side id, the key's for a value-side id.
  bool GetPartnerNodeId(uint64_t entry_id, uint32_t* node_id) const;
  bool GetValueNodeId(uint64_t entry_id, uint32_t* node_id) const;
  // The 16-bit fingerprint after the range reference of a value node's
  // trie value.
  bool GetValueNodeFingerprint(uint32_t node_id, uint16_t* fingerprint) const;

  bool loaded_ = false;
  proto::MutableDictionaryMetaData meta_;

 private:
  const Side& SideOf(uint64_t entry_id) const;
  const TrieInterface& key_trie() const { return **sides_.front().trie; }
  const TrieInterface& value_trie() const { return **sides_.back().trie; }

  const char* name_;
  PhraseLayout layout_;
  std::vector<Side> sides_;
};

// The checks an editor of either dictionary makes before an edit; the
// editor's AddOrUpdate does the edit, and its Update says which payloads an
// update takes.
template <typename Dictionary>
class MutableDictionaryEditorOf : public DictionaryInterface::Editor {
 public:
  bool Add(absl::string_view key, absl::string_view value, const MemoryChunk& key_value_payload,
           const MemoryChunk& value_payload) override {
    return dictionary_->IsValidEntry(&key, &value, &key_value_payload, &value_payload) &&
           AddOrUpdate(key, value, key_value_payload, value_payload,
                       mutable_dictionary_utils::kFindOrInsert);
  }
  bool UpdateKeyValuePayload(absl::string_view key, absl::string_view value,
                             const MemoryChunk& key_value_payload) override {
    return dictionary_->IsValidEntry(&key, &value, &key_value_payload, nullptr) &&
           AddOrUpdate(key, value, key_value_payload, MemoryChunk(),
                       mutable_dictionary_utils::kFindOnly);
  }

 protected:
  explicit MutableDictionaryEditorOf(Dictionary* dictionary) : dictionary_(dictionary) {}

  // With kFindOrInsert a missing pair is added; an existing pair's payloads
  // are rewritten either way.
  virtual bool AddOrUpdate(absl::string_view key, absl::string_view value,
                           const MemoryChunk& key_value_payload, const MemoryChunk& value_payload,
                           mutable_dictionary_utils::InsertionType type) = 0;

  Dictionary* dictionary_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_BASE_H_
