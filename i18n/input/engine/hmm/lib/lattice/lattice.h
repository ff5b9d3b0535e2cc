// Lattice: the directed acyclic graph over numbered positions that every
// stage of the input-method engine works on. Each vertex keeps only its best
// in-edges (a TopNVector under the lattice's comparator), and connectivity
// bitmaps answer "is there an edge u->v" and "can v be reached from u" in
// constant time.
//
//   Lattice<MyEdge, MyEdgeComparator> lattice;
//   lattice.set_max_in_edge_num(8);
//   lattice.AddEdge(MyEdge{0, 2, ...});
//   lattice.AddEdge(MyEdge{2, 5, ...});
//   lattice.bitmaps().IsReachable(0, 5);  // true
//   lattice.bitmaps().HasEdge(0, 5);      // false
//   lattice.vertex_size();                // 6
//
// The edge type begins with `int16_t start_vertex` and `int16_t end_vertex`;
// Compare(a, b) is true when a is the better edge. Vertex indices are signed
// 16-bit.
#ifndef I18N_INPUT_ENGINE_HMM_LIB_LATTICE_LATTICE_H_
#define I18N_INPUT_ENGINE_HMM_LIB_LATTICE_LATTICE_H_

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "i18n/input/engine/lib/top_n_vector.h"

namespace i18n_input::engine::lib::lattice {

// The largest vertex index; as a range end it stands for the last vertex.
inline constexpr int16_t kMaxVertexIndex = 32767;

struct Range {
  Range() = default;
  Range(int32_t b, int32_t e) : begin(b), end(e) {}
  bool operator==(const Range& o) const { return begin == o.begin && end == o.end; }
  bool operator!=(const Range& o) const { return !(*this == o); }

  int32_t begin = 0;
  int32_t end = 0;
};

// One lattice edge: the end vertex and the edge's position among that
// vertex's kept in-edges.
struct EdgeStub {
  bool operator==(const EdgeStub& o) const { return vertex == o.vertex && index == o.index; }

  int32_t vertex = 0;
  uint32_t index = 0;
};

// The states of one path through a lattice, first state first.
template <typename State>
using Path = std::vector<const State*>;

// A growable bit vector in 64-bit words; bits past size() are clear.
class VertexBits {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool Get(size_t i) const { return i < size_ && (words_[i / 64] >> (i % 64)) & 1; }
  void Set(size_t i) { words_[i / 64] |= uint64_t{1} << (i % 64); }
  // Grows to at least n bits; never shrinks.
  void Grow(size_t n);
  // Sets every bit that is set in other (which must not be longer).
  void OrWith(const VertexBits& other);
  void Clear() {
    words_.clear();
    size_ = 0;
  }

 private:
  std::vector<uint64_t> words_;
  size_t size_ = 0;
};

class VertexConnectivityBitmaps {
 public:
  // Records the edge s->t (s < t, both non-negative).
  void AddEdge(int16_t s, int16_t t);
  bool HasEdge(int16_t start, int16_t end) const;
  bool IsReachable(int16_t from, int16_t to) const;
  // The smallest start vertex of the edges into v; kMaxVertexIndex for none.
  int16_t SmallestStartVertex(int16_t v) const;
  // Forgets every vertex from v on.
  void ResetFrom(int16_t v);
  // Forgets vertices strictly inside (a, min(b + 1, last)) that cannot reach
  // the last vertex.
  void Compact(int16_t a, int16_t b);
  size_t size() const { return reachability_.size(); }

 private:
  std::vector<VertexBits> reachability_;
  std::vector<VertexBits> direct_edges_;
  std::vector<int16_t> smallest_start_;
};

template <typename Edge, typename Compare, bool kFlag = true>
class Lattice {
 public:
  using EdgeType = Edge;
  using CompareType = Compare;
  static constexpr bool kFlagValue = kFlag;
  using InEdges = TopNVector<Edge, Compare, kFlag>;

  // Walks the edges that leave `start`, end vertex by end vertex up to
  // `limit`; with reach_limit only end vertices that can reach the limit.
  //   OutEdgeIterator it(lattice, start, limit, false);
  //   for (it.Next(); !it.Done(); it.Next()) Use(it.edge());
  class OutEdgeIterator {
   public:
    OutEdgeIterator(const Lattice& lattice, int start, int limit, bool reach_limit)
        : reach_limit_(reach_limit),
          start_(start),
          end_(start + 1),
          limit_(limit),
          lattice_(&lattice) {}

    const Edge& edge() const { return lattice_->in_edge_at(end_, index_); }
    int end_vertex() const { return end_; }
    bool Done() const { return end_ > limit_; }
    bool IsEndVertexValid() const {
      if (end_ < 0 || static_cast<size_t>(end_) >= lattice_->vertex_size()) return false;
      const VertexConnectivityBitmaps& b = lattice_->bitmaps();
      return b.HasEdge(start_, end_) && (!reach_limit_ || b.IsReachable(end_, limit_));
    }

