// The three-term log-sum of word-score interpolation: the table-driven
// FastLogSpaceAdd beside std::log of three std::exp, over the same scores.
#include <cmath>
#include <random>
#include <vector>

#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/storage/generation/word_score_interpolator.h"

namespace {

constexpr size_t kLogSumTriples = 4096;

// Word-score-like triples: the largest term near 0, the others up to 30
// below it, as the weighted system, optional and user scores are.
const std::vector<float>& LogSumScores() {
  static const std::vector<float>* scores = [] {
    std::mt19937 rng(107);
    std::uniform_real_distribution<float> score(-30.0f, 0.0f);
    auto* v = new std::vector<float>(3 * kLogSumTriples);
    for (float& s : *v) s = score(rng);
    return v;
  }();
  return *scores;
}

void BM_FastLogSpaceAdd(benchmark::State& state) {
  const std::vector<float>& s = LogSumScores();
  for (auto _ : state) {
    float total = 0;
    for (size_t i = 0; i < s.size(); i += 3) {
      total += i18n_input::engine::FastLogSpaceAdd(s[i], s[i + 1], s[i + 2]);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kLogSumTriples);
}
BENCHMARK(BM_FastLogSpaceAdd);

void BM_StdLogOfThreeExp(benchmark::State& state) {
  const std::vector<float>& s = LogSumScores();
  for (auto _ : state) {
    float total = 0;
    for (size_t i = 0; i < s.size(); i += 3) {
      total += std::log(std::exp(s[i]) + std::exp(s[i + 1]) + std::exp(s[i + 2]));
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kLogSumTriples);
}
BENCHMARK(BM_StdLogOfThreeExp);

}  // namespace
