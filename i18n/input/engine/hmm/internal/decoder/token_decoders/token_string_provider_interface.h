// TokenStringProviderInterface: spells a token edge as text, for selections
// made by text and for ordering and grouping token candidates.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_STRING_PROVIDER_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_STRING_PROVIDER_INTERFACE_H_

#include <string>

#include "i18n/input/engine/hmm/internal/edges/token_edge.h"

namespace i18n_input::engine::hmm {

class TokenStringProviderInterface {
 public:
  virtual ~TokenStringProviderInterface() = default;
  virtual std::string GetTokenEdgeString(const TokenEdge& edge) const = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_STRING_PROVIDER_INTERFACE_H_
