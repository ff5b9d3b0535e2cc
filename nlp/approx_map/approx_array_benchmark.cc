// Element reads of an approximate array, in place (words in the map's bytes,
// unaligned with padding factor 3) and copied, beside absl::flat_hash_map
// from index to element over the same indices.
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/flags/flag.h"
#include "benchmark/benchmark.h"
#include "nlp/approx_map/approx_array.h"
#include "nlp/approx_map/public/input_reader.h"
#include "testing/translator_data/approx_stream_writer.h"

namespace {

constexpr int kWidth = 20;
constexpr size_t kArrayQueries = 4096;

struct ArrayFixture {
  std::vector<uint64_t> values;
  std::vector<uint64_t> queries;
  std::string bytes;
};

// Builds the data for a size and padding factor once and reuses it, since the benchmark library
// may call a benchmark function several times. References stay valid as the map grows, because
// std::map does not move its nodes.
const ArrayFixture& CachedArrayFixture(size_t n, int pf) {
  static auto* cache = new std::map<std::pair<size_t, int>, ArrayFixture>;
  ArrayFixture& f = (*cache)[{n, pf}];
  if (!f.values.empty()) return f;
  // Seeding with the size gives the in-place, copied and hash-map runs the same values and
  // queries.
  std::mt19937_64 rng(n);
  f.values.resize(n);
  for (uint64_t& v : f.values) v = rng() & ((uint64_t{1} << kWidth) - 1);
  f.queries.resize(kArrayQueries);
  for (uint64_t& q : f.queries) q = rng() % n;
  TestApproxArray record;
  record.type = 2;
  record.addresses = n;
  record.width = kWidth;
  record.words = PackApproxElements(kWidth, f.values);
  ApproxStreamWriter w(pf);
  w.Array(record);
  f.bytes = w.bytes();
  return f;
}

void RunGet(benchmark::State& state, bool in_place) {
  // Stays off for the rest of the process, so the loaded words are not locked into memory.
  absl::SetFlag(&FLAGS_approx_map_mlock_varwidtharray, false);
  const int pf = 3;
  const ArrayFixture& f = CachedArrayFixture(state.range(0), pf);
  std::unique_ptr<nlp::ApproxArray> array;
  if (in_place) {
    // The reader may go out of scope before the timed loop: the array points into f.bytes, which
    // the cache keeps alive.
    nlp::approx_map::MemReader reader(f.bytes.data(), f.bytes.size());
    array = nlp::ApproxArray::LoadApproxArray(&reader, pf);
  } else {
    ApproxCopyingReader reader(f.bytes);
    array = nlp::ApproxArray::LoadApproxArray(&reader, pf);
  }
  if (array == nullptr) {
    state.SkipWithError("load failed");
    return;
  }
  uint64_t sum = 0;
  for (auto _ : state) {
    for (uint64_t q : f.queries) sum += array->Get(q);
  }
  // Using the sum keeps the compiler from dropping the reads.
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kArrayQueries);
}

void BM_ApproxArrayGetInPlace(benchmark::State& state) { RunGet(state, true); }
void BM_ApproxArrayGetCopied(benchmark::State& state) { RunGet(state, false); }

void BM_FlatHashMapFind(benchmark::State& state) {
  const ArrayFixture& f = CachedArrayFixture(state.range(0), 3);
  absl::flat_hash_map<uint64_t, uint64_t> map;
  for (size_t i = 0; i < f.values.size(); ++i) map[i] = f.values[i];
  uint64_t sum = 0;
  for (auto _ : state) {
    // Each query is below n and so is a key of the map; find cannot return end here.
    for (uint64_t q : f.queries) sum += map.find(q)->second;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kArrayQueries);
}

// At 20 bits per element the two sizes take 2560 bytes and 2.5 MiB of words.
BENCHMARK(BM_ApproxArrayGetInPlace)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(BM_ApproxArrayGetCopied)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(BM_FlatHashMapFind)->Arg(1 << 10)->Arg(1 << 20);

}  // namespace
