// GetValue of a string map over test tables beside absl::flat_hash_map from
// string to value over the same words.
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/str_cat.h"
#include "benchmark/benchmark.h"
#include "nlp/approx_map/public/approx_map.h"
#include "testing/translator_data/approx_stream_writer.h"
#include "util/hash/string_hash.h"

namespace {

constexpr uint64_t kBenchSeed = 0x1234567;
constexpr size_t kMapQueries = 4096;
// A power of two, so that fp % 4 is the same choice as the fingerprint's two low bits, which a
// table mask of 3 would pick.
constexpr int kTables = 4;

struct MapFixture {
  std::vector<std::string> words;
  std::vector<std::string> queries;
  std::string bytes;
};

// Builds the words, queries and stream for n once and keeps them for the whole process. The cache
// is never freed and std::map does not move its nodes, so the reference stays valid, as it must:
// the loaded map points into f.bytes. n must be above 0, because it divides the random numbers.
const MapFixture& CachedMapFixture(size_t n) {
  static auto* cache = new std::map<size_t, MapFixture>;
  MapFixture& f = (*cache)[n];
  if (!f.words.empty()) return f;
  for (size_t i = 0; i < n; ++i) f.words.push_back(absl::StrCat("word", i * 7919));
  // Seeding with n repeats the same queries in each run, and drawing them from the stored words
  // measures hits rather than misses.
  std::mt19937_64 rng(n);
  for (size_t i = 0; i < kMapQueries; ++i) f.queries.push_back(f.words[rng() % n]);
  nlp::ApproxParams params;
  params.set_implementation(nlp::ApproxParams::TestTable);
  ApproxStreamWriter w(8);
  w.ContainerHeader(params.SerializeAsString()).ImplicitValueTable(1000, 0);
  std::vector<std::pair<uint32_t, TestTableRecord>> tables(kTables);
  for (int t = 0; t < kTables; ++t) tables[t].first = t;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t fp =
        TOLVAx_Hash64StringWithSeed(f.words[i].data(), f.words[i].size(), kBenchSeed);
    // The code doubles as the value, since the implicit value table counts up from 0: word 1005
    // gets code 5 and value 5.
    tables[fp % kTables].second.entries.push_back({fp, i % 1000});
  }
  w.TableSet(tables).UInt64(kBenchSeed);
  f.bytes = w.bytes();
  return f;
}

void BM_StringApproxMapGetValue(benchmark::State& state) {
  const MapFixture& f = CachedMapFixture(state.range(0));
  uint64_t loaded;
  std::unique_ptr<nlp::StringApproxMap> map =
      nlp::StringApproxMap::GetApproxMap(f.bytes.data(), f.bytes.size(), &loaded, 8);
  if (map == nullptr) {
    state.SkipWithError("load failed");
    return;
  }
  long long sum = 0;
  for (auto _ : state) {
    for (const std::string& q : f.queries) {
      long long v;
      if (map->GetValue(q, &v)) sum += v;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kMapQueries);
}

void BM_FlatHashMapStringFind(benchmark::State& state) {
  const MapFixture& f = CachedMapFixture(state.range(0));
  absl::flat_hash_map<std::string, long long> map;
  // The same i % 1000 values as in the stream, so both benchmarks do the same summing.
  for (size_t i = 0; i < f.words.size(); ++i) map[f.words[i]] = i % 1000;
  long long sum = 0;
  for (auto _ : state) {
    for (const std::string& q : f.queries) {
      auto it = map.find(q);
      if (it != map.end()) sum += it->second;
    }
  }
  // Keeps the sum in use; otherwise the compiler could drop the look-ups whose result nobody
  // reads.
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kMapQueries);
}

BENCHMARK(BM_StringApproxMapGetValue)->Arg(1 << 10)->Arg(1 << 17);
BENCHMARK(BM_FlatHashMapStringFind)->Arg(1 << 10)->Arg(1 << 17);

}  // namespace
