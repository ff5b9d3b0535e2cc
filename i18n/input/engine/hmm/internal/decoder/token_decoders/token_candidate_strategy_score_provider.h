// TokenCandidateStrategyScoreProvider: a score by which token candidates
// are grouped before any other ordering; the composition gives the token
// candidates that repeat one of its own tokens a higher one.
//
//   class FirstTokens : public TokenCandidateStrategyScoreProvider {
//     float GetStrategyScore(const TokenEdge& edge) const override { ... }
//   };
//   // larger goes first in TokenCandidateComparator
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_CANDIDATE_STRATEGY_SCORE_PROVIDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_CANDIDATE_STRATEGY_SCORE_PROVIDER_H_

#include "i18n/input/engine/hmm/internal/edges/token_edge.h"

namespace i18n_input::engine::hmm {

class TokenCandidateStrategyScoreProvider {
 public:
  virtual ~TokenCandidateStrategyScoreProvider() = default;
  virtual float GetStrategyScore(const TokenEdge& edge) const = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_CANDIDATE_STRATEGY_SCORE_PROVIDER_H_
