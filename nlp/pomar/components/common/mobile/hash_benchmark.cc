// Hash32 on the short keys the hashed features use (a 16-byte n-gram) and
// on a 4 KiB block.
#include <string>

#include "benchmark/benchmark.h"
#include "nlp/pomar/components/common/mobile/hash.h"

namespace {

void BM_Hash32(benchmark::State& state) {
  const std::string data(state.range(0), 'x');
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        nlp_pomar::mobile::utils::Hash32(data.data(), data.size(), 0xBEEF));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Hash32)->Arg(16)->Arg(4096);

}  // namespace
