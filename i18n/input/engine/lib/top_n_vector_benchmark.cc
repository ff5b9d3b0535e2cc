// Keeping the best N of a stream of scores: TopNVector::push beside the
// usual std::priority_queue form (push, then pop the worst once above N).
// The arguments are N and the stream length.
#include <functional>
#include <queue>
#include <random>
#include <vector>

#include "benchmark/benchmark.h"
#include "i18n/input/engine/lib/top_n_vector.h"

namespace {

std::vector<float> Scores(size_t count) {
  std::mt19937 rng(42);
  std::normal_distribution<float> dist(-10.0f, 4.0f);
  std::vector<float> scores(count);
  for (float& s : scores) s = dist(rng);
  return scores;
}

void BM_TopNVectorPush(benchmark::State& state) {
  const size_t n = state.range(0);
  const std::vector<float> scores = Scores(state.range(1));
  i18n_input::engine::TopNVector<float, std::greater<float>> top(n);
  for (auto _ : state) {
    top.clear();
    for (float s : scores) top.push(s);
    benchmark::DoNotOptimize(top.back());
  }
  state.SetItemsProcessed(state.iterations() * scores.size());
}

void BM_PriorityQueuePush(benchmark::State& state) {
  const size_t n = state.range(0);
  const std::vector<float> scores = Scores(state.range(1));
  for (auto _ : state) {
    // Smallest on top: the worst kept score is the one to drop.
    std::vector<float> storage;
    storage.reserve(n + 1);
    std::priority_queue<float, std::vector<float>, std::greater<float>> top(std::greater<float>(),
                                                                            std::move(storage));
    for (float s : scores) {
      top.push(s);
      if (top.size() > n) top.pop();
    }
    benchmark::DoNotOptimize(top.top());
  }
  state.SetItemsProcessed(state.iterations() * scores.size());
}

BENCHMARK(BM_TopNVectorPush)->Args({5, 1000})->Args({64, 1000})->Args({1000, 10000});
BENCHMARK(BM_PriorityQueuePush)->Args({5, 1000})->Args({64, 1000})->Args({1000, 10000});

}  // namespace
