// ArrayBigramModelReader: a bigram model over a small vocabulary stored as
// dense byte arrays: a V × V matrix of quantized bigram costs (row = previous
// word) plus a unigram and a backoff cost per word; the byte 255 marks a
// missing entry. Look-ups are array reads; there are no histories, so score
// explicit ids with LookupNGram.
//
//   std::unique_ptr<DataModelInterface> model(
//       DataModelFactory::CreateByTypeName("ArrayBigramModel"));
//   if (model->LoadFromMemoryChunk(chunk, "").ok()) {
//     auto* lm = LanguageModelReaderBase::AsLanguageModel(model.get());
//     const uint32_t words[] = {lm->StringPiece2WordID("das"), lm->StringPiece2WordID("haus")};
//     int order = 0;
//     float score = lm->LookupNGram(words, 2, nullptr, &order);
//   }
//
// File (no padding): a WordIDTable, then the V × V bigram costs, the V
// unigram costs and the V backoff costs, V = max term id + 1. Registered as
// "ArrayBigramModelReader" with the alias "ArrayBigramModel".
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_ARRAY_BIGRAM_MODEL_READER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_ARRAY_BIGRAM_MODEL_READER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/language_model_reader_base.h"
#include "i18n/input/engine/hmm/internal/storage/base/quantizer.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"
#include "i18n/input/engine/lib/memory_chunk.h"

namespace i18n_input::engine::hmm {

class ArrayBigramModelReader : public LanguageModelReaderBase {
 public:
  // Score of a word without a unigram cost, before any backoff cost.
  static constexpr float kMissingUnigramScore = -100.0f;
  // A missing entry in any of the cost arrays.
  static constexpr uint8_t kMissingCost = 255;

  ArrayBigramModelReader();
  ~ArrayBigramModelReader() override;

  std::string LMType() const override;
  std::string WordID2String(uint32_t id) const override;
  uint32_t VocSize() const override { return MaxTermID() + 1; }
  uint32_t MaxTermID() const override { return SpecialId(WordIDTable::MAX_TERM_ID); }
  uint32_t SentenceStartID() const override { return SpecialId(WordIDTable::SENTENCE_START_ID); }
  uint32_t SentenceEndID() const override { return SpecialId(WordIDTable::SENTENCE_END_ID); }
  uint32_t UnkID() const override { return SpecialId(WordIDTable::UNK_ID); }
  uint32_t NoneID() const override { return SpecialId(WordIDTable::NONE_ID); }
  uint32_t UnkNotInTestvocID() const override {
    return SpecialId(WordIDTable::UNK_NOT_IN_TESTVOC_ID);
  }
  uint64_t NullHistory() const override { return 0; }
  uint64_t SentenceStartHistory() const override { return 0; }
  // Only the last two words count; the history output is never written.
  float LookupNGram(const uint32_t* words, int n, uint64_t* history, int* order) const override;
  bool FindHistory(const uint64_t&, uint32_t*, int*) const override { return false; }
  uint64_t GetHistoryFromNGram(const uint32_t*, int) const override { return 0; }
  int StoredMaxOrder() const override { return 2; }
  int UsedMaxOrder() const override { return -1; }
  void SetMaxOrder(int) override {}
  bool has_lookup_nextwords() const override { return false; }
  // Leaves count and the vectors as they are.
  void LookupNGramNextWordsContinuedBackoff(const uint32_t*, int, int, int*,
                                            std::vector<uint32_t>*, std::vector<float>*,
                                            std::vector<int>*) const override {}

  bool IsValidWordId(uint32_t id) const override { return id != none_id_; }
  uint32_t StringPiece2WordID(absl::string_view word) const override;

  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;
  absl::Status LoadFromFile(const std::string& path, const std::string& load_options) override;

 private:
  uint32_t SpecialId(WordIDTable::SpecialWordIDType type) const {
    return word_id_table_.GetSpecialWordID(type);
  }
  // Ids above the max term id stand for the unknown word.
  uint32_t Known(uint32_t id) const { return id >= vocab_size_ ? unk_id_ : id; }
  // The byte of `id` in a V-long array; missing for an id outside the loaded
  // vocabulary (an unknown-word id the table does not hold, or no model).
  uint8_t CostByte(const uint8_t* costs, uint64_t id) const {
    return id >= vocab_size_ ? kMissingCost : costs[id];
  }
  float Decode(uint8_t code) const { return quantizer_->Decode(code); }
  float UnigramScore(uint32_t w) const;

  std::unique_ptr<Quantizer> quantizer_;
  MemoryChunk model_chunk_;
  WordIDTable word_id_table_;
  uint32_t none_id_ = WordIDTable::kUnsetId;
  uint32_t unk_id_ = WordIDTable::kUnsetId;
  // V of the loaded arrays; 0 while none are loaded.
  uint64_t vocab_size_ = 0;
  const uint8_t* bigram_costs_ = nullptr;
  const uint8_t* unigram_costs_ = nullptr;
  const uint8_t* backoff_costs_ = nullptr;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_ARRAY_BIGRAM_MODEL_READER_H_
