// The rest-cost estimate of one sentence: by dynamic programming over spans,
// the best score of translating monotonically from each position to the
// sentence end, stored as differences between neighbouring positions so
// that the estimate of any uncovered stretch is a sum of per-position
// values; plus the weight the search charges for jumps.
//
//   std::map<const kestrin_mt::ChartEdge*, float> proxy;   // from the features
//   kestrin_mt::RestCost rest;
//   rest.Reset(config, chart, proxy);
//   // words a to b - 1 are estimated at R(a) - R(b):
//   float estimate = std::accumulate(&rest.costs[a], &rest.costs[b], 0.0f);
#ifndef TOLVA_NLP_KESTRIN_MT_REST_COST_H_
#define TOLVA_NLP_KESTRIN_MT_REST_COST_H_

#include <map>
#include <vector>

#include "nlp/kestrin/mt/chart.h"
#include "nlp/kestrin/mt/decoder_spec.pb.h"

namespace kestrin_mt {

struct RestCost {
  // Recomputes both members for `chart` under `config`. An edge's value is
  // its score plus its `proxy` entry; entries for other edges are ignored.
  // With `use_rest_cost` false every cost and the weight are 0. Stops the
  // process on an empty backbone or on two `ffs` of one name.
  void Reset(const DecoderSpec_Config& config, const Chart& chart,
             const std::map<const ChartEdge*, float>& proxy);

  // Per backbone position p < n, R(p) - R(p + 1); the last entry is R(n),
  // where R(p) is the best value of a left-to-right edge sequence from p
  // through the sentence-end edge.
  std::vector<float> costs;
  // The first weight of "SMTSearchFeatureFunction_Monotonicity" when it is
  // not positive, else 0; 0 without that feature or without a weight.
  float monotonicity_weight = 0;
};

}  // namespace kestrin_mt

#endif  // TOLVA_NLP_KESTRIN_MT_REST_COST_H_
