// EliasFanoArray::LowerBound and Get beside sdsl's sd_vector<> (its
// Elias-Fano bit vector: rank_1 is the lower bound, select_1 the access) on
// the same strictly increasing values, and the bits each takes per value.
// "dense": gaps of 1 to 9, like the arc offsets of a transducer's states;
// "sparse": gaps of up to 2^20. The lower bound is measured without the
// select index over clear bits (as the transducer builds its arrays: each
// search scans the high bits from the start) and with it.
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "benchmark/benchmark.h"
#include "sdsl/sd_vector.hpp"
#include "sdsl/util.hpp"
#include "speech/portable/fst/compact/elias_fano_array.h"

namespace {

constexpr size_t kEfBenchValues = size_t{1} << 20;
constexpr size_t kEfBenchQueries = 4096;

struct EfBenchData {
  std::vector<uint64_t> values;
  std::vector<uint64_t> probes;   // lower-bound arguments, 0 to the maximum
  std::vector<uint32_t> indices;  // access indices
  speech::EliasFanoArray array;
  speech::EliasFanoArray array_with_zeros;  // with the index over clear bits
  sdsl::sd_vector<> sd;
  sdsl::sd_vector<>::rank_1_type rank;
  sdsl::sd_vector<>::select_1_type select;
};

const EfBenchData& EfData(bool sparse) {
  auto make = [](bool sparse) {
    auto* d = new EfBenchData;
    std::mt19937_64 gen(82);
    uint64_t v = 0;
    for (size_t i = 0; i < kEfBenchValues; ++i) {
      v += sparse ? 1 + gen() % (uint64_t{1} << 20) : 1 + gen() % 9;
      d->values.push_back(v);
    }
    for (size_t q = 0; q < kEfBenchQueries; ++q) {
      d->probes.push_back(gen() % (v + 1));
      d->indices.push_back(static_cast<uint32_t>(gen() % kEfBenchValues));
    }
    d->array = speech::EliasFanoArray(d->values, false);
    d->array_with_zeros = speech::EliasFanoArray(d->values, true);
    d->sd = sdsl::sd_vector<>(d->values.begin(), d->values.end());
    sdsl::util::init_support(d->rank, &d->sd);
    sdsl::util::init_support(d->select, &d->sd);
    return d;
  };
  static const EfBenchData* dense = make(false);
  static const EfBenchData* sparse_data = make(true);
  return sparse ? *sparse_data : *dense;
}

void SetEfBitsPerValue(benchmark::State& state, double bytes) {
  state.counters["bits_per_value"] = 8 * bytes / kEfBenchValues;
}

// Arguments: 0 dense, 1 sparse; 1 with the index over clear bits.
void BM_EliasFanoArrayLowerBound(benchmark::State& state) {
  const EfBenchData& d = EfData(state.range(0) != 0);
  const speech::EliasFanoArray& array = state.range(1) ? d.array_with_zeros : d.array;
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint64_t x : d.probes) sum += array.LowerBound(x);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kEfBenchQueries);
  SetEfBitsPerValue(state, static_cast<double>(array.StorageBytes()));
}
BENCHMARK(BM_EliasFanoArrayLowerBound)->ArgsProduct({{0, 1}, {0, 1}});

void BM_SdslSdVectorLowerBound(benchmark::State& state) {
  const EfBenchData& d = EfData(state.range(0) != 0);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint64_t x : d.probes) sum += d.rank(x);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kEfBenchQueries);
  SetEfBitsPerValue(state, static_cast<double>(sdsl::size_in_bytes(d.sd)));
}
BENCHMARK(BM_SdslSdVectorLowerBound)->Arg(0)->Arg(1);

void BM_EliasFanoArrayGet(benchmark::State& state) {
  const EfBenchData& d = EfData(state.range(0) != 0);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint32_t i : d.indices) sum += d.array.Get(i);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kEfBenchQueries);
}
BENCHMARK(BM_EliasFanoArrayGet)->Arg(0)->Arg(1);

void BM_SdslSdVectorGet(benchmark::State& state) {
  const EfBenchData& d = EfData(state.range(0) != 0);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint32_t i : d.indices) sum += d.select(i + 1);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kEfBenchQueries);
}
BENCHMARK(BM_SdslSdVectorGet)->Arg(0)->Arg(1);

}  // namespace
