/*
 * Turns a lattice into a hypergraph, scores and prunes it, and reads derivations back as text.
 * Rescore works upwards in topological order to give hyperedges their scores and totals; Traceback
 * walks down from the root by those totals and leaves steps that Join folds into one text and
 * feature sum. Posterior reads the scores but overwrites the totals, and Prune runs Traceback
 * first and Posterior second, so a caller that wants inside totals again must rescore.
 */
#include "nlp/kestrin/nlp/nlp_hypergraph.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "util/qtl/map_util.h"

namespace kestrin_nlp {
namespace {

using kestrin_base::HybridVector;
constexpr double kLowestTotal = std::numeric_limits<double>::lowest();
constexpr double kMinusInf = -std::numeric_limits<double>::infinity();

// Adds d to the accumulator b: the maximum, or the log of the summed
// exponentials.
double Combine(double b, double d, bool viterbi) {
  if (viterbi) return std::max(b, d);
  if (b == kMinusInf) return d;
  if (d == kMinusInf) return b;
  // Taking out the larger value keeps the exponent at or below 0, so exp cannot overflow: 1 and 2
  // give 2 + log1p(e^-1), about 2.3133. The infinity cases above avoid subtracting infinity from
  // itself, which gives not-a-number.
  return std::max(b, d) + std::log1p(std::exp(std::min(b, d) - std::max(b, d)));
}

double Lookup(const absl::flat_hash_map<const NLP_Hypergraph::Node*, double>& values,
              const NLP_Hypergraph::Node* node,
              double absent) {
  auto it = values.find(node);
  return it == values.end() ? absent : it->second;
}

}  // namespace

void NLP_Hypergraph::SerializeEdge(const NLP_Hyperedge& item, kestrin_base::EdgePB* out) const {
  NLP_HyperedgePB* pb = out->MutableExtension(nlp_hyperedge);
  item.features.Serialize(pb->mutable_ff_values());
  item.rule.Serialize(pb->mutable_rule());
  pb->set_score(item.score);
  pb->set_total(item.total);
}

void NLP_Hypergraph::DeserializeEdge(const kestrin_base::EdgePB& in, NLP_Hyperedge* item) {
  const NLP_HyperedgePB& pb = in.GetExtension(nlp_hyperedge);
  item->features.Deserialize(pb.ff_values());
  item->rule.Deserialize(pb.rule());
  item->score = pb.score();
  item->total = pb.total();
}

void NLP_Hypergraph::Convert(const NLP_Graph& lattice) {
  Clear();
  std::vector<const NLP_Graph::Node*> nodes;
  lattice.TopoSort(&nodes);
  if (nodes.empty()) return;
  CHECK_EQ(0, nodes.front()->Indegree());
  // Lattice sources get no entry, since their out-edges become hyperedges without tails. For s ->
  // m "a" and m -> t "b", m gets the rule (a) and t gets (<X>, b) with tail m, which spells "a b".
  std::map<const NLP_Graph::Node*, Node*> node_map;
  for (const NLP_Graph::Node* n : nodes) {
    if (n->Indegree() == 0) continue;
    Node* h = NewNode(NLP_Node());
    qtl::InsertOrDie(&node_map, n, h);
    for (const NLP_Graph::Edge* e : n->InEdges()) {
      const NLP_Graph::Node* t = e->Tail();
      const NLP_Edge& from = e->GetItem();
      std::vector<Node*> tails;
      // Topological order has already mapped a tail that is not a source; a missing one stops the
      // process.
      if (t->Indegree() != 0) tails.push_back(qtl::FindOrDie(node_map, t));
      NLP_Hyperedge edge;
      edge.features = from.features;
      edge.score = from.score;
      edge.total = from.total;
      edge.rule = tails.empty()
                      ? Rule(Rule::Yield{{from.text, RulePB::TERMINAL}})
                      : Rule(Rule::Yield{{Rule::kNonterminalSymbol, RulePB::NONTERMINAL},
                                         {from.text, RulePB::TERMINAL}});
      NewEdge(tails, h, edge);
    }
  }
}

void NLP_Hypergraph::Rescore(const HybridVector& weights) {
  std::vector<const Node*> order;
  TopoSort(&order);
  absl::flat_hash_map<const Node*, double> node2score;
  for (const Node* head : order) {
    // A node without in-edges keeps this value, which marks it as underivable: adding a score of
    // ordinary size leaves a hyperedge that uses it no higher, and Traceback's strict comparison
    // then passes over that hyperedge.
    double total_score = kLowestTotal;
    for (Edge* e : head->InEdges()) {
      NLP_Hyperedge* item = e->MutableItem();
      item->score = weights.DotProduct(item->features);
      item->total = item->score;
      for (const Node* t : e->Tail()) item->total += qtl::FindOrDie(node2score, t);
      total_score = std::max(total_score, item->total);
    }
    CHECK(node2score.emplace(head, total_score).second);
  }
}

double NLP_Hypergraph::Posterior(bool viterbi, double scale) {
  CHECK_LE(0.0, scale);
  std::vector<const Node*> order;
  TopoSort(&order);
  if (order.empty()) return 0.0;

  absl::flat_hash_map<const Node*, double> inside;
  // The skip is by position, not by node, so a node that is a tail twice is left out once and
  // still counts at its other position.
  auto inside_of_tails = [&inside](const Edge* e, size_t skip) {
    double sum = 0.0;
    for (size_t j = 0; j < e->Tail().size(); ++j) {
      if (j != skip) sum += Lookup(inside, e->Tail()[j], 0.0);
    }
    return sum;
  };
  constexpr size_t kNone = ~size_t{0};
  for (const Node* v : order) {
    double b = kMinusInf;
    for (const Edge* e : v->InEdges()) {
      b = Combine(b, scale * e->GetItem().score + inside_of_tails(e, kNone), viterbi);
    }
    // 0 is the log of 1, so a node without in-edges adds nothing to the hyperedges that use it,
    // unlike in Rescore.
    inside[v] = v->InEdges().empty() ? 0.0 : b;
  }

  absl::flat_hash_map<const Node*, double> outside;
  outside[order.back()] = 0.0;
  // Going backwards, a node's outside score is complete when its turn comes, because the
  // hyperedges that use it as a tail belong to heads later in the order.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const double o = Lookup(outside, *it, 0.0);
    for (const Edge* e : (*it)->InEdges()) {
      for (size_t i = 0; i < e->Tail().size(); ++i) {
        const double x = scale * e->GetItem().score + o + inside_of_tails(e, i);
        const Node* t = e->Tail()[i];
        outside[t] = Combine(Lookup(outside, t, kMinusInf), x, viterbi);
      }
    }
  }

