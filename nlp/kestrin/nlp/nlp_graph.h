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
//   lattice.Rescore(weights);
//   std::vector<kestrin_nlp::NBestHyp> best;
//   lattice.NBest(10, /*unique=*/true, &best);
//
// Scores are maximised. `total` holds the result of the last global pass:
// Traceback, Unfold and NBest read Rescore's path totals, so they run after
// Rescore and before Posterior or Prune. Paths never take a self-loop: a
// node whose in-edges are all loops starts paths like a source.
//
// Derived lattices derive their items from NLP_Node and NLP_Edge, call these
// hooks first and nest their own payload inside NLP_NodePB and NLP_EdgePB.
#ifndef TOLVA_NLP_KESTRIN_NLP_NLP_GRAPH_H_
#define TOLVA_NLP_KESTRIN_NLP_NLP_GRAPH_H_

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"
#include "nlp/kestrin/base/graph.h"
#include "nlp/kestrin/base/hybrid_vector.h"
#include "nlp/kestrin/nlp/nlp_graph.pb.h"
#include "schemas/graph.pb.h"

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

// One n-best hypothesis.
struct NBestHyp {
  kestrin_base::HybridVector features{0, 0};
  std::string text;
  double score = 0;
};

// sum += features. A sum that holds nothing yet starts as a zero vector of
// the added vector's dense length, so vectors with dense parts add up; a
// vector that holds nothing adds nothing. Dense parts of two different
// lengths otherwise stop the process.
void AddFeatures(const kestrin_base::HybridVector& features, kestrin_base::HybridVector* sum);

// Inserts the keys of `features` into `keys`: dense positions (at most
// 65535), then sparse ids (above 65535); a key outside its range stops the
// process.
void CollectFeatureKeys(const kestrin_base::HybridVector& features, std::set<uint64_t>* keys);

class NLP_Graph : public kestrin_base::Graph<NLP_Node, NLP_Edge> {
 public:
  // One step of an n-best path. Paths that end alike share their suffix.
  struct Item {
    // Towards the sink; null on a path's last edge.
    std::shared_ptr<const Item> next;
    const Edge* edge = nullptr;
    // The best complete path ending with this chain; for a chain that starts
    // at a source, that path's exact score.
    double score = 0;
    bool on_best_path = false;
  };

  // Each edge's `score` = weights . features and `total` = the best score of
  // a path from a source ending with it.
  void Rescore(const kestrin_base::HybridVector& weights);
  void Rescore(const kestrin_base::SparseFeatureVector& weights);
  // The best path by Rescore's totals, source first; empty without edges.
  void Traceback(std::vector<const Edge*>* path) const;
  // The n best paths, best first; with `unique` only the best of paths
  // with equal texts.
  void NBest(int n, bool unique, std::vector<NBestHyp>* out) const;
  // The same paths as chains of items, each starting at its source.
  void Unfold(int n, bool unique, std::vector<std::shared_ptr<const Item>>* out) const;
  // Edge posteriors by forward-backward over scores times `scale` (maxima
  // with `viterbi`), into `total` in log space; returns the log total. A
  // negative or not-a-number scale stops the process.
  double Posterior(bool viterbi, double scale);
  // Keeps about density x |best path| edges by max-marginal, always the
  // best path, and only edges on some source-to-sink path; leaves
  // max-marginals in `total`.
  void Prune(double density);
  // Every feature key of every edge (see CollectFeatureKeys).
  std::set<uint64_t> CollectFeatures() const;
  // The texts joined with `separator` between every two neighbours, empty
  // texts included, and the summed features.
  static std::pair<std::string, kestrin_base::HybridVector> Join(
      const std::vector<const Edge*>& path, absl::string_view separator);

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
