// CheckInitOstrandIsDone after start-up (a spin lock and a state read)
// beside an uncontended absl::Mutex lock and unlock.
#include "absl/synchronization/mutex.h"
#include "base/init/init_ostrand.h"
#include "benchmark/benchmark.h"

namespace {

void InitOnce() {
  static const bool done = [] {
    // In the one program of every benchmark another may have started up
    // the process already; a second start-up is fatal.
    if (base::InitOstrandState::IsDone()) return true;
    static char name[] = "init_ostrand_benchmark";
    static char* args[] = {name, nullptr};
    int argc = 1;
    char** argv = args;
    InitOstrand("init_ostrand_benchmark", &argc, &argv, true);
    return true;
  }();
  (void)done;
}

void BM_CheckInitOstrandIsDone(benchmark::State& state) {
  InitOnce();
  for (auto _ : state) CheckInitOstrandIsDone("File");
}
BENCHMARK(BM_CheckInitOstrandIsDone);

void BM_UncontendedMutex(benchmark::State& state) {
  absl::Mutex mu;
  for (auto _ : state) {
    mu.Lock();
    mu.Unlock();
  }
}
BENCHMARK(BM_UncontendedMutex);

}  // namespace
