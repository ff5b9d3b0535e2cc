// TokenStringProvider: spells a token edge as the input text it covers, or,
// for a token typed as one normalized token input, as the dictionary's text
// of its value.
//
//   TokenStringProvider strings(decoder.get(), &token_dictionary);
//   strings.GetTokenEdgeString(edge);  // "ab" for a token over inputs a, b
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_STRING_PROVIDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_STRING_PROVIDER_H_

#include <string>

#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_string_provider_interface.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_path.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/token_value.h"

namespace i18n_input::engine::hmm {

class TokenStringProvider : public TokenStringProviderInterface {
 public:
  using TokenPathFactory = lib::lattice::LatticePathIteratorFactory<TokenEdge, InputLattice>;

  // Owns neither; the dictionary may be null.
  TokenStringProvider(const TokenPathFactory* token_paths,
                      const TokenDictionaryInterface* token_dictionary)
      : token_paths_(token_paths), token_dictionary_(token_dictionary) {}

  std::string GetTokenEdgeString(const TokenEdge& edge) const override;
  // The dictionary's text of the value, in reading order; false without a
  // dictionary or when it has none.
  bool GetTokenNormalizedString(const TokenValue& value, std::string* text) const;

 private:
  const TokenPathFactory* token_paths_;
  const TokenDictionaryInterface* token_dictionary_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_STRING_PROVIDER_H_
