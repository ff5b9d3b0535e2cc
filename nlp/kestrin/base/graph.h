// Directed graphs and hypergraphs that own their nodes and edges. Every node
// and edge carries one item, an object of the node type N or edge type E (or
// of a type derived from it), which holds the payload.
//
//   kestrin_base::Graph<Word, Arc> g;
//   auto* a = g.NewNode(Word());
//   auto* b = g.NewNode(Word());
//   g.NewEdge(a, b, Arc{"a-b"});
//   std::vector<const kestrin_base::Graph<Word, Arc>::Node*> order;
//   g.TopoSort(&order);               // a, b
//   kestrin_base::GraphPB pb;
//   g.Serialize(&pb);                 // node ids 0..n-1, edge ids 0..m-1
//   std::string dot = g.Print(true);  // Graphviz, edges labelled by `operator<<`
//
// A graph edge joins one tail to one head; a hypergraph edge joins an
// ordered list of tails (possibly empty, possibly naming a node twice) to
// one head. A concrete graph writes and reads its payloads through four
// virtual hooks. Collection order carries no meaning, but two passes over an
// unchanged container visit it in the same order.
//
// Broken invariants stop the process, and so does a malformed message handed
// to Deserialize: a message from outside the process passes ValidateGraphPB
// first.
#ifndef TOLVA_NLP_KESTRIN_BASE_GRAPH_H_
#define TOLVA_NLP_KESTRIN_BASE_GRAPH_H_

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/log/check.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_replace.h"
#include "schemas/graph.pb.h"

namespace kestrin_base {

// OK when Deserialize can read `graph` without stopping: every node id and
// edge id lies inside its list, every edge has exactly one tail, and every
// tail and head names a node the message defines. Otherwise an
// invalid-argument error naming the first fault.
absl::Status ValidateGraphPB(const GraphPB& graph);

namespace graph_internal {

// What Graph and Hypergraph share; kHyper selects the edge's tail form.
template <typename N, typename E, bool kHyper>
class Container {
 public:
  class Edge;

  class Node {
   public:
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const N& GetItem() const { return *item_; }
    N* MutableItem() { return item_.get(); }
    // In creation order. A hypergraph node has one out-edge entry per
    // occurrence in an edge's tail list.
    const std::vector<Edge*>& InEdges() const { return in_edges_; }
    const std::vector<Edge*>& OutEdges() const { return out_edges_; }
    int32_t Indegree() const { return indegree_; }
    int32_t Outdegree() const { return outdegree_; }

   private:
    friend class Container;
    explicit Node(std::unique_ptr<N> item) : item_(std::move(item)) {}

    std::unique_ptr<N> item_;
    std::vector<Edge*> in_edges_;
    std::vector<Edge*> out_edges_;
    int32_t indegree_ = 0;
    int32_t outdegree_ = 0;
  };

  class Edge {
   public:
    using Tails = std::conditional_t<kHyper, std::vector<Node*>, Node*>;

    Edge(const Edge&) = delete;
    Edge& operator=(const Edge&) = delete;

    const E& GetItem() const { return *item_; }
    E* MutableItem() { return item_.get(); }
    const Tails& Tail() const { return tail_; }
    Node* Head() const { return head_; }

   private:
    friend class Container;
    // Joins the edge to its nodes: tail out-lists first, then the head.
    Edge(Tails tail, Node* head) : tail_(std::move(tail)), head_(head) {
      if constexpr (kHyper) {
        for (Node* t : tail_) CHECK(t != nullptr) << "tail_";
      } else {
        CHECK(tail_ != nullptr);
      }
      CHECK(head_ != nullptr);
      ForEachTail(this, [this](Node* t) {
        t->out_edges_.push_back(this);
        ++t->outdegree_;
      });
      head_->in_edges_.push_back(this);
      ++head_->indegree_;
    }

    Tails tail_;
    Node* head_;
    std::unique_ptr<E> item_;
  };

