// Best path scores per lattice vertex: from vertex 0 to it, and from it to
// the last vertex. The state decoders feed the first with every state they
// make; the token and state decoders feed the second; candidate ranking
// reads both.
//
//   LatticeBestPathFromStartRecorder from_start;
//   from_start.AddEdge(ScoredEdge(0, 2, -1.5f));
//   from_start.AddEdge(ScoredEdge(2, 5, -2.0f));
//   from_start.GetBestScoreFromStart(5);  // -3.5
//   from_start.GetBestScoreFromStart(3);  // -1.5: inherited by unreached vertices
//
//   LatticeBestPathToEndRecorder to_end(/*max_in_edge_num=*/8);
//   to_end.AddEdge(ScoredEdge(0, 3, -1.0f));
//   to_end.GetBestScoreToEnd(0);  // -1
//   to_end.GetBestScoreToEnd(3);  // 0
//
// Edges must arrive in order of non-decreasing end vertex; an edge that ends
// before the recorder's last vertex is refused with an error log.
#ifndef I18N_INPUT_ENGINE_HMM_LIB_LATTICE_LATTICE_BEST_PATH_RECORDER_H_
#define I18N_INPUT_ENGINE_HMM_LIB_LATTICE_LATTICE_BEST_PATH_RECORDER_H_

#include <stdint.h>

#include <vector>

#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/lib/lattice/scored_edge.h"

namespace i18n_input::engine::lib::lattice {

class LatticeBestPathFromStartRecorder {
 public:
  static constexpr float kMinScore = -10000000.0f;

  LatticeBestPathFromStartRecorder() : best_(1, 0.0f) {}

  void AddEdge(const ScoredEdge& edge);
  // Forgets vertices from v on; vertex 0 always stays.
  void ResetFrom(int v);
  // kMinScore beyond the recorded vertices.
  float GetBestScoreFromStart(int v) const;
  // Grows to v + 1 vertices, each new one inheriting the last score.
  void Expand(int v);

 private:
  std::vector<float> best_;
};

class LatticeBestPathToEndRecorder {
 public:
  static constexpr float kMinScore = -10000.0f;
  static constexpr int32_t kInvalidInEdgeIndex = -1;

  LatticeBestPathToEndRecorder() : LatticeBestPathToEndRecorder(0) {}
  explicit LatticeBestPathToEndRecorder(int max_in_edge_num);

  // Forgets every edge and bounds the in-edges kept per vertex by n.
  void ResetMaxInEdgeNum(int n);
  void AddEdge(const ScoredEdge& edge);
  void ResetFrom(int v);
  // kMinScore beyond the last vertex (and for negative vertices).
  float GetBestScoreToEnd(int v) const;

 private:
  // Which kept in-edge of the last vertex comes from each start.
  void IndexInEdgesOfLastVertex();

  mutable std::vector<float> best_to_end_;  // empty when stale
  std::vector<int32_t> in_edge_by_start_;
  Lattice<ScoredEdge, ScoredEdgeComparator, false> lattice_;
};

}  // namespace i18n_input::engine::lib::lattice

#endif  // I18N_INPUT_ENGINE_HMM_LIB_LATTICE_LATTICE_BEST_PATH_RECORDER_H_
