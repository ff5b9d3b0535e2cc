// The word-sum checksum of a large file against copying it (both read every
// byte once), and reading bit-packed fields one at a time.
#include <cstring>
#include <random>
#include <vector>

#include "benchmark/benchmark.h"
#include "translating/native_app/dictionary/mergeddictformat.h"

namespace {

namespace md = translating::native_app::mergeddict;

constexpr size_t kLargeFileBytes = size_t{64} << 20;

void BM_CalcChecksum64MiB(benchmark::State& state) {
  std::vector<uint8_t> file(kLargeFileBytes, 0x5A);
  for (auto _ : state) {
    benchmark::DoNotOptimize(md::CalcChecksum(file.data(), static_cast<uint32_t>(file.size())));
  }
  state.SetBytesProcessed(state.iterations() * kLargeFileBytes);
}
BENCHMARK(BM_CalcChecksum64MiB);

void BM_Memcpy64MiB(benchmark::State& state) {
  std::vector<uint8_t> file(kLargeFileBytes, 0x5A);
  std::vector<uint8_t> copy(kLargeFileBytes);
  for (auto _ : state) {
    std::memcpy(copy.data(), file.data(), file.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kLargeFileBytes);
}
BENCHMARK(BM_Memcpy64MiB);

// Fields of 1 to 32 bits at random positions of a 1 MiB stream, as the
// look-ups read them; one iteration reads one field.
void BM_GetField(benchmark::State& state) {
  std::mt19937 rng(11);
  md::BitString bits;
  for (int i = 0; i < (1 << 18); ++i) bits.append(rng(), 32);
  std::vector<std::pair<uint32_t, uint32_t>> fields(4096);
  for (auto& [pos, width] : fields) {
    width = 1 + rng() % 32;
    pos = rng() % (bits.bit_count() - width);
  }
  const uint32_t* stream = bits.data();
  size_t i = 0;
  for (auto _ : state) {
    const auto& [pos, width] = fields[i++ & 4095];
    benchmark::DoNotOptimize(md::GetField(stream, pos, width));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetField);

}  // namespace
