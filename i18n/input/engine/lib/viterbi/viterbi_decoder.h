// ViterbiDecoder: an N-best Viterbi search over a lattice of states. The
// caller adds states one at a time, each spanning two vertices; the decoder
// extends every surviving partial path that ends at the start vertex, scores
// the extension through a delegate (an n-gram model in the engine), keeps the
// best paths per vertex under state recombination, prunes, and backtracks
// the best complete paths that end at a vertex.
//
//   ViterbiDecoder<MyState> decoder;
//   decoder.Initialize({/*nbest=*/5}, &delegate);  // delegate outlives decoder
//   decoder.ResetFrom(first_changed_vertex);
//   for (each state, in increasing order of end vertex) decoder.AddState(s, e, &state);
//   decoder.FinishAddState(last_vertex);
//   std::vector<Path<MyState>> paths;
//   decoder.GetBestPaths(last_vertex, &paths);  // best first
//
// Scores are natural-log values: larger is better, summed along a path.
// Paths of equal score come out in an order that depends on state addresses.
#ifndef I18N_INPUT_ENGINE_LIB_VITERBI_VITERBI_DECODER_H_
#define I18N_INPUT_ENGINE_LIB_VITERBI_VITERBI_DECODER_H_

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "i18n/input/engine/lib/top_n_vector.h"

namespace i18n_input::engine::lib::viterbi {

struct ViterbiDecoderOptions {
  // Paths kept per joint state at a vertex, the most paths returned for a
  // vertex and the capacity of the final-state tables; 0: no decoder.
  uint32_t nbest = 0;
  // Added to the score of every extension.
  float transition_score = 0;
  // Above 0: nodes scoring more than this below their table's best go.
  float prune_margin = 0;
  // Pruning never leaves fewer than nbest nodes in a table.
  bool keep_nbest_on_prune = false;
};

template <typename S>
struct Node {
  const S* state = nullptr;    // null only in the start node
  const Node* prev = nullptr;  // null only in the start node
  float score = 0;
  uint64_t history = 0;  // the delegate's history after this state (history mode)
  uint64_t context = 0;  // the delegate's opaque per-state value
};

// The n-gram query handed to the delegate: `node` is the new node (its state
// is the state being added, its previous node the node being extended).
template <typename S>
struct NGram {
  // Fills `out` with `order` states from the back, the new state last,
  // stopping at the start node; returns how many were found.
  int GetNStates(std::vector<const S*>* out) const {
    out->assign(std::max(order, 0), nullptr);
    int found = 0;
    for (const Node<S>* n = node; n != nullptr && n->state != nullptr && found < order;
         n = n->prev) {
      (*out)[order - 1 - found] = n->state;
      ++found;
    }
    return found;
  }
  int GetNNodes(int n, std::vector<const Node<S>*>* out) const {
    out->assign(std::max(n, 0), nullptr);
    int found = 0;
    for (const Node<S>* x = node; x != nullptr && x->state != nullptr && found < n; x = x->prev) {
      (*out)[n - 1 - found] = x;
      ++found;
    }
    return found;
  }

