// One shared counter incremented from 8 threads: each increment run through
// CombinerLock::ExecuteLocked beside the same increment under absl::Mutex.
#include <cstdint>

#include "absl/base/const_init.h"
#include "absl/synchronization/mutex.h"
#include "benchmark/benchmark.h"
#include "thread/fiber/combiner_lock.h"

namespace {

// Allocated once and not deleted, so the destructor's check does not run at exit.
thread::internal::CombinerLock* combiner = new thread::internal::CombinerLock;
int64_t combined_counter = 0;

uintptr_t Increment(void* counter) { return ++*static_cast<int64_t*>(counter); }

void BM_CombinerLockIncrement(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(combiner->ExecuteLocked(&Increment, &combined_counter));
  }
  // Iterations are counted per thread; the library adds the items of the 8 threads together.
  state.SetItemsProcessed(state.iterations());
}
// Wall time is measured because a requester that sleeps while backing off uses little CPU time,
// and CPU time would hide that wait.
BENCHMARK(BM_CombinerLockIncrement)->Threads(8)->UseRealTime();

ABSL_CONST_INIT absl::Mutex mu(absl::kConstInit);
int64_t mutex_counter = 0;

void BM_AbslMutexIncrement(benchmark::State& state) {
  for (auto _ : state) {
    absl::MutexLock lock(&mu);
    benchmark::DoNotOptimize(++mutex_counter);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AbslMutexIncrement)->Threads(8)->UseRealTime();

}  // namespace
