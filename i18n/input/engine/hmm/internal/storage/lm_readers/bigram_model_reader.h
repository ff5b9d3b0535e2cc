// BigramModelReader: a compact backoff bigram model. A word-id table is
// followed by one-byte unigram and backoff codes for the first n words and,
// per first word, an ascending run of 16-bit second words with one-byte
// conditional codes. A code c scores −c × 20 / 255; a backoff scores the
// sum of the first word's backoff code and the second word's unigram code.
// A history is the previous word id, so Lookup carries one word forward.
//
//   std::unique_ptr<DataModelInterface> model(
//       DataModelFactory::CreateByTypeName("BigramModel"));
//   if (model->LoadFromMemoryChunk(chunk, "").ok()) {
//     auto* lm = LanguageModelReaderBase::AsLanguageModel(model.get());
//     uint64_t history = lm->SentenceStartHistory();
//     int order = 0;
//     float score = lm->Lookup(history, lm->StringPiece2WordID("haus"), &history, &order);
//   }
//
// ClassBigramModelReader is the same reader over a word-id table with class
// ids (8 special ids); the class n-gram reader scores through it.
//
// File (little-endian): the WordIDTable, then the data section: n (4 bytes),
// the n offsets (4 bytes each; offsets[i] ends first word i's run), the
// default unigram and backoff codes, n unigram codes, n backoff codes,
// m = offsets[n - 1] second words (2 bytes each) and m conditional codes,
// zero bytes to a multiple of 8 from the section's start, and the magic
// "margib\0\0". A load refuses offsets that decrease, so every run lies
// inside the m entries. Registered as "BigramModelReader" (aliases
// "BigramModel", "SimpleBigramModel") and "ClassBigramModelReader" (alias
// "ClassBigramModel").
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_BIGRAM_MODEL_READER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_BIGRAM_MODEL_READER_H_

#include <cstdint>
#include <cstring>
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

class BigramModelReader : public LanguageModelReaderBase {
 public:
  // "margib" and two zero bytes, read little-endian.
  static constexpr uint64_t kMagic = 0x000062696772616Dull;
  // The history without a previous word.
  static constexpr uint64_t kNullHistory = 0xFFFFFFFFu;

  BigramModelReader();
  ~BigramModelReader() override;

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
  uint64_t NullHistory() const override { return kNullHistory; }
  uint64_t SentenceStartHistory() const override { return SentenceStartID(); }
  // One word: its unigram score; two: the bigram or its backoff; any other
  // count scores 0 and leaves the history alone. The history becomes the
  // last word; the order (0, 1 or 2) is the n-gram that scored.
  float LookupNGram(const uint32_t* words, int n, uint64_t* history, int* order) const override;
  bool FindHistory(const uint64_t& history, uint32_t* words, int* n) const override;
  uint64_t GetHistoryFromNGram(const uint32_t* words, int n) const override;
  int StoredMaxOrder() const override { return 2; }
  int UsedMaxOrder() const override { return -1; }
  void SetMaxOrder(int) override {}
  bool has_lookup_nextwords() const override { return true; }
  // The null history scores w's unigram; any other scores the pair
  // (low 32 bits of the history, w). The next history is w.
  float Lookup(const uint64_t& history, uint32_t word, uint64_t* next_history,
               int* order) const override;
  // Up to k (all for k <= 0) second words of the last word's run, best
  // first (by code, then id), with order 2. Without a run: count 0 and the
  // vectors untouched.
  void LookupNGramNextWordsContinuedBackoff(const uint32_t* words, int n, int k, int* count,
                                            std::vector<uint32_t>* ids,
                                            std::vector<float>* scores,
                                            std::vector<int>* orders) const override;

  bool IsHistorySupported() const override { return true; }
  bool IsValidWordId(uint32_t id) const override { return id != none_id_; }
  uint32_t StringPiece2WordID(absl::string_view word) const override;

  // The parts of a bigram score, for readers built on this one. `words`
  // holds (first, second); the history argument is not used.
  // −decode(backoff code of the first + unigram code of the second); order
  // 1 when the first word has codes, else 0. A second word without codes
  // that is the sentence end takes the sentence start's unigram code.
  virtual float GetScaledBackoffScore(const uint32_t* words, int count, uint64_t* history,
                                      int* order) const;
  // The stored bigram's score with order 2, or 0 with order 0.
  virtual float GetScaledConnectScoreNoBackoff(const uint32_t* words, int count,
                                               uint64_t* history, int* order) const;
  // −decode(unigram code), order 1; a word without codes scores the default
  // code and leaves the order alone.
  virtual float GetScaledUnigramScore(uint32_t word, int* order) const;
  // The bigram when stored, else its backoff.
  float GetScaledConnectScore(const uint32_t* words, int count, int* order) const;
  // The code of the stored bigram (w1, w2); both must be below n.
  bool GetScaledBigramScore(uint32_t w1, uint32_t w2, uint8_t* code) const;

  // Consumes the whole chunk: the result is the table's size plus the data
  // section's rounded up to 8. A failed load leaves an empty reader.
  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;
  absl::Status LoadFromFile(const std::string& path, const std::string& load_options) override;

  // Words with codes (the stored "bigram num limit").
  uint32_t bigram_num_limit() const { return n_; }

 protected:
  explicit BigramModelReader(bool with_class_ids);

 private:
  uint32_t SpecialId(WordIDTable::SpecialWordIDType type) const {
    return word_id_table_->GetSpecialWordID(type);
  }
  bool IsKnown(uint32_t w) const { return w < n_; }
  float Decode(unsigned code) const { return quantizer_.Decode(static_cast<int>(code)); }
  uint32_t Offset(uint32_t i) const {
    uint32_t v;
    std::memcpy(&v, offsets_ + 4 * static_cast<uint64_t>(i), 4);
    return v;
  }
  uint16_t SecondWord(uint64_t i) const {
    uint16_t v;
    std::memcpy(&v, second_words_ + 2 * i, 2);
    return v;
  }
  // Entries [*begin, *end) of w's run; false when it has none.
  bool Run(uint32_t w, uint64_t* begin, uint64_t* end) const;
  void Clear();

  const bool with_class_ids_;
  Quantizer quantizer_;
  std::unique_ptr<WordIDTable> word_id_table_;
  MemoryChunk data_;
  // Byte pointers into data_: the section may sit at any address.
  const uint8_t* offsets_ = nullptr;
  const uint8_t* unigram_codes_ = nullptr;
  const uint8_t* backoff_codes_ = nullptr;
  const uint8_t* second_words_ = nullptr;
  const uint8_t* conditional_codes_ = nullptr;
  uint8_t default_unigram_code_ = 0;
  uint8_t default_backoff_code_ = 0;
  uint32_t n_ = 0;
  uint32_t unk_id_ = WordIDTable::kUnsetId;
  uint32_t none_id_ = WordIDTable::kUnsetId;
  uint32_t max_term_id_ = WordIDTable::kUnsetId;
  // Read on every backoff.
  uint32_t sentence_start_id_ = WordIDTable::kUnsetId;
  uint32_t sentence_end_id_ = WordIDTable::kUnsetId;
};

class ClassBigramModelReader : public BigramModelReader {
 public:
  ClassBigramModelReader();
  ~ClassBigramModelReader() override;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_BIGRAM_MODEL_READER_H_
