/*
 * Turns a rescored hypergraph into its best hypotheses by a recursion over nodes. NBest and Unfold
 * share ForEachBest, which takes the 1-best traceback, builds one searcher for the call and asks
 * it for ranks 1, 2 and so on of the root until k or a null. LazyKthBest fills a node's heap once
 * through GetCandidates and extends it through LazyNext; both call back into LazyKthBest for the
 * tails, so a child list grows only as far as some parent asks. Results are copied out inside the
 * callback, because the derivations die with the searcher.
 */
#include "nlp/kestrin/nlp/kbest.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "absl/functional/function_ref.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "util/hash/jenkins_mix.h"

namespace kestrin_nlp {
namespace {

// The 1-best child of every tail, for a derivation that is first made.
std::vector<int32_t> FirstRanks(const Derivation::Edge* edge) {
  return std::vector<int32_t>(edge == nullptr ? 0 : edge->Tail().size(), 1);
}

void Log(const Derivation& d) {
  VLOG(3) << d.features.ToString() << " => " << d.score;
}

}  // namespace

// The total is only a starting score: GetCandidates replaces it with the edge's own score plus the
// children's.
Derivation::Derivation(const Edge* edge, bool on_best_path)
    : Derivation(edge, FirstRanks(edge), edge == nullptr ? 0.0 : edge->GetItem().total,
                 on_best_path) {}

Derivation::Derivation(const Edge* edge, std::vector<int32_t> ranks, double score,
                       bool on_best_path)
    : edge(edge), ranks(std::move(ranks)), score(score), on_best_path(on_best_path) {
  if (edge != nullptr) features = edge->GetItem().features;
}

// Ranks past the second are left out, so (1, 1, 1) and (1, 1, 2) share a signature. The set of
// candidates made hashes with it but compares whole keys, which keeps the two apart.
uint32_t Derivation::Sig(const Edge* edge, absl::Span<const int32_t> ranks) {
  using TOLVAx_util_hash::JenkinsMixInto;
  const uint32_t r0 = ranks.size() > 0 ? static_cast<uint32_t>(ranks[0]) : 65535;
  const uint32_t r1 = ranks.size() > 1 ? static_cast<uint32_t>(ranks[1]) : 65535;
  // Widened to 64 bits so that the shift by 32 below is defined for 32-bit pointers too.
  const uint64_t handle = reinterpret_cast<uintptr_t>(edge);
  uint32_t h = JenkinsMixInto(r0, 314159265);
  h = JenkinsMixInto(r1, h);
  h = JenkinsMixInto(static_cast<uint32_t>(handle), h);
  return JenkinsMixInto(static_cast<uint32_t>(handle >> 32), h);
}

KBestSearcher::KBestSearcher(const NLP_Hypergraph& graph,
                             absl::Span<const NLP_Hypergraph::Antecedent> best_derivation,
                             bool unique)
    : unique_(unique) {
  for (const NLP_Hypergraph::Antecedent& a : best_derivation) best_edges_.insert(a.edge);
}

bool KBestSearcher::HeapCandCmp(const std::unique_ptr<Derivation>& a,
                                const std::unique_ptr<Derivation>& b) {
  return a->score < b->score ||
         (a->score == b->score && !a->on_best_path && b->on_best_path);
}

void KBestSearcher::GetCandidates(const Node* v, int k_max) {
  SearchState& state = states_[v];
  if (v->InEdges().empty()) {
    // Its yield and parts stay empty, so a leaf adds neither text nor a step to the derivations
    // above it.
    state.candidates.push_back(std::make_unique<Derivation>(nullptr, false));
    return;
  }
  for (const Edge* e : v->InEdges()) {
    auto d = std::make_unique<Derivation>(e, best_edges_.contains(e));
    double s = e->GetItem().score;
    std::vector<const Rule::Yield*> yields;
    for (const Node* t : e->Tail()) {
      const Derivation* c = LazyKthBest(t, 1, k_max);
      // Only a cycle leaves a node without a first derivation.
      CHECK(c != nullptr) << " a tail without a derivation: the hypergraph has a cycle";
      s += c->score;
      AddFeatures(c->features, &d->features);
      yields.push_back(&c->yield);
      d->parts.insert(d->parts.end(), c->parts.begin(), c->parts.end());
    }
    d->score = s;
    d->yield = e->GetItem().rule.Apply(yields);
    // After the children's parts, which makes the list post-order. The pointer survives the move
    // into the heap, since only the unique_ptr moves and not the derivation.
    d->parts.push_back(d.get());
    Log(*d);
    state.signatures.emplace(d->edge, d->ranks);
    state.candidates.push_back(std::move(d));
  }
  std::make_heap(state.candidates.begin(), state.candidates.end(), HeapCandCmp);
}

// Raises one rank at a time: from ranks (1, 1) it makes (2, 1) and (1, 2), as far as the tails
// have a derivation of the raised rank. A derivation without tails has no neighbours.
void KBestSearcher::LazyNext(const Node* v, const Derivation* d, int k_max) {
  if (d->edge == nullptr || d->edge->Tail().empty()) return;
  SearchState& state = states_[v];
  const std::vector<Node*>& tails = d->edge->Tail();
  for (size_t i = 0; i < tails.size(); ++i) {
    std::vector<int32_t> ranks = d->ranks;
    ++ranks[i];
    const Derivation* c = LazyKthBest(tails[i], ranks[i], k_max);
    if (c == nullptr) continue;
    // Ranks (2, 2) are reached from both (2, 1) and (1, 2); the second arrival stops here. The key
    // takes a copy of the ranks, which are moved away just after.
    if (!state.signatures.emplace(d->edge, ranks).second) continue;
    auto n = std::make_unique<Derivation>(d->edge, std::move(ranks), 0.0, d->on_best_path);
    double s = c->score + d->edge->GetItem().score;
    AddFeatures(c->features, &n->features);
    // Sized in advance, as slot i is filled first and the rule needs the yields in tail order.
    std::vector<const Rule::Yield*> yields(tails.size());
    yields[i] = &c->yield;
    for (size_t j = 0; j < tails.size(); ++j) {
      if (j == i) {
        n->parts.insert(n->parts.end(), c->parts.begin(), c->parts.end());
        continue;
      }
      // Made before, when d was.
      const Derivation* other = LazyKthBest(tails[j], d->ranks[j], k_max);
      CHECK(other != nullptr);
      yields[j] = &other->yield;
      s += other->score;
      AddFeatures(other->features, &n->features);
      n->parts.insert(n->parts.end(), other->parts.begin(), other->parts.end());
    }
    n->yield = d->edge->GetItem().rule.Apply(yields);
    n->score = s;
    n->parts.push_back(n.get());
    Log(*n);
    state.candidates.push_back(std::move(n));
    std::push_heap(state.candidates.begin(), state.candidates.end(), HeapCandCmp);
  }
}

const Derivation* KBestSearcher::LazyKthBest(const Node* v, int k, int k_max) {
  SearchState& state = states_[v];
  if (!state.visited) {
    // Set before the recursion: on a cycle the inner call then finds an empty heap and returns
    // null, which the check in GetCandidates reports, instead of recursing without end.
    state.visited = true;
    GetCandidates(v, k_max);
  }
  while (state.kbest.size() < static_cast<size_t>(std::max(k, 0))) {
    // Neighbours of the last returned derivation are made only now, and before the pop, since one
    // of them may be the next best.
    if (!state.kbest.empty()) LazyNext(v, state.kbest.back().get(), k_max);
    std::unique_ptr<Derivation> taken;
    while (!state.candidates.empty()) {
      std::pop_heap(state.candidates.begin(), state.candidates.end(), HeapCandCmp);
      std::unique_ptr<Derivation> d = std::move(state.candidates.back());
      state.candidates.pop_back();
      if (!unique_ || state.seen_texts.insert(d->yield.AsString(" ")).second) {
        taken = std::move(d);
        break;
      }
      // Its neighbours may still differ in text.
      LazyNext(v, d.get(), k_max);
    }
    // The heap ran dry, so v has fewer than k derivations; a later call with the same k ends here
    // again.
    if (taken == nullptr) break;
    state.kbest.push_back(std::move(taken));
  }
  return k >= 1 && static_cast<size_t>(k) <= state.kbest.size() ? state.kbest[k - 1].get()
                                                                 : nullptr;
}

namespace {

// Calls f with the root's derivations, best first, at most k of them.
void ForEachBest(const NLP_Hypergraph& graph, int k, bool unique,
                 absl::FunctionRef<void(const Derivation&)> f) {
  if (k <= 0 || graph.Nodes().empty() || graph.Edges().empty()) return;
  std::vector<NLP_Hypergraph::Antecedent> best;
  graph.Traceback(&best);
  KBestSearcher searcher(graph, best, unique);
  const NLP_Hypergraph::Node* root = nullptr;
  graph.GetRootNode(&root);
  if (root == nullptr) return;
  for (int i = 1; i <= k; ++i) {
    const Derivation* d = searcher.LazyKthBest(root, i, k);
    if (d == nullptr) break;
    f(*d);
  }
}

}  // namespace

void NLP_Hypergraph::NBest(int k, bool unique, std::vector<NBestHyp>* out) const {
  out->clear();
  ForEachBest(*this, k, unique, [out](const Derivation& d) {
    out->push_back(NBestHyp{d.features, d.yield.AsString(" "), d.score});
  });
}

void NLP_Hypergraph::Unfold(int k, bool unique, std::vector<std::vector<Antecedent>>* out) const {
  out->clear();
  ForEachBest(*this, k, unique, [out](const Derivation& d) {
    std::vector<Antecedent>& steps = out->emplace_back();
    for (const Derivation* p : d.parts) steps.push_back(Antecedent{p->edge, p->yield, p->score});
  });
}

}  // namespace kestrin_nlp
