// Reaching per-thread data: a PerThread slot and base::CurrentContext()
// beside a C++ thread_local and pthread_getspecific.
#include <pthread.h>

#include <atomic>

#include "base/context/context.h"
#include "base/sync/per_thread.h"
#include "benchmark/benchmark.h"

namespace {

std::atomic<int> benchmark_slot_key{0};

// The slot is filled before the loop, so only the lookup is timed. It holds the address of a
// local, hence no deleter is given.
void BM_PerThreadSlot(benchmark::State& state) {
  int value = 1;
  *PerThread::Slot(&benchmark_slot_key, nullptr) = &value;
  for (auto _ : state) {
    benchmark::DoNotOptimize(*PerThread::Slot(&benchmark_slot_key, nullptr));
  }
}
BENCHMARK(BM_PerThreadSlot)->ThreadRange(1, 4);

// The first pass may make the thread's context; later ones only find it.
void BM_CurrentContext(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(&base::CurrentContext());
  }
}
BENCHMARK(BM_CurrentContext)->ThreadRange(1, 4);

thread_local int* thread_local_value = nullptr;

void BM_ThreadLocal(benchmark::State& state) {
  int value = 1;
  thread_local_value = &value;
  for (auto _ : state) {
    benchmark::DoNotOptimize(thread_local_value);
    // Makes the compiler assume memory has changed, so the thread_local is read again on each
    // pass.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ThreadLocal)->ThreadRange(1, 4);

pthread_key_t benchmark_pthread_key;
// Initialised after the key declared above it and before the benchmarks run, so the key exists
// when they use it.
const bool benchmark_pthread_key_made = pthread_key_create(&benchmark_pthread_key, nullptr) == 0;

void BM_PthreadGetspecific(benchmark::State& state) {
  int value = 1;
  pthread_setspecific(benchmark_pthread_key, &value);
  for (auto _ : state) {
    benchmark::DoNotOptimize(pthread_getspecific(benchmark_pthread_key));
  }
}
BENCHMARK(BM_PthreadGetspecific)->ThreadRange(1, 4);

}  // namespace
