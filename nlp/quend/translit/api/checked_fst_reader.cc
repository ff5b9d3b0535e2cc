// OpenFst defines logging macros of its own: this file includes none of ours.
#include "nlp/quend/translit/api/checked_fst_reader.h"

#include <fst/connect.h>
#include <fst/dfs-visit.h>
#include <fst/expanded-fst.h>
#include <fst/properties.h>
#include <fst/test-properties.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

#include "speech/portable/fst/compact/openfst_io.h"

namespace translit {
namespace api {
namespace {

using fst::StdArc;
using StateId = StdArc::StateId;

std::string Where(StateId s) { return " of state " + std::to_string(s); }

// No model's costs come near this; past it, sums of a few arcs lose the
// precision that tells a cycle of weight zero from a negative one.
constexpr float kLargestWeight = 16777216.0f;  // 2^24

const char kNegativeCycle[] =
    "the FST has a cycle whose weights add up below zero, which a search never settles";

const char kCycleCheckTooCostly[] =
    "the search for cycles whose weights add up below zero ran out of its steps, which no "
    "model's cycles need";
constexpr int64_t kCycleCheckAllowance = int64_t{1} << 16;

// Nonzero weights smaller than this are refused: no model needs them, and
// the cycle check's fixed point holds every weight from here up exactly.
constexpr float kSmallestWeight = 0x1p-40f;

// "" when `weight` is one an arc may have (0, or finite and from 2^-40 to
// 2^24 in magnitude), or a final weight may have (that, or infinity: not
// final); else the weight and what is wrong with it.
std::string CheckWeight(float weight, bool final) {
  if (final && weight == std::numeric_limits<float>::infinity()) return "";
  if (std::isnan(weight) || std::isinf(weight)) return std::to_string(weight);
  if (std::fabs(weight) > kLargestWeight) {
    return std::to_string(weight) + ", beyond the 2^24 any model needs";
  }
  if (weight != 0 && std::fabs(weight) < kSmallestWeight) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", weight);
    return std::string(shown) + ", nonzero but below the 2^-40 any model needs";
  }
  return "";
}

// Start, arc destinations, labels and weights; "" when all are usable.
std::string CheckStatesAndWeights(const fst::StdFst& f, int64_t states) {
  const StateId start = f.Start();
  if (start == fst::kNoStateId) {
    if (states != 0) return "the FST has states but no start state";
  } else if (start < 0 || start >= states) {
    return "the FST's start state " + std::to_string(start) + " is not one of its " +
           std::to_string(states) + " states";
  }
  for (StateId s = 0; s < states; ++s) {
    for (fst::ArcIterator<fst::StdFst> it(f, s); !it.Done(); it.Next()) {
      const StdArc& arc = it.Value();
      if (arc.nextstate < 0 || arc.nextstate >= states) {
        return "an arc" + Where(s) + " leads to state " + std::to_string(arc.nextstate) +
               ", which the FST does not have";
      }
      if (arc.ilabel < 0 || arc.olabel < 0) return "an arc" + Where(s) + " has a negative label";
      // Infinity is the weight of no path: an arc of that weight is damage.
      if (std::string bad = CheckWeight(arc.weight.Value(), /*final=*/false); !bad.empty()) {
        return "an arc" + Where(s) + " has the weight " + bad;
      }
    }
    if (std::string bad = CheckWeight(f.Final(s).Value(), /*final=*/true); !bad.empty()) {
      return "the final weight" + Where(s) + " is " + bad;
    }
  }
  return "";
}

// The first property the header claims that the transducer does not have,
// computed by OpenFst from its states and arcs; "" when every claim holds.
std::string CheckClaimedProperties(const fst::StdFst& f) {
  const uint64_t stored = f.Properties(fst::kFstProperties, /*test=*/false);
  if ((stored & fst::kError) != 0) return "OpenFst marked the FST as in error";
  uint64_t known = 0;
  const uint64_t computed = fst::internal::ComputeProperties(f, fst::kFstProperties, &known);
  const uint64_t comparable = fst::internal::KnownProperties(stored) & known;
  const uint64_t false_claims = stored & ~computed & comparable & fst::kTrinaryProperties;
  for (int bit = 0; bit < 64; ++bit) {
    if ((false_claims >> bit) & 1) {
      return std::string("the FST's header claims it is ") + fst::PropertyNames[bit] +
             ", which it is not";
    }
  }
  return "";
}

// Weights of the cycle check in fixed point: integer multiples of 2^-64.
// Every float from 2^-41 to the largest weight a file may hold is such a
// multiple, so every weight a checked file holds is exact (a smaller one
// would round up, and a cycle of them could pass as weighing zero).
// A path's sum (at most 2^31 arcs of at most 2^88 units) fits in 128 bits.
using Fixed = __int128;
constexpr int kFixedFractionBits = 64;

Fixed ToFixed(float weight) {
  int exponent = 0;
  const float fraction = std::frexp(weight, &exponent);  // weight = fraction * 2^exponent
  const auto mantissa = static_cast<int64_t>(std::ldexp(fraction, 24));  // exact
  const int shift = exponent - 24 + kFixedFractionBits;
  if (shift >= 0) return static_cast<Fixed>(mantissa) * (Fixed{1} << shift);
  // |mantissa| < 2^24: past 30 bits the floor is 0 or -1 all the same.
  const int right = std::min(-shift, 30);
  const int64_t floor = mantissa >> right;  // arithmetic: rounds down
  return floor + (floor * (int64_t{1} << right) != mantissa ? 1 : 0);
}

// Whether some cycle's weights add up below zero. Bellman-Ford from every
// state at once, in first-in first-out order, over the arcs that lie inside
// a strongly connected component holding a negative arc (no other arc is on
// a negative cycle), in exact fixed-point arithmetic. The search tree is
// kept as a list in preorder with depths: when a state's distance falls, its
// subtree is taken apart, and finding the arc's own source in that subtree
// closes a cycle of tree arcs whose weights add up to the fall, so below
// zero. Without a negative cycle every distance is that of a simple path and
// only falls, so the search ends; every state a scan passes leaves the tree,
// so scans cost no more than the falls that put those states in it.
std::string CheckNegativeCycles(const fst::StdFst& f, int64_t states, int64_t steps_per_element) {
  if (states == 0) return "";
  std::vector<StateId> scc;
  uint64_t props = 0;
  fst::SccVisitor<StdArc> visitor(&scc, nullptr, nullptr, &props);
  fst::DfsVisit(f, &visitor);
  std::vector<char> scc_negative(states, 0);
  for (StateId s = 0; s < states; ++s) {
    for (fst::ArcIterator<fst::StdFst> it(f, s); !it.Done(); it.Next()) {
      const StdArc& arc = it.Value();
      if (arc.weight.Value() < 0 && scc[s] == scc[arc.nextstate]) scc_negative[scc[s]] = 1;
    }
  }
  // The arcs that count, grouped by their source state.
  std::vector<int64_t> first_edge(states + 1, 0);
  std::vector<std::pair<StateId, Fixed>> edges;
  for (StateId s = 0; s < states; ++s) {
    first_edge[s] = static_cast<int64_t>(edges.size());
    if (!scc_negative[scc[s]]) continue;
    for (fst::ArcIterator<fst::StdFst> it(f, s); !it.Done(); it.Next()) {
      const StdArc& arc = it.Value();
      if (scc[s] == scc[arc.nextstate]) {
        edges.emplace_back(arc.nextstate, ToFixed(arc.weight.Value()));
      }
    }
  }
  first_edge[states] = static_cast<int64_t>(edges.size());
  if (edges.empty()) return "";

  // A virtual root at index `states` is every state's first parent.
  const StateId root = static_cast<StateId>(states);
  constexpr StateId kNone = -1;
  std::vector<Fixed> distance(states, 0);
  std::vector<StateId> next(states + 1), prev(states + 1);
  std::vector<int64_t> depth(states + 1, 1);
  std::vector<char> in_tree(states, 1), queued(states, 0);
  depth[root] = 0;
  for (StateId s = 0; s <= root; ++s) {
    prev[s] = s == root ? kNone : (s == 0 ? root : s - 1);
    next[s] = s == root ? (states > 0 ? 0 : kNone) : (s + 1 < root ? s + 1 : kNone);
  }
  std::deque<StateId> queue;
  for (StateId s = 0; s < root; ++s) {
    if (first_edge[s] == first_edge[s + 1]) continue;
    queue.push_back(s);
    queued[s] = 1;
  }
  // Without a negative cycle the search still ends, but crafted weights can
  // make it rescan states many times over.
  int64_t budget = kCycleCheckAllowance +
                   steps_per_element * (states + static_cast<int64_t>(edges.size()));
  while (!queue.empty()) {
    const StateId u = queue.front();
    budget -= first_edge[u + 1] - first_edge[u] + 1;
    if (budget < 0) return kCycleCheckTooCostly;
    queue.pop_front();
    queued[u] = 0;
    if (!in_tree[u]) continue;  // its distance is stale; an ancestor's fall reaches it again
    for (int64_t e = first_edge[u]; e < first_edge[u + 1]; ++e) {
      const auto [v, w] = edges[e];
      const Fixed through = distance[u] + w;
      if (through >= distance[v]) continue;
      if (in_tree[v]) {
        // Take v's subtree (v and the run after it that lies deeper) out of
        // the list.
        if (v == u) return kNegativeCycle;
        StateId last = v;
        for (StateId x = next[v]; x != kNone && depth[x] > depth[v]; x = next[x]) {
          if (x == u) return kNegativeCycle;
          in_tree[x] = 0;
          last = x;
        }
        const StateId before = prev[v], after = next[last];
        next[before] = after;
        if (after != kNone) prev[after] = before;
      }
      distance[v] = through;
      depth[v] = depth[u] + 1;
      in_tree[v] = 1;
      prev[v] = u;
      next[v] = next[u];
      if (next[u] != kNone) prev[next[u]] = v;
      next[u] = v;
      if (!queued[v]) {
        queue.push_back(v);
        queued[v] = 1;
      }
    }
  }
  return "";
}

}  // namespace

std::string CheckFst(const fst::StdFst& f, const FstReadChecks& checks) {
  const int64_t states = fst::CountStates(f);
  std::string problem = CheckStatesAndWeights(f, states);
  if (problem.empty()) problem = CheckClaimedProperties(f);
  if (problem.empty() && checks.refuse_negative_cycles) {
    problem = CheckNegativeCycles(f, states, checks.cycle_check_steps_per_element);
  }
  return problem;
}

std::unique_ptr<fst::StdFst> ReadCheckedFst(std::istream& strm, const std::string& source,
                                            std::string* problem, const FstReadChecks& checks) {
  *problem = fst_io::CheckFstBytes(strm);
  if (!problem->empty()) return nullptr;
  std::unique_ptr<fst::StdFst> read(fst::StdFst::Read(strm, fst::FstReadOptions(source)));
  if (read == nullptr) {
    *problem = "OpenFst cannot read it";
    return nullptr;
  }
  *problem = CheckFst(*read, checks);
  if (!problem->empty()) return nullptr;
  return read;
}

}  // namespace api
}  // namespace translit
