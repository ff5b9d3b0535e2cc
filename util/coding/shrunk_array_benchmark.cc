// Shrunk arrays beside sdsl's int_vector<> (one width for all, shrunk to
// the largest value's) and dac_vector<> (directly addressable codes): random
// look-ups, a sequential scan and the bits each takes per element, on
// Zipf-distributed values. "ranks": the value is the Zipf rank, so frequent
// values are small; "ids": each rank stands for a random 32-bit identifier,
// so frequent values are not small.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "benchmark/benchmark.h"
#include "sdsl/dac_vector.hpp"
#include "sdsl/int_vector.hpp"
#include "sdsl/util.hpp"
#include "util/coding/shrunk_array.h"

namespace {

constexpr size_t kShrunkBenchElements = size_t{1} << 20;
constexpr size_t kShrunkBenchLookups = 4096;

struct ShrunkBenchData {
  std::vector<uint64_t> values;
  std::vector<size_t> indices;  // random look-ups
};

const ShrunkBenchData& ZipfData(bool ids) {
  auto make = [](bool ids) {
    auto* d = new ShrunkBenchData;
    std::mt19937_64 gen(81);
    // Zipf with exponent 1 over 2^16 ranks, by inverting the cumulative sum.
    constexpr size_t kRanks = 1 << 16;
    std::vector<double> cumulative(kRanks);
    double sum = 0;
    for (size_t r = 0; r < kRanks; ++r) cumulative[r] = sum += 1.0 / static_cast<double>(r + 1);
    std::vector<uint64_t> id_of_rank(kRanks);
    for (uint64_t& id : id_of_rank) id = gen() >> 32;
    std::uniform_real_distribution<double> uniform(0, sum);
    d->values.resize(kShrunkBenchElements);
    for (uint64_t& v : d->values) {
      const size_t rank = static_cast<size_t>(
          std::lower_bound(cumulative.begin(), cumulative.end(), uniform(gen)) - cumulative.begin());
      v = ids ? id_of_rank[rank] : rank;
    }
    d->indices.resize(kShrunkBenchLookups);
    for (size_t& i : d->indices) i = gen() % kShrunkBenchElements;
    return d;
  };
  static const ShrunkBenchData* ranks = make(false);
  static const ShrunkBenchData* id_values = make(true);
  return ids ? *id_values : *ranks;
}

struct ShrunkBenchArray {
  uint64_t header[2];
  std::vector<uint64_t> words;
  std::unique_ptr<ShrunkArray::Reader> reader;
};

// One array per data set and complexity, written once.
ShrunkBenchArray& ShrunkOf(bool ids, int complexity) {
  static ShrunkBenchArray* arrays[2][4] = {};
  ShrunkBenchArray*& a = arrays[ids][complexity];
  if (a == nullptr) {
    a = new ShrunkBenchArray;
    const std::vector<uint64_t>& values = ZipfData(ids).values;
    ShrunkArray::Write(values.data(), values.size(), complexity, a->header, &a->words);
    a->reader = ShrunkArray::Reader::New();
    a->reader->Bind(a->words.data(), a->header);
  }
  return *a;
}

const sdsl::int_vector<>& IntVectorOf(bool ids) {
  static sdsl::int_vector<>* vectors[2] = {};
  if (vectors[ids] == nullptr) {
    const std::vector<uint64_t>& values = ZipfData(ids).values;
    auto* v = new sdsl::int_vector<>(values.size(), 0, 64);
    for (size_t i = 0; i < values.size(); ++i) (*v)[i] = values[i];
    sdsl::util::bit_compress(*v);
    vectors[ids] = v;
  }
  return *vectors[ids];
}

const sdsl::dac_vector<>& DacVectorOf(bool ids) {
  static sdsl::dac_vector<>* vectors[2] = {};
  if (vectors[ids] == nullptr) vectors[ids] = new sdsl::dac_vector<>(IntVectorOf(ids));
  return *vectors[ids];
}

void SetBitsPerElement(benchmark::State& state, double bytes) {
  state.counters["bits_per_element"] = 8 * bytes / kShrunkBenchElements;
}

// Arguments: data set (0 ranks, 1 ids), complexity.
void BM_ShrunkRandomSharedGet(benchmark::State& state) {
  const bool ids = state.range(0) != 0;
  const ShrunkBenchArray& a = ShrunkOf(ids, static_cast<int>(state.range(1)));
  const std::vector<size_t>& indices = ZipfData(ids).indices;
  for (auto _ : state) {
    uint64_t sum = 0;
    for (size_t i : indices) sum += a.reader->SharedGet(i);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * indices.size());
  SetBitsPerElement(state, 8.0 * (a.words.size() + 2));
}
BENCHMARK(BM_ShrunkRandomSharedGet)->ArgsProduct({{0, 1}, {1, 2, 3}});

// The sdsl baselines: look-ups at the random indices, or a scan of the
// first kShrunkBenchScan elements.
constexpr size_t kShrunkBenchScan = size_t{1} << 16;

template <typename Vector>
void SdslLookUps(benchmark::State& state, const Vector& v, bool random) {
  const std::vector<size_t>& indices = ZipfData(state.range(0) != 0).indices;
  for (auto _ : state) {
    uint64_t sum = 0;
    if (random) {
      for (size_t i : indices) sum += v[i];
    } else {
      for (size_t i = 0; i < kShrunkBenchScan; ++i) sum += v[i];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (random ? indices.size() : kShrunkBenchScan));
  SetBitsPerElement(state, static_cast<double>(sdsl::size_in_bytes(v)));
}

void BM_SdslIntVectorRandom(benchmark::State& state) {
  SdslLookUps(state, IntVectorOf(state.range(0) != 0), true);
}
BENCHMARK(BM_SdslIntVectorRandom)->Arg(0)->Arg(1);

void BM_SdslDacVectorRandom(benchmark::State& state) {
  SdslLookUps(state, DacVectorOf(state.range(0) != 0), true);
}
BENCHMARK(BM_SdslDacVectorRandom)->Arg(0)->Arg(1);

// A scan of the first 64 Ki elements, in order.

void BM_ShrunkSequentialGet(benchmark::State& state) {
  const bool ids = state.range(0) != 0;
  ShrunkBenchArray& a = ShrunkOf(ids, static_cast<int>(state.range(1)));
  for (auto _ : state) {
    uint64_t sum = 0;
    for (size_t i = 0; i < kShrunkBenchScan; ++i) sum += a.reader->Get(i);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kShrunkBenchScan);
  SetBitsPerElement(state, 8.0 * (a.words.size() + 2));
}
BENCHMARK(BM_ShrunkSequentialGet)->ArgsProduct({{0, 1}, {1, 2, 3}});

void BM_SdslIntVectorSequential(benchmark::State& state) {
  SdslLookUps(state, IntVectorOf(state.range(0) != 0), false);
}
BENCHMARK(BM_SdslIntVectorSequential)->Arg(0)->Arg(1);

void BM_SdslDacVectorSequential(benchmark::State& state) {
  SdslLookUps(state, DacVectorOf(state.range(0) != 0), false);
}
BENCHMARK(BM_SdslDacVectorSequential)->Arg(0)->Arg(1);

}  // namespace
