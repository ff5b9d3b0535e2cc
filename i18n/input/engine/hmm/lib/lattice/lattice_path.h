// Paths through a lower lattice that an upper-lattice edge stands for: the
// iterator over a stored path, and the matcher that enumerates, backwards
// from a vertex, the paths an arbiter accepts.
//
// Walking a stored path (the indices are in-edge positions, last edge first):
//   LatticePathIterator<InputEdge, ScoredEdgeComparator> it =
//       PathIteratorFor(token.end_vertex, token.input_path, input_paths, input_lattice);
//   for (; !it.Done(); it.Next()) Visit(it.edge());  // last edge first
//
// Finding the first input path that covers a range exactly:
//   PathRangeArbiter<InputEdge> arbiter(Range(2, 5));
//   FirstMatchedPathSaver<InputLattice> saver;
//   LatticePathMatcher<InputLattice, void*> matcher(&input_lattice, &saver, &arbiter);
//   matcher.Enumerate(5);
//   saver.path();  // EdgeStubs, the edge ending at 5 first; empty when none
#ifndef I18N_INPUT_ENGINE_HMM_LIB_LATTICE_LATTICE_PATH_H_
#define I18N_INPUT_ENGINE_HMM_LIB_LATTICE_LATTICE_PATH_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "absl/log/check.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/lib/lattice/object_sequence_buckets.h"

namespace i18n_input::engine::lib::lattice {

template <typename Edge, typename Compare, typename Index = int16_t, bool kFlag = true>
class LatticePathIterator {
 public:
  using LatticeType = Lattice<Edge, Compare, kFlag>;

  LatticePathIterator(Index vertex, const Index* current, const Index* end,
                      const LatticeType* lattice)
      : vertex_(vertex), current_(current), end_(end), lattice_(lattice) {}

  bool Done() const { return current_ == end_; }
  // The current edge. A stored index that names no kept in-edge is a broken
  // invariant of the path's owner.
  const Edge& edge() const {
    CHECK(!Done());
    CHECK_GE(*current_, 0);
    CHECK_LT(static_cast<size_t>(*current_), lattice_->in_edge_size(vertex_))
        << "stored path names a lost in-edge of vertex " << vertex_;
    return lattice_->in_edge_at(vertex_, *current_);
  }
  void Next() {
    vertex_ = edge().start_vertex;
    ++current_;
  }
  Index vertex() const { return vertex_; }

 private:
  Index vertex_;
  const Index* current_;
  const Index* end_;
  const LatticeType* lattice_;
};

// The iterator over the path that `path_reference` names in the bucket of
// end_vertex. A reference beyond its bucket is a broken invariant.
template <typename Edge, typename Compare, bool kFlag>
LatticePathIterator<Edge, Compare, int16_t, kFlag> PathIteratorFor(
    int end_vertex, uint32_t path_reference, const ObjectSequenceBuckets<int16_t>& buckets,
    const Lattice<Edge, Compare, kFlag>& lattice) {
  const std::vector<int16_t>& bucket = buckets.bucket(end_vertex);
  const size_t offset = PathOffset(path_reference);
  const size_t count = PathEdgeCount(path_reference);
  CHECK_LE(offset + count, bucket.size()) << "path reference beyond its bucket";
  const int16_t* begin = bucket.data() + offset;
  return LatticePathIterator<Edge, Compare, int16_t, kFlag>(static_cast<int16_t>(end_vertex), begin,
                                                            begin + count, &lattice);
}

// Hands out the iterator over the lower-lattice path of an upper edge.
template <typename UpperEdge, typename LowerLattice>
class LatticePathIteratorFactory {
 public:
  using Iterator =
      LatticePathIterator<typename LowerLattice::EdgeType, typename LowerLattice::CompareType,
                          int16_t, LowerLattice::kFlagValue>;
  virtual ~LatticePathIteratorFactory() = default;
  virtual Iterator GetIterator(const UpperEdge& edge) const = 0;
};

// Decides, edge by edge, which paths a LatticePathMatcher follows and which
// of them match.
template <typename Edge, typename MatchResult>
class LatticeTraverseArbiter {
 public:
  virtual ~LatticeTraverseArbiter() = default;
  // Whether the path pushed so far matches; writes the match result.
  virtual bool Match(MatchResult* result) = 0;
  // Whether the path may be extended by the edge (towards the lattice start).
  virtual bool Push(const Edge& edge) = 0;
  virtual void Pop() = 0;
  virtual void Reset() = 0;
};

template <typename LatticeT, typename MatchResult>
class LatticePathMatcher {
 public:
  using Edge = typename LatticeT::EdgeType;
  using Arbiter = LatticeTraverseArbiter<Edge, MatchResult>;

  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void OnEnumerateStart() {}
    virtual void OnEnumerateEnd() {}
    // The path holds the edge nearest the end vertex first. False stops the
    // enumeration.
    virtual bool OnPathMatched(MatchResult result, const std::vector<EdgeStub>& path) = 0;
  };