  int order = 0;
  const Node<S>* node = nullptr;
  uint64_t history = 0;  // of the node being extended; 0 in joint-state mode
};

template <typename S>
struct Path {
  float score = 0;
  int32_t flag = 0;
  std::vector<const S*> states;  // from the first state after the sentence start
};

template <typename S>
class ViterbiDecoderDelegate {
 public:
  virtual ~ViterbiDecoderDelegate() = default;
  // The score of the query's new state in its context; writes the history
  // after it (history mode; null otherwise) and may update the context.
  virtual float GetHmmScore(const NGram<S>& ngram, uint64_t* history, uint64_t* context) = 0;
  virtual int GetBeamWidth(int vertex) = 0;
  virtual bool PrecheckNGram(const NGram<S>& ngram) = 0;
  virtual uint64_t SentenceStartHistory() = 0;
  virtual bool IsHistorySupported() = 0;
  virtual int GetNgramOrder() = 0;
  // A final state ends its path: its nodes are never extended.
  virtual bool IsFinalState(const S* state) = 0;
  virtual void ResetFrom(int /*vertex*/) {}
  virtual void PrepareContext(const S* /*state*/, uint64_t* /*context*/) {}
  virtual uint64_t GetDefaultContext() const { return 0; }
};

template <typename S>
struct NodeScoreCompare {
  bool operator()(const Node<S>& a, const Node<S>& b) const { return a.score > b.score; }
};

// Puts nodes of one recombination state next to each other, best first:
// by the states of the last k nodes of their chains (kHistory false) or by
// history (kHistory true).
template <typename S, bool kHistory>
struct NodeJointStateCompare {
  bool operator()(const Node<S>& a, const Node<S>& b) const {
    if constexpr (kHistory) {
      if (a.history != b.history) return a.history < b.history;
    } else {
      const Node<S>* x = &a;
      const Node<S>* y = &b;
      for (int level = 0; level < k; ++level) {
        const S* sx = x == nullptr ? nullptr : x->state;
        const S* sy = y == nullptr ? nullptr : y->state;
        if (sx == nullptr && sy == nullptr) break;
        if (sx != sy) return std::less<const S*>()(sx, sy);
        x = x->prev;
        y = y->prev;
      }
    }
    return a.score > b.score;
  }

  int k = 0;
};

// The nodes that end at one vertex: the current recombination group and the
// beam-limited top nodes it is flushed into.
template <typename S>
class NodeTable {
 public:
  using Nodes = TopNVector<Node<S>, NodeScoreCompare<S>>;

  void Initialize(size_t group_capacity, size_t top_capacity) {
    group_.reset(0);
    top_.reset(0);
    group_.shrink_elements();
    top_.shrink_elements();
    group_.reset(group_capacity);
    top_.reset(top_capacity);
    sorted_ = false;
  }
  void reset() {
    group_.clear();
    top_.clear();
    sorted_ = false;
  }

  // The best top-node score after flushing the group; nothing for an empty
  // table.
  std::optional<float> GetLargestNodeScore() {
    FlushNBestGroup();
    if (top_.empty()) return std::nullopt;
    float best = std::as_const(top_)[0].score;
    for (const Node<S>& n : std::as_const(top_)) best = std::max(best, n.score);
    return best;
  }
  void FlushNBestGroup() {
    for (const Node<S>& n : std::as_const(group_)) top_.push(n);
    group_.clear();
  }
  // Removes the worst top nodes scoring below threshold while more than
  // `keep` remain.
  void DynamicPrune(float threshold, size_t keep) {
    while (top_.size() > keep && top_.back().score < threshold) top_.pop();
  }
  // Closes the table: flushes and sorts it (an empty table stays open).
  template <typename C>
  void SortByJointStateIfNotEmpty(const C& compare) {
    FlushNBestGroup();
    if (top_.empty()) return;
    top_.sort(compare);
    sorted_ = true;
  }

  void PushToGroup(const Node<S>& node) { group_.push(node); }
  bool sorted() const { return sorted_; }
  const Nodes& top_nodes() const { return top_; }
  const Nodes& group() const { return group_; }

  static std::string NodeDebugString(const Node<S>& node) {
    return absl::StrFormat("%p:\t%p, %f, %p>", static_cast<const void*>(&node),
                           static_cast<const void*>(node.state), node.score,
                           static_cast<const void*>(node.prev));
  }
  std::string DebugString() const {
    std::string out = absl::StrFormat("Is sorted by joint states: %d\nTopn nodes size: %u",
                                      sorted_ ? 1 : 0, top_.size());
    for (const Node<S>& n : top_) absl::StrAppend(&out, "\n  ", NodeDebugString(n));
    absl::StrAppendFormat(&out, "\nNBest group size: %u", group_.size());
    for (const Node<S>& n : group_) absl::StrAppend(&out, "\n  ", NodeDebugString(n));
    return out;
  }

