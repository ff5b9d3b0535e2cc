// WordIDTable::GetWordId of 100k words (mapped ids, loaded from the stored
// form as a model reads it) beside libmarisa's Trie::lookup over a trie
// built from the same words in the same label order.
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/check.h"
#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "marisa/trie.h"
#include "testing/inputs/random_words.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::hmm::WordIDTable;

constexpr size_t kWordIdBenchWords = 100000;

struct WordIdBench {
  std::vector<std::string> words;
  WordIDTable table;
  marisa::Trie oracle;
};

// Built on the first call and kept for the life of the process, so both benchmarks share one data
// set. Each calls this before its timing loop, which keeps the set-up out of the measured time.
WordIdBench& WordIdBenchData() {
  static WordIdBench* bench = [] {
    auto* b = new WordIdBench;
    std::mt19937 rng(111);
    b->words = tolva_testing::DistinctRandomWords(&rng, kWordIdBenchWords, 2, 10);
    std::vector<std::pair<std::string, uint32_t>> pairs;
    for (size_t i = 0; i < b->words.size(); ++i) {
      // The id follows from the index, so the loop can check a result without a second table: word
      // 2 has id 16. Ids start at 10, leaving 0 free for the unknown word.
      pairs.emplace_back(b->words[i], static_cast<uint32_t>(i * 3 + 10));
    }
    WordIDTable built;
    CHECK(built.SetWordsWithID(pairs));
    built.SetSpecialWordID(WordIDTable::UNK_ID, 0);
    MemoryChunk stored;
    MemoryChunkStoragePersister persister(&stored);
    CHECK(built.Persist(&persister));
    CHECK(b->table.LoadFromMemoryChunk(stored, "").ok());
    marisa::Keyset keyset;
    for (const std::string& word : b->words) keyset.push_back(word.data(), word.size());
    b->oracle.build(keyset, MARISA_LABEL_ORDER);
    return b;
  }();
  return *bench;
}

void BM_WordIDTableGetWordId(benchmark::State& state) {
  WordIdBench& b = WordIdBenchData();
  size_t i = 0;
  for (auto _ : state) {
    const uint32_t id = b.table.GetWordId(b.words[i]);
    // A missed look-up would return 0, an id no word has, and so stop the run here.
    CHECK_EQ(id, i * 3 + 10);
    if (++i == b.words.size()) i = 0;
  }
}
BENCHMARK(BM_WordIDTableGetWordId);

void BM_LibmarisaLookup(benchmark::State& state) {
  WordIdBench& b = WordIdBenchData();
  // One agent serves all iterations, so its construction is not timed.
  marisa::Agent agent;
  size_t i = 0;
  for (auto _ : state) {
    agent.set_query(b.words[i].data(), b.words[i].size());
    CHECK(b.oracle.lookup(agent));
    // Marks the id as used, so that reading it is not optimized away.
    benchmark::DoNotOptimize(agent.key().id());
    if (++i == b.words.size()) i = 0;
  }
}
BENCHMARK(BM_LibmarisaLookup);

}  // namespace
