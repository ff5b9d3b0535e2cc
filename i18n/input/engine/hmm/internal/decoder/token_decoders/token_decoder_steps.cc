/*
 * Folds an input path, walked from the token's end back to its start, into sums of scores and
 * flags for the new token edge.
 */
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_decoder_steps.h"

#include <stddef.h>

namespace i18n_input::engine::hmm {

bool SummarizeTokenPath(const InputLattice& lattice, const std::vector<lib::lattice::EdgeStub>& path,
                        TokenPathSummary* summary) {
  if (path.empty()) return false;
  *summary = TokenPathSummary();
  const InputEdge* first = nullptr;
  for (const lib::lattice::EdgeStub& stub : path) {
    if (stub.vertex < 0 || stub.index >= lattice.in_edge_size(stub.vertex)) return false;
    const InputEdge& edge = lattice.in_edge_at(stub.vertex, stub.index);
    summary->score_sum += edge.score;
    summary->ranking_sum += edge.second_score;
    summary->confident = summary->confident && edge.confident;
    summary->has_token_input = summary->has_token_input || edge.input_type == SOURCE_TOKEN_INPUT;
    // Overwritten on each turn, so it ends as the path's last stub, the edge nearest the input
    // start; the empty check above keeps it non-null.
    first = &edge;
  }
  summary->start_vertex = first->start_vertex;
  summary->joinable = first->input_type != SOURCE_TOKEN_INPUT || first->language != 0;
  return true;
}

}  // namespace i18n_input::engine::hmm
