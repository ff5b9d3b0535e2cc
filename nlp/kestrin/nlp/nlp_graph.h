// The NLP lattice: a graph whose edges carry a feature vector, an output
// text and two scores, so that a path from a source to a sink spells a
// hypothesis text scored by the sum of its edges' scores.
//
//   kestrin_nlp::NLP_Graph lattice;
//   auto* s = lattice.NewNode(kestrin_nlp::NLP_Node());
//   auto* t = lattice.NewNode(kestrin_nlp::NLP_Node());
//   kestrin_nlp::NLP_Edge edge;
//   edge.text = "house";
//   lattice.NewEdge(s, t, edge);
//   kestrin_base::GraphPB pb;
//   lattice.Serialize(&pb);   // each edge's payload in its `nlp_edge` extension
//
// Derived lattices derive their items from NLP_Node and NLP_Edge, call these
// hooks first and nest their own payload inside NLP_NodePB and NLP_EdgePB.
#ifndef TOLVA_NLP_KESTRIN_NLP_NLP_GRAPH_H_
#define TOLVA_NLP_KESTRIN_NLP_NLP_GRAPH_H_

#include <string>

#include "nlp/kestrin/base/graph.h"
#include "nlp/kestrin/base/graph.pb.h"
#include "nlp/kestrin/base/hybrid_vector.h"
#include "nlp/kestrin/nlp/nlp_graph.pb.h"

namespace kestrin_nlp {

class NLP_Node {
 public:
  virtual ~NLP_Node() = default;
};

class NLP_Edge {
 public:
  virtual ~NLP_Edge() = default;

  kestrin_base::HybridVector features{0, 0};
  // What the edge adds to a path's text.
  std::string text;
  // weights . features, as the last rescoring set it.
  double score = 0;
  // The result of the last global pass over the lattice.
  double total = 0;
};

class NLP_Graph : public kestrin_base::Graph<NLP_Node, NLP_Edge> {
 protected:
  // Nodes carry nothing; derived lattices create the `nlp_node` extension.
  void SerializeNode(const NLP_Node& item, kestrin_base::NodePB* out) const override {}
  void DeserializeNode(const kestrin_base::NodePB& in, NLP_Node* item) override {}
  // All four fields into the `nlp_edge` extension.
  void SerializeEdge(const NLP_Edge& item, kestrin_base::EdgePB* out) const override;
  // An absent extension or field reads as its default.
  void DeserializeEdge(const kestrin_base::EdgePB& in, NLP_Edge* item) override;
};

}  // namespace kestrin_nlp

#endif  // TOLVA_NLP_KESTRIN_NLP_NLP_GRAPH_H_
