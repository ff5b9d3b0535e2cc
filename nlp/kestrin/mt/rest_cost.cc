/*
 * Fills the per-position costs in two passes over the chart's edges. A table of best span values
 * is first completed by joining neighbouring spans, then a backward pass chains spans to the
 * sentence end, and the differences of its results become the costs. Chart, configuration and
 * proxy map are only read, and both members are rewritten on each call.
 */
#include "nlp/kestrin/mt/rest_cost.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "absl/container/flat_hash_map.h"
#include "absl/log/check.h"
#include "nlp/kestrin/base/matrix.h"

namespace kestrin_mt {
namespace {

constexpr char kMonotonicity[] = "SMTSearchFeatureFunction_Monotonicity";

// A NaN value compares false and leaves the cell as it was.
void Raise(float value, float* cell) {
  if (value > *cell) *cell = value;
}

}  // namespace

void RestCost::Reset(const DecoderSpec_Config& config, const Chart& chart,
                     const std::map<const ChartEdge*, float>& proxy) {
  const int64_t positions = static_cast<int64_t>(chart.Backbone().size());
  if (!config.use_rest_cost()) {
    costs.assign(positions, 0.0f);
    monotonicity_weight = 0;
    return;
  }
  CHECK(!chart.Backbone().empty());

  // Lookup is by address, so a proxy key must point at the chart's own item; an equal copy would
  // not match.
  auto value = [&proxy](const ChartEdge& edge) {
    auto it = proxy.find(&edge);
    return it == proxy.end() ? edge.score : edge.score + it->second;
  };
  // Cell (i, L - 1) holds the best value of covering words i to i + L - 1.
  const int64_t longest = std::min<int64_t>(
      std::max<int64_t>(config.max_jump_width(), chart.max_phrase_len()), positions);
  // -INFINITY marks spans no edge covers; it survives adding finite values.
  kestrin_base::Matrix<float> span(positions, longest + 1, -INFINITY);
  for (const Chart::Edge* edge : chart.Edges()) {
    const ChartEdge& item = edge->GetItem();
    Raise(value(item), &span(item.span.begin, item.span.end - item.span.begin - 1));
  }
  Raise(value(chart.final()), &span(positions - 1, 0));

  if (longest >= 2) {
    // Going right to left with growing lengths, both halves of a split are final before they are
    // joined.
    for (int64_t i = positions - 2; i >= 0; --i) {
      for (int64_t len = 2; len <= longest; ++len) {
        for (int64_t k = 1; k < len; ++k) {
          Raise(span(i, k - 1) + span(i + k, len - k - 1), &span(i, len - 1));
        }
        if (i + len == positions) break;
      }
    }
  }

  std::vector<float> best(positions, -INFINITY);
  best[positions - 1] = span(positions - 1, 0);
  for (int64_t i = positions - 2; i >= 0; --i) {
    for (int64_t j = 1; j <= longest && i + j <= positions - 1; ++j) {
      Raise(span(i, j - 1) + best[i + j], &best[i]);
    }
  }
  costs.resize(positions);
  for (int64_t i = 0; i + 1 < positions; ++i) costs[i] = best[i] - best[i + 1];
  costs[positions - 1] = best[positions - 1];

  absl::flat_hash_map<std::string, const FF*> s2f;
  // CHECK evaluates its expression in every build, so the insertion inside it is not lost.
  for (const FF& ff : config.ffs()) CHECK(s2f.emplace(ff.name(), &ff).second);
  monotonicity_weight = 0;
  auto monotonicity = s2f.find(kMonotonicity);
  if (monotonicity != s2f.end() && monotonicity->second->weights_size() > 0) {
    const double w = monotonicity->second->weights(0);
    if (w <= 0) monotonicity_weight = static_cast<float>(w);
  }
}

}  // namespace kestrin_mt
