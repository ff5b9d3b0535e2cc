// Speed of the fingerprints and string hashes beside the packaged FarmHash
// and xxHash, over inputs of 8 bytes to 64 KiB.
#include <string>

#include "benchmark/benchmark.h"
#include "farmhash.h"
#include "util/hash/city.h"
#include "util/hash/fingerprint.h"
#include "util/hash/fingerprint2011.h"
#include "util/hash/murmur.h"
#include "util/hash/string_hash.h"
#include "xxhash.h"

namespace {

// The bytes are the same on every run: 17, 148, 23 and so on, repeating after 256 because 131 is
// odd.
std::string Input(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 131 + 17);
  return s;
}

// Builds the input before the timed loop, so only the hash calls are measured. hash can be
// anything callable with a pointer and a length.
template <typename F>
void Run(benchmark::State& state, F hash) {
  const std::string s = Input(state.range(0));
  for (auto _ : state) {
    // Keeps the compiler from dropping a call whose result is otherwise unused.
    benchmark::DoNotOptimize(hash(s.data(), s.size()));
  }
  // Lets the library report bytes per second, which makes the different sizes comparable.
  state.SetBytesProcessed(state.iterations() * s.size());
}

// The lambda fixes the seed at 0, leaving the two arguments that Run passes.
void BM_Hash32StringWithSeed(benchmark::State& state) {
  Run(state, [](const char* p, size_t n) {
    return TOLVAx_Hash32StringWithSeed(p, n, 0);
  });
}
void BM_Hash64StringWithSeed(benchmark::State& state) {
  Run(state, [](const char* p, size_t n) {
    return TOLVAx_Hash64StringWithSeed(p, n, 0);
  });
}
void BM_FingerprintInterleaved(benchmark::State& state) {
  Run(state, FingerprintInterleavedImplementation);
}
void BM_Fingerprint2011(benchmark::State& state) {
  // Fingerprint2011 is overloaded, so its bare name could not be deduced as F; the lambda picks
  // the pointer and length form.
  Run(state, [](const char* p, size_t n) { return Fingerprint2011(p, n); });
}
void BM_MurmurHash64WithSeed(benchmark::State& state) {
  Run(state, [](const char* p, size_t n) {
    return TOLVAx_util_hash::MurmurHash64WithSeed(p, n, 0);
  });
}
void BM_CityHash64(benchmark::State& state) {
  Run(state, TOLVAx_util_hash::CityHash64);
}
// The baselines go through the same Run and inputs as the functions above.
void BM_Baseline_FarmHash64(benchmark::State& state) {
  Run(state, [](const char* p, size_t n) { return util::Hash64(p, n); });
}
void BM_Baseline_FarmFingerprint64(benchmark::State& state) {
  Run(state, [](const char* p, size_t n) { return util::Fingerprint64(p, n); });
}
void BM_Baseline_XXH64(benchmark::State& state) {
  Run(state, [](const char* p, size_t n) { return XXH64(p, n, 0); });
}
void BM_Baseline_XXH3_64(benchmark::State& state) {
  Run(state, [](const char* p, size_t n) { return XXH3_64bits(p, n); });
}

// Each Arg registers a separate run and arrives as state.range(0).
#define SIZES ->Arg(8)->Arg(64)->Arg(1024)->Arg(65536)
BENCHMARK(BM_Hash32StringWithSeed) SIZES;
BENCHMARK(BM_Hash64StringWithSeed) SIZES;
BENCHMARK(BM_FingerprintInterleaved) SIZES;
// Size 8 times the Murmur path, 64 times Len33To64, and the two larger sizes time LenOver64.
BENCHMARK(BM_Fingerprint2011) SIZES;
BENCHMARK(BM_MurmurHash64WithSeed) SIZES;
BENCHMARK(BM_CityHash64) SIZES;
BENCHMARK(BM_Baseline_FarmHash64) SIZES;
BENCHMARK(BM_Baseline_FarmFingerprint64) SIZES;
BENCHMARK(BM_Baseline_XXH64) SIZES;
BENCHMARK(BM_Baseline_XXH3_64) SIZES;

}  // namespace
