// MutableDictionaryBase: what the two-trie and the single-trie mutable
// dictionaries share: the metadata, and an image of the metadata followed by
// each side's trie, then each side's range table, then each side's phrase
// table (each padded to 8, tries and phrase tables behind their name
// headers). The base loads, persists and sizes those parts; each dictionary
// keeps them in its own members, names its sides, and does the rest.
//
//   class MyDictionary : public MutableDictionaryBase {
//     MyDictionary() : MutableDictionaryBase("MyDictionary", {{&trie_, &ranges_, &phrases_}}) {}
//   };
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_BASE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_BASE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "i18n/input/engine/hmm/internal/storage/tries/phrase_table.h"
#include "i18n/input/engine/hmm/internal/storage/tries/range_table.h"
#include "i18n/input/engine/hmm/public/mutable_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/schemas/engine_hmm_dictionary.pb.h"

namespace i18n_input::engine::hmm {

class MutableDictionaryBase : public MutableDictionaryInterface {
 public:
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
  MutableDictionaryBase(const char* name, std::vector<Side> sides);
  MutableDictionaryBase(const char* name, std::vector<Side> sides,
                        const proto::MutableDictionaryMetaData& meta);
  ~MutableDictionaryBase() override;

  bool loaded_ = false;
  proto::MutableDictionaryMetaData meta_;

 private:
  const char* name_;
  std::vector<Side> sides_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_BASE_H_
