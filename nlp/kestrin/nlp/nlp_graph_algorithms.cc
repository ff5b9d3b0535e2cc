// The lattice algorithms of NLP_Graph: rescoring, traceback, n-best paths,
// posteriors, pruning, feature keys and joining.
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "nlp/kestrin/nlp/nlp_graph.h"
#include "util/hash/murmur.h"

namespace kestrin_nlp {
namespace {

using kestrin_base::HybridVector;
using LatticeEdge = NLP_Graph::Edge;
using LatticeItem = NLP_Graph::Item;
using LatticeNode = NLP_Graph::Node;

// Start value of the maxima below. It is finite, so the difference of two such values is 0, where
// two negative infinities would give not-a-number.
constexpr double kLowest = std::numeric_limits<double>::lowest();

// Paths never take a self-loop (following one would never reach a source),
// so a node whose in-edges are all loops starts paths like a source.
bool IsLoop(const LatticeEdge* e) { return e->Tail() == e->Head(); }

// A node without in-edges never enters the loop and counts as a start as well.
bool StartsPaths(const LatticeNode* node) {
  for (const LatticeEdge* e : node->InEdges()) {
    if (!IsLoop(e)) return false;
  }
  return true;
}

// The in-edge with the greatest total; the first of equal ones, none when
// every total is the lowest double.
const LatticeEdge* BestInEdge(const LatticeNode* node) {
  const LatticeEdge* best = nullptr;
  double best_total = kLowest;
  for (const LatticeEdge* e : node->InEdges()) {
    // Strictly greater, so the first of equal totals stays and an edge that still has the lowest
    // total is not taken.
    if (!IsLoop(e) && e->GetItem().total > best_total) {
      best = e;
      best_total = e->GetItem().total;
    }
  }
  return best;
}

// The edges' texts along the chain, a space between two non-empty ones.
std::string PathText(const LatticeItem* item) {
  std::string text;
  for (; item != nullptr; item = item->next.get()) {
    const std::string& piece = item->edge->GetItem().text;
    // Empty texts leave no trace here: "a", "" and "b" read "a b", while Join would put two
    // separators between a and b.
    if (!text.empty() && !piece.empty()) text += ' ';
    text += piece;
  }
  return text;
}

// Less-than order for the standard heap functions, which puts the greatest score in front and,
// among equal scores, an item on the best path.
bool HeapCmp(const std::shared_ptr<const LatticeItem>& a, const std::shared_ptr<const LatticeItem>& b) {
  return a->score < b->score ||
         (a->score == b->score && !a->on_best_path && b->on_best_path);
}

// The reverse of HeapCmp, so that cutting a sorted heap to length keeps the items that would have
// been popped first.
bool SortCmp(const std::shared_ptr<const LatticeItem>& a, const std::shared_ptr<const LatticeItem>& b) {
  return a->score > b->score ||
         (a->score == b->score && a->on_best_path && !b->on_best_path);
}

// a + log(1 + sum over the others of exp(v - a)), a the greatest value (the
// first of equal ones); with `viterbi` just a. No value gives 0.
template <typename Edges, typename Value>
double Accumulate(const Edges& edges, Value value, bool viterbi) {
  const LatticeEdge* best = nullptr;
  double a = kLowest;
  for (const LatticeEdge* e : edges) {
    if (value(e) > a) {
      best = e;
      a = value(e);
    }
  }
  // No edges, as at a source, or only edges without a value yet. The result 0 is the logarithm of
  // 1, the weight of the empty path.
  if (best == nullptr) return 0.0;
  double s = 0.0;
  if (!viterbi) {
    for (const LatticeEdge* e : edges) {
      if (e != best) s += std::exp(value(e) - a);
    }
  }
  // Taking out the greatest value keeps every exponent at or below 0, so exp cannot overflow. Two
  // values of 0 give 0 + log(1 + 1), about 0.693.
  return a + std::log1p(s);
}

}  // namespace

void AddFeatures(const HybridVector& features, HybridVector* sum) {
  if (features.dense().empty() && features.sparse().empty()) return;
  if (sum->dense().empty() && sum->sparse().empty()) {
    *sum = HybridVector(features.dense().size(), 0);
  }
  sum->AssignOpT(features, &HybridVector::Plus);
}

// The two ranges do not meet, so positions and ids can share one set: 65535 is the last dense
// position and 65536 the first sparse id.
void CollectFeatureKeys(const HybridVector& features, std::set<uint64_t>* keys) {
  for (uint64_t i = 0; i < features.dense().size(); ++i) {
    CHECK(i <= std::numeric_limits<uint16_t>::max()) << " dense position " << i;
    keys->insert(i);
  }
  for (const auto& [fp, value] : features.sparse()) {
    CHECK(std::numeric_limits<uint16_t>::max() < fp) << " sparse id " << fp;
    keys->insert(fp);
  }
}

void NLP_Graph::Rescore(const HybridVector& weights) {
  std::vector<const Node*> order;
  // In topological order the in-edges of a node have their new totals before its out-edges are
  // scored.
  TopoSort(&order);
  for (const Node* n : order) {
    double best = StartsPaths(n) ? 0.0 : kLowest;
    for (const Edge* e : n->InEdges()) {
      if (!IsLoop(e)) best = std::max(best, e->GetItem().total);
    }
    for (Edge* e : n->OutEdges()) {
      NLP_Edge* item = e->MutableItem();
      item->score = weights.DotProduct(item->features);
      // With in-edge totals 2.0 and 1.5 and a score of -0.5 the total is 1.5. A self-loop gets a
      // total too, but the maximum above skips it.
      item->total = best + item->score;
    }
  }
}

void NLP_Graph::Rescore(const kestrin_base::SparseFeatureVector& weights) {
  Rescore(HybridVector(weights));
}

// Follows, from the best edge into a sink, the greatest in-edge total at each node. That is the
// value Rescore added to the next edge, so the path's scores sum to the total it started from.
void NLP_Graph::Traceback(std::vector<const Edge*>* path) const {
  path->clear();
  std::set<const Node*> sinks;
  GetSinkNodes(&sinks);
  const Edge* best = nullptr;
  double best_total = kLowest;
  for (const Node* sink : sinks) {
    const Edge* e = BestInEdge(sink);
    if (e != nullptr && e->GetItem().total > best_total) {
      best = e;
      best_total = e->GetItem().total;
    }
  }
  // Stops at a source, or at a node whose in-edges all total the lowest.
  for (const Edge* e = best; e != nullptr; e = BestInEdge(e->Tail())) path->push_back(e);
  std::reverse(path->begin(), path->end());
}

// Best-first search backwards from the sinks. A heap item is a path suffix, and its score is that
// of the best complete path ending with it. No extension can raise this score, so a complete path
// that is popped beats or equals everything still in the heap.
void NLP_Graph::Unfold(int n, bool unique, std::vector<std::shared_ptr<const Item>>* out) const {
  out->clear();
  // Comes before n is converted to size_t, where a negative value would become a huge limit.
  if (n <= 0) return;
  std::vector<const Edge*> best_path;
  Traceback(&best_path);
  const absl::flat_hash_set<const Edge*> on_best(best_path.begin(), best_path.end());
  std::set<uint64_t> seen_texts;

  std::vector<std::shared_ptr<const Item>> heap;
  std::set<const Node*> sinks;
  GetSinkNodes(&sinks);
  for (const Node* sink : sinks) {
    for (const Edge* e : sink->InEdges()) {
      if (IsLoop(e)) continue;
      heap.push_back(std::make_shared<const Item>(
          Item{nullptr, e, e->GetItem().total, on_best.contains(e)}));
    }
  }
  std::make_heap(heap.begin(), heap.end(), HeapCmp);

  while (!heap.empty() && out->size() < static_cast<size_t>(n)) {
    std::pop_heap(heap.begin(), heap.end(), HeapCmp);
    std::shared_ptr<const Item> top = std::move(heap.back());
    heap.pop_back();
    const Node* v = top->edge->Tail();
    if (!StartsPaths(v)) {
      double m = kLowest;
      for (const Edge* e : v->InEdges()) {
        if (!IsLoop(e)) m = std::max(m, e->GetItem().total);
      }
      for (const Edge* e : v->InEdges()) {
        if (IsLoop(e)) continue;
        // The score drops by what this in-edge's total lacks against the best one. For a suffix of
        // score 5 and in-edge totals 3 and 2 the new items score 5 and 4. All of them share the
        // suffix through `top`.
        heap.push_back(std::make_shared<const Item>(
            Item{top, e, top->score - (m - e->GetItem().total), on_best.contains(e)}));
        std::push_heap(heap.begin(), heap.end(), HeapCmp);
      }
      // Bounds the live partial paths.
      const size_t keep = std::max<size_t>(n - out->size(), 100);
      // For n = 10 and no output yet, keep is 100 and the limit about 461.5, so 462 items are cut
      // to the best 100. Since keep is never below the number still wanted and each suffix
      // completes to a path of its own score, a search without `unique` loses no result.
      if (std::max(std::log(keep + 1.0), 1.0) * keep < heap.size()) {
        std::stable_sort(heap.begin(), heap.end(), SortCmp);
        heap.resize(keep);
        std::make_heap(heap.begin(), heap.end(), HeapCmp);
      }
      continue;
    }
    // Only complete paths get here. They come best first, so the one that enters the set is the
    // best with its text.
    if (unique) {
      const std::string text = PathText(top.get());
      if (!seen_texts.insert(TOLVAx_util_hash::MurmurHash64TwoLanes(text.data(), text.size(), 0))
               .second) {
        continue;
      }
    }
    out->push_back(std::move(top));
  }
}

void NLP_Graph::NBest(int n, bool unique, std::vector<NBestHyp>* out) const {
  std::vector<std::shared_ptr<const Item>> paths;
  Unfold(n, unique, &paths);
  out->clear();
  for (const std::shared_ptr<const Item>& path : paths) {
    NBestHyp hyp;
    hyp.score = path->score;
    // A finished chain starts at its source and `next` leads towards the sink, so features and
    // text are gathered in reading order.
    for (const Item* item = path.get(); item != nullptr; item = item->next.get()) {
      AddFeatures(item->edge->GetItem().features, &hyp.features);
    }
    hyp.text = PathText(path.get());
    out->push_back(std::move(hyp));
  }
}

double NLP_Graph::Posterior(bool viterbi, double scale) {
  // A comparison with not-a-number is false, so this stops on such a scale as well as on a
  // negative one.
  CHECK_LE(0.0, scale);
  std::vector<const Node*> order;
  TopoSort(&order);
  if (order.empty()) return 0.0;

  std::map<const Edge*, double> alpha;
  std::map<const Edge*, double> beta;
  auto value_in = [](const std::map<const Edge*, double>& m) {
    return [&m](const Edge* e) {
      auto it = m.find(e);
      // A self-loop has no value yet when its own node is summed up; as the lowest double its
      // exponential is 0 and it adds nothing.
      return it == m.end() ? kLowest : it->second;
    };
  };
  double f_last = 0.0;
  for (const Node* n : order) {
    f_last = Accumulate(n->InEdges(), value_in(alpha), viterbi);
    // alpha holds the weight of all partial paths up to and including e; beta below holds the same
    // from e to the end.
    for (const Edge* e : n->OutEdges()) alpha[e] = f_last + scale * e->GetItem().score;
  }
  double b_first = 0.0;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const double b = Accumulate((*it)->OutEdges(), value_in(beta), viterbi);
    for (const Edge* e : (*it)->InEdges()) beta[e] = b + scale * e->GetItem().score;
    if (*it == order.front()) b_first = b;
  }
  // With one source and one sink both are the log total, reached from opposite ends, and differ at
  // most by rounding.
  const double z = (f_last + b_first) / 2;
  for (Edge* e : Edges()) {
    NLP_Edge* item = e->MutableItem();
    // The edge's own score is in both alpha and beta, so one copy comes off. Two parallel edges of
    // score 0 between two nodes have z = log 2 and a total of about -0.693 each, a probability of
    // one half.
    item->total = alpha[e] + beta[e] - scale * item->score - z;
  }
  return z;
}

