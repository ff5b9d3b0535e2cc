// ClassNGramModelReader: a bigram model that scores words through word
// classes. An internal class bigram model holds bigrams over words and class
// tokens; a word-to-class map gives every word of its vocabulary a class and
// a one-byte emission cost within it. A word is scored by its direct bigram,
// else by the bigram of its class minus its emission cost, else by backoff.
// Ids above the internal vocabulary are class-coded: bit 23 set, the class
// index in bits 8 to 18, the emission code in bits 0 to 7.
//
//   std::unique_ptr<DataModelInterface> model(
//       DataModelFactory::CreateByTypeName("ClassNGramModel"));
//   if (model->LoadFromMemoryChunk(chunk, "").ok()) {
//     auto* lm = LanguageModelReaderBase::AsLanguageModel(model.get());
//     const uint32_t words[] = {lm->StringPiece2WordID("das"), (1u << 23) | (3 << 8) | 5};
//     float score = lm->LookupNGram(words, 2, nullptr, nullptr);
//   }
//
// File (little-endian): the ClassNGramModelMetadata string behind a 4-byte
// length, padded to 8; the map: M, the first class id and the class count
// (32-bit each), M + 1 signed 16-bit class offsets (class id = first class
// id - offset), M + 1 emission codes, padded to 8; then the internal model
// in the ClassBigramModelReader form to the end. M must be the internal
// model's largest id, so every id it knows has a map entry. Registered as
// "ClassNGramModelReader" with the alias "ClassNGramModel".
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_CLASS_NGRAM_MODEL_READER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_CLASS_NGRAM_MODEL_READER_H_

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/bigram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/language_model_reader_base.h"
#include "i18n/input/engine/hmm/internal/storage/base/quantizer.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/schemas/engine_hmm_language_model.pb.h"

namespace i18n_input::engine::hmm {

class ClassNGramModelReader : public LanguageModelReaderBase {
 public:
  // Marks a class-coded id above the internal vocabulary.
  static constexpr uint32_t kClassCodedBit = 1u << 23;
  static constexpr int kClassIndexShift = 8;
  static constexpr uint32_t kClassIndexMask = 0x7FF;
  static constexpr uint32_t kEmissionCodeMask = 0xFF;
  // Emission cost of the internal unknown word within its class.
  static constexpr float kUnknownWordEmissionCost = 20.0f;
  static constexpr char kInternalModelType[] = "ClassBigramModel";

  ClassNGramModelReader();
  ~ClassNGramModelReader() override;

  std::string LMType() const override;
  std::string WordID2String(uint32_t id) const override;
  uint32_t VocSize() const override;
  uint32_t MaxTermID() const override { return internal_max_term_id_; }
  uint32_t SentenceStartID() const override;
  uint32_t SentenceEndID() const override;
  uint32_t UnkID() const override;
  uint32_t NoneID() const override;
  uint32_t UnkNotInTestvocID() const override;
  uint64_t NullHistory() const override;
  uint64_t SentenceStartHistory() const override;
  // Scores words[count - 1] after words[0]; the history output is not
  // written.
  float LookupNGram(const uint32_t* words, int count, uint64_t* history,
                    int* order) const override;
  bool FindHistory(const uint64_t& history, uint32_t* words, int* count) const override;
  uint64_t GetHistoryFromNGram(const uint32_t* words, int count) const override;
  int StoredMaxOrder() const override;
  int UsedMaxOrder() const override;
  void SetMaxOrder(int order) override;
  bool has_lookup_nextwords() const override;
  // The internal model's next words without class tokens, appended to the
  // caller's vectors (not cleared first); `ids` must be given.
  void LookupNGramNextWordsContinuedBackoff(const uint32_t* words, int count, int k, int* found,
                                            std::vector<uint32_t>* ids,
                                            std::vector<float>* scores,
                                            std::vector<int>* orders) const override;

  bool IsValidWordId(uint32_t id) const override { return id != NoneID(); }
  uint32_t StringPiece2WordID(absl::string_view word) const override;

  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;
  absl::Status LoadFromFile(const std::string& path, const std::string& load_options) override;

  // The class token and the (negated) emission score of a class-coded id; an
  // id without bit 23 stands for class index 0 at no cost.
  void DecodeClassID(uint32_t coded_id, uint32_t* class_id, float* score) const;
  // The class token of a word of the map; WordIDTable::kUnsetId for an id
  // without an entry.
  uint32_t GetWordClassId(uint32_t word_id) const;

  const proto::ClassNGramModelMetadata& metadata() const { return metadata_; }
  uint32_t first_class_id() const { return first_class_id_; }
  uint32_t class_num() const { return class_num_; }
  bool IsClassToken(uint32_t id) const {
    return id >= first_class_id_ &&
           static_cast<uint64_t>(id) < static_cast<uint64_t>(first_class_id_) + class_num_;
  }

 private:
  // Back to the state of a new reader: no map, no internal model.
  void Clear();
  int16_t ClassOffset(uint32_t word_id) const {
    int16_t offset;
    std::memcpy(&offset, class_offsets_ + 2 * static_cast<size_t>(word_id), sizeof(offset));
    return offset;
  }

  proto::ClassNGramModelMetadata metadata_;
  uint32_t first_class_id_ = 0;
  uint32_t class_num_ = 0;
  // The map's offsets and codes point into this view; M + 1 entries each.
  MemoryChunk word_to_class_map_;
  uint64_t map_entries_ = 0;
  const uint8_t* class_offsets_ = nullptr;
  const uint8_t* emission_codes_ = nullptr;
  Quantizer quantizer_;
  uint32_t internal_max_term_id_ = 0;
  uint32_t internal_unk_id_ = 0;
  std::unique_ptr<ClassBigramModelReader> internal_model_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_CLASS_NGRAM_MODEL_READER_H_
