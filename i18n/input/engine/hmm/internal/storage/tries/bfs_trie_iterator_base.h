// BFSTrieIteratorBase: the breadth-first search of a trie over an input
// lattice that every trie's BFSIterator is built on. The caller adds the
// lattice edges in order of their end vertex; each edge extends the search
// statuses ending at its start vertex by walking its text in the trie (or
// starts a status from the root), and every vertex keeps its best statuses
// by weight. PrepareEntries(v) then enumerates the keys the statuses at v
// reached, exactly or as prefixes.
//
//   it->Add({.from = 0, .to = 1, .weight = -1, .text = "a"});
//   it->Add({.from = 1, .to = 2, .weight = -2, .text = "b"});
//   for (it->PrepareEntries(2); !it->Done(); it->Next()) it->GetKey(&key);
//
// A trie supplies the trie side through the hooks below; T is its search
// state. A status id is (index in its vertex's list) * 65536 + vertex.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_BFS_TRIE_ITERATOR_BASE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_BFS_TRIE_ITERATOR_BASE_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/log/log.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/top_n_vector.h"

namespace i18n_input::engine::hmm {

// Statuses, edges and separators live in vectors indexed by vertex, and a status names its
// predecessor by vertex and index instead of by pointer. Those indices hold only while the
// predecessor's list stays as it was, and a later push to a bounded heap can move or drop entries.
// So the edges ending at a vertex have to be added before any edge that starts there; one added
// late would also miss the extensions already made.
template <typename T>
class BFSTrieIteratorBase : public TrieInterface::BFSIterator {
 public:
  // Statuses name their previous vertex in 16 signed bits.
  static constexpr int kMaxVertex = 32767;

  // Position of an edge in edges_: the vertex it ends at and its place in that vertex's list.
  // Vertex 0 can stand for none because Add refuses edges that end there.
  struct EdgeInfoStub {
    uint32_t vertex = 0;
    int32_t index = -1;
    bool IsNone() const { return vertex == 0 || index == -1; }
  };

  // Holds a copy of the text, because later calls of Add and GetQuery read it after the input may
  // be gone.
  struct LatticeEdgeInfo {
    std::string text;
    int16_t edge_id = 0;
  };

  // One path from a root start to the vertex whose list holds the status. A prev_vertex of -1
  // marks the first edge of the path; edge_index points into edges_ of the status's own vertex.
  struct BFSStatus {
    T state{};
    float weight = 0;
    uint32_t tag = 0;
    uint16_t start_vertex = 0;
    int16_t prev_vertex = -1;
    int16_t prev_index = -1;
    uint16_t edge_index = 0;
    uint16_t query_length = 0;
    uint16_t input_units = 0;
    uint8_t edge_count = 0;
    bool extensible = false;
    uint8_t property_bits = 0;
    // The edge whose text the last step fed to the trie. It is none when an epsilon or duplicate
    // edge extended the path, which lets GetQuery pass over such steps.
    EdgeInfoStub last_text_edge;
    // The last edge taken in any way; a following edge counts as a duplicate if its text equals
    // this one's.
    EdgeInfoStub last_edge;
  };

  // The heap keeps its lowest weight on top, so the highest weights stay.
  struct CompareBFSStatus {
    bool operator()(const BFSStatus& a, const BFSStatus& b) const { return a.weight > b.weight; }
  };
  using StatusVector = TopNVector<BFSStatus, CompareBFSStatus, false>;

  explicit BFSTrieIteratorBase(const TrieInterface::BFSIteratorOptions& options)
      : options_(options), path_arbiter_(options.path_arbiter) {}

