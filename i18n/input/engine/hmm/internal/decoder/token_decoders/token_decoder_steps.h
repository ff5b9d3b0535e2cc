// Steps both token decoders take once a dictionary matched an input path:
// summing up the path's input edges, and offering each new token edge to
// the token selections, the expander and the vertex's batch.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_STEPS_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_STEPS_H_

#include <stdint.h>

#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_selection_manager.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"

namespace i18n_input::engine::hmm {

// What a token edge takes from the input edges of its path.
struct TokenPathSummary {
  float score_sum = 0;    // first scores
  float ranking_sum = 0;  // second scores
  bool confident = true;  // every edge is confident
  bool has_token_input = false;  // some edge is SOURCE_TOKEN_INPUT
  // The edge nearest the input start is no SOURCE_TOKEN_INPUT, or its
  // language is not 0.
  bool joinable = true;
  int32_t start_vertex = 0;  // of the edge nearest the input start
};

// Sums up `path` (the edge ending at the token's end first). False, with
// the summary unspecified, for an empty path or one naming an edge the
// lattice does not hold.
bool SummarizeTokenPath(const InputLattice& lattice, const std::vector<lib::lattice::EdgeStub>& path,
                        TokenPathSummary* summary);

// Whether a token may start at `vertex`: vertex 0, or a vertex of the
// token lattice that vertex 0 reaches.
inline bool TokenLatticeReaches(const TokenLattice& tokens, int vertex) {
  if (vertex < 0 || vertex > tokens.last_vertex()) return false;
  return vertex == 0 || tokens.bitmaps().IsReachable(0, static_cast<int16_t>(vertex));
}

// Checks a new token edge against the selections (when set), expands it and
// adds the result to the token lattice at once (paths with token input
// bypass the filters) or appends it to the vertex's `pending` batch.
// `Decoder` befriends this function for its protected base steps.
template <typename Decoder>
void OfferNewTokenEdge(Decoder& decoder, const TokenSelectionManager* selections,
                       const TokenEdge& edge, bool add_at_once, std::vector<TokenEdge>* expanded,
                       std::vector<TokenEdge>* pending) {
  if (selections != nullptr && !selections->IsTokenEdgeCompatible(edge)) return;
  if (!decoder.ExpandTokenEdgeToVector(edge, expanded)) return;
  if (add_at_once) {
    for (const TokenEdge& e : *expanded) decoder.AddTokenEdgeToLattice(e);
  } else {
    pending->insert(pending->end(), expanded->begin(), expanded->end());
  }
}

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_STEPS_H_