 private:
  bool sorted_ = false;
  Nodes group_;
  Nodes top_;
};

template <typename S>
class ViterbiDecoderImpl {
 public:
  ViterbiDecoderImpl(const ViterbiDecoderOptions& options, ViterbiDecoderDelegate<S>* delegate)
      : nbest_(options.nbest),
        transition_score_(options.transition_score),
        prune_margin_(options.prune_margin),
        min_kept_on_prune_(options.keep_nbest_on_prune ? options.nbest : 0),
        delegate_(delegate) {
    regular_.reserve(127);
    final_.reserve(127);
    regular_.push_back(std::make_unique<NodeTable<S>>());
    final_.push_back(std::make_unique<NodeTable<S>>());
    regular_[0]->Initialize(1, 1);
    PushStartNode();
    RefreshData();
  }

  void RefreshData() {
    order_ = delegate_->GetNgramOrder();
    joint_compare_.k = order_ - 1;
    history_compare_.k = order_ - 1;
    SetUseHistory(delegate_->IsHistorySupported());
  }

  void SetUseHistory(bool use_history) {
    if (use_history == use_history_) return;
    use_history_ = use_history;
    regular_[0]->reset();
    PushStartNode();
  }

  void AddState(int start, int end, const S* state) {
    // Vertex indices of the engine's lattices are signed 16-bit.
    if (start < 0 || start >= end || end > 32767) {
      LOG(ERROR) << "Invalid vertex range: " << start << ", " << end;
      return;
    }
    GrowTables(end);
    NodeTable<S>& source = *regular_[start];
    if (!source.sorted()) {
      if (prune_margin_ > 0) {
        if (std::optional<float> best = source.GetLargestNodeScore()) {
          source.DynamicPrune(*best - prune_margin_, min_kept_on_prune_);
        }
      }
      source.SortByJointStateIfNotEmpty(joint_compare_);
    }
    if (source.top_nodes().empty()) return;
    NodeTable<S>& target = delegate_->IsFinalState(state) ? *final_[end] : *regular_[end];
    if (target.sorted()) return;
    if (use_history_) {
      ExtendByHistory(source, state, &target);
    } else {
      ExtendByJointState(source, state, &target);
    }
    last_vertex_ = std::max(last_vertex_, end);
  }

  void FinishAddState(int vertex) {
    const int last = std::min(last_vertex_, vertex);
    for (int i = 1; i <= last; ++i) {
      NodeTable<S>& regular = *regular_[i];
      // The regular table's bound; absent when it was empty or closed before.
      std::optional<float> bound;
      if (!regular.sorted()) {
        if (prune_margin_ > 0) {
          if (std::optional<float> best = regular.GetLargestNodeScore()) {
            bound = *best - prune_margin_;
            regular.DynamicPrune(*bound, min_kept_on_prune_);
          }
        }
        Sort(&regular);
      }
      NodeTable<S>& final = *final_[i];
      if (final.sorted()) continue;
      if (prune_margin_ > 0) {
        if (std::optional<float> best = final.GetLargestNodeScore()) {
          float threshold = *best - prune_margin_;
          if (bound) threshold = std::max(threshold, *bound);
          final.DynamicPrune(threshold, min_kept_on_prune_);
        }
      }
      Sort(&final);
    }
  }

  void AppendBestPaths(int vertex, std::vector<Path<S>>* paths) const {
    if (vertex <= 0 || vertex > last_vertex_) return;
    const NodeTable<S>& regular = *regular_[vertex];
    const NodeTable<S>& final = *final_[vertex];
    size_t count = regular.sorted() ? std::min<size_t>(nbest_, regular.top_nodes().size()) : 0;
    if (final.sorted()) count = std::min<size_t>(count + final.top_nodes().size(), nbest_);
    if (count == 0) return;
    TopNVector<Node<S>, NodeScoreCompare<S>> best(count);
    for (const NodeTable<S>* table : {&regular, &final}) {
      if (!table->sorted()) continue;
      for (const Node<S>& n : table->top_nodes()) best.push(n);
    }
    best.sort(NodeScoreCompare<S>());
    for (const Node<S>& n : std::as_const(best)) {
      Path<S>& path = paths->emplace_back();
      path.score = n.score;
      path.flag = 0;
      for (const Node<S>* x = &n; x != nullptr && x->state != nullptr; x = x->prev) {
        path.states.push_back(x->state);
      }
      std::reverse(path.states.begin(), path.states.end());
    }
  }

