/*
 * Adds polyphone rescoring to the base n-gram score. An extension gathers its newest nodes into a
 * window, queries the dictionary for the polyphones in it and stores what was found under the end
 * vertex. The context value leads later extensions back to those records, which is how a
 * polyphone's running mean survives while it moves towards the old end of the window. Bit 0 has to
 * be prepared before scoring, because it decides which nodes are queried. The scoring methods
 * share scratch members, so one delegate cannot score two extensions at once.
 */
#include "i18n/input/engine/hmm/internal/decoder/viterbi/contextual_ngram_viterbi_decoder_delegate.h"

#include <algorithm>
#include <limits>

#include "i18n/input/engine/hmm/internal/decoder/state_lattice/token_builder.h"
#include "i18n/input/engine/hmm/public/token_utils.h"

namespace i18n_input::engine::hmm {

ContextualNGramViterbiDecoderDelegate::ContextualNGramViterbiDecoderDelegate()
    : context_scores_(1, std::vector<ContextScoreInfoList>(1)) {}

float ContextualNGramViterbiDecoderDelegate::GetHmmScore(const DecodingNGram& ngram,
                                                         uint64_t* history, uint64_t* context) {
  const float base = NGramViterbiDecoderDelegate::GetHmmScore(ngram, history, context);
  list_.clear();
  const float adjust = CalculateTotalAccumulateAdjustScore(ngram, &list_);
  // With no records the context stays as it is; otherwise only its polyphone bit is carried into
  // the new value.
  if (!list_.empty()) {
    *context = AddContextScoreInfos(ngram.node->state->end_vertex, *context & 1, list_);
  }
  return base + adjust;
}

int ContextualNGramViterbiDecoderDelegate::GetNgramOrder() {
  // The polyphone lookup asks for as many nodes as the dictionary's window, even when the model
  // needs fewer.
  const int model_order = NGramViterbiDecoderDelegate::GetNgramOrder();
  return dictionary_ != nullptr ? std::max(model_order, dictionary_->GetNgramOrder())
                                : model_order;
}

void ContextualNGramViterbiDecoderDelegate::ResetFrom(int vertex) {
  // Contexts of dropped vertices must not be used once these are filled again: an old index could
  // then locate a new list.
  const size_t keep = static_cast<size_t>(std::max(vertex, 1));
  if (context_scores_.size() > keep) context_scores_.resize(keep);
  // The first list of vertex 0 is the empty one that unscored nodes locate.
  if (vertex <= 0) context_scores_[0].resize(1);
}

void ContextualNGramViterbiDecoderDelegate::PrepareContext(const DecodingState* state,
                                                           uint64_t* context) {
  *context = IsPolyphoneState(state) ? 1 : 0;
}

bool ContextualNGramViterbiDecoderDelegate::IsPolyphoneState(const DecodingState* state) const {
  return dictionary_ != nullptr && state != nullptr &&
         dictionary_->IsPolyphoneCharacter(static_cast<int>(state->payload_id));
}

std::pair<int, std::string> ContextualNGramViterbiDecoderDelegate::GetPolyphoneIdAndToken(
    const DecodingNode* node) const {
  std::pair<int, std::string> out(static_cast<int>(node->state->payload_id), std::string());
  if ((node->context & 1) != 0) {
    if (const Token* token = GetFirstToken(*node->state)) out.second = token->GetString(false);
  }
  return out;
}

const ContextScoreInfoList& ContextualNGramViterbiDecoderDelegate::GetContextScoreInfos(
    const DecodingNode* node) const {
  // The shared empty list is never deleted, so a reference to it stays valid at exit.
  static const ContextScoreInfoList* const kNoContextScores = new ContextScoreInfoList();
  const uint64_t location = GetContextLocation(node->context);
  const uint64_t index = location >> 32;
  const uint64_t vertex = location & 0xFFFFFFFFu;
  if (vertex >= context_scores_.size() || index >= context_scores_[vertex].size()) {
    return *kNoContextScores;
  }
  return context_scores_[vertex][index];
}

uint64_t ContextualNGramViterbiDecoderDelegate::AddContextScoreInfos(
    int vertex, uint64_t polyphone_bit, const ContextScoreInfoList& list) {
  if (vertex < 0) return polyphone_bit & 1;
  if (context_scores_.size() <= static_cast<size_t>(vertex)) context_scores_.resize(vertex + 1);
  std::vector<ContextScoreInfoList>& lists = context_scores_[vertex];
  lists.push_back(list);
  // The second list under vertex 2 with the polyphone bit clear gives 1 << 32 | 4.
  return static_cast<uint64_t>(lists.size() - 1) << 32 | static_cast<uint64_t>(vertex) << 1 |
         (polyphone_bit & 1);
}

bool ContextualNGramViterbiDecoderDelegate::IsValidQuery(const std::vector<int>& ids,
                                                         int n) const {
  return dictionary_ != nullptr && n >= 2 && static_cast<size_t>(n) <= ids.size() &&
         ids[n - 2] != dictionary_->BeginOfSentence();
}

const Token* ContextualNGramViterbiDecoderDelegate::GetFirstToken(
    const DecodingState& state) const {
  if (token_builder_ == nullptr) return nullptr;
  token_scratch_.clear();
  token_builder_->GetTokensFromDecodingState(state, &token_scratch_);
  return token_scratch_.empty() ? nullptr : &token_scratch_.front();
}

float ContextualNGramViterbiDecoderDelegate::CalculateTotalAccumulateAdjustScore(
    const DecodingNGram& ngram, ContextScoreInfoList* list) {
  if (list == nullptr || dictionary_ == nullptr) return 0;
  const int window = dictionary_->GetNgramOrder();
  const int found = ngram.GetNNodes(window, &nodes_);
  if (found <= 1) return 0;
  const int begin = dictionary_->BeginOfSentence();
  // The found nodes are taken to sit at the end of nodes_: with a window of 3 and 2 found, first
  // is 1 and slot 0 keeps the sentence start.
  const int first = window - found;
  ids_.assign(window, begin);
  tokens_.resize(window);
  for (int k = 0; k < window; ++k) {
    tokens_[k].clear();
    if (k < first) continue;
    auto [id, token] = GetPolyphoneIdAndToken(nodes_[k]);
    ids_[k] = id;
    tokens_[k] = std::move(token);
  }
  float sum = 0;
  for (int k = first; k < window; ++k) {
    const DecodingNode* node = nodes_[k];
    if ((node->context & 1) == 0) continue;
    const float channel = node->state->channel_score;
    // A fresh copy per polyphone, since the search below overwrites older words with the sentence
    // start.
    query_ids_ = ids_;
    float score = 0;
    int context_length = -1;
    if (window > 1 && IsValidQuery(query_ids_, window)) {
      if (dictionary_->GetGenerationScore(ids_[k], tokens_[k], k, channel, query_ids_, &score)) {
        context_length = found - 1;
      } else {
        // Shorter contexts: forget the oldest words one by one, as long as a
        // word before the newest remains.
        for (int t = 0; first + t < k; ++t) {
          query_ids_[first + t] = begin;
          if (!IsValidQuery(query_ids_, window)) break;
          if (dictionary_->GetGenerationScore(ids_[k], tokens_[k], k, channel, query_ids_,
                                              &score)) {
            // Of the found - 1 preceding words, t + 1 have been forgotten: 3 found and t = 0 leave
            // a context of 1.
            context_length = found - t - 2;
            break;
          }
        }
      }
    }
    if (context_length < 0) continue;
    ContextScoreInfo& record = list->emplace_back();
    record.context_length = context_length;
    record.score = score;
    record.offset = k - window + 1;
    sum += CalculateAccumulateAdjustScore(first, k, &record, channel);
  }
  return sum;
}

// Take a window of 3 and a polyphone scored -0.1 as the newest word, then -0.5 as the middle word,
// both with context length 1. The earlier record starts at 1 - 1 = 0 and the new one at 2 - 1 = 1,
// so both count, each with weight 2. The mean is -0.3 and the returned change is -0.3 - (-0.1) =
// -0.2.
float ContextualNGramViterbiDecoderDelegate::CalculateAccumulateAdjustScore(
    int window_first, int k, ContextScoreInfo* record, float channel_score) {
  const int window = static_cast<int>(nodes_.size());
  records_.clear();
  // A record of an older node names the polyphone by its offset from that
  // node, which is the newest word of its own window.
  for (int i = std::max(k, window_first); i < window - 1; ++i) {
    if (nodes_[i] == nullptr) continue;
    for (const ContextScoreInfo& r : GetContextScoreInfos(nodes_[i])) {
      if (r.offset + i == k) {
        records_.emplace_back(i - r.context_length, r);
        break;
      }
    }
  }
  records_.emplace_back(window - 1 - record->context_length, *record);
  // The first record of a polyphone takes the place of its channel score; later ones only move the
  // mean.
  if (records_.size() == 1) {
    record->accumulated_score = record->score;
    return record->score - channel_score;
  }
  // From the newest back, each record reaching further back than the last
  // one taken, weighed by its context length + 1.
  double weighted = 0;
  double weights = 0;
  int last_start = std::numeric_limits<int>::max();
  for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
    // A record starting no earlier than the last one taken reaches no older word, so it is left
    // out.
    if (it->first >= last_start) continue;
    const double weight = it->second.context_length + 1;
    weighted += weight * it->second.score;
    weights += weight;
    last_start = it->first;
  }
  const float accumulated = static_cast<float>(weighted / weights);
  record->accumulated_score = accumulated;
  // The entry before the last is the most recent earlier record; its mean is already in the path's
  // score, so only the difference is added.
  return accumulated - records_[records_.size() - 2].second.accumulated_score;
}

bool ContextualRt13nViterbiDecoderDelegate::IsPolyphoneState(const DecodingState* state) const {
  if (state == nullptr || dictionary() == nullptr) return false;
  const Token* token = GetFirstToken(*state);
  return token != nullptr &&
         dictionary()->IsPolyphoneCharacter(
             static_cast<int>(token_utils::GetIndex(token->value.token_id())));
}

// The id is read for every node, polyphone or not, because the neighbours' ids make up the query's
// context.
std::pair<int, std::string> ContextualRt13nViterbiDecoderDelegate::GetPolyphoneIdAndToken(
    const DecodingNode* node) const {
  const Token* token = GetFirstToken(*node->state);
  std::pair<int, std::string> out(
      token != nullptr ? static_cast<int>(token_utils::GetIndex(token->value.token_id())) : -1,
      std::string());
  if ((node->context & 1) != 0) node->state->GetWord(&out.second);
  return out;
}

}  // namespace i18n_input::engine::hmm
