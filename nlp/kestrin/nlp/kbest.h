// The k best derivations of a node of an NLP hypergraph, found lazily: each
// node keeps a heap of candidates, one per in-edge to start with, and a
// derivation's neighbours (the same hyperedge with one child replaced by the
// next best derivation of its node) are made only once it has been returned.
//
//   std::vector<kestrin_nlp::NLP_Hypergraph::Antecedent> best;
//   forest.Traceback(&best);
//   kestrin_nlp::KBestSearcher searcher(forest, best, /*unique=*/true);
//   for (int k = 1; const kestrin_nlp::Derivation* d = searcher.LazyKthBest(root, k, 10); ++k)
//     ...
//
// The searcher reads Rescore's scores; its derivations stay valid until it
// is destroyed. NLP_Hypergraph::NBest and Unfold are the usual entry points.
#ifndef TOLVA_NLP_KESTRIN_NLP_KBEST_H_
#define TOLVA_NLP_KESTRIN_NLP_KBEST_H_

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/types/span.h"
#include "nlp/kestrin/base/hybrid_vector.h"
#include "nlp/kestrin/nlp/nlp_hypergraph.h"
#include "nlp/kestrin/nlp/rule.h"

namespace kestrin_nlp {

// One derivation of a hypergraph node.
class Derivation {
 public:
  using Edge = NLP_Hypergraph::Edge;

  // Ranks all 1, the edge's total and features; a null edge (the empty
  // derivation of a node without in-edges) has no ranks, score 0 and no
  // features.
  Derivation(const Edge* edge, bool on_best_path);
  Derivation(const Edge* edge, std::vector<int32_t> ranks, double score, bool on_best_path);

  // A 32-bit signature of the edge and the first two ranks.
  uint32_t sig() const { return Sig(edge, ranks); }
  static uint32_t Sig(const Edge* edge, absl::Span<const int32_t> ranks);

  // The edge's rule applied to the children's yields.
  Rule::Yield yield;
  // The derivations of the whole subtree in post-order, this one last.
  std::vector<const Derivation*> parts;
  const Edge* edge;
  // Per tail, the 1-based rank of the child derivation in its node's list.
  std::vector<int32_t> ranks;
  double score;
  // Descends from a candidate whose edge lies on the 1-best derivation;
  // breaks ties in score.
  bool on_best_path;
  kestrin_base::HybridVector features{0, 0};
};

class KBestSearcher {
 public:
  using Node = NLP_Hypergraph::Node;
  using Edge = NLP_Hypergraph::Edge;

  KBestSearcher(const NLP_Hypergraph& graph,
                absl::Span<const NLP_Hypergraph::Antecedent> best_derivation, bool unique);
  KBestSearcher(const KBestSearcher&) = delete;
  KBestSearcher& operator=(const KBestSearcher&) = delete;

  // The k-th best (1-based) derivation of v, or null when v has fewer.
  // With `unique` a derivation whose text came before at v is skipped.
  // k_max, the total the caller wants, is passed down and bounds nothing.
  const Derivation* LazyKthBest(const Node* v, int k, int k_max);

 private:
  // A candidate is its edge and its children's ranks.
  using CandidateKey = std::pair<const Edge*, std::vector<int32_t>>;
  struct CandidateKeyHash {
    size_t operator()(const CandidateKey& key) const {
      return Derivation::Sig(key.first, key.second);
    }
  };

  struct SearchState {
    // A max-heap of candidates not yet returned.
    std::vector<std::unique_ptr<Derivation>> candidates;
    absl::flat_hash_set<std::string> seen_texts;
    // Every candidate ever made here, so that none enters the heap twice.
    absl::flat_hash_set<CandidateKey, CandidateKeyHash> signatures;
    // Returned so far, best first.
    std::vector<std::unique_ptr<Derivation>> kbest;
    bool visited = false;
  };

  static bool HeapCandCmp(const std::unique_ptr<Derivation>& a,
                          const std::unique_ptr<Derivation>& b);

  void GetCandidates(const Node* v, int k_max);
  void LazyNext(const Node* v, const Derivation* d, int k_max);

  // Node-based, so a state stays in place while the search recurses into
  // the states of its tails.
  std::unordered_map<const Node*, SearchState> states_;
  absl::flat_hash_set<const Edge*> best_edges_;
  bool unique_;
};

}  // namespace kestrin_nlp

#endif  // TOLVA_NLP_KESTRIN_NLP_KBEST_H_
