// The steady-state cost of reaching a process-wide instance: Singleton<T>
// against absl::call_once and std::call_once guarding the same pointer.
#include <mutex>

#include "absl/base/call_once.h"
#include "base/sync/singleton.h"
#include "benchmark/benchmark.h"

namespace {

struct Table {
  int value = 1;
};

// Only the first get() constructs the table; the remaining iterations measure the fast path.
// DoNotOptimize keeps the compiler from dropping the unused pointer.
void BM_SingletonGet(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(Singleton<Table>::get());
  }
}
// Runs with 1, 2 and 4 threads, which shows whether readers of the finished word slow each other
// down.
BENCHMARK(BM_SingletonGet)->ThreadRange(1, 4);

// Flag and pointer are globals, as Singleton's are statics, so the compared paths differ mainly in
// their once check.
absl::once_flag absl_once;
Table* absl_table = nullptr;

Table* AbslGet() {
  absl::call_once(absl_once, [] { absl_table = new Table; });
  return absl_table;
}

void BM_AbslCallOnce(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(AbslGet());
  }
}
BENCHMARK(BM_AbslCallOnce)->ThreadRange(1, 4);

std::once_flag std_once;
Table* std_table = nullptr;

Table* StdGet() {
  std::call_once(std_once, [] { std_table = new Table; });
  return std_table;
}

void BM_StdCallOnce(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(StdGet());
  }
}
BENCHMARK(BM_StdCallOnce)->ThreadRange(1, 4);

}  // namespace
