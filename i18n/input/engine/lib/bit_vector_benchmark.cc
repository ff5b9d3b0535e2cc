// rank1 and select0 over 1 Mi random bits beside sdsl's rank_support_v5 and
// select_support_mcl over the same bits and queries, and FlatVector<32>::at
// beside sdsl's int_vector<> of the same width.
#include <cstdint>
#include <random>
#include <vector>

#include "benchmark/benchmark.h"
#include "i18n/input/engine/lib/bit_vector.h"
#include "i18n/input/engine/lib/flat_vector.h"
#include "sdsl/bit_vectors.hpp"
#include "sdsl/int_vector.hpp"
#include "sdsl/rank_support_v5.hpp"
#include "sdsl/select_support_mcl.hpp"

namespace {

constexpr size_t kEngineBitCount = size_t{1} << 20;
// A power of two, so i++ % kEngineQueries can compile to a mask and adds little to the timed
// loops.
constexpr size_t kEngineQueries = 1 << 12;
constexpr size_t kEngineValueCount = size_t{1} << 18;
constexpr int kEngineValueWidth = 17;

// Inputs shared by the benchmarks: the same random bits and values in the engine's and sdsl's
// structures, with the queries drawn ahead so that the timed loops do not run the generator. The
// sdsl supports keep a pointer to sdsl_bits, so an instance must not be copied or moved.
struct EngineBits {
  EngineBits()
      : sdsl_bits(kEngineBitCount, 0), sdsl_values(kEngineValueCount, 0, kEngineValueWidth) {
    // A fixed seed gives every run the same bits.
    std::mt19937_64 rng(89);
    for (size_t i = 0; i < kEngineBitCount; ++i) {
      const bool bit = (rng() & 1) != 0;
      bits.push_back(bit);
      sdsl_bits[i] = bit;
    }
    bits.build(true, true);
    // The supports index the bits as they stand now, so they are set up after the last write to
    // sdsl_bits.
    sdsl::util::init_support(rank, &sdsl_bits);
    sdsl::util::init_support(select0, &sdsl_bits);
    std::uniform_int_distribution<size_t> position(0, kEngineBitCount - 1);
    // Zeros are numbered from 0, so the last one is num_0s() - 1. The bound needs at least one
    // zero among the bits, or it would wrap.
    std::uniform_int_distribution<size_t> zero(0, bits.num_0s() - 1);
    std::uniform_int_distribution<size_t> index(0, kEngineValueCount - 1);
    for (size_t i = 0; i < kEngineQueries; ++i) {
      positions.push_back(position(rng));
      zeros.push_back(zero(rng));
      indices.push_back(index(rng));
    }
    std::vector<uint32_t> plain(kEngineValueCount);
    for (size_t i = 0; i < kEngineValueCount; ++i) {
      // Keeps the low 17 bits, 0 to 131071, so a value fits the width given to sdsl_values.
      plain[i] = static_cast<uint32_t>(rng() & ((1u << kEngineValueWidth) - 1));
      sdsl_values[i] = plain[i];
    }
    values.Build(plain);
  }

  i18n_input::engine::BitVector bits;
  sdsl::bit_vector sdsl_bits;
  sdsl::rank_support_v5<> rank;
  sdsl::select_support_mcl<0> select0;
  i18n_input::engine::hmm::FlatVector<32> values;
  sdsl::int_vector<> sdsl_values;
  std::vector<size_t> positions;
  std::vector<size_t> zeros;
  std::vector<size_t> indices;
};

// Built on the first call and never freed. The benchmarks call it before their loops, so the setup
// is not timed.
const EngineBits& EngineBitsOnce() {
  static const EngineBits* bits = new EngineBits;
  return *bits;
}

// DoNotOptimize keeps the otherwise unused result from being optimized away. After 4096 queries
// the loop starts over with the first.
void BM_EngineBitVectorRank1(benchmark::State& state) {
  const EngineBits& b = EngineBitsOnce();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(b.bits.rank1(b.positions[i++ % kEngineQueries]));
}
BENCHMARK(BM_EngineBitVectorRank1);

void BM_EngineSdslRankSupportV5(benchmark::State& state) {
  const EngineBits& b = EngineBitsOnce();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(b.rank.rank(b.positions[i++ % kEngineQueries]));
}
BENCHMARK(BM_EngineSdslRankSupportV5);

void BM_EngineBitVectorSelect0(benchmark::State& state) {
  const EngineBits& b = EngineBitsOnce();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(b.bits.select0(b.zeros[i++ % kEngineQueries]));
}
BENCHMARK(BM_EngineBitVectorSelect0);

// sdsl counts from 1.
void BM_EngineSdslSelectSupportMcl0(benchmark::State& state) {
  const EngineBits& b = EngineBitsOnce();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(b.select0.select(b.zeros[i++ % kEngineQueries] + 1));
  }
}
BENCHMARK(BM_EngineSdslSelectSupportMcl0);

void BM_EngineFlatVector32At(benchmark::State& state) {
  const EngineBits& b = EngineBitsOnce();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(b.values.at(b.indices[i++ % kEngineQueries]));
}
BENCHMARK(BM_EngineFlatVector32At);

// int_vector<> takes its width at run time, here 17 bits.
void BM_EngineSdslIntVectorAt(benchmark::State& state) {
  const EngineBits& b = EngineBitsOnce();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(b.sdsl_values[b.indices[i++ % kEngineQueries]]);
}
BENCHMARK(BM_EngineSdslIntVectorAt);

}  // namespace
