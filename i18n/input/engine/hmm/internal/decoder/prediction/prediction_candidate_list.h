// PredictionCandidateList: what may come after text that is already fixed.
// Next words come from an n-gram language model or an LSTM model given the
// preceding words, completions of the word being typed from a prefix
// look-up in the prediction dictionaries, and one emoji for the last words.
//
//   PredictionCandidateList list(&input_lattice, &viterbi, &prediction_model, &separators,
//                                &start_recorder, &filter);
//   list.set_ngram_model(model, /*score_threshold=*/0);
//   if (list.Fill()) {
//     for (int i = 0; i < list.GetPredictionCandidateCount(); ++i)
//       use(list.GetPredictionCandidateString(i));
//   }
//
// Fill() refuses (false) an input that is not fixed text: every input
// vertex must hold exactly one in-edge of TARGET_TOKEN_INPUT. Scores are
// natural-log values, higher is better. The by-index getters take an index
// inside the list; they do not check it. Every pointer is borrowed.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_PREDICTION_CANDIDATE_LIST_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_PREDICTION_CANDIDATE_LIST_H_

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/decoder/prediction/sensitive_word_filter.h"
#include "i18n/input/engine/hmm/internal/decoder/viterbi/viterbi_decoder.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/language_model_reader_base.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/lstm_model.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/hmm/public/generation_model_interface.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

class PredictionCandidateList {
 public:
  // Data-source masks of the candidates.
  static constexpr uint32_t kNgramMask = 2;
  static constexpr uint32_t kInterpolatedNgramMask = 0x8000000;
  static constexpr uint32_t kLstmMask = 0x800;
  static constexpr uint32_t kPrefixMask = 2;
  static constexpr uint32_t kEmojiMask = 0x20000;
  // The most candidates a fill keeps, and the most next words asked of a
  // model per context.
  static constexpr int kMaxCandidateCount = 20;
  // The LSTM model's context; the n-gram context stays below it.
  static constexpr int kLSTMMaxOrder = 10;
  static constexpr int kMaxNgramContextWords = kLSTMMaxOrder - 1;

  struct PredictionCandidate {
    PredictionCandidate() = default;
    PredictionCandidate(float s, std::string t, uint32_t length, uint32_t word_count,
                        uint32_t mask)
        : score(s),
          text(std::move(t)),
          data_source_mask(mask),
          context_length(length),
          context_word_count(word_count) {}

    float score = 0;
    std::string text;
    uint32_t data_source_mask = 0;
    // Unicode characters and number of the context words used; 0 for
    // completions and emoji.
    uint32_t context_length = 0;
    uint32_t context_word_count = 0;
  };

  // Words in reading order and the score of the decoding they come from.
  struct Context {
    std::vector<std::string> words;
    float score = 0;
  };

  PredictionCandidateList(const InputLattice* input_lattice, const ViterbiDecoder* decoder,
                          const GenerationModelInterface* generation_model,
                          const SeparatorManager* separator_manager,
                          const lib::lattice::LatticeBestPathFromStartRecorder* start_recorder,
                          SensitiveWordFilter* filter);
  PredictionCandidateList(const PredictionCandidateList&) = delete;
  PredictionCandidateList& operator=(const PredictionCandidateList&) = delete;
  ~PredictionCandidateList();

  // Segmentation flags and the interpolation weight; clears the list.
  void ResetDecoderSetting(const proto::DecoderSetting& setting);
  void ResetDecoderSettingforTest(bool segment_by_viterbi);
  void ResetDecoderSettingforTest(bool segment_by_viterbi, bool segment_by_word_markers);
  void Reset();

  // Models; null removes one. A negative threshold drops the next words
  // that score below it.
  void set_emoji_dictionary(const DictionaryInterface* dictionary) {
    emoji_dictionary_ = dictionary;
  }
  void set_ngram_model(const LanguageModelReaderBase* model, float score_threshold) {
    ngram_model_ = model;
    ngram_score_threshold_ = score_threshold;
  }
  void set_lstm_model(LstmModel* model, int32_t context_threshold, float score_threshold) {
    lstm_model_ = model;
    lstm_context_threshold_ = context_threshold;
    lstm_score_threshold_ = score_threshold;
  }

