// WordIDTable: the vocabulary of a language model. It maps spellings to the
// model's 32-bit word ids and back, and carries the model's special ids
// (largest id, sentence start and end, unknown word, none, and optionally
// a range of word-class ids spelled "!!!CLSTR_-0-" plus a number).
// Spellings live in a marisa trie; a key's trie id k maps to word id
// starting_word_id + k (SEQUENTIAL_IDS) or through two packed id tables
// (MAPPED_IDS).
//
//   WordIDTable table;
//   table.SetWordsWithID({{"haus", 7}, {"ist", 3}});
//   table.SetSpecialWordID(WordIDTable::UNK_ID, 0);
//   table.GetWordId("ist");      // 3
//   table.GetWordId("klein");    // 0, the unknown word
//   std::string word;
//   table.GetWordString(7, &word);  // true, "haus"
//
// Stored (little-endian): the N special ids (N = 6, or 8 with class ids,
// decided by the owner), has_word_trie and word_id_policy (4 bytes each),
// then with a trie: starting_word_id (8 bytes), the trie padded to 8 and,
// unless the policy is SEQUENTIAL_IDS, the word-id and trie-id tables.
// A loaded table views the loaded bytes. Registered as "WordIDTable".
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_WORD_ID_TABLE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_WORD_ID_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "i18n/input/engine/hmm/public/data_model_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/flat_vector.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine::hmm {

class WordIDTable : public DataModelInterface {
 public:
  enum SpecialWordIDType {
    MAX_TERM_ID = 0,
    SENTENCE_START_ID = 1,
    SENTENCE_END_ID = 2,
    UNK_ID = 3,
    NONE_ID = 4,
    UNK_NOT_IN_TESTVOC_ID = 5,
    FIRST_CLASS_ID = 6,
    LAST_CLASS_ID = 7,
  };
  enum WordIdPolicy { SEQUENTIAL_IDS = 0, MAPPED_IDS = 1 };

  // An id slot that holds no id.
  static constexpr uint32_t kUnsetId = 0xFFFFFFFFu;
  static constexpr size_t kSpecialWordIdChunkSizeWithNoClassIds = 24;
  static constexpr size_t kSpecialWordIdChunkSize = 32;
  static constexpr absl::string_view kWordClassPrefix = "!!!CLSTR_-0-";

  WordIDTable() : WordIDTable(false) {}
  explicit WordIDTable(bool with_class_ids);
  ~WordIDTable() override;

  // An owned header with every id unset.
  void Init();
  // False, changing nothing, for a slot the table does not have.
  bool SetSpecialWordID(SpecialWordIDType type, uint32_t id);
  // kUnsetId for an unset slot or one the table does not have.
  uint32_t GetSpecialWordID(SpecialWordIDType type) const;
  // Whether `id` is one of the header's ids (never kUnsetId).
  bool IsSpecialWordID(uint32_t id) const;

  // Word ids starting_id + the trie's key id of each word. False, keeping
  // the old words, when the trie cannot be built.
  bool SetWords(uint32_t starting_id, absl::Span<const std::string> words);
  // The given ids; false, changing nothing, when one is a special id or the
  // trie or tables cannot be built.
  bool SetWordsWithID(absl::Span<const std::pair<std::string, uint32_t>> words);

  // The unknown word's id for a spelling the table lacks.
  uint32_t GetWordId(absl::string_view word) const;
  // False for an id the table cannot spell.
  bool GetWordString(uint32_t id, std::string* word) const;

  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;
  bool Persist(StoragePersisterInterface* persister) const;
  uint64_t GetSerializedSizeInBytes() const;

  bool has_class_ids() const { return num_special_ids_ == 8; }
  bool has_word_trie() const { return has_word_trie_; }
  uint32_t word_id_policy() const { return word_id_policy_; }
  uint32_t starting_word_id() const { return starting_word_id_; }

 private:
  // Builds a marisa trie of the words; entries get their key ids.
  static std::unique_ptr<TrieInterface> BuildTrie(absl::Span<const std::string> words,
                                                  std::vector<uint32_t>* key_ids);
  // The id tables of a MAPPED_IDS table must cover the trie's keys and name
  // only keys it has.
  absl::Status CheckMappedTables() const;
  bool HasIdTables() const { return word_ids_ != nullptr && trie_ids_ != nullptr; }

  MemoryChunk special_word_ids_;
  bool has_word_trie_ = false;
  uint32_t word_id_policy_ = SEQUENTIAL_IDS;
  size_t num_special_ids_ = 6;
  size_t header_size_ = kSpecialWordIdChunkSizeWithNoClassIds;
  std::unique_ptr<TrieInterface> trie_;
  uint32_t starting_word_id_ = 0;
  // Trie key id -> word id, and word id -> trie key id.
  std::unique_ptr<FlatVector<32>> word_ids_;
  std::unique_ptr<FlatVector<32>> trie_ids_;
};

// What a language model answers from its word table, which is absent until
// a model loads: the unset id or the empty word then.
inline uint32_t SpecialWordIdOf(const WordIDTable* table, WordIDTable::SpecialWordIDType type) {
  return table == nullptr ? WordIDTable::kUnsetId : table->GetSpecialWordID(type);
}
inline uint32_t WordIdOf(const WordIDTable* table, absl::string_view word) {
  return table == nullptr ? WordIDTable::kUnsetId : table->GetWordId(word);
}
inline std::string WordStringOf(const WordIDTable* table, uint32_t id) {
  std::string word;
  if (table == nullptr || !table->GetWordString(id, &word)) return "";
  return word;
}

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_WORD_ID_TABLE_H_