  void Add(const BFSIteratorInput& input) override;
  // Stops paths from being extended at this vertex. Edges may still start from the root here, and
  // an edge that passes over the vertex is not affected. Add checks the mark as each edge comes
  // in, so it has to be set before the edges leaving the vertex are added.
  void SetSeparator(int vertex) override {
    if (vertex < 0 || vertex > kMaxVertex) return;
    if (separators_.size() <= static_cast<size_t>(vertex)) separators_.resize(vertex + 1, false);
    separators_[vertex] = true;
  }
  void ResetFrom(int vertex) override;
  void PrepareEntries(int vertex) override {
    // Clearing the position first leaves Done true when the vertex is out of range or has no
    // statuses.
    Unposition();
    if (vertex < 0 || static_cast<size_t>(vertex) >= end_statuses_.size()) return;
    if (end_statuses_[vertex].empty()) return;
    current_vertex_ = vertex;
    FindStatusHavingEntry(0);
  }
  // Runs through the entries of one status, then moves to the next status that has any, so a key
  // reached by two statuses can come up twice, under different status ids.
  void Next() override {
    if (Done()) return;
    NextEntry();
    if (EntryDone()) FindStatusHavingEntry(current_index_ + 1);
  }
  bool Done() const override { return current_vertex_ == -1 || current_index_ == -1; }
  bool GetReversedLatticeEdgePath(unsigned status_id,
                                  std::vector<lib::lattice::EdgeStub>* path) const override;
  bool GetPathRange(unsigned status_id, lib::lattice::Range* range) const override {
    const BFSStatus* s = FindStatus(status_id);
    if (s == nullptr || range == nullptr) return false;
    *range = lib::lattice::Range(s->start_vertex, static_cast<int32_t>(status_id & 0xFFFF));
    return true;
  }
  bool GetPathWeight(unsigned status_id, float* weight) const override {
    const BFSStatus* s = FindStatus(status_id);
    if (s == nullptr || weight == nullptr) return false;
    *weight = s->weight;
    return true;
  }
  bool GetStatusId(unsigned* status_id) const override {
    if (Done() || status_id == nullptr) return false;
    *status_id = static_cast<unsigned>(current_index_) * 65536u + current_vertex_;
    return true;
  }
  bool GetNodeId(unsigned* node_id) const override { return !Done() && GetEntryNodeId(node_id); }
  bool GetValue(MemoryChunk* value) const override { return !Done() && GetEntryValue(value); }
  bool GetValueIndex(unsigned long* value_index) const override {
    return !Done() && GetEntryValueIndex(value_index);
  }
  bool GetKey(std::string* key) const override { return !Done() && GetEntryKey(key); }
  bool IsKeyExactMatch() const override { return !Done() && IsEntryKeyExactMatch(); }
  void SetPruner(BFSPrunerInterface* pruner) override { pruner_ = pruner; }
  uint8_t GetBitwiseProperty(unsigned status_id) const override {
    const BFSStatus* s = FindStatus(status_id);
    return s == nullptr ? 0 : s->property_bits;
  }
  uint8_t GetInputEdgeCount(unsigned status_id) const override {
    const BFSStatus* s = FindStatus(status_id);
    return s == nullptr ? 0 : s->edge_count;
  }

  // Applies to vertices created after the call, since Add hands the limit to a vertex's list when
  // it first makes room for it.
  void set_max_statuses_per_vertex(int n) { max_statuses_per_vertex_ = n; }

 protected:
  // The trie side of the search.
  virtual bool Push(const absl::string_view& text, const T& from_state, int from_vertex,
                    int from_index, T* to_state) = 0;
  virtual bool PushFromRoot(const absl::string_view& text, T* to_state) = 0;
  // Returns false when the status has no entry to enumerate. current_index_ is set only after a
  // true result, so an implementation has to take the status from `index`.
  virtual bool PrepareEntry(const T& state, bool prefix, int vertex, int index) = 0;
  virtual void NextEntry() = 0;
  virtual bool EntryDone() const = 0;
  virtual bool GetEntryNodeId(unsigned* node_id) const = 0;
  virtual bool GetEntryValue(MemoryChunk* value) const = 0;
  virtual bool GetEntryValueIndex(unsigned long* value_index) const = 0;
  virtual bool GetEntryKey(std::string* key) const = 0;
  virtual bool IsEntryKeyExactMatch() const = 0;