  using NodeSet = std::conditional_t<kHyper, std::set<Node*>, absl::flat_hash_set<Node*>>;
  using EdgeSet = std::set<Edge*>;

  Container() = default;
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;
  virtual ~Container() { Clear(); }

  // A node holding a copy of `item` made as a T, which is N or derives from
  // it.
  template <typename T = N>
  Node* NewNode(const T& item) {
    static_assert(std::is_base_of_v<N, T>);
    static_assert(std::is_same_v<N, T> || std::has_virtual_destructor_v<N>,
                  "a derived item is destroyed through N");
    Node* node = new Node(std::make_unique<T>(item));
    CHECK(nodes_.insert(node).second);
    return node;
  }

  // False, changing nothing, for an edge the container does not hold.
  bool DeleteEdge(Edge* edge) {
    if (edges_.erase(edge) == 0) return false;
    ForEachTail(edge, [edge](Node* t) {
      auto it = std::find(t->out_edges_.begin(), t->out_edges_.end(), edge);
      if (it != t->out_edges_.end()) t->out_edges_.erase(it);
      --t->outdegree_;
    });
    Node* head = edge->head_;
    head->in_edges_.erase(std::find(head->in_edges_.begin(), head->in_edges_.end(), edge));
    --head->indegree_;
    delete edge;
    return true;
  }

  // False, changing nothing, for a node the container does not hold. A graph
  // node takes all its edges with it. A hypergraph node takes its in-edges;
  // its out-edges lose it as a tail and go only when it was their last one.
  bool DeleteNode(Node* node) {
    if (nodes_.find(node) == nodes_.end()) return false;
    while (!node->in_edges_.empty()) DeleteEdge(node->in_edges_.front());
    if constexpr (kHyper) {
      while (!node->out_edges_.empty()) {
        Edge* edge = node->out_edges_.back();
        auto pos = std::find(edge->tail_.begin(), edge->tail_.end(), node);
        CHECK(pos != edge->tail_.end());
        edge->tail_.erase(pos);
        if (edge->tail_.empty()) DeleteEdge(edge);
        node->out_edges_.pop_back();
      }
    } else {
      while (!node->out_edges_.empty()) DeleteEdge(node->out_edges_.front());
    }
    nodes_.erase(node);
    delete node;
    return true;
  }

  void Clear() {
    for (Edge* edge : edges_) delete edge;
    for (Node* node : nodes_) delete node;
    edges_.clear();
    nodes_.clear();
  }

  const NodeSet& Nodes() const { return nodes_; }
  const EdgeSet& Edges() const { return edges_; }

  // All nodes, each after the tails of its in-edges. A graph ignores
  // self-loops; in a hypergraph one stops the process, as does a cycle.
  // Among nodes ready together the lowest handle comes first.
  void TopoSort(std::vector<const Node*>* order) const {
    order->clear();
    absl::flat_hash_map<const Node*, int> count;
    std::map<int, std::set<const Node*>> indegree2node;
    for (const Node* node : nodes_) {
      int c = 0;
      for (const Edge* e : node->in_edges_) {
        if constexpr (kHyper) {
          for (const Node* n : e->tail_) CHECK(n != node) << " node has self-loop";
          c += static_cast<int>(e->tail_.size());
        } else {
          if (e->tail_ != node) ++c;
        }
      }
      count[node] = c;
      indegree2node[c].insert(node);
    }
    while (!indegree2node.empty()) {
      auto i2n = indegree2node.find(0);
      CHECK(i2n != indegree2node.end()) << " this graph is cyclic";
      const Node* node = *i2n->second.begin();
      order->push_back(node);
      for (const Edge* e : node->out_edges_) {
        const Node* next = e->head_;
        if constexpr (kHyper) {
          CHECK(next != node) << " hypergraph contains self loop";
        } else {
          if (next == node) continue;
        }
        int* indegree = &count[next];
        CHECK_LT(0, *indegree);
        auto it = indegree2node.find(*indegree);
        CHECK(it != indegree2node.end());
        it->second.erase(next);
        if (it->second.empty()) indegree2node.erase(it);
        --*indegree;
        indegree2node[*indegree].insert(next);
      }
      // The set for 0 only grew meanwhile, so `i2n` still names it.
      i2n->second.erase(node);
      if (i2n->second.empty()) indegree2node.erase(i2n);
    }
  }

