// DoubleLevelLanguageModelReader: one language model made of two. A high
// level model scores whole words; a word it does not know is spelled out in
// the low level model's syllables, between the low model's sentence start
// (begin of word) and sentence end (end of word), and charged the high
// model's unknown-word score once. Both inner models are ordinary readers,
// created by the registered type names the file gives.
//
//   std::unique_ptr<DataModelInterface> model(
//       DataModelFactory::CreateByTypeName("DoubleLevelLanguageModel"));
//   if (model->LoadFromMemoryChunk(chunk, "").ok()) {
//     auto* lm = LanguageModelReaderBase::AsLanguageModel(model.get());
//     uint64_t history = lm->SentenceStartHistory();
//     float score = lm->Lookup(history, lm->StringPiece2WordID("haus"), &history, nullptr);
//   }
//
// Word ids: high level id h is 2h + 1, low level id s is 2s; id >> 1 is the
// inner model's own id. A history packs both: (high history << L) | low
// history, L the low level width; the low part equal to the low model's
// null history means no word is being spelled.
//
// File (each item 8-aligned): the DoubleLevelLanguageModelParams behind a
// 4-byte length; the high level model behind an 8-byte length; the low
// level model the same way. A load refuses history widths that do not split
// 64 bits between the two levels (each 1 to 63, summing to 64): any other
// split would drop bits of one level on every step.
//
// Registered as "DoubleLevelLanguageModelReader" (alias
// "DoubleLevelLanguageModel").
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DOUBLE_LEVEL_LANGUAGE_MODEL_READER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DOUBLE_LEVEL_LANGUAGE_MODEL_READER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/language_model_reader_base.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/nested_model_load.h"
#include "i18n/input/engine/hmm/internal/storage/base/reffed_ptr.h"
#include "i18n/input/engine/hmm/internal/storage/base/tagged_refcounted_ptr.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/schemas/engine_hmm_language_model.pb.h"

namespace i18n_input::engine::hmm {

class DoubleLevelLanguageModelReader : public LanguageModelReaderBase {
 public:
  using ModelHolder = TaggedRefcountedPtr<DataModelInterface>;

  // Loads nested deeper than this are refused: a file may name this reader
  // as its own inner model.
  static constexpr int kMaxNesting = NestedModelLoad::kMaxDepth;

  // Empty parameters, no models: load before use.
  DoubleLevelLanguageModelReader();
  // Copies `params` and adopts one reference of each holder; both must hold
  // language models, and the widths must pass CheckHistoryWidths.
  DoubleLevelLanguageModelReader(const proto::DoubleLevelLanguageModelParams& params,
                                 ModelHolder* high_level_model, ModelHolder* low_level_model);
  ~DoubleLevelLanguageModelReader() override;

  // Logs that it is not implemented and returns null.
  static DoubleLevelLanguageModelReader* CreateModelWithParams(const std::string& params,
                                                              ModelHolder* high_level_model,
                                                              ModelHolder* low_level_model);

  // OK when the high and low widths are each 1 to 63 and sum to 64.
  static absl::Status CheckHistoryWidths(const proto::DoubleLevelLanguageModelParams& params);

  std::string LMType() const override;
  // The high model's spelling for odd ids, the low model's for even ones.
  std::string WordID2String(uint32_t id) const override;
  uint32_t VocSize() const override { return 0; }
  uint32_t MaxTermID() const override { return 0; }
  uint32_t SentenceStartID() const override;
  uint32_t SentenceEndID() const override;
  uint32_t UnkID() const override;
  uint32_t NoneID() const override { return 0; }
  uint32_t UnkNotInTestvocID() const override { return 0; }
  uint64_t NullHistory() const override;
  // The high model's sentence start over the low null history when the
  // parameters ask for it, else NullHistory().
  uint64_t SentenceStartHistory() const override;
  // High level words only: any even id is refused with a warning, score 0
  // and the outputs untouched. Otherwise the high model's LookupNGram; the
  // history written is the high model's own, not a combined one.
  float LookupNGram(const uint32_t* words, int n, uint64_t* history, int* order) const override;
  bool FindHistory(const uint64_t&, uint32_t*, int*) const override { return false; }
  uint64_t GetHistoryFromNGram(const uint32_t*, int) const override { return 0; }
  int StoredMaxOrder() const override;
  int UsedMaxOrder() const override { return 0; }
  void SetMaxOrder(int) override {}
  bool has_lookup_nextwords() const override;
  // An odd id scores in the high model; the low model's begin of word
  // scores the high model's unknown word and starts a spelling; any other
  // even id scores a syllable in the low model, and the end of word closes
  // the spelling. A history that does not fit the word's level is logged
  // (info, the first 5 times per case) and the look-up goes on.
  float Lookup(const uint64_t& history, uint32_t word, uint64_t* next_history,
               int* order) const override;
  // The high model's next words after high level words, as odd ids; count 0
  // after any even id or when the high model offers no next words.
  void LookupNGramNextWordsContinuedBackoff(const uint32_t* words, int n, int k, int* count,
                                            std::vector<uint32_t>* ids,
                                            std::vector<float>* scores,
                                            std::vector<int>* orders) const override;

  bool IsHistorySupported() const override { return true; }
  // The odd id when the high model knows the word, else the even id when
  // the low model does, else UnkID().
  uint32_t StringPiece2WordID(absl::string_view word) const override;

  // Returns the end of the low level model's item. A failure after the
  // parameters were read keeps them and leaves the models as they were.
  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;
  absl::Status LoadFromFile(const std::string& path, const std::string& load_options) override;

  const proto::DoubleLevelLanguageModelParams& params() const { return params_; }
  // The inner models; null before a load.
  LanguageModelReaderBase* high_level_model() const { return high_lm_; }
  LanguageModelReaderBase* low_level_model() const { return low_lm_; }

 private:
  uint64_t HighPart(uint64_t history) const;
  uint64_t LowPart(uint64_t history) const;
  uint64_t Compose(uint64_t high, uint64_t low) const;
  void SetWidths();
  void Install(refcount::reffed_ptr<ModelHolder> high, refcount::reffed_ptr<ModelHolder> low);

  proto::DoubleLevelLanguageModelParams params_;
  refcount::reffed_ptr<ModelHolder> high_level_model_;
  refcount::reffed_ptr<ModelHolder> low_level_model_;
  // Language-model views of the holders' models.
  LanguageModelReaderBase* high_lm_ = nullptr;
  LanguageModelReaderBase* low_lm_ = nullptr;
  // Shift counts, taken modulo 64 so that no width makes a shift undefined.
  unsigned high_shift_ = 32;
  unsigned low_bits_ = 32;
  uint64_t low_mask_ = 0xFFFFFFFFull;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DOUBLE_LEVEL_LANGUAGE_MODEL_READER_H_
