// ScoredEdge: the lattice edge of the best-path recorders, a span and a
// score (higher is better); ScoredEdgeComparator ranks any edge with a
// `score` member, best first (the recorders' and the input lattice's order).
#ifndef I18N_INPUT_ENGINE_HMM_LIB_LATTICE_SCORED_EDGE_H_
#define I18N_INPUT_ENGINE_HMM_LIB_LATTICE_SCORED_EDGE_H_

#include <stdint.h>

namespace i18n_input::engine::lib::lattice {

struct ScoredEdge {
  ScoredEdge() = default;
  ScoredEdge(int16_t start, int16_t end, float s)
      : start_vertex(start), end_vertex(end), score(s) {}

  int16_t start_vertex = 0;
  int16_t end_vertex = 0;
  float score = 0;
};

struct ScoredEdgeComparator {
  template <typename Edge>
  bool operator()(const Edge& a, const Edge& b) const {
    return a.score > b.score;
  }
};

}  // namespace i18n_input::engine::lib::lattice

#endif  // I18N_INPUT_ENGINE_HMM_LIB_LATTICE_SCORED_EDGE_H_
