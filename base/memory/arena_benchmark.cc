// The inline allocation path and the cost of opening blocks.
#include "base/memory/arena.h"
#include "benchmark/benchmark.h"

namespace {

void BM_SmallAllocations(benchmark::State& state) {
  UnsafeArena arena(32768);
  int n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(arena.Alloc(24));
    // 1000 requests of 24 bytes take 24000 of the block's 32768 bytes, so resetting here keeps the
    // loop on the inline path.
    if (++n == 1000) {
      arena.Reset();
      n = 0;
    }
  }
}
BENCHMARK(BM_SmallAllocations);

void BM_AlignedAllocations(benchmark::State& state) {
  UnsafeArena arena(32768);
  int n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(arena.GetMemory(40, 8));
    // Alignment 8 sends each request through GetMemoryFallback; 500 of 40 bytes take 20000, which
    // one block holds.
    if (++n == 500) {
      arena.Reset();
      n = 0;
    }
  }
}
BENCHMARK(BM_AlignedAllocations);

}  // namespace
