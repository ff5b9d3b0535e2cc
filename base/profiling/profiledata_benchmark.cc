// ProfileData::Add of 64-frame stacks: a tick's cost in the signal handler.
// Stacks repeat from a pool so that the table both sums and evicts, as a
// long-running profile does.
#include <cstdint>
#include <vector>

#include "base/profiling/profiledata.h"
#include "benchmark/benchmark.h"

namespace {

void BM_ProfileDataAdd64Frames(benchmark::State& state) {
  const int distinct = static_cast<int>(state.range(0));
  std::vector<std::vector<const void*>> stacks(distinct, std::vector<const void*>(64));
  uint64_t seed = 0x9e3779b97f4a7c15u;
  for (auto& stack : stacks) {
    for (auto& pc : stack) {
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
      pc = reinterpret_cast<const void*>(0x400000 + (seed & 0xffffff));
    }
  }
  base::ProfileData data;
  base::ProfileData::Options options;
  options.set_frequency(100);
  data.StartCollecting(options);
  size_t i = 0;
  for (auto _ : state) {
    data.Add(64, stacks[i].data(), 1);
    if (++i == stacks.size()) i = 0;
  }
  state.counters["ns_per_sample"] =
      benchmark::Counter(static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["evictions"] = data.evictions();
  delete data.StopCollecting();
}
// 256 stacks fit the table; 16384 keep evicting into the log.
BENCHMARK(BM_ProfileDataAdd64Frames)->Arg(256)->Arg(16384);

}  // namespace
