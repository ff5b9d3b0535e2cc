// Rank1 and Select1 over 1 MiB of random bits, beside sdsl's
// rank_support_v5 and select_support_mcl over the same bits and queries.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "i18n/cjk/ja/i18n_kenro/storage/louds/simple_succinct_bit_vector_index.h"
#include "sdsl/bit_vectors.hpp"
#include "sdsl/rank_support_v5.hpp"
#include "sdsl/select_support_mcl.hpp"

namespace {

constexpr size_t kBytes = 1 << 20;
// Queries are drawn in advance and cycled through, which keeps random number generation out of the
// timed loops. A power of two makes the modulo cheap.
constexpr size_t kQueries = 1 << 12;

// Holds the same bits in both libraries' forms, together with the shared queries. The sdsl
// supports keep a pointer to `sdsl_bits`, so the object should stay where it was built.
struct KenroRankSelectBits {
  KenroRankSelectBits() : bytes(kBytes, '\0'), sdsl_bits(kBytes * 8, 0) {
    // A fixed seed gives the same bits and queries on each run.
    std::mt19937_64 rng(85);
    for (size_t w = 0; w < kBytes / 8; ++w) {
      const uint64_t word = rng();
      // Stores the low byte first, so that bit i of the index is bit i of the sdsl vector.
      for (int b = 0; b < 8; ++b) bytes[w * 8 + b] = static_cast<char>(word >> (8 * b));
      sdsl_bits.set_int(w * 64, word, 64);
    }
    index.Init(reinterpret_cast<const uint8_t*>(bytes.data()), kBytes, 1024, 1024);
    sdsl::util::init_support(rank, &sdsl_bits);
    sdsl::util::init_support(select, &sdsl_bits);
    std::uniform_int_distribution<int> position(0, kBytes * 8 - 1);
    // Needs the index built above for its count of ones. Counts start at 1, as both select
    // functions expect.
    std::uniform_int_distribution<int> count(1, index.CountOnes());
    for (size_t i = 0; i < kQueries; ++i) {
      positions.push_back(position(rng));
      counts.push_back(count(rng));
    }
  }

  std::string bytes;
  sdsl::bit_vector sdsl_bits;
  i18n_kenro::storage::louds::SimpleSuccinctBitVectorIndex index{32};
  sdsl::rank_support_v5<> rank;
  sdsl::select_support_mcl<> select;
  std::vector<int> positions;
  std::vector<int> counts;
};

// Builds the data on first use and never frees it. Each benchmark calls this before its loop, so
// the setup is not timed.
const KenroRankSelectBits& KenroBits() {
  static const KenroRankSelectBits* bits = new KenroRankSelectBits;
  return *bits;
}

void BM_KenroRank1(benchmark::State& state) {
  const KenroRankSelectBits& b = KenroBits();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(b.index.Rank1(b.positions[i++ % kQueries]));
  }
}
BENCHMARK(BM_KenroRank1);

void BM_SdslRankSupportV5(benchmark::State& state) {
  const KenroRankSelectBits& b = KenroBits();
  size_t i = 0;
  for (auto _ : state) {
    // Like Rank1, sdsl's rank counts the ones before the position, so both do the same work.
    benchmark::DoNotOptimize(b.rank.rank(b.positions[i++ % kQueries]));
  }
}
BENCHMARK(BM_SdslRankSupportV5);

void BM_KenroSelect1(benchmark::State& state) {
  const KenroRankSelectBits& b = KenroBits();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(b.index.Select1(b.counts[i++ % kQueries]));
  }
}
BENCHMARK(BM_KenroSelect1);

void BM_SdslSelectSupportMcl(benchmark::State& state) {
  const KenroRankSelectBits& b = KenroBits();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(b.select.select(b.counts[i++ % kQueries]));
  }
}
BENCHMARK(BM_SdslSelectSupportMcl);

}  // namespace