    void Next() {
      ++index_;
      while (end_ <= limit_) {
        if (static_cast<size_t>(end_) >= lattice_->vertex_size()) {
          end_ = limit_ + 1;
          return;
        }
        if (IsEndVertexValid()) {
          const int n = static_cast<int>(lattice_->in_edge_size(end_));
          for (; index_ < n; ++index_) {
            if (lattice_->in_edge_at(end_, index_).start_vertex == start_) return;
          }
        }
        ++end_;
        index_ = 0;
      }
    }

   private:
    bool reach_limit_;
    int index_ = -1;
    int start_;
    int end_;
    int limit_;
    const Lattice* lattice_;
  };

  Lattice() = default;
  Lattice(const Lattice&) = delete;
  Lattice& operator=(const Lattice&) = delete;

  // Capacity of the per-vertex containers created from now on.
  void set_max_in_edge_num(int n) { max_in_edge_num_ = n; }
  int max_in_edge_num() const { return max_in_edge_num_; }

  // False (and nothing changes) unless 0 <= start < end.
  bool AddEdge(const Edge& e) {
    const int16_t s = e.start_vertex;
    const int16_t t = e.end_vertex;
    if (s < 0 || s >= t) return false;
    if (in_edges_.size() < static_cast<size_t>(t) + 1) in_edges_.resize(t + 1);
    if (in_edges_[t] == nullptr) {
      in_edges_[t] = std::make_unique<InEdges>(std::max(max_in_edge_num_, 0));
    }
    in_edges_[t]->push(e);
    vertex_count_ = std::max<size_t>(vertex_count_, t + 1);
    bitmaps_.AddEdge(s, t);
    return true;
  }

  // Forgets every vertex from v on; the last vertex becomes v - 1.
  void ResetFrom(int16_t v) {
    v = std::max<int16_t>(v, 0);
    if (static_cast<size_t>(v) >= vertex_count_) return;
    in_edges_.resize(std::min<size_t>(in_edges_.size(), v));
    bitmaps_.ResetFrom(v);
    vertex_count_ = v;
  }

  // Drops the vertices strictly inside the range that no longer reach the
  // last vertex. Vertex a, vertex min(b + 1, last) and the last one stay.
  void Compact(int16_t a, int16_t b) {
    const int last = last_vertex();
    const int h = std::min(b + 1, last);
    for (int i = a + 1; i < h; ++i) {
      if (i < 0 || last == 0 || bitmaps_.IsReachable(i, last)) continue;
      if (static_cast<size_t>(i) < in_edges_.size()) in_edges_[i].reset();
    }
    bitmaps_.Compact(a, b);
  }

  size_t vertex_size() const { return vertex_count_; }
  // vertex_size() - 1; 0 for an empty lattice.
  int last_vertex() const { return vertex_count_ == 0 ? 0 : static_cast<int>(vertex_count_) - 1; }
  size_t in_edge_size(int vertex) const {
    const InEdges* edges = in_edges(vertex);
    return edges == nullptr ? 0 : edges->size();
  }
  // The i-th kept in-edge; i must be below in_edge_size(vertex).
  const Edge& in_edge_at(int vertex, size_t i) const { return (*in_edges_[vertex])[i]; }
  // Null when there is no such kept in-edge.
  Edge* mutable_in_edge_at(int vertex, size_t i) {
    InEdges* edges = const_cast<InEdges*>(in_edges(vertex));
    if (edges == nullptr || i >= edges->size()) return nullptr;
    return &(*edges)[i];
  }
  // Moves the k best in-edges of the vertex to its first k positions.
  void ExtractTopInEdges(int vertex, size_t k) {
    InEdges* edges = const_cast<InEdges*>(in_edges(vertex));
    if (edges != nullptr && !edges->empty()) edges->extract_top_n(k);
  }

  const VertexConnectivityBitmaps& bitmaps() const { return bitmaps_; }

 private:
  const InEdges* in_edges(int vertex) const {
    if (vertex < 0 || static_cast<size_t>(vertex) >= vertex_count_ ||
        static_cast<size_t>(vertex) >= in_edges_.size()) {
      return nullptr;
    }
    return in_edges_[vertex].get();
  }

  std::vector<std::unique_ptr<InEdges>> in_edges_;
  VertexConnectivityBitmaps bitmaps_;
  size_t vertex_count_ = 0;
  int max_in_edge_num_ = 0;
};

}  // namespace i18n_input::engine::lib::lattice

#endif  // I18N_INPUT_ENGINE_HMM_LIB_LATTICE_LATTICE_H_