  // Nodes all of whose in-edges (out-edges) are self-loops, a node without
  // any included; into a std::deque (in `Nodes()` order) or a std::set.
  template <typename Out>
  void GetSourceNodes(Out* out) const {
    out->clear();
    for (Node* node : nodes_) {
      bool source = true;
      for (const Edge* e : node->in_edges_) source = source && HasTail(e, node);
      if (source) out->insert(out->end(), node);
    }
  }
  template <typename Out>
  void GetSinkNodes(Out* out) const {
    out->clear();
    for (Node* node : nodes_) {
      bool sink = true;
      for (const Edge* e : node->out_edges_) sink = sink && e->head_ == node;
      if (sink) out->insert(out->end(), node);
    }
  }

 protected:
  // Payload hooks; the base versions write and read nothing.
  virtual void SerializeNode(const N& item, NodePB* out) const {}
  virtual void SerializeEdge(const E& item, EdgePB* out) const {}
  virtual void DeserializeNode(const NodePB& in, N* item) {}
  virtual void DeserializeEdge(const EdgePB& in, E* item) {}

  template <typename T>
  Edge* AddEdge(typename Edge::Tails tail, Node* head, const T& item) {
    static_assert(std::is_base_of_v<E, T>);
    static_assert(std::is_same_v<E, T> || std::has_virtual_destructor_v<E>,
                  "a derived item is destroyed through E");
    Edge* edge = new Edge(std::move(tail), head);
    edge->item_ = std::make_unique<T>(item);
    CHECK(edges_.insert(edge).second);
    return edge;
  }

 private:
  template <typename F>
  static void ForEachTail(const Edge* edge, F f) {
    if constexpr (kHyper) {
      for (Node* t : edge->tail_) f(t);
    } else {
      f(edge->tail_);
    }
  }
  static bool HasTail(const Edge* edge, const Node* node) {
    bool found = false;
    ForEachTail(edge, [&](const Node* t) { found = found || t == node; });
    return found;
  }

  NodeSet nodes_;
  EdgeSet edges_;
};

}  // namespace graph_internal

template <typename N, typename E>
class Graph : public graph_internal::Container<N, E, false> {
  using Base = graph_internal::Container<N, E, false>;

 public:
  using typename Base::Edge;
  using typename Base::Node;

  // An edge from `tail` to `head` holding a copy of `item` made as a T.
  template <typename T = E>
  Edge* NewEdge(Node* tail, Node* head, const T& item) {
    return this->template AddEdge<T>(tail, head, item);
  }

  // Numbers the nodes and the edges in collection order; the k-th node and
  // edge entry have id k.
  void Serialize(GraphPB* out) const {
    out->Clear();
    absl::flat_hash_map<const Node*, int> node_id;
    absl::flat_hash_map<const Edge*, int> edge_id;
    for (const Node* node : this->Nodes()) node_id.emplace(node, node_id.size());
    for (const Edge* edge : this->Edges()) edge_id.emplace(edge, edge_id.size());
    for (const Node* node : this->Nodes()) {
      NodePB* pb = out->add_node();
      pb->set_id(node_id[node]);
      this->SerializeNode(node->GetItem(), pb);
      for (const Edge* e : node->InEdges()) pb->add_in_edge(edge_id[e]);
      for (const Edge* e : node->OutEdges()) pb->add_out_edge(edge_id[e]);
    }
    for (const Edge* edge : this->Edges()) {
      EdgePB* pb = out->add_edge();
      pb->set_id(edge_id[edge]);
      pb->add_tail(node_id[edge->Tail()]);
      pb->set_head(node_id[edge->Head()]);
      this->SerializeEdge(edge->GetItem(), pb);
    }
  }

