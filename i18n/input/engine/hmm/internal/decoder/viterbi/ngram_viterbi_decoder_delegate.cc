/*
 * Turns each Viterbi extension into one log score by combining what the state carries with a
 * language model's score. The model and the decoder setting arrive through separate setters, which
 * leave behind the order, the precomputed logs and the scratch buffers that GetHmmScore then
 * reads. PrecheckNGram asks the model whether the extending word's id is valid, while the beam
 * width depends only on the vertex and the setting. GetHmmScore writes into the shared buffers, so
 * one delegate must not score on two threads at once.
 */
#include "i18n/input/engine/hmm/internal/decoder/viterbi/ngram_viterbi_decoder_delegate.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "absl/log/log.h"
#include "i18n/input/engine/hmm/internal/storage/generation/word_score_interpolator.h"

namespace i18n_input::engine::hmm {

void NGramViterbiDecoderDelegate::SetNGramModelReader(const LanguageModelReaderBase* model) {
  model_ = model;
  if (model_ != nullptr) {
    order_ = std::max(model_->StoredMaxOrder(), 1);
    states_.resize(order_);
    ids_ = std::make_unique<uint32_t[]>(order_);
    sentence_start_id_ = model_->SentenceStartID();
  } else {
    order_ = 1;
  }
  // The quota needs both the model and the mode, so each setter recomputes it and the two may be
  // called in either order.
  if (mode_ == proto::DecoderSetting::FALLBACK) ResetFallbackUnigramQuota();
}

void NGramViterbiDecoderDelegate::ResetDecoderSetting(const proto::DecoderSetting& setting) {
  mode_ = setting.lm_score_combining_mode();
  beam_width_ = setting.ngram_beam_width();
  weight_ = setting.lm_interpolation_weight();
  switch (mode_) {
    case proto::DecoderSetting::FALLBACK:
      ResetFallbackUnigramQuota();
      break;
    case proto::DecoderSetting::INTERPOLATION: {
      const double w = weight_;
      // A weight of exactly 0 or 1 would make one of the logs below minus infinity, and a weight
      // beyond them would give NaN.
      if (w < 0.0001) {
        weight_ = kMinWeight;
      } else if (w > 0.9999) {
        weight_ = kMaxWeight;
      }
      log_weight_or_quota_ = static_cast<float>(std::log(static_cast<double>(weight_)));
      log_one_minus_weight_ = static_cast<float>(std::log(1.0 - static_cast<double>(weight_)));
      break;
    }
    default:
      LOG(ERROR) << "Unknown LM score combining mode: " << static_cast<int>(mode_);
      break;
  }
}

void NGramViterbiDecoderDelegate::ResetFallbackUnigramQuota() {
  if (mode_ != proto::DecoderSetting::FALLBACK || model_ == nullptr) return;
  const uint32_t unk = model_->UnkID();
  const float unigram = model_->IsHistorySupported()
                            ? model_->Lookup(model_->NullHistory(), unk, nullptr, nullptr)
                            : model_->LookupNGram(&unk, 1, nullptr, nullptr);
  // Adding the negated unigram to a score that contains it cancels it: a unigram of -15.69 gives a
  // quota of 15.69.
  log_weight_or_quota_ = -unigram;
  weight_ = static_cast<float>(std::exp(-static_cast<double>(unigram)));
  log_one_minus_weight_ = 0;
}

float NGramViterbiDecoderDelegate::GetHmmScore(const DecodingNGram& ngram, uint64_t* history,
                                               uint64_t* /*context*/) {
  const DecodingState& s = *ngram.node->state;
  if (model_ == nullptr) return s.channel_score + s.word_score;
  float lm;
  if (history != nullptr) {
    lm = model_->Lookup(ngram.history, s.payload_id, history, nullptr);
  } else {
    ngram.GetNStates(&states_);
    // The newest order_ states, oldest first; a query longer than the
    // model's order (a contextual delegate's window) loses its oldest states.
    const int skip = static_cast<int>(states_.size()) - order_;
    for (int i = 0; i < order_; ++i) {
      const int j = i + skip;
      // With fewer states than order_, skip is negative and the leading slots become sentence
      // starts: order 3 with 2 states gives skip -1, so i = 0 reads j = -1.
      const DecodingState* state = j >= 0 ? states_[j] : nullptr;
      ids_[i] = state == nullptr ? sentence_start_id_ : state->payload_id;
    }
    lm = model_->LookupNGram(ids_.get(), order_, nullptr, nullptr);
  }
  switch (mode_) {
    case proto::DecoderSetting::FALLBACK:
      // For a backoff of -0.63, a unigram of -15.69 and a word score of -7, lm goes from -16.31 to
      // -7.63.
      if (s.payload_id == model_->UnkID()) lm += log_weight_or_quota_ + s.word_score;
      break;
    case proto::DecoderSetting::INTERPOLATION:
      // The fast tables' log-sum; the absent third term adds nothing.
      lm = FastLogSpaceAdd(s.word_score + log_weight_or_quota_, lm + log_one_minus_weight_,
                           -std::numeric_limits<float>::infinity());
      break;
    default:
      LOG(ERROR) << "Unknown LM score combining mode: " << static_cast<int>(mode_);
      lm = 0;
      break;
  }
  return s.score_offset + s.channel_score + lm;
}

int NGramViterbiDecoderDelegate::GetBeamWidth(int vertex) {
  if (vertex < 2) return beam_width_;
  // The cast truncates: a width of 77 gives 77 * 0.4 = 30.8, hence 30, at vertex 2.
  return static_cast<int>(beam_width_ * (0.6 / vertex + 0.1));
}

bool NGramViterbiDecoderDelegate::PrecheckNGram(const DecodingNGram& ngram) {
  return model_ == nullptr || model_->IsValidWordId(ngram.node->state->payload_id);
}

uint64_t NGramViterbiDecoderDelegate::SentenceStartHistory() {
  return model_ != nullptr ? model_->SentenceStartHistory() : 0;
}

bool NGramViterbiDecoderDelegate::IsHistorySupported() {
  return model_ != nullptr && model_->IsHistorySupported();
}

int NGramViterbiDecoderDelegate::GetNgramOrder() { return order_; }

bool NGramViterbiDecoderDelegate::IsFinalState(const DecodingState* state) {
  return state->IsAutoCompletion();
}

}  // namespace i18n_input::engine::hmm
