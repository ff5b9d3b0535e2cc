/*
 * Stores, per vertex, one bit for each lower vertex that has an edge to it or reaches it, so a
 * query tests a single bit. AddEdge copies the start vertex's reachability at that moment and
 * later additions are not passed on, so edges into a vertex must be added before edges out of it.
 */
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"

#include <algorithm>

namespace i18n_input::engine::lib::lattice {

void VertexBits::Grow(size_t n) {
  if (n <= size_) return;
  // Rounds up to whole words: 65 bits take two.
  words_.resize((n + 63) / 64, 0);
  size_ = n;
}

void VertexBits::OrWith(const VertexBits& other) {
  for (size_t w = 0; w < other.words_.size(); ++w) words_[w] |= other.words_[w];
}

void VertexConnectivityBitmaps::AddEdge(int16_t s, int16_t t) {
  if (smallest_start_.size() < static_cast<size_t>(t) + 1) {
    smallest_start_.resize(t + 1, kMaxVertexIndex);
  }
  smallest_start_[t] = std::min(smallest_start_[t], s);
  if (static_cast<size_t>(t) < direct_edges_.size() && direct_edges_[t].Get(s)) return;

  // The resize comes before the reference is taken, as it may move the elements.
  if (reachability_.size() < static_cast<size_t>(t) + 1) reachability_.resize(t + 1);
  VertexBits& reach = reachability_[t];
  reach.Grow(t);
  // t is reached from everything that reaches s (s < t, so s's bits fit).
  reach.OrWith(reachability_[s]);
  reach.Set(s);

  if (direct_edges_.size() < static_cast<size_t>(t) + 1) direct_edges_.resize(t + 1);
  direct_edges_[t].Grow(t);
  direct_edges_[t].Set(s);
}

bool VertexConnectivityBitmaps::HasEdge(int16_t start, int16_t end) const {
  if (start < 0 || start >= end || static_cast<size_t>(end) >= direct_edges_.size()) return false;
  return direct_edges_[end].Get(start);
}

bool VertexConnectivityBitmaps::IsReachable(int16_t from, int16_t to) const {
  if (from < 0 || from > to || static_cast<size_t>(to) >= reachability_.size()) return false;
  // A vertex within the table reaches itself, even with no bits set.
  if (from == to) return true;
  return reachability_[to].Get(from);
}

int16_t VertexConnectivityBitmaps::SmallestStartVertex(int16_t v) const {
  if (v < 0 || static_cast<size_t>(v) >= smallest_start_.size()) return kMaxVertexIndex;
  return smallest_start_[v];
}

void VertexConnectivityBitmaps::ResetFrom(int16_t v) {
  // A negative v counts as 0 and forgets everything.
  const size_t n = std::max<int16_t>(v, 0);
  if (reachability_.size() > n) reachability_.resize(n);
  if (direct_edges_.size() > n) direct_edges_.resize(n);
  if (smallest_start_.size() > n) smallest_start_.resize(n);
}

void VertexConnectivityBitmaps::Compact(int16_t a, int16_t b) {
  if (reachability_.empty()) return;
  const int last = static_cast<int>(reachability_.size()) - 1;
  // With a = 2, b = 5 and last = 9, vertices 3 to 5 are examined. The sum is an int, so b = 32767
  // does not overflow.
  const int h = std::min(b + 1, last);
  for (int i = std::max(a + 1, 0); i < h; ++i) {
    if (IsReachable(i, last)) continue;
    // Entries are emptied, not erased, so higher vertices keep their indices.
    reachability_[i].Clear();
    if (static_cast<size_t>(i) < direct_edges_.size()) direct_edges_[i].Clear();
    if (static_cast<size_t>(i) < smallest_start_.size()) smallest_start_[i] = kMaxVertexIndex;
  }
}

}  // namespace i18n_input::engine::lib::lattice
