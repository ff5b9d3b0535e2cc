/*
 * Turns the states of an n-gram query into word ids for one model look-up. The member vectors are
 * scratch space overwritten by each scored call, so concurrent searches need separate delegates.
 */
#include "i18n/input/engine/hmm/internal/edges/token_viterbi_decoder_delegate.h"

#include <algorithm>

namespace i18n_input::engine::hmm {

float TokenViterbiDecoderDelegate::GetHmmScore(const lib::viterbi::NGram<TokenState>& ngram,
                                               uint64_t* /*history*/, uint64_t* /*context*/) {
  if (model_ == nullptr) return kNoModelScore;
  ngram.GetNStates(&states_);
  ids_.clear();
  for (const TokenState* state : states_) {
    // Null states are skipped, so the model may get fewer ids than the query has states.
    if (state != nullptr) ids_.push_back(state->word_id);
  }
  return ngram.node->state->score +
         model_->LookupNGram(ids_.data(), static_cast<int>(ids_.size()), nullptr, nullptr);
}

int TokenViterbiDecoderDelegate::GetNgramOrder() {
  return model_ != nullptr ? std::max(model_->StoredMaxOrder(), 1) : 1;
}

}  // namespace i18n_input::engine::hmm
