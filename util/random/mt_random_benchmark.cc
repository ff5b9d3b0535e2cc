// MTRandom::Rand32 beside the standard library's MT19937.
#include <cstdint>
#include <random>

#include "benchmark/benchmark.h"
#include "util/random/mt_random.h"

namespace {

void BM_MTRandomRand32(benchmark::State& state) {
  // Built before the loop, so the cost of seeding stays out of the timing.
  MTRandom rnd(5489);
  // DoNotOptimize keeps the otherwise unused draw from being optimised away.
  for (auto _ : state) benchmark::DoNotOptimize(rnd.Rand32());
}
BENCHMARK(BM_MTRandomRand32);

void BM_StdMt19937(benchmark::State& state) {
  std::mt19937 rnd(5489);
  for (auto _ : state) benchmark::DoNotOptimize(rnd());
}
BENCHMARK(BM_StdMt19937);

}  // namespace
