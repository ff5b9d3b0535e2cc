// DirectMappingTokenExpander::FindByTokenId over 64k runs of token values
// beside std::lower_bound over a plain vector of the same key ids, and the
// whole look-up (run arithmetic included) over plain vectors, for the same
// queries: two thirds inside runs, one third between them.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/storage/token_expanders/direct_mapping_token_expander.h"
#include "i18n/input/engine/lib/flat_vector.h"
#include "i18n/input/engine/lib/memory_chunk.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::hmm::DirectMappingTokenExpander;
using i18n_input::engine::hmm::FlatVector;

constexpr size_t kExpanderKeys = 1 << 16;
constexpr size_t kExpanderQueries = 1 << 12;

struct ExpanderTables {
  ExpanderTables() {
    std::mt19937_64 rng(206);
    // Keys every 32 values on average; each run covers 1 to 8 of them.
    uint64_t key = 1;
    std::vector<uint64_t> targets;
    for (size_t i = 0; i < kExpanderKeys; ++i) {
      key += 1 + rng() % 31;
      keys.push_back(key);
      starts.push_back(static_cast<uint32_t>(targets.size()));
      const size_t run = 1 + rng() % 8;
      for (size_t j = 0; j < run; ++j) targets.push_back(rng() & 0xFFFFFFF);
    }
    MemoryChunk scores;
    scores.Resize(targets.size());
    scores.SetZeroMemory();
    expander = std::make_unique<DirectMappingTokenExpander>(
        i18n_input::engine::hmm::proto::INITIAL, 26, -1, false, new FlatVector<64>(keys),
        new FlatVector<32>(starts), new FlatVector<64>(targets), scores,
        std::vector<bool>(targets.size(), false));
    targets_size = targets.size();
    for (size_t i = 0; i < kExpanderQueries; ++i) {
      const size_t k = rng() % kExpanderKeys;
      queries.push_back(keys[k] + (i % 3 == 2 ? 9 : rng() % 2));
    }
  }

  std::vector<uint64_t> keys;
  std::vector<uint32_t> starts;
  size_t targets_size = 0;
  std::unique_ptr<DirectMappingTokenExpander> expander;
  std::vector<uint64_t> queries;
};

const ExpanderTables& ExpanderTablesOnce() {
  static const ExpanderTables* tables = new ExpanderTables;
  return *tables;
}

void BM_DirectMappingFindByTokenId(benchmark::State& state) {
  const ExpanderTables& t = ExpanderTablesOnce();
  size_t i = 0;
  for (auto _ : state) {
    size_t position;
    uint32_t count;
    benchmark::DoNotOptimize(
        t.expander->FindByTokenId(t.queries[i++ % kExpanderQueries], &position, &count));
    benchmark::DoNotOptimize(position);
  }
}
BENCHMARK(BM_DirectMappingFindByTokenId);

void BM_StdLowerBoundPlainVector(benchmark::State& state) {
  const ExpanderTables& t = ExpanderTablesOnce();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        std::lower_bound(t.keys.begin(), t.keys.end(), t.queries[i++ % kExpanderQueries]));
  }
}
BENCHMARK(BM_StdLowerBoundPlainVector);

// The same answer as FindByTokenId from plain vectors (no secondary
// indexes in this table).
void BM_PlainVectorLookUp(benchmark::State& state) {
  const ExpanderTables& t = ExpanderTablesOnce();
  size_t i = 0;
  for (auto _ : state) {
    const uint64_t v = t.queries[i++ % kExpanderQueries];
    const size_t d = std::lower_bound(t.keys.begin(), t.keys.end(), v) - t.keys.begin();
    bool found = false;
    size_t position = 0;
    if (d < t.keys.size() && t.keys[d] == v) {
      found = true;
      position = t.starts[d];
    } else if (d > 0 && d < t.keys.size()) {
      position = t.starts[d - 1] + (v - t.keys[d - 1]);
      found = position < t.starts[d];
    }
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(position);
  }
}
BENCHMARK(BM_PlainVectorLookUp);

}  // namespace