  // Owns none of the three.
  LatticePathMatcher(const LatticeT* lattice, Delegate* delegate, Arbiter* arbiter)
      : lattice_(lattice), delegate_(delegate), arbiter_(arbiter) {}

  // Depth first through the in-edges, backwards from v, in order of in-edge
  // position; every accepted extension is offered to the arbiter's Match.
  void Enumerate(int v) {
    if (v < 0 || static_cast<size_t>(v) >= lattice_->vertex_size()) return;
    delegate_->OnEnumerateStart();
    path_.clear();
    arbiter_->Reset();
    if (lattice_->in_edge_size(v) > 0 && PushOneEdgeForEndVertex(v, 0)) {
      while (!path_.empty()) {
        MatchResult result{};
        if (arbiter_->Match(&result) && !delegate_->OnPathMatched(result, path_)) break;
        if (!MoveToChild()) MoveToSibling();
      }
    }
    delegate_->OnEnumerateEnd();
  }

 private:
  // Pushes the first acceptable in-edge of u at or after position `from`.
  bool PushOneEdgeForEndVertex(int u, uint32_t from) {
    const size_t n = lattice_->in_edge_size(u);
    for (uint32_t i = from; i < n; ++i) {
      if (PushToPath(EdgeStub{u, i})) return true;
    }
    return false;
  }

  bool PushToPath(const EdgeStub& stub) {
    CHECK_LT(stub.index, lattice_->in_edge_size(stub.vertex));
    if (!arbiter_->Push(lattice_->in_edge_at(stub.vertex, stub.index))) return false;
    path_.push_back(stub);
    return true;
  }

  bool MoveToChild() {
    if (path_.empty()) return false;
    const EdgeStub& last = path_.back();
    return PushOneEdgeForEndVertex(lattice_->in_edge_at(last.vertex, last.index).start_vertex, 0);
  }

  void MoveToSibling() {
    while (!path_.empty()) {
      const EdgeStub last = path_.back();
      path_.pop_back();
      arbiter_->Pop();
      if (PushOneEdgeForEndVertex(last.vertex, last.index + 1)) return;
    }
  }

  std::vector<EdgeStub> path_;
  const LatticeT* lattice_;
  Delegate* delegate_;
  Arbiter* arbiter_;
};

// Accepts the paths that cover a range exactly: they end at its end and
// start at its beginning.
template <typename Edge>
class PathRangeArbiter : public LatticeTraverseArbiter<Edge, void*> {
 public:
  explicit PathRangeArbiter(const Range& range) : range_(range) {}

  bool Match(void** result) override {
    *result = nullptr;
    return !pushed_.empty() && pushed_.back()->start_vertex == range_.begin &&
           pushed_.front()->end_vertex == range_.end;
  }
  bool Push(const Edge& edge) override {
    if (edge.start_vertex < range_.begin) return false;
    const int joint = pushed_.empty() ? range_.end : pushed_.back()->start_vertex;
    if (edge.end_vertex != joint) return false;
    pushed_.push_back(&edge);
    return true;
  }
  void Pop() override {
    if (!pushed_.empty()) pushed_.pop_back();
  }
  void Reset() override { pushed_.clear(); }

 private:
  Range range_;
  std::vector<const Edge*> pushed_;
};

// Keeps the first matched path and stops the enumeration there.
template <typename LatticeT>
class FirstMatchedPathSaver : public LatticePathMatcher<LatticeT, void*>::Delegate {
 public:
  // A saver used again forgets the previous enumeration's path.
  void OnEnumerateStart() override { path_.clear(); }
  bool OnPathMatched(void* /*result*/, const std::vector<EdgeStub>& path) override {
    if (&path != &path_) path_ = path;
    return false;
  }
  // The edge nearest the end vertex first; empty when nothing matched.
  const std::vector<EdgeStub>& path() const { return path_; }
  void Clear() { path_.clear(); }

 private:
  std::vector<EdgeStub> path_;
};

}  // namespace i18n_input::engine::lib::lattice

#endif  // I18N_INPUT_ENGINE_HMM_LIB_LATTICE_LATTICE_PATH_H_
