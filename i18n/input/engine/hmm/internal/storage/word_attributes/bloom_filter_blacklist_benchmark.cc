// BloomFilterBlacklist::GetSensitiveFlag per word over a generated blacklist
// of 50k words (a fifth of them in context, a tenth blocked, a twentieth
// stopping predictions), loaded from its stored form as the engine loads it;
// the queries are half listed words, half others. Fingerprint2011 alone over
// the same words shows the share of the look-up that is hashing.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/storage/word_attributes/bloom_filter_blacklist.h"
#include "i18n/input/engine/lib/existence_filter.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/inputs/random_words.h"
#include "util/hash/fingerprint2011.h"

namespace {

using i18n_input::engine::ExistenceFilter;
using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::hmm::BloomFilterBlacklist;

constexpr size_t kBlacklistBenchWords = 50000;

struct BlacklistBench {
  std::vector<std::string> queries;
  BloomFilterBlacklist blacklist;
};

BlacklistBench& BlacklistBenchData() {
  static BlacklistBench* bench = [] {
    auto* b = new BlacklistBench;
    std::mt19937 rng(116);
    std::vector<std::string> words =
        tolva_testing::DistinctRandomWords(&rng, 2 * kBlacklistBenchWords, 2, 10);
    auto filter_of = [&](size_t every) {
      auto filter = std::make_unique<ExistenceFilter>();
      filter->InitializeWithOptimalParameters(static_cast<int>(kBlacklistBenchWords / every),
                                              0.001);
      for (size_t i = 0; i < kBlacklistBenchWords; i += every) {
        filter->Insert(Fingerprint2011(words[i].data(), words[i].size()));
      }
      return filter;
    };
    BloomFilterBlacklist built;
    built.InitializeWithFilters(filter_of(1), filter_of(5), filter_of(10), filter_of(20));
    MemoryChunk stored;
    MemoryChunkStoragePersister persister(&stored);
    CHECK(built.Persist(&persister));
    CHECK(b->blacklist.LoadFromMemoryChunk(stored, "").ok());
    // Listed and unlisted words alternate.
    for (size_t i = 0; i < kBlacklistBenchWords; ++i) {
      b->queries.push_back(words[i]);
      b->queries.push_back(words[kBlacklistBenchWords + i]);
    }
    return b;
  }();
  return *bench;
}

void BM_BloomFilterBlacklistGetSensitiveFlag(benchmark::State& state) {
  BlacklistBench& b = BlacklistBenchData();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(b.blacklist.GetSensitiveFlag(b.queries[i]));
    if (++i == b.queries.size()) i = 0;
  }
}
BENCHMARK(BM_BloomFilterBlacklistGetSensitiveFlag);

void BM_BlacklistFingerprintOnly(benchmark::State& state) {
  BlacklistBench& b = BlacklistBenchData();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Fingerprint2011(b.queries[i].data(), b.queries[i].size()));
    if (++i == b.queries.size()) i = 0;
  }
}
BENCHMARK(BM_BlacklistFingerprintOnly);

}  // namespace
