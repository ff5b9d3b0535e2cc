/*
 * Picks the widest jump that keeps the number of phrase bigrams within the configured budget.
 * Reset first makes a cheap estimate from the chart's edge counts and returns the configured
 * maximum if the budget is ample. Otherwise it groups the phrase spans by where they start and
 * end, then counts compatible pairs one jump width at a time until the budget is exceeded.
 */
#include "nlp/kestrin/mt/leap.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "absl/log/log.h"

namespace kestrin_mt {

int Leap::Reset(const Chart& chart, const DecoderSpec_Config& config,
                const std::function<bool(int, int)>& is_valid_jump) {
  const int max_width = config.max_jump_width();
  const std::vector<const Chart::Node*>& nodes = chart.Backbone();
  if (nodes.empty()) return max_width;
  const uint64_t budget = static_cast<uint64_t>(config.max_phrase_bigrams());

  // Phrases ending within the last max_width + 1 positions, times the
  // phrases leaving each position: the forward transitions, roughly. A
  // generous budget spares the exact count below.
  int64_t estimate = 0;
  int64_t ending = 0;
  size_t oldest = 0;
  for (size_t j = 0; j < nodes.size(); ++j) {
    ending += static_cast<int64_t>(nodes[j]->InEdges().size());
    if (static_cast<int64_t>(j) > max_width) {
      // With max_width 1, reaching j = 2 drops node 0 and leaves nodes 1 and 2 in the sum.
      ending -= static_cast<int64_t>(nodes[oldest]->InEdges().size());
      ++oldest;
    }
    estimate += static_cast<int64_t>(nodes[j]->OutEdges().size()) * ending;
  }
  if (budget >= 2 * static_cast<uint64_t>(estimate)) return max_width;

  const int n = static_cast<int>(nodes.size()) - 1;
  std::vector<std::vector<Span>> starts(n);
  std::vector<std::vector<Span>> ends(n);
  for (const Chart::Edge* edge : chart.Edges()) {
    const Span& span = edge->GetItem().span;
    starts[span.begin].push_back(span);
    // There are n slots, 0 to n - 1, so a span ending at the last node has none and adds no pairs.
    if (span.end < n) ends[span.end].push_back(span);
  }

  uint64_t count = 0;
  int result = max_width;
  auto count_pairs = [&](int h, int f) {
    if (!is_valid_jump(h, f)) return;
    for (const Span& s : starts[f]) {
      for (const Span& t : ends[h]) {
        // Spans are half-open and must not overlap: [0,2) with [2,4) counts, [0,2) with [1,3) does
        // not.
        if (s.end <= t.begin || t.end <= s.begin) ++count;
      }
    }
  };
  for (int d = 0; d <= max_width; ++d) {
    for (int f = 0; f < n; ++f) {
      if (d == 0) {
        count_pairs(f, f);
      } else {
        if (f - d >= 0) count_pairs(f - d, f);
        if (f + d < n) count_pairs(f + d, f);
      }
      if (count > budget) {
        // The count runs on across widths, so d - 1 is the last width that fitted. If width 0 is
        // already over budget, the result is still 0.
        result = std::max(d - 1, 0);
        LOG(INFO) << "### actual jump width: " << result;
        return result;
      }
    }
    VLOG(1) << "### jmp: " << d << " phrase_bigrams: " << count;
  }
  LOG(INFO) << "### actual jump width: " << result;
  return result;
}

}  // namespace kestrin_mt