  // The last query_length bytes the trie consumed along the status's path.
  bool GetQuery(int vertex, int index, std::string* query) const;
  // The view points into edges_ and must not be kept across Add or ResetFrom, which can move or
  // drop the string.
  absl::string_view GetQueryStringByEdgeInfoStub(const EdgeInfoStub& stub) const {
    if (stub.IsNone() || stub.vertex >= edges_.size()) return {};
    const std::vector<LatticeEdgeInfo>& edges = edges_[stub.vertex];
    if (static_cast<size_t>(stub.index) >= edges.size()) return {};
    return edges[stub.index].text;
  }

 private:
  void Unposition() {
    current_vertex_ = -1;
    current_index_ = -1;
  }
  // Positions on the first status from index i on at the current vertex
  // that has an entry, or unpositions.
  void FindStatusHavingEntry(int i);
  const BFSStatus* Status(int vertex, int index) const {
    if (vertex < 0 || index < 0 || static_cast<size_t>(vertex) >= end_statuses_.size()) {
      return nullptr;
    }
    const StatusVector& statuses = end_statuses_[vertex];
    if (static_cast<size_t>(index) >= statuses.size()) return nullptr;
    return &statuses[index];
  }
  // Index 2 at vertex 5 has the id 2 * 65536 + 5 = 131077; the low 16 bits give back 5 and the
  // shift gives 2.
  const BFSStatus* FindStatus(unsigned status_id) const {
    return Status(static_cast<int>(status_id & 0xFFFF), static_cast<int>(status_id >> 16));
  }
  bool IsSeparator(uint32_t vertex) const {
    return vertex < separators_.size() && separators_[vertex];
  }
  void AddStatus(int to, const BFSStatus& status) { end_statuses_[to].push(status); }