  bool HasBestPathEndAt(int vertex) const {
    if (vertex <= 0 || vertex > last_vertex_) return false;
    return !regular_[vertex]->top_nodes().empty() || !final_[vertex]->top_nodes().empty();
  }

  void ResetFrom(int vertex) {
    for (int i = std::max(vertex, 1); i <= last_vertex_; ++i) {
      regular_[i]->reset();
      final_[i]->reset();
    }
    delegate_->ResetFrom(vertex);
    last_vertex_ = std::min(last_vertex_, std::max(vertex - 1, 0));
  }

  const NodeTable<S>& regular_table(int vertex) const { return *regular_[vertex]; }
  const NodeTable<S>& final_table(int vertex) const { return *final_[vertex]; }
  int last_vertex() const { return last_vertex_; }

 private:
  void PushStartNode() {
    Node<S> start;
    start.history = use_history_ ? delegate_->SentenceStartHistory() : 0;
    start.context = delegate_->GetDefaultContext();
    regular_[0]->PushToGroup(start);
    regular_[0]->SortByJointStateIfNotEmpty(joint_compare_);
  }

  void GrowTables(int end) {
    const size_t needed = static_cast<size_t>(end) + 1;
    if (regular_.size() >= needed) return;
    if (needed > regular_.capacity()) {
      regular_.reserve(end + 127);
      final_.reserve(end + 127);
    }
    for (size_t i = regular_.size(); i < needed; ++i) {
      regular_.push_back(std::make_unique<NodeTable<S>>());
      regular_.back()->Initialize(nbest_, std::max(delegate_->GetBeamWidth(i), 0));
      final_.push_back(std::make_unique<NodeTable<S>>());
      final_.back()->Initialize(nbest_, nbest_);
    }
  }

  void Sort(NodeTable<S>* table) {
    if (use_history_) {
      table->SortByJointStateIfNotEmpty(history_compare_);
    } else {
      table->SortByJointStateIfNotEmpty(joint_compare_);
    }
  }

  // Whether the state chains of two nodes differ within `levels` levels;
  // chains that both run out of states are equal from there on.
  static bool ChainsDiffer(const Node<S>* a, const Node<S>* b, int levels) {
    for (int level = 0; level < levels; ++level) {
      const S* sa = a == nullptr ? nullptr : a->state;
      const S* sb = b == nullptr ? nullptr : b->state;
      if (sa == nullptr && sb == nullptr) return false;
      if (sa != sb) return true;
      a = a->prev;
      b = b->prev;
    }
    return false;
  }

  // A node extending `from` by the state, its score still to be set.
  static Node<S> Extension(const Node<S>& from, const S* state, uint64_t context) {
    Node<S> node;
    node.state = state;
    node.prev = &from;
    node.context = context;
    return node;
  }

  uint64_t PreparedContext(const S* state) {
    uint64_t context = delegate_->GetDefaultContext();
    delegate_->PrepareContext(state, &context);
    return context;
  }

  // The first push of a call always starts a new recombination group: the
  // group of another state must never absorb this one's nodes.
  void ExtendByJointState(const NodeTable<S>& source, const S* state, NodeTable<S>* target) {
    const uint64_t context = PreparedContext(state);
    const Node<S>* scored = nullptr;  // the last source node scored anew
    bool scored_valid = false;
    float score = 0;
    bool pushed = false;
    const auto& nodes = source.top_nodes();
    for (size_t i = 0; i < nodes.size(); ++i) {
      const Node<S>& from = nodes[i];
      Node<S> node = Extension(from, state, context);
      bool anew = true;
      bool flush = true;
      if (i > 0) {
        if (order_ > 2 && ChainsDiffer(&from, scored, order_ - 2)) {
          // Another recombination state: a new group, scored anew.
        } else if (nbest_ == 1 || ChainsDiffer(&from, scored, order_ - 1)) {
          flush = false;
        } else {
          anew = false;
          flush = false;
        }
      }
      if (anew) {
        scored = &from;
        NGram<S> query{order_, &node, 0};
        scored_valid = delegate_->PrecheckNGram(query);
        if (!scored_valid) continue;
        score = delegate_->GetHmmScore(query, nullptr, &node.context);
      } else if (!scored_valid) {
        continue;
      }
      node.score = from.score + score + transition_score_;
      if (flush || !pushed) target->FlushNBestGroup();
      target->PushToGroup(node);
      pushed = true;
    }
  }

