// NGramViterbiDecoderDelegate: scores the engine's Viterbi extensions with an
// n-gram language model. An extension by state s scores
//   s.score_offset + s.channel_score + combine(lm, s.word_score)
// where combine is log-linear interpolation of the model's n-gram score with
// the word's dictionary score, or, in FALLBACK mode, the model's score with
// the word score standing in for the model's unknown-word unigram.
//
//   NGramViterbiDecoderDelegate delegate;
//   delegate.SetNGramModelReader(lm);          // not owned; null scores s alone
//   delegate.ResetDecoderSetting(setting);     // mode, weight, beam width
//   decoder.Initialize(options, &delegate);    // the delegate outlives the decoder
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_NGRAM_VITERBI_DECODER_DELEGATE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_NGRAM_VITERBI_DECODER_DELEGATE_H_

#include <stdint.h>

#include <limits>
#include <memory>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/language_model_reader_base.h"
#include "i18n/input/engine/lib/viterbi/viterbi_decoder.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

using DecodingNGram = lib::viterbi::NGram<DecodingState>;
using DecodingNode = lib::viterbi::Node<DecodingState>;

class NGramViterbiDecoderDelegate : public lib::viterbi::ViterbiDecoderDelegate<DecodingState> {
 public:
  using CombiningMode = proto::DecoderSetting::LMScoreCombiningMode;

  // Interpolation weights are kept inside [kMinWeight, kMaxWeight] so that
  // neither side of the mixture drops out.
  static constexpr float kMinWeight = 0.0001f;
  static constexpr float kMaxWeight = 0.9999f;

  NGramViterbiDecoderDelegate() = default;
  ~NGramViterbiDecoderDelegate() override = default;

  // Not owned; null scores every state by its channel and word scores.
  void SetNGramModelReader(const LanguageModelReaderBase* model);
  // Reads the combining mode (59), the beam width (39) and the interpolation
  // weight (36).
  void ResetDecoderSetting(const proto::DecoderSetting& setting);
  // FALLBACK with a model: the quota that cancels the model's own unigram
  // score of the unknown word.
  void ResetFallbackUnigramQuota();

  float GetHmmScore(const DecodingNGram& ngram, uint64_t* history, uint64_t* context) override;
  // The beam width at vertices 0 and 1, narrowing to a tenth of it further on.
  int GetBeamWidth(int vertex) override;
  bool PrecheckNGram(const DecodingNGram& ngram) override;
  uint64_t SentenceStartHistory() override;
  bool IsHistorySupported() override;
  int GetNgramOrder() override;
  // Auto-completion states end their paths.
  bool IsFinalState(const DecodingState* state) override;

  const LanguageModelReaderBase* model() const { return model_; }
  CombiningMode mode() const { return mode_; }
  float weight() const { return weight_; }
  // ln w in INTERPOLATION mode, the quota in FALLBACK mode.
  float log_weight_or_quota() const { return log_weight_or_quota_; }
  float log_one_minus_weight() const { return log_one_minus_weight_; }

 private:
  float weight_ = 0;
  float log_weight_or_quota_ = -std::numeric_limits<float>::infinity();
  float log_one_minus_weight_ = 0;
  int beam_width_ = 77;
  const LanguageModelReaderBase* model_ = nullptr;
  std::vector<const DecodingState*> states_;  // scratch of GetNStates
  std::unique_ptr<uint32_t[]> ids_;            // model order entries
  int order_ = 1;
  uint32_t sentence_start_id_ = 0xFFFFFFFFu;
  CombiningMode mode_ = proto::DecoderSetting::INTERPOLATION;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_NGRAM_VITERBI_DECODER_DELEGATE_H_