void NLP_Graph::Prune(double density) {
  std::vector<const Edge*> path;
  // Must run before Posterior, which overwrites the path totals that Traceback reads.
  Traceback(&path);
  if (path.empty()) return;
  Posterior(true, 1.0);

  std::vector<Edge*> edges(Edges().begin(), Edges().end());
  std::sort(edges.begin(), edges.end(), [](const Edge* a, const Edge* b) {
    return a->GetItem().total > b->GetItem().total;
  });
  CHECK_LE(path.size(), edges.size());
  const double ratio = static_cast<double>(edges.size()) / path.size();
  VLOG(0) << "graph_density: " << ratio;
  // The lattice is already thin enough and keeps its edges, though their totals now hold
  // max-marginals. Twelve edges over a best path of four have the ratio 3.
  if (density >= ratio) return;

  // Taken before edges go, so that a node that merely loses its in-edges or out-edges below does
  // not pass for a source or sink.
  std::deque<Node*> sources;
  std::deque<Node*> sinks;
  GetSourceNodes(&sources);
  GetSinkNodes(&sinks);

  const absl::flat_hash_set<const Edge*> on_best(path.begin(), path.end());
  // fmax: a density that is not a number keeps one path's worth of edges.
  const size_t k = std::min(
      static_cast<size_t>(std::fmax(density, 1.0) * path.size()), edges.size());
  // A density of 1.5 and a best path of four edges keep the first six. The sort leaves equal
  // totals in no fixed order, so best-path edges are exempted by name and the result may exceed k.
  for (size_t i = k; i < edges.size(); ++i) {
    if (!on_best.contains(edges[i])) CHECK(DeleteEdge(edges[i]));
  }

  // Edges reached from the sources over out-edges, and from the sinks over
  // in-edges.
  auto reach = [](std::deque<Node*> queue, bool forward) {
    absl::flat_hash_set<const Node*> seen(queue.begin(), queue.end());
    absl::flat_hash_set<const Edge*> reached;
    while (!queue.empty()) {
      const Node* node = queue.front();
      queue.pop_front();
      for (Edge* e : forward ? node->OutEdges() : node->InEdges()) {
        reached.insert(e);
        Node* next = forward ? e->Head() : e->Tail();
        // Marking a node when it is queued makes each node expand once.
        if (seen.insert(next).second) queue.push_back(next);
      }
    }
    return reached;
  };
  const absl::flat_hash_set<const Edge*> forward = reach(std::move(sources), true);
  const absl::flat_hash_set<const Edge*> backward = reach(std::move(sinks), false);
  // Collected first, because deleting would change the edge list during its own walk. Edges cut
  // off from a source or a sink by the deletions above end up here.
  std::vector<Edge*> doomed;
  for (Edge* e : Edges()) {
    if (!forward.contains(e) || !backward.contains(e)) doomed.push_back(e);
  }
  for (Edge* e : doomed) CHECK(DeleteEdge(e));
  // Comes last, as nodes lose their final edges only in the step before.
  std::vector<Node*> isolated;
  for (Node* node : Nodes()) {
    if (node->Indegree() == 0 && node->Outdegree() == 0) isolated.push_back(node);
  }
  for (Node* node : isolated) CHECK(DeleteNode(node));
}

std::set<uint64_t> NLP_Graph::CollectFeatures() const {
  std::set<uint64_t> keys;
  for (const Edge* e : Edges()) CollectFeatureKeys(e->GetItem().features, &keys);
  return keys;
}

std::pair<std::string, HybridVector> NLP_Graph::Join(const std::vector<const Edge*>& path,
                                                     absl::string_view separator) {
  std::pair<std::string, HybridVector> out{std::string(), HybridVector(0, 0)};
  for (size_t i = 0; i < path.size(); ++i) {
    // A string_view need not end in a null byte, so its length is passed along.
    if (i > 0) out.first.append(separator.data(), separator.size());
    out.first += path[i]->GetItem().text;
    AddFeatures(path[i]->GetItem().features, &out.second);
  }
  return out;
}

}  // namespace kestrin_nlp