  const double z = inside[order.back()];
  for (const Node* v : order) {
    const double o = Lookup(outside, v, 0.0);
    for (Edge* e : v->InEdges()) {
      NLP_Hyperedge* item = e->MutableItem();
      // For a root with two tailless hyperedges scored 1 and 2 and a scale of 1, z is about 2.3133
      // and the totals are -1.3133 and -0.3133; with maxima z is 2 and they are -1 and 0.
      item->total = scale * item->score + o - z + inside_of_tails(e, kNone);
    }
  }
  return z;
}

void NLP_Hypergraph::Prune(double density) {
  std::vector<Antecedent> derivation;
  Traceback(&derivation);
  if (derivation.empty() || derivation.size() == Edges().size()) return;
  CHECK_LT(derivation.size(), Edges().size());
  const double ratio = static_cast<double>(Edges().size()) / derivation.size();
  VLOG(0) << "graph_density: " << ratio;
  // Returning here leaves the totals as Traceback read them; past this line they become
  // max-marginals. With 10 hyperedges and a best derivation of 4 the ratio is 2.5, so a density of
  // 1.5 goes on with k = 6.
  if (density >= ratio) return;
  Posterior(true, 1.0);

  std::vector<Edge*> edges(Edges().begin(), Edges().end());
  // fmax: a density that is not a number keeps one derivation's worth.
  const size_t k = std::min(
      static_cast<size_t>(std::fmax(density, 1.0) * derivation.size()), edges.size());
  std::nth_element(edges.begin(), edges.begin() + k, edges.end(),
                   [](const Edge* a, const Edge* b) {
                     return a->GetItem().total > b->GetItem().total;
                   });
  const Node* root = nullptr;
  GetRootNode(&root);
  absl::flat_hash_set<const Edge*> on_best;
  for (const Antecedent& a : derivation) on_best.insert(a.edge);
  for (size_t i = k; i < edges.size(); ++i) {
    // Ties at the top can push a hyperedge of the best derivation past position k, so those are
    // spared explicitly and more than k may survive.
    if (!on_best.contains(edges[i])) CHECK(DeleteEdge(edges[i]));
  }

  // Deleting a hyperedge can leave its head underivable, and so on upwards.
  for (bool deleted = true; deleted;) {
    // A round first drops hyperedges the root cannot reach, then those with a tail that has no
    // in-edges. Either step can make work for the other, so rounds repeat until one deletes
    // nothing. Deletions are gathered first because they change the set being walked.
    deleted = false;
    absl::flat_hash_set<const Node*> visited;
    absl::flat_hash_set<const Edge*> reached;
    std::vector<const Node*> stack{root};
    while (!stack.empty()) {
      const Node* node = stack.back();
      stack.pop_back();
      if (!visited.insert(node).second) continue;
      for (const Edge* e : node->InEdges()) {
        reached.insert(e);
        stack.insert(stack.end(), e->Tail().begin(), e->Tail().end());
      }
    }
    std::vector<Edge*> doomed;
    for (Edge* e : Edges()) {
      if (!reached.contains(e)) doomed.push_back(e);
    }
    for (Edge* e : doomed) CHECK(DeleteEdge(e));
    deleted = !doomed.empty();
    doomed.clear();
    for (Edge* e : Edges()) {
      for (const Node* t : e->Tail()) {
        if (t->Indegree() == 0) {
          doomed.push_back(e);
          break;
        }
      }
    }
    for (Edge* e : doomed) CHECK(DeleteEdge(e));
    deleted = deleted || !doomed.empty();
  }
  std::vector<Node*> isolated;
  for (Node* node : Nodes()) {
    if (node->Indegree() == 0 && node->Outdegree() == 0) isolated.push_back(node);
  }
  for (Node* node : isolated) CHECK(DeleteNode(node));
}

