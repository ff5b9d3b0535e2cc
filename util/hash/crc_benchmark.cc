// CRC::Default(32) and the CRC-32C object beside zlib's crc32; the table
// classes alone show what processors without carry-less multiplication get.
#include <zlib.h>

#include <string>

#include "benchmark/benchmark.h"
#include "util/hash/crc.h"
#include "util/hash/crc_internal.h"

namespace {

// The factor 131 is odd, so the bytes run through all 256 values before repeating (7, 138, 13,
// ...); the fixed pattern gives each benchmark the same input for the same length.
std::string CrcInput(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 131 + 7);
  return s;
}

// The input is built once, before the timed loop, and each iteration starts again from Empty.
void RunCrc(benchmark::State& state, const CRC* crc) {
  const std::string data = CrcInput(state.range(0));
  for (auto _ : state) {
    uint64_t lo, hi;
    crc->Empty(&lo, &hi);
    crc->Extend(&lo, &hi, data.data(), data.size());
    benchmark::DoNotOptimize(lo);
  }
  state.SetBytesProcessed(state.iterations() * data.size());
}

void BM_CrcDefault32(benchmark::State& state) {
  RunCrc(state, CRC::Default(32, 0));
}
// 64 is kMinFoldLength, the shortest input the folding classes do not hand whole to the tables.
BENCHMARK(BM_CrcDefault32)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_CrcDefault64(benchmark::State& state) {
  RunCrc(state, CRC::Default(64, 0));
}
BENCHMARK(BM_CrcDefault64)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_CrcTables32(benchmark::State& state) {
  // Static, because the library calls this function several times and building the tables must not
  // be repeated or timed.
  static const CRC* const crc = crc_internal::CRCImpl::NewTableDriven(
      crc_internal::poly_list[32].lo, 0, 32, 0);
  RunCrc(state, crc);
}
BENCHMARK(BM_CrcTables32)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_Crc32c(benchmark::State& state) {
  RunCrc(state, CRC::Standard(CRC::CRC32C, 0));
}
BENCHMARK(BM_Crc32c)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_ZlibCrc32(benchmark::State& state) {
  const std::string data = CrcInput(state.range(0));
  for (auto _ : state) {
    uLong c = crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                    data.size());
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_ZlibCrc32)->Arg(64)->Arg(4096)->Arg(1 << 20);

// Cost follows the base-16 digits of the length rather than the length: 1000 takes 232 byte steps
// and one multiplication, 1 << 30 just one multiplication.
void BM_CrcExtendByZeroes(benchmark::State& state) {
  const CRC* crc = CRC::Default(64, 0);
  for (auto _ : state) {
    uint64_t lo, hi;
    crc->Empty(&lo, &hi);
    crc->ExtendByZeroes(&lo, &hi, state.range(0));
    benchmark::DoNotOptimize(lo);
  }
}
BENCHMARK(BM_CrcExtendByZeroes)->Arg(1000)->Arg(1 << 30);

}  // namespace
