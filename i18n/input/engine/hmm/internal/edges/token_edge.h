// TokenEdge: an edge of the token lattice, a dictionary (or unknown) token
// that covers a path of input edges; and the token lattice's order.
//
//   TokenEdge edge(value, value, /*confident=*/true, /*score=*/-2, /*ranking_score=*/-1,
//                  path_reference, /*start=*/0, /*end=*/2);
//   lib::lattice::PathEdgeCount(edge.input_path);  // input edges covered
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_EDGES_TOKEN_EDGE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_EDGES_TOKEN_EDGE_H_

#include <stdint.h>

#include <string>

#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/public/token_value.h"

namespace i18n_input::engine::hmm {

struct TokenEdge {
  TokenEdge() = default;
  // `input_path` is a packed path reference (lib::lattice::SavePath or
  // PackPathReference): a path the reference cannot name has no edge.
  TokenEdge(const TokenValue& v, const TokenValue& original, bool is_confident, float s,
            float ranking, uint32_t path, int16_t start, int16_t end)
      : TokenEdge(v, original, is_confident, /*is_corrected=*/false, /*edits=*/0, s, ranking, path,
                  start, end) {}
  // A correction token.
  TokenEdge(const TokenValue& v, const TokenValue& original, bool is_confident, bool is_corrected,
            int16_t edits, float s, float ranking, uint32_t path, int16_t start, int16_t end)
      : start_vertex(start),
        end_vertex(end),
        score(s),
        value(v),
        original_value(original),
        input_path(path),
        ranking_score(ranking),
        edit_distance(edits),
        confident(is_confident),
        corrected(is_corrected) {}

  // "id:... oid:... rs:... confident:T expanded:F category:7 language:26 joinable:F ".
  std::string DebugString() const;

  int16_t start_vertex = 0;
  int16_t end_vertex = 0;  // the token lattice files the edge under this vertex
  // First scores of the covered input edges plus the dictionary's score.
  float score = 0;
  TokenValue value;
  TokenValue original_value;  // before expansion
  uint32_t input_path = 0;    // offset in the bucket of end_vertex, and edge count
  // Second scores of the covered input edges.
  float ranking_score = 0;
  int16_t edit_distance = 0;
  bool confident = false;  // every covered input edge is confident
  bool corrected = false;  // made by the auto-corrector
};

// The token lattice's order: the higher ranking score, then the higher score.
struct RankingScoreFirstComparator {
  bool operator()(const TokenEdge& a, const TokenEdge& b) const {
    if (a.ranking_score != b.ranking_score) return a.ranking_score > b.ranking_score;
    return a.score > b.score;
  }
};

using TokenLattice = lib::lattice::Lattice<TokenEdge, RankingScoreFirstComparator, true>;

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_EDGES_TOKEN_EDGE_H_