  int current_vertex_ = -1;
  int current_index_ = -1;
  TrieInterface::BFSIteratorOptions options_;
  std::vector<StatusVector> end_statuses_;
  std::vector<std::vector<LatticeEdgeInfo>> edges_;
  BFSPrunerInterface* pruner_ = nullptr;
  BFSPathArbiterInterface* path_arbiter_;
  std::vector<bool> separators_;
  int max_statuses_per_vertex_ = 1000;
};

template <typename T>
void BFSTrieIteratorBase<T>::Add(const BFSIteratorInput& input) {
  // Paths run forward: an edge ending at or before its start (or beyond the
  // status-id range) would let a status precede itself.
  if (input.to <= 0 || input.to > kMaxVertex || input.from >= static_cast<uint32_t>(input.to)) {
    return;
  }
  const int to = input.to;
  const int from = static_cast<int>(input.from);
  // Both vectors grow before a reference to one of their elements is taken, since a resize could
  // invalidate it. Vertices skipped over get an empty list with the same limit.
  if (end_statuses_.size() <= static_cast<size_t>(to)) {
    const size_t old_size = end_statuses_.size();
    end_statuses_.resize(to + 1);
    for (size_t v = old_size; v < end_statuses_.size(); ++v) {
      end_statuses_[v].reset(max_statuses_per_vertex_);
    }
  }
  if (edges_.size() <= static_cast<size_t>(to)) edges_.resize(to + 1);
  std::vector<LatticeEdgeInfo>& to_edges = edges_[to];
  // Stored ahead of the search so that new statuses can refer to it by index; it is removed at the
  // end if none was made.
  to_edges.push_back({std::string(input.text), static_cast<int16_t>(input.edge_id)});
  const int edge = static_cast<int>(to_edges.size()) - 1;
  const EdgeInfoStub edge_stub{static_cast<uint32_t>(to), edge};
  bool added = false;
  const bool has_text = !input.text.empty();

  // An edge without text is not held back by can_continue, just by a separator or by the lack of
  // statuses at its start.
  const bool extend = !IsSeparator(from) && !(has_text && !input.can_continue) &&
                      static_cast<size_t>(from) < end_statuses_.size() &&
                      !end_statuses_[from].empty();
  if (extend) {
    const StatusVector& statuses = end_statuses_[from];
    // `from` is less than `to`, so adding statuses at `to` leaves the list walked here unchanged.
    for (size_t i = 0; i < statuses.size(); ++i) {
      const BFSStatus& s = statuses[i];
      // A status that is not extensible takes no more text but can still be carried over an
      // epsilon edge.
      if (has_text && !s.extensible) continue;
      const float weight = s.weight + input.weight;
      if (pruner_ != nullptr && pruner_->CanPrune(s.start_vertex, to, weight)) continue;
      uint32_t tag = 0;
      if (path_arbiter_ != nullptr) {
        if (!path_arbiter_->ShouldAppendInput(s.tag, input)) continue;
        tag = path_arbiter_->GetNewTag(s.tag, input);
      }
      BFSStatus next;
      next.weight = weight;
      next.tag = tag;
      next.start_vertex = s.start_vertex;
      next.prev_vertex = static_cast<int16_t>(from);
      next.prev_index = static_cast<int16_t>(i);
      next.edge_index = static_cast<uint16_t>(edge);
      next.input_units = static_cast<uint16_t>(s.input_units + input.input_units);
      next.edge_count = static_cast<uint8_t>(s.edge_count + 1);
      next.last_edge = edge_stub;
      if (has_text) {
        // With duplicates accepted, one edge can add two statuses for the same predecessor: here
        // the text moves on in the trie, below it is taken as a repeat. For "a" followed by "a"
        // that gives "aa", if the trie has it, and "a".
        if (Push(input.text, s.state, from, static_cast<int>(i), &next.state)) {
          next.query_length = static_cast<uint16_t>(s.query_length + input.text.size());
          next.extensible = input.extensible;
          next.property_bits = s.property_bits | input.property_bits;
          next.last_text_edge = edge_stub;
          AddStatus(to, next);
          VLOG(2) << "end_status_vector[" << to << "]'s size = " << end_statuses_[to].size();
          added = true;
        }
        if (options_.accept_duplicate &&
            GetQueryStringByEdgeInfoStub(s.last_edge) == input.text) {
          next.state = s.state;
          next.query_length = s.query_length;
          next.extensible = s.extensible;
          next.property_bits = s.property_bits | input.property_bits;
          next.last_text_edge = EdgeInfoStub();
          AddStatus(to, next);
          added = true;
        }
      } else if (options_.accept_epsilon) {
        // An epsilon edge adds its weight and input units but leaves the trie state, query length
        // and property bits as they were.
        next.state = s.state;
        next.query_length = s.query_length;
        next.extensible = s.extensible;
        next.property_bits = s.property_bits;
        next.last_text_edge = EdgeInfoStub();
        AddStatus(to, next);
        added = true;
      }
    }
  }

  // With restrict_root_starts, an edge past vertex 0 starts a path only if it cannot continue one.
  // An edge without text can start one only at vertex 0.
  const bool may_start =
      input.can_start && !(options_.restrict_root_starts && from != 0 && input.can_continue) &&
      (has_text || (from == 0 && options_.accept_epsilon));
  if (may_start && (pruner_ == nullptr || !pruner_->CanPrune(from, to, input.weight))) {
    bool accepted = true;
    uint32_t tag = 0;
    if (path_arbiter_ != nullptr) {
      accepted = path_arbiter_->ShouldAppendInput(0, input);
      if (accepted) tag = path_arbiter_->GetNewTag(0, input);
    }
    BFSStatus start;
    if (accepted && PushFromRoot(input.text, &start.state)) {
      start.weight = input.weight;
      start.tag = tag;
      start.start_vertex = static_cast<uint16_t>(from);
      start.edge_index = static_cast<uint16_t>(edge);
      start.query_length = static_cast<uint16_t>(input.text.size());
      start.input_units = input.input_units;
      start.edge_count = 1;
      start.extensible = input.extensible;
      start.property_bits = input.property_bits;
      start.last_text_edge = edge_stub;
      start.last_edge = edge_stub;
      AddStatus(to, start);
      added = true;
    }
  }
  // No status was made from this edge, so nothing refers to its index; being last in the list, it
  // can go without shifting others.
  if (!added) to_edges.pop_back();
}

template <typename T>
void BFSTrieIteratorBase<T>::ResetFrom(int vertex) {
  // Vertices below `vertex` are kept: ResetFrom(2) leaves 0 and 1. Statuses refer only to lower
  // vertices, so those kept lose no predecessor. Separators from here on go too and have to be set
  // again.
  if (vertex < 0) vertex = 0;
  const size_t v = static_cast<size_t>(vertex);
  if (end_statuses_.size() > v) end_statuses_.resize(v);
  if (edges_.size() > v) edges_.resize(v);
  if (separators_.size() > v) separators_.resize(v);
  if (current_vertex_ >= vertex) Unposition();
}

template <typename T>
void BFSTrieIteratorBase<T>::FindStatusHavingEntry(int i) {
  const StatusVector& statuses = end_statuses_[current_vertex_];
  for (; static_cast<size_t>(i) < statuses.size(); ++i) {
    const BFSStatus& s = statuses[i];
    // With min_prefix_input_units at 2, a status of one unit is looked up for exact matches. If
    // there is an arbiter, its answer replaces this one altogether.
    bool prefix = options_.lookup_type == TrieInterface::kPrefixMatch &&
                  s.input_units >= options_.min_prefix_input_units;
    if (path_arbiter_ != nullptr) {
      prefix = path_arbiter_->ShouldTriggerPrefixMatch(current_vertex_, s.tag);
    }
    if (PrepareEntry(s.state, prefix, current_vertex_, i)) {
      current_index_ = i;
      return;
    }
  }
  Unposition();
}

// Follows the predecessors back to the root start, so the path lists its last edge first: for
// edges 0 to 1 and 1 to 2, the stubs have vertices 2 and 1. The walk ends because each step goes
// to a lower vertex.
template <typename T>
bool BFSTrieIteratorBase<T>::GetReversedLatticeEdgePath(
    unsigned status_id, std::vector<lib::lattice::EdgeStub>* path) const {
  if (path == nullptr) return false;
  path->clear();
  int vertex = static_cast<int>(status_id & 0xFFFF);
  const BFSStatus* s = FindStatus(status_id);
  if (s == nullptr) return false;
  while (s != nullptr) {
    lib::lattice::EdgeStub stub;
    stub.vertex = vertex;
    const std::vector<LatticeEdgeInfo>& edges = edges_[vertex];
    stub.index = s->edge_index < edges.size()
                     ? static_cast<uint32_t>(static_cast<int32_t>(edges[s->edge_index].edge_id))
                     : 0;
    path->push_back(stub);
    if (s->prev_vertex < 0) break;
    vertex = s->prev_vertex;
    s = Status(s->prev_vertex, s->prev_index);
  }
  return true;
}

// Fills the buffer from the back while following predecessors. For the texts "ab" and "c" three
// bytes are missing at first: "c" goes to position 2, then "ab" fills the two before it.
template <typename T>
bool BFSTrieIteratorBase<T>::GetQuery(int vertex, int index, std::string* query) const {
  const BFSStatus* s = Status(vertex, index);
  if (s == nullptr || query == nullptr) return false;
  size_t missing = s->query_length;
  query->assign(missing, '\0');
  while (missing > 0 && s != nullptr) {
    const absl::string_view text = GetQueryStringByEdgeInfoStub(s->last_text_edge);
    if (text.size() >= missing) {
      std::copy(text.end() - missing, text.end(), query->begin());
      return true;
    }
    missing -= text.size();
    std::copy(text.begin(), text.end(), query->begin() + missing);
    s = s->prev_vertex < 0 ? nullptr : Status(s->prev_vertex, s->prev_index);
  }
  // True for a query of length 0, false when the path ended with bytes still missing.
  return missing == 0;
}

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_BFS_TRIE_ITERATOR_BASE_H_
