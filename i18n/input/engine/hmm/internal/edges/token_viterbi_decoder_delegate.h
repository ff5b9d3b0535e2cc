// TokenViterbiDecoderDelegate: scores a Viterbi search over token states
// (the token-level search of the pinyin correction model) by each token's
// own score plus the n-gram score of its word after the words before it.
//
//   TokenViterbiDecoderDelegate delegate(/*beam_width=*/20);
//   delegate.set_model(lm);  // not owned; without one every extension scores -100
//   lib::viterbi::ViterbiDecoder<TokenState> decoder;
//   decoder.Initialize(options, &delegate);
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_EDGES_TOKEN_VITERBI_DECODER_DELEGATE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_EDGES_TOKEN_VITERBI_DECODER_DELEGATE_H_

#include <stdint.h>

#include <vector>

#include "i18n/input/engine/lib/viterbi/viterbi_decoder.h"
#include "i18n/input/engine/lm/lm_base.h"

namespace i18n_input::engine::hmm {

// A token hypothesis between two input-lattice vertices.
struct TokenState {
  uint32_t word_id = 0;  // a language-model word id
  float score = 0;
  int32_t start_vertex = 0;
  int32_t end_vertex = 0;
};

class TokenViterbiDecoderDelegate : public lib::viterbi::ViterbiDecoderDelegate<TokenState> {
 public:
  // Extensions without a model score this.
  static constexpr float kNoModelScore = -100.0f;

  explicit TokenViterbiDecoderDelegate(int beam_width) : beam_width_(beam_width) {}
  ~TokenViterbiDecoderDelegate() override = default;

  void set_model(const LMBase* model) { model_ = model; }
  const LMBase* model() const { return model_; }

  // The state's score plus the model's score of the words of the query's
  // states, oldest first (no sentence start in front).
  float GetHmmScore(const lib::viterbi::NGram<TokenState>& ngram, uint64_t* history,
                    uint64_t* context) override;
  int GetBeamWidth(int /*vertex*/) override { return beam_width_; }
  bool PrecheckNGram(const lib::viterbi::NGram<TokenState>& /*ngram*/) override { return true; }
  uint64_t SentenceStartHistory() override { return 0; }
  bool IsHistorySupported() override { return false; }
  int GetNgramOrder() override;
  bool IsFinalState(const TokenState* /*state*/) override { return false; }

 private:
  const LMBase* model_ = nullptr;
  int beam_width_;
  std::vector<const TokenState*> states_;
  std::vector<uint32_t> ids_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_EDGES_TOKEN_VITERBI_DECODER_DELEGATE_H_
