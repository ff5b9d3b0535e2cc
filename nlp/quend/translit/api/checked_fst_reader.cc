// OpenFst defines logging macros of its own: this file includes none of ours.
#include "nlp/quend/translit/api/checked_fst_reader.h"

#include <fst/connect.h>
#include <fst/dfs-visit.h>
#include <fst/expanded-fst.h>
#include <fst/properties.h>
#include <fst/test-properties.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "speech/portable/fst/compact/openfst_io.h"

namespace translit {
namespace api {
namespace {

using fst::StdArc;
using StateId = StdArc::StateId;

// Relaxations the negative-cycle search may make before it gives up on a
// file: far more than a model of a package needs, a fraction of a second.
constexpr int64_t kCycleSearchBudget = int64_t{1} << 26;

std::string Where(StateId s) { return " of state " + std::to_string(s); }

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
      if (!std::isfinite(arc.weight.Value())) {
        return "an arc" + Where(s) + " has the weight " + std::to_string(arc.weight.Value());
      }
    }
    const float final_weight = f.Final(s).Value();
    if (std::isnan(final_weight) || final_weight == -std::numeric_limits<float>::infinity()) {
      return "the final weight" + Where(s) + " is " + std::to_string(final_weight);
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

// Whether some cycle's weights add up below zero: Bellman-Ford from every
// state at once, over the arcs that lie inside one strongly connected
// component (no other arc is on a cycle). "" when there is none.
std::string CheckNegativeCycles(const fst::StdFst& f, int64_t states) {
  if (states == 0) return "";
  std::vector<StateId> scc;
  uint64_t props = 0;
  fst::SccVisitor<StdArc> visitor(&scc, nullptr, nullptr, &props);
  fst::DfsVisit(f, &visitor);
  struct Edge {
    StateId from, to;
    double weight;
  };
  std::vector<Edge> edges;
  bool negative = false;
  for (StateId s = 0; s < states; ++s) {
    for (fst::ArcIterator<fst::StdFst> it(f, s); !it.Done(); it.Next()) {
      const StdArc& arc = it.Value();
      if (scc[s] != scc[arc.nextstate]) continue;
      edges.push_back({s, arc.nextstate, arc.weight.Value()});
      negative |= arc.weight.Value() < 0;
    }
  }
  if (!negative) return "";
  std::vector<double> distance(states, 0.0);
  int64_t work = 0;
  for (int64_t pass = 0; pass < states; ++pass) {
    bool changed = false;
    for (const Edge& e : edges) {
      const double through = distance[e.from] + e.weight;
      // A margin, so that rounding on a cycle of weight zero does not count.
      if (through < distance[e.to] - 1e-6 * (1.0 + std::fabs(distance[e.to]))) {
        distance[e.to] = through;
        changed = true;
      }
    }
    if (!changed) return "";
    work += static_cast<int64_t>(edges.size());
    if (work > kCycleSearchBudget) {
      return "the FST's negative weights cannot be shown to lie on no negative cycle";
    }
  }
  return "the FST has a cycle whose weights add up below zero, which a search never settles";
}

}  // namespace

std::string CheckFst(const fst::StdFst& f, const FstReadChecks& checks) {
  const int64_t states = fst::CountStates(f);
  std::string problem = CheckStatesAndWeights(f, states);
  if (problem.empty()) problem = CheckClaimedProperties(f);
  if (problem.empty() && checks.refuse_negative_cycles) problem = CheckNegativeCycles(f, states);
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
