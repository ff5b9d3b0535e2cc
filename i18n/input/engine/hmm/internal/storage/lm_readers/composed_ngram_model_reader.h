// ComposedNGramModelReader: one main language model joined with ancillary
// models that each own a contiguous range of word ids. Inside the main model
// every ancillary range is one class word: a word w of a range scores as the
// main model's score of the range's class word in the same context plus the
// ancillary model's score of w, and a context holding an ancillary word is
// handed to that ancillary model whole.
//
//   std::unique_ptr<DataModelInterface> model(
//       DataModelFactory::CreateByTypeName("ComposedNGramModelReader"));
//   if (model->LoadFromMemoryChunk(chunk, "").ok()) {
//     auto* lm = LanguageModelReaderBase::AsLanguageModel(model.get());
//     const uint32_t words[] = {lm->StringPiece2WordID("in"), lm->StringPiece2WordID("berlin")};
//     float score = lm->LookupNGram(words, 2, nullptr, nullptr);
//   }
//
// File (little-endian 32-bit words, offsets from the chunk's start): A, the
// number of ancillary models; the main model's sub-chunk offset and size;
// per ancillary model its sub-chunk offset and size, first and last word id
// (inclusive) and class word id. The chunk is a non-empty multiple of 8
// bytes, and every record and sub-chunk lies inside it. A sub-chunk holds a
// language model behind its registered name (the model container's name
// header); one whose header names no language model is read as a bare
// BigramModelReader model. Registered as "ComposedNGramModelReader".
//
// Histories are supported only when the parameters give a word-id bit width
// b with (StoredMaxOrder() - 1) * b <= 64: a history packs the last words,
// each as id + 1 in b bits, the newest lowest; 0 is the empty history.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_COMPOSED_NGRAM_MODEL_READER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_COMPOSED_NGRAM_MODEL_READER_H_

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/language_model_reader_base.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/schemas/engine_hmm_language_model.pb.h"

namespace i18n_input::engine::hmm {

class ComposedNGramModelReader : public LanguageModelReaderBase {
 public:
  struct AncillaryModelDefinition {
    uint32_t first_word_id = 0;
    uint32_t last_word_id = 0;
    uint32_t class_word_id = 0;
  };

  ComposedNGramModelReader();
  // With the word-id bit width of `params.common_params()` for histories.
  explicit ComposedNGramModelReader(const proto::ComposedNGramModelParams& params);
  ~ComposedNGramModelReader() override;

  std::string LMType() const override;
  // The main model's ids; before a load, those of a model without words.
  uint32_t VocSize() const override;
  uint32_t MaxTermID() const override;
  uint32_t SentenceStartID() const override;
  uint32_t SentenceEndID() const override;
  uint32_t UnkID() const override;
  uint32_t NoneID() const override;
  uint32_t UnkNotInTestvocID() const override;
  int StoredMaxOrder() const override;
  // The main model's spelling, else the first ancillary model's.
  std::string WordID2String(uint32_t id) const override;
  int UsedMaxOrder() const override { return -1; }
  void SetMaxOrder(int) override {}
  uint64_t NullHistory() const override { return 0; }
  uint64_t SentenceStartHistory() const override { return 0; }
  bool FindHistory(const uint64_t&, uint32_t*, int*) const override { return false; }
  uint64_t GetHistoryFromNGram(const uint32_t*, int) const override { return 0; }
  bool has_lookup_nextwords() const override { return true; }

  // An ancillary word in the context: that model's score alone. An ancillary
  // last word: main score of its class word + the ancillary score (whose
  // history and order are the ones left). Otherwise the main model's.
  float LookupNGram(const uint32_t* words, int n, uint64_t* history, int* order) const override;
  // Scores `word` after the packed history; `order` is not written. A word
  // that the bit width cannot pack is logged at error severity and leaves
  // the empty history.
  float Lookup(const uint64_t& history, uint32_t word, uint64_t* next_history,
               int* order) const override;
  // Next words after the last StoredMaxOrder() - 1 words: from the ancillary
  // model of the first ancillary word among them, else the main model's
  // without class words. The outputs hold exactly the words found.
  void LookupNGramNextWordsContinuedBackoff(const uint32_t* words, int n, int k, int* found,
                                            std::vector<uint32_t>* ids,
                                            std::vector<float>* scores,
                                            std::vector<int>* orders) const override;

  bool IsHistorySupported() const override;
  bool IsValidWordId(uint32_t id) const override;
  // The main model's id; for a word it does not know, the first ancillary
  // model's that knows it; else the main model's unknown id.
  uint32_t StringPiece2WordID(absl::string_view word) const override;

  // Consumes the whole chunk. A failed load leaves the reader empty.
  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;
  absl::Status LoadFromFile(const std::string& path, const std::string& load_options) override;

  // The first ancillary model whose range holds the id (or one of the n
  // words, first word first), or -1.
  int GetAncillaryModelId(uint32_t word_id) const;
  int GetAncillaryModelId(const uint32_t* words, int n) const;

  const proto::ComposedNGramModelParams& params() const { return params_; }
  const std::vector<AncillaryModelDefinition>& ancillary_model_definitions() const {
    return definitions_;
  }

 private:
  int WordIdBits() const { return params_.common_params().word_id_bits(); }

  proto::ComposedNGramModelParams params_;
  std::unique_ptr<LanguageModelReaderBase> main_model_;
  std::vector<std::unique_ptr<LanguageModelReaderBase>> ancillary_models_;
  std::vector<AncillaryModelDefinition> definitions_;
  std::set<uint32_t> class_words_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_COMPOSED_NGRAM_MODEL_READER_H_
