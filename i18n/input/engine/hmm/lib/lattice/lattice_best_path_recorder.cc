/*
 * Keeps best path sums in two directions. The from-start recorder settles scores as edges arrive,
 * reading the stored score of each edge's start. The to-end recorder keeps the edges in a lattice
 * and computes on demand: a change empties best_to_end_, and the next valid query refills the
 * whole table in one backward sweep. Its in_edge_by_start_ table must be rebuilt when the kept
 * edges of the last vertex may have shifted.
 */
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"

#include <algorithm>

#include "absl/log/log.h"

namespace i18n_input::engine::lib::lattice {

void LatticeBestPathFromStartRecorder::AddEdge(const ScoredEdge& edge) {
  const int s = edge.start_vertex;
  const int t = edge.end_vertex;
  const int last = static_cast<int>(best_.size()) - 1;
  if (t < last) {
    LOG(ERROR) << "Can't add edge end_vertex_index " << t << " smaller than " << last;
    return;
  }
  if (s < 0 || s >= t) {
    LOG(ERROR) << "Can't add edge start_vertex_index " << s << " not below end_vertex_index " << t;
    return;
  }
  if (t > last) {
    // Skipped vertices inherit the last score, while t starts at kMinScore so that its first edge
    // can raise it. With vertex 2 last at -1.5, the edge 2->5 at -2 leaves 3 and 4 at -1.5 and
    // puts 5 at -3.5.
    best_.resize(t, best_.back());
    best_.resize(t + 1, kMinScore);
  }
  best_[t] = std::max(best_[t], best_[s] + edge.score);
}

void LatticeBestPathFromStartRecorder::ResetFrom(int v) {
  if (v < 0 || static_cast<size_t>(v) >= best_.size()) return;
  // Keeping vertex 0 means best_ is never empty, which the calls to best_.back() rely on.
  best_.resize(std::max(v, 1));
}

float LatticeBestPathFromStartRecorder::GetBestScoreFromStart(int v) const {
  if (v < 0 || static_cast<size_t>(v) >= best_.size()) return kMinScore;
  return best_[v];
}

void LatticeBestPathFromStartRecorder::Expand(int v) {
  if (v < 0 || static_cast<size_t>(v) < best_.size()) return;
  best_.resize(v + 1, best_.back());
}

LatticeBestPathToEndRecorder::LatticeBestPathToEndRecorder(int max_in_edge_num) {
  lattice_.set_max_in_edge_num(max_in_edge_num);
}

void LatticeBestPathToEndRecorder::ResetMaxInEdgeNum(int n) {
  // The reset comes first because a new capacity does not reach containers that already exist.
  lattice_.ResetFrom(0);
  lattice_.set_max_in_edge_num(n);
  in_edge_by_start_.clear();
  best_to_end_.clear();
}

void LatticeBestPathToEndRecorder::AddEdge(const ScoredEdge& edge) {
  const int last = lattice_.last_vertex();
  if (edge.end_vertex == last && edge.start_vertex >= 0 &&
      static_cast<size_t>(edge.start_vertex) < in_edge_by_start_.size() &&
      in_edge_by_start_[edge.start_vertex] != kInvalidInEdgeIndex) {
    // Repeated edges into the last vertex merge into the one kept edge of
    // their start: only the best score per vertex is ever read.
    ScoredEdge* kept = lattice_.mutable_in_edge_at(last, in_edge_by_start_[edge.start_vertex]);
    if (kept != nullptr) {
      kept->score = std::max(kept->score, edge.score);
      best_to_end_.clear();
      return;
    }
  }
  if (edge.end_vertex < last) {
    LOG(ERROR) << "Can't add edge end_vertex_index equals to " << edge.end_vertex
               << " smaller than " << last;
    return;
  }
  if (!lattice_.AddEdge(edge)) return;
  // The kept in-edges of the end vertex may have moved (the container
  // reorders itself when full, and may have dropped an edge): index them
  // again rather than trust a position.
  IndexInEdgesOfLastVertex();
  best_to_end_.clear();
}

void LatticeBestPathToEndRecorder::IndexInEdgesOfLastVertex() {
  const int last = lattice_.last_vertex();
  in_edge_by_start_.assign(last + 1, kInvalidInEdgeIndex);
  if (last == 0) return;
  const size_t n = lattice_.in_edge_size(last);
  for (size_t i = 0; i < n; ++i) {
    in_edge_by_start_[lattice_.in_edge_at(last, i).start_vertex] = static_cast<int32_t>(i);
  }
}

void LatticeBestPathToEndRecorder::ResetFrom(int v) {
  if (v < 0 || v > lattice_.last_vertex()) return;
  lattice_.ResetFrom(static_cast<int16_t>(v));
  best_to_end_.clear();
  // An earlier vertex may now be last, and repeats of its kept edges can merge only once they are
  // indexed.
  IndexInEdgesOfLastVertex();
}

float LatticeBestPathToEndRecorder::GetBestScoreToEnd(int v) const {
  const int last = lattice_.last_vertex();
  if (v < 0 || v > last) return kMinScore;
  if (best_to_end_.empty()) {
    best_to_end_.assign(last + 1, kMinScore);
    best_to_end_[last] = 0;
    // Going downwards makes the score of u final before its in-edges use it, since edges out of u
    // end higher. For 0->1 at -1, 1->2 at -2 and 0->2 at -5, u = 2 gives vertex 0 the score -5,
    // then u = 1 raises it to -3.
    for (int u = last; u >= 1; --u) {
      const size_t n = lattice_.in_edge_size(u);
      for (size_t i = 0; i < n; ++i) {
        const ScoredEdge& e = lattice_.in_edge_at(u, i);
        best_to_end_[e.start_vertex] =
            std::max(best_to_end_[e.start_vertex], best_to_end_[u] + e.score);
      }
    }
  }
  return best_to_end_[v];
}

}  // namespace i18n_input::engine::lib::lattice