void NLP_Hypergraph::Traceback(std::vector<Antecedent>* derivation) const {
  derivation->clear();
  const Node* root = nullptr;
  GetRootNode(&root);
  if (root == nullptr) return;
  Rule::Yield yield{{Rule::kNonterminalSymbol, RulePB::NONTERMINAL}};
  // Queued iterators mark slots in the yield and are used after other insertions and erasures, so
  // the container must keep them valid, as a linked list does.
  std::deque<std::pair<const Node*, Rule::Yield::iterator>> queue{{root, yield.begin()}};
  while (!queue.empty()) {
    const auto [v, p] = queue.front();
    queue.pop_front();
    const Edge* argmin = nullptr;
    double best = kLowestTotal;
    for (const Edge* e : v->InEdges()) {
      // The highest total ends up in argmin; on a tie the first one met stays.
      if (e->GetItem().total > best) {
        argmin = e;
        best = e->GetItem().total;
      }
    }
    // The slot keeps its "<X>".
    if (argmin == nullptr) continue;
    const Rule& rule = argmin->GetItem().rule;
    CHECK_EQ(static_cast<int>(argmin->Tail().size()), rule.Arity());
    auto tail_it = argmin->Tail().begin();
    for (const Rule::Token& token : rule.yield()) {
      // Tokens go in before the slot, in rule order, and the slot is erased afterwards: "<X>"
      // becomes "<X> b", then "a b".
      auto pos = yield.insert(p, token);
      if (token.type != RulePB::NONTERMINAL) continue;
      CHECK(tail_it != argmin->Tail().end());
      queue.emplace_back(*tail_it++, pos);
    }
    yield.erase(p);
    CHECK(tail_it == argmin->Tail().end());
    derivation->push_back(Antecedent{argmin, yield, argmin->GetItem().total});
  }
}

std::set<uint64_t> NLP_Hypergraph::CollectFeatures() const {
  std::set<uint64_t> keys;
  for (const Edge* e : Edges()) CollectFeatureKeys(e->GetItem().features, &keys);
  return keys;
}

std::pair<std::string, HybridVector> NLP_Hypergraph::Join(absl::Span<const Antecedent> derivation,
                                                          absl::string_view separator) {
  std::pair<std::string, HybridVector> out{std::string(), HybridVector(0, 0)};
  for (const Antecedent& a : derivation) AddFeatures(a.edge->GetItem().features, &out.second);
  // The last step's yield already holds the whole text, so nothing is concatenated here. Calling
  // back() on an empty derivation would be undefined, hence the test.
  if (!derivation.empty()) out.first = derivation.back().yield.AsString(separator);
  return out;
}

}  // namespace kestrin_nlp
