// One beam search step over a realistic vocabulary beside the obvious way to
// do it: score every candidate of every hypothesis and sort them all.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "benchmark/benchmark.h"
#include "vantor/device/ops/beam_search.h"

namespace vantor {
namespace device {
namespace ops {
namespace {

constexpr int kBatch = 4;
constexpr int kHypsPerBeam = 4;
constexpr int kVocab = 32000;
constexpr int kSourceLength = 32;

// Log-softmax rows of random logits, so that a few words stand out.
std::vector<float> BenchmarkLogProbs(int rows) {
  std::mt19937 rng(7);
  std::normal_distribution<float> logit(0.0f, 3.0f);
  std::vector<float> values(static_cast<size_t>(rows) * kVocab);
  for (int r = 0; r < rows; ++r) {
    float* row = values.data() + static_cast<size_t>(r) * kVocab;
    float max = -1e30f;
    for (int w = 0; w < kVocab; ++w) max = std::max(max, row[w] = logit(rng));
    double sum = 0;
    for (int w = 0; w < kVocab; ++w) sum += std::exp(row[w] - max);
    const float log_sum = max + static_cast<float>(std::log(sum));
    for (int w = 0; w < kVocab; ++w) row[w] -= log_sum;
  }
  return values;
}

BeamSearchParams BenchmarkParams() {
  BeamSearchParams params;
  params.set_batch_size(kBatch);
  params.set_num_hyps_per_beam(kHypsPerBeam);
  params.set_eos_id(2);
  params.set_eos_margin(3.0f);
  params.set_secondary_eos_id(-1);
  params.set_termination_margin(3.0f);
  return params;
}

// Step 1 (every hypothesis expanded), run again and again on one search.
void BM_BeamSearchStep(benchmark::State& state) {
  const int rows = kBatch * kHypsPerBeam;
  const std::vector<float> log_probs = BenchmarkLogProbs(rows);
  const std::vector<float> atten(static_cast<size_t>(rows) * kSourceLength, 1.0f / kSourceLength);
  const std::vector<int> source_lengths(kBatch, kSourceLength);
  const std::vector<bool> mask(rows, false);
  BeamSearch search;
  std::vector<int> ids, parents;
  if (!search.Initialize(kSourceLength, 2, BenchmarkParams()).ok() ||
      !search.Step(0, source_lengths, mask, log_probs, atten, &ids, &parents).ok()) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) {
    absl::StatusOr<bool> done =
        search.Step(1, source_lengths, mask, log_probs, atten, &ids, &parents);
    benchmark::DoNotOptimize(done);
  }
  state.SetItemsProcessed(state.iterations() * rows * kVocab);
}
BENCHMARK(BM_BeamSearchStep);

// The baseline: every (hypothesis, word) candidate of a search scored and
// fully sorted, the best K kept.
void BM_FullSortStep(benchmark::State& state) {
  const int rows = kBatch * kHypsPerBeam;
  const std::vector<float> log_probs = BenchmarkLogProbs(rows);
  const std::vector<float> global(rows, -1.0f);
  std::vector<BeamSearch::Hyp> candidates;
  std::vector<BeamSearch::Hyp> next(rows);
  for (auto _ : state) {
    for (int b = 0; b < kBatch; ++b) {
      candidates.clear();
      for (int i = b; i < rows; i += kBatch) {
        const float* row = log_probs.data() + static_cast<size_t>(i) * kVocab;
        for (int w = 0; w < kVocab; ++w) {
          candidates.push_back({b, i, w, row[w], row[w] + global[i]});
        }
      }
      std::sort(candidates.begin(), candidates.end(), BeamSearch::HigherScore());
      for (int o = 0; o < kHypsPerBeam; ++o) next[o * kBatch + b] = candidates[o];
    }
    benchmark::DoNotOptimize(next.data());
  }
  state.SetItemsProcessed(state.iterations() * rows * kVocab);
}
BENCHMARK(BM_FullSortStep);

}  // namespace
}  // namespace ops
}  // namespace device
}  // namespace vantor