  // Replaces the content with the message's, items made as N2 and E2. The
  // nodes' edge lists are rebuilt from the edges, in message order.
  template <typename N2 = N, typename E2 = E>
  void Deserialize(const GraphPB& in) {
    this->Clear();
    std::vector<Node*> nodes(in.node_size(), nullptr);
    for (const NodePB& node_pb : in.node()) {
      Node* node = this->NewNode(N2());
      this->DeserializeNode(node_pb, node->MutableItem());
      CHECK(0 <= node_pb.id() && node_pb.id() < in.node_size())
          << "node id " << node_pb.id() << " outside the " << in.node_size() << " nodes";
      nodes[node_pb.id()] = node;
    }
    auto node_at = [&nodes](int32_t id) -> Node* {
      CHECK(0 <= id && id < static_cast<int64_t>(nodes.size()))
          << "node id " << id << " outside the " << nodes.size() << " nodes";
      return nodes[id];
    };
    for (const EdgePB& edge_pb : in.edge()) {
      CHECK_EQ(1, edge_pb.tail_size());
      Edge* edge = NewEdge(node_at(edge_pb.tail(0)), node_at(edge_pb.head()), E2());
      this->DeserializeEdge(edge_pb, edge->MutableItem());
      CHECK(0 <= edge_pb.id() && edge_pb.id() < in.edge_size())
          << "edge id " << edge_pb.id() << " outside the " << in.edge_size() << " edges";
    }
  }

  // Graphviz dot text. Nodes are numbered by their handle, sources drawn as
  // diamonds and sinks as double circles; edge labels are the items written
  // by their stream operator, double quotes escaped.
  std::string Print(bool left_to_right) const {
    std::string out = "digraph G {\n";
    if (left_to_right) out += "  rankdir=LR;\n";
    out += "  nodesep=.05;\n";
    std::set<const Node*> sources;
    std::set<const Node*> sinks;
    this->GetSourceNodes(&sources);
    this->GetSinkNodes(&sinks);
    for (const Node* node : this->Nodes()) {
      const char* shape = sources.count(node) != 0 ? "diamond"
                          : sinks.count(node) != 0 ? "doublecircle"
                                                   : "circle";
      absl::StrAppend(&out, "  ", Number(node), " [style=filled, shape=", shape,
                      ", fontsize=8, height=.2, label=\"\"];\n");
    }
    for (const Edge* edge : this->Edges()) {
      std::ostringstream label;
      label << edge->GetItem();
      absl::StrAppend(&out, "  ", Number(edge->Tail()), " -> ", Number(edge->Head()),
                      " [label=\"", absl::StrReplaceAll(label.str(), {{"\"", "\\\""}}),
                      "\"];\n");
    }
    out += "}\n";
    return out;
  }

 private:
  static uint64_t Number(const Node* node) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node));
  }
};

template <typename N, typename E>
class Hypergraph : public graph_internal::Container<N, E, true> {
  using Base = graph_internal::Container<N, E, true>;

 public:
  using typename Base::Edge;
  using typename Base::Node;

  // An edge from the tails, in order, to `head`, holding a copy of `item`
  // made as a T. A node named twice counts twice in its out-degree.
  template <typename T = E>
  Edge* NewEdge(const std::vector<Node*>& tail, Node* head, const T& item) {
    return this->template AddEdge<T>(tail, head, item);
  }

  // The node that is no edge's tail, or null when there is none; a second
  // one stops the process.
  void GetRootNode(const Node** root) const {
    *root = nullptr;
    for (const Node* node : this->Nodes()) {
      if (!node->OutEdges().empty()) continue;
      CHECK(!*root) << " hypergraph has multiple root nodes";
      *root = node;
    }
  }
};

}  // namespace kestrin_base

#endif  // TOLVA_NLP_KESTRIN_BASE_GRAPH_H_
