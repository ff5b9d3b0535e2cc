// LoudsNgramModelReaderBase: what the forward and reverse LOUDS backoff
// n-gram readers share: the metadata, the quantized costs, the vocabulary
// and the reading of those parts and of the trie. Each reader keeps its trie
// (labels in its edge container), its own layout of the parts, its look-ups
// and its checks that the parts fit one another.
//
//   class MyReader : public LoudsNgramModelReaderBase {
//     MyReader() : LoudsNgramModelReaderBase("[MyReader] ") {}
//     ...  // LoadFromMemoryChunk reads the parts with ReadCosts, ReadTrie...
//   };
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LOUDS_NGRAM_MODEL_READER_BASE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LOUDS_NGRAM_MODEL_READER_BASE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/language_model_reader_base.h"
#include "i18n/input/engine/hmm/internal/storage/base/quantizer.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_utils.h"
#include "i18n/input/schemas/engine_hmm_language_model.pb.h"

namespace i18n_input::engine::hmm {

class LoudsNgramModelReaderBase : public LanguageModelReaderBase {
 public:
  std::string WordID2String(uint32_t id) const override;
  uint32_t VocSize() const override { return max_term_id_ + 1; }
  uint32_t MaxTermID() const override { return max_term_id_; }
  uint32_t SentenceStartID() const override;
  uint32_t SentenceEndID() const override;
  uint32_t UnkID() const override { return unk_id_; }
  uint32_t NoneID() const override { return none_id_; }
  uint32_t UnkNotInTestvocID() const override;
  uint64_t NullHistory() const override { return 0; }
  uint64_t SentenceStartHistory() const override { return sentence_start_history_; }
  // Histories are trie nodes; they are never turned back into words.
  bool FindHistory(const uint64_t& history, uint32_t* words, int* n) const override;
  uint64_t GetHistoryFromNGram(const uint32_t* words, int n) const override;
  int StoredMaxOrder() const override { return metadata_.max_order(); }
  int UsedMaxOrder() const override { return metadata_.max_order(); }
  void SetMaxOrder(int order) override;
  bool has_lookup_nextwords() const override { return true; }
  bool IsHistorySupported() const override { return true; }
  bool IsValidWordId(uint32_t id) const override;
  uint32_t StringPiece2WordID(absl::string_view word) const override;
  absl::Status LoadFromFile(const std::string& path, const std::string& load_options) override;

  const proto::LoudsNGramModelMetadata& metadata() const { return metadata_; }

 protected:
  // `tag` starts every error the reader gives.
  explicit LoudsNgramModelReaderBase(const char* tag) : tag_(tag) {}
  ~LoudsNgramModelReaderBase() override;

  absl::Status Error(absl::string_view what) const;
  float Cost(const uint8_t* costs, size_t i) const { return quantizer_.Decode(costs[i]); }

  // The parts of a model file, each 8-aligned from *offset on, which each
  // moves past the part; errors say which part did not read.
  absl::Status ReadMetadata(const MemoryChunk& chunk, size_t* offset);
  // One byte per cost behind an 8-byte length.
  absl::Status ReadCosts(const MemoryChunk& chunk, size_t* offset, absl::string_view name,
                         MemoryChunk* costs, const uint8_t** data) const;
  template <typename Trie>
  absl::StatusOr<std::unique_ptr<Trie>> ReadTrie(const MemoryChunk& chunk, size_t* offset) const {
    auto trie = std::make_unique<Trie>();
    if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, offset, trie.get()) == 0) {
      return Error("Failed to read louds trie.");
    }
    return trie;
  }
  absl::StatusOr<std::unique_ptr<WordIDTable>> ReadWordIdTable(const MemoryChunk& chunk,
                                                                size_t* offset) const;
  // Keeps the vocabulary of a model whose parts fit.
  void AdoptWords(std::unique_ptr<WordIDTable> words);

  Quantizer quantizer_;
  proto::LoudsNGramModelMetadata metadata_;
  MemoryChunk ngram_score_chunk_;
  const uint8_t* ngram_scores_ = nullptr;
  MemoryChunk backoff_score_chunk_;
  const uint8_t* backoff_scores_ = nullptr;
  std::unique_ptr<WordIDTable> word_id_table_;
  uint32_t max_term_id_ = WordIDTable::kUnsetId;
  uint32_t none_id_ = WordIDTable::kUnsetId;
  uint32_t unk_id_ = WordIDTable::kUnsetId;
  uint64_t sentence_start_history_ = 0;

 private:
  const char* tag_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LOUDS_NGRAM_MODEL_READER_BASE_H_
