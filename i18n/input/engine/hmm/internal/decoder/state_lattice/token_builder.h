// TokenBuilder: makes the Token records the engine hands out, from a
// decoding state's token path, from one token edge, or from a bare range of
// the input lattice.
//
//   TokenBuilder builder(input_lattice, token_lattice, token_decoder /* token paths */,
//                        state_decoder /* state paths */, token_selections, dictionary);
//   std::vector<Token> tokens;
//   builder.GetTokensFromDecodingState(state, &tokens);  // forward order
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_BUILDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_BUILDER_H_

#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_selection_manager.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/token.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_path.h"

namespace i18n_input::engine::hmm {

class TokenDictionaryInterface;

class TokenBuilder {
 public:
  using TokenPathFactory = lib::lattice::LatticePathIteratorFactory<TokenEdge, InputLattice>;
  using StatePathFactory = lib::lattice::LatticePathIteratorFactory<DecodingState, TokenLattice>;

  // Keeps references to the input lattice, both path factories and the
  // selections (none owned, all must outlive the builder); the token lattice
  // and the dictionary are not kept.
  TokenBuilder(const InputLattice& input_lattice, const TokenLattice& token_lattice,
               const TokenPathFactory& token_paths, const StatePathFactory& state_paths,
               const TokenSelectionManager& token_selections,
               const TokenDictionaryInterface* token_dictionary);
  virtual ~TokenBuilder() = default;

  // Appends the tokens of the state's token path, in forward order.
  virtual void GetTokensFromDecodingState(const DecodingState& state,
                                          std::vector<Token>* tokens) const;
  virtual void GetTokenFromTokenEdge(const TokenEdge& edge, Token* token) const;
  // The token of the first input path that covers the range exactly; without
  // one the token has no input units. Leaves the token's values as they are.
  virtual void GetTokenFromRange(const lib::lattice::Range& range, Token* token) const;

  // The state's last token edge starts at `vertex` and matched its token in
  // full.
  bool ContainsSingleNonPrefixMatchedToken(int vertex, const DecodingState& state) const;
  // The same for the path's last state, when `vertex` lies in its range.
  bool ContainsSingleNonPrefixMatchedToken(int vertex,
                                           const lib::lattice::Path<DecodingState>& path) const;

 private:
  const InputLattice& input_lattice_;
  const TokenPathFactory& token_paths_;
  const StatePathFactory& state_paths_;
  const TokenSelectionManager& token_selections_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_BUILDER_H_
