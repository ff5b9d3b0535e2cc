// Access to a ThreadLocal<int> beside a language-level thread_local int.
#include "benchmark/benchmark.h"
#include "thread/thread_local.h"

namespace {

thread_local int plain_counter = 0;

void BM_LanguageThreadLocal(benchmark::State& state) {
  for (auto _ : state) {
    ++plain_counter;
    benchmark::DoNotOptimize(plain_counter);
  }
}
BENCHMARK(BM_LanguageThreadLocal)->ThreadRange(1, 4);

// Allocated once and never deleted, so all benchmark threads share one variable while each
// increments its own copy.
ThreadLocal<int>* counter = new ThreadLocal<int>;

void BM_ThreadLocalVariable(benchmark::State& state) {
  for (auto _ : state) {
    // Each iteration makes two lookups; only a thread's first goes through SlowGet.
    ++counter->get();
    benchmark::DoNotOptimize(counter->get());
  }
}
BENCHMARK(BM_ThreadLocalVariable)->ThreadRange(1, 4);

}  // namespace