  void ExtendByHistory(const NodeTable<S>& source, const S* state, NodeTable<S>* target) {
    const uint64_t context = PreparedContext(state);
    uint64_t scored_from_history = 0;  // history of the last source node scored
    uint64_t scored_history = 0;       // the history that scoring gave
    bool scored_valid = false;
    float score = 0;
    bool pushed = false;
    uint64_t pushed_history = 0;
    const auto& nodes = source.top_nodes();
    for (size_t i = 0; i < nodes.size(); ++i) {
      const Node<S>& from = nodes[i];
      Node<S> node = Extension(from, state, context);
      if (i == 0 || nbest_ == 1 || from.history != scored_from_history) {
        scored_from_history = from.history;
        NGram<S> query{order_, &node, from.history};
        scored_valid = delegate_->PrecheckNGram(query);
        if (!scored_valid) continue;
        scored_history = 0;
        score = delegate_->GetHmmScore(query, &scored_history, &node.context);
      } else if (!scored_valid) {
        continue;
      }
      node.history = scored_history;
      node.score = from.score + score + transition_score_;
      if (!pushed || node.history != pushed_history) target->FlushNBestGroup();
      target->PushToGroup(node);
      pushed = true;
      pushed_history = node.history;
    }
  }

  int order_ = 0;
  uint32_t nbest_;
  float transition_score_;
  float prune_margin_;
  uint32_t min_kept_on_prune_;
  bool use_history_ = false;
  ViterbiDecoderDelegate<S>* delegate_;
  std::vector<std::unique_ptr<NodeTable<S>>> regular_;
  std::vector<std::unique_ptr<NodeTable<S>>> final_;
  int last_vertex_ = 0;
  NodeJointStateCompare<S, false> joint_compare_;
  NodeJointStateCompare<S, true> history_compare_;
};

template <typename S>
class ViterbiDecoder {
 public:
  virtual ~ViterbiDecoder() = default;

  // Replaces the search; with nbest 0 there is none and every query answers
  // nothing. The delegate must outlive the decoder.
  virtual void Initialize(const ViterbiDecoderOptions& options,
                          ViterbiDecoderDelegate<S>* delegate) {
    impl_.reset();
    if (options.nbest > 0) impl_ = std::make_unique<ViterbiDecoderImpl<S>>(options, delegate);
  }
  // After the delegate's models changed.
  virtual void RefreshData() {
    if (impl_) impl_->RefreshData();
  }
  // Forgets the nodes of vertices from `vertex` on.
  virtual void ResetFrom(int vertex) {
    if (impl_) impl_->ResetFrom(vertex);
  }
  // Adds a state spanning [start, end); the pointer is kept.
  virtual void AddState(int start, int end, const S* state) {
    if (impl_) impl_->AddState(start, end, state);
  }
  // Prunes and closes the tables of vertices 1 to `vertex`.
  virtual void FinishAddState(int vertex) {
    if (impl_) impl_->FinishAddState(vertex);
  }
  virtual void GetBestPaths(int vertex, std::vector<Path<S>>* paths) const {
    paths->clear();
    AppendBestPaths(vertex, paths);
  }
  virtual void AppendBestPaths(int vertex, std::vector<Path<S>>* paths) const {
    if (impl_) impl_->AppendBestPaths(vertex, paths);
  }
  virtual bool HasBestPathEndAt(int vertex) const {
    return impl_ != nullptr && impl_->HasBestPathEndAt(vertex);
  }

 protected:
  const ViterbiDecoderImpl<S>* impl() const { return impl_.get(); }

 private:
  std::unique_ptr<ViterbiDecoderImpl<S>> impl_;
};

}  // namespace i18n_input::engine::lib::viterbi

#endif  // I18N_INPUT_ENGINE_LIB_VITERBI_VITERBI_DECODER_H_