  // False when the input is not fixed text; true otherwise, also with no
  // candidates.
  bool Fill();

  int GetPredictionCandidateCount() const { return static_cast<int>(candidates_.size()); }
  const std::string& GetPredictionCandidateString(int index) const {
    return candidates_[index].text;
  }
  float GetPredictionCandidateScore(int index) const { return candidates_[index].score; }
  uint32_t GetPredictionCandidateDataSourceMask(int index) const {
    return candidates_[index].data_source_mask;
  }
  uint32_t GetPredictionCandidateContextLength(int index) const {
    return candidates_[index].context_length;
  }
  uint32_t GetPredictionCandidateContextWordCount(int index) const {
    return candidates_[index].context_word_count;
  }
  const std::vector<PredictionCandidate>& candidates() const { return candidates_; }

  // The contexts of at most `n` words each that end at the last input
  // vertex, by the first segmentation that is on.
  std::vector<Context> SegmentContext(int n) const;

  // Banner-framed dump of the list, printed when `verbosity` is on.
  void DebugLogCandidateList(int verbosity) const;

 private:
  using WordIterator = GenerationModelInterface::WordIterator;
  using BFSIterator = GenerationModelInterface::BFSIterator;

  int LastInputVertex() const;
  // Every input vertex holds exactly one in-edge of TARGET_TOKEN_INPUT;
  // `total` is the byte length of their texts.
  bool GetInputLatticeStringsTotalLength(int* total) const;
  bool IsNgramModelReadyForPrediction() const;
  bool IsLstmModelReadyForPrediction() const;
  int NgramContextSize() const;

  std::vector<Context> SegmentContextByBOWAndEOW(int n) const;
  std::vector<Context> SegmentContextByViterbi(int n) const;
  std::vector<Context> SegmentContextBySeparator(int n) const;

  void FillLanguageModelPredictionCandidates();
  void FillNGramModelPredictionCandidatesGivenContext(const Context& context, int n,
                                                      WordIterator* word_iterator);
  void FillLstmModelPredictionCandidatesGivenContext(const Context& context);
  void FillPrefixMatchingPredictionCandidates();
  void AddPredictionCandidatesByPrefix(int position, const std::string& prefix,
                                       WordIterator* prefix_iterator);
  void FillEmojiPredictionCandidates();
  // The joins of the last words of the best context, longest first.
  std::vector<std::string> GetLastSegments() const;

  void AddToCandidateList(const std::string& text, float score, uint32_t context_length,
                          uint32_t context_word_count, uint32_t mask);
  void RemoveFilteredCandidates();

  const InputLattice* input_lattice_;
  const ViterbiDecoder* decoder_;
  const GenerationModelInterface* generation_model_;
  const SeparatorManager* separator_manager_;
  const lib::lattice::LatticeBestPathFromStartRecorder* start_recorder_;
  SensitiveWordFilter* filter_;
  const DictionaryInterface* emoji_dictionary_ = nullptr;
  const LanguageModelReaderBase* ngram_model_ = nullptr;
  LstmModel* lstm_model_ = nullptr;
  bool segment_by_viterbi_ = true;
  bool segment_by_word_markers_ = false;
  std::vector<PredictionCandidate> candidates_;
  absl::flat_hash_map<std::string, int> seen_texts_;
  float interpolation_weight_ = 0.1f;
  float log_weight_ = -2.3025851f;
  float log_complement_weight_ = -0.10536052f;
  int32_t lstm_context_threshold_ = 0;
  float lstm_score_threshold_ = 0;
  float ngram_score_threshold_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_PREDICTION_CANDIDATE_LIST_H_
