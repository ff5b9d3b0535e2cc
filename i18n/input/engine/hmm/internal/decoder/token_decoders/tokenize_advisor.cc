/*
 * Keeps the cheapest known special cost per vertex, which AddToken lowers and AdviceAddToken
 * compares against without changing anything. The cost at the start vertex is read when a token is
 * added, so tokens ending there must be added first.
 */
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/tokenize_advisor.h"

#include <algorithm>

namespace i18n_input::engine::hmm {

int32_t LeastSpecialTypeTokenizeAdvisor::GetSpecialTokenCount(int vertex) const {
  if (vertex >= 0 && static_cast<size_t>(vertex) < counts_.size() && counts_[vertex] != kMaxNum) {
    return counts_[vertex];
  }
  return vertex + 1;
}

int32_t LeastSpecialTypeTokenizeAdvisor::CostThrough(uint64_t token_id, int16_t start,
                                                     int32_t weight) const {
  const bool special = is_special_(static_cast<uint32_t>(token_id));
  return GetSpecialTokenCount(start) + (special ? weight : 0);
}

int32_t LeastSpecialTypeTokenizeAdvisor::AdviceAddToken(uint64_t token_id, int16_t start,
                                                        int16_t end, int32_t weight) const {
  // With vertex 3 unreached, a special token from 0 of weight 3 gives 4 - 3 = 1.
  return GetSpecialTokenCount(end) - CostThrough(token_id, start, weight);
}

bool LeastSpecialTypeTokenizeAdvisor::AddToken(uint64_t token_id, int16_t start, int16_t end,
                                               int32_t weight) {
  if (end < 0) return true;
  if (counts_.size() < static_cast<size_t>(end) + 1) counts_.resize(end + 1, kMaxNum);
  counts_[end] = std::min(counts_[end], CostThrough(token_id, start, weight));
  return true;
}

void LeastSpecialTypeTokenizeAdvisor::ResetFrom(int16_t vertex) {
  // The resize may also grow the table; the added vertices still read as unreached.
  counts_.resize(std::max<int>(vertex, 1), kMaxNum);
}

}  // namespace i18n_input::engine::hmm
