// The NLP hypergraph: hyperedges join their tails to their head and carry a
// rule whose non-terminals stand for the tails' yields, so a derivation from
// the root spells an output text. Built from an NLP lattice, each node's
// derivations being the lattice's paths from a source to that node.
//
//   kestrin_nlp::NLP_Hypergraph forest;
//   forest.Convert(lattice);
//   forest.Rescore(weights);
//   std::vector<kestrin_nlp::NLP_Hypergraph::Antecedent> best;
//   forest.Traceback(&best);
//   std::string text = kestrin_nlp::NLP_Hypergraph::Join(best, " ").first;
//   std::vector<kestrin_nlp::NBestHyp> k_best;
//   forest.NBest(10, /*unique=*/true, &k_best);
//
// As in the lattice, `total` holds the last global pass: Traceback and the
// k-best search read Rescore's totals (Convert copies the lattice's).
#ifndef TOLVA_NLP_KESTRIN_NLP_NLP_HYPERGRAPH_H_
#define TOLVA_NLP_KESTRIN_NLP_NLP_HYPERGRAPH_H_

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "nlp/kestrin/base/graph.h"
#include "nlp/kestrin/base/hybrid_vector.h"
#include "nlp/kestrin/nlp/nlp_graph.h"
#include "nlp/kestrin/nlp/nlp_hypergraph.pb.h"
#include "nlp/kestrin/nlp/rule.h"
#include "schemas/graph.pb.h"

namespace kestrin_nlp {

class NLP_Hyperedge {
 public:
  virtual ~NLP_Hyperedge() = default;

  kestrin_base::HybridVector features{0, 0};
  // Its arity equals the number of tails.
  Rule rule;
  // weights . features, as the last rescoring set it.
  double score = 0;
  // The result of the last global pass.
  double total = 0;
};

class NLP_Hypergraph : public kestrin_base::Hypergraph<NLP_Node, NLP_Hyperedge> {
 public:
  // One step of a derivation.
  struct Antecedent {
    const Edge* edge = nullptr;
    // The sentential form after this step (Traceback), or the text of the
    // step's own subtree (Unfold).
    Rule::Yield yield;
    double score = 0;
  };

  // Replaces the content with the lattice's hypergraph: a node per lattice
  // node with in-edges, a hyperedge per lattice edge with the rule (text)
  // from a source and (<X>, text) otherwise. The lattice's first node in
  // topological order must have no in-edge.
  void Convert(const NLP_Graph& lattice);
  // Each hyperedge's `score` = weights . features and `total` = its score
  // plus the best inside scores of its tails.
  void Rescore(const kestrin_base::HybridVector& weights);
  // Inside-outside over scores times `scale` (maxima with `viterbi`): each
  // hyperedge's log posterior into `total`; returns the root's log inside
  // score. A negative or not-a-number scale stops the process.
  double Posterior(bool viterbi, double scale);
  // Keeps about density x |best derivation| hyperedges by max-marginal,
  // always the best derivation, and only hyperedges still derivable from
  // the root.
  void Prune(double density);
  // The best derivation by Rescore's totals, breadth first from the root.
  void Traceback(std::vector<Antecedent>* derivation) const;
  // Every feature key of every hyperedge (see CollectFeatureKeys).
  std::set<uint64_t> CollectFeatures() const;
  // The last antecedent's yield as text, and the summed features.
  static std::pair<std::string, kestrin_base::HybridVector> Join(
      absl::Span<const Antecedent> derivation, absl::string_view separator);
  // The k best derivations of the root, best first (kbest.cc); with
  // `unique` only the best of derivations with equal texts.
  void NBest(int k, bool unique, std::vector<NBestHyp>* out) const;
  // The same derivations, each as its steps in post-order.
  void Unfold(int k, bool unique, std::vector<std::vector<Antecedent>>* out) const;

 protected:
  void SerializeNode(const NLP_Node& item, kestrin_base::NodePB* out) const override {}
  void DeserializeNode(const kestrin_base::NodePB& in, NLP_Node* item) override {}
  // All four fields into the `nlp_hyperedge` extension.
  void SerializeEdge(const NLP_Hyperedge& item, kestrin_base::EdgePB* out) const override;
  // An absent extension or field reads as its default.
  void DeserializeEdge(const kestrin_base::EdgePB& in, NLP_Hyperedge* item) override;
};

}  // namespace kestrin_nlp

#endif  // TOLVA_NLP_KESTRIN_NLP_NLP_HYPERGRAPH_H_
