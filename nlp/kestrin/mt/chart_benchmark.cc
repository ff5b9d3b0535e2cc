// One sentence's chart and rest costs: a 50-word sentence whose every span
// of up to 4 words has five options.
#include <map>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "benchmark/benchmark.h"
#include "nlp/kestrin/mt/chart.h"
#include "nlp/kestrin/mt/decoder_spec.pb.h"
#include "nlp/kestrin/mt/rest_cost.h"
#include "testing/translator_data/phrase_tablet_builder.h"

namespace kestrin_mt {
namespace {

// The bound j + k <= kWords cuts off spans at the sentence end: 50 + 49 + 48 + 47 = 194 spans with
// five options each, 970 in all.
PhraseTablet FiftyWords() {
  constexpr int kWords = 50;
  std::vector<std::string> words;
  for (int p = 0; p < kWords; ++p) words.push_back(absl::StrCat("w", p));
  std::vector<tolva_testing::TabletOption> options;
  for (int j = 0; j < kWords; ++j) {
    for (int k = 1; k <= 4 && j + k <= kWords; ++k) {
      const std::string src =
          absl::StrJoin(std::vector<std::string>(words.begin() + j, words.begin() + j + k), " ");
      for (int t = 0; t < 5; ++t) {
        // Text built from j, k and t keeps the targets distinct. The score falls by 1 per source
        // word and by 0.1 per alternative: k = 2 and t = 3 give -2.3.
        options.push_back({src, absl::StrCat("t", j, "_", k, "_", t), -1.0f * k - 0.1f * t});
      }
    }
  }
  return tolva_testing::MakePhraseTablet(words, options);
}

void BM_ChartAndRestCostReset(benchmark::State& state) {
  // Built once, outside the timed loop. Reset copies it from a const reference, so the cost of
  // that copy is part of each iteration.
  const PhraseTablet tablet = FiftyWords();
  Chart chart{ChartSpec()};
  DecoderSpec_Config config;
  const std::map<const ChartEdge*, float> proxy;
  RestCost rest;
  for (auto _ : state) {
    if (!chart.Reset(tablet).ok()) state.SkipWithError("chart");
    rest.Reset(config, chart, proxy);
    benchmark::DoNotOptimize(rest.costs.data());
  }
  state.counters["edges"] = static_cast<double>(chart.Edges().size());
}
BENCHMARK(BM_ChartAndRestCostReset);

}  // namespace
}  // namespace kestrin_mt
