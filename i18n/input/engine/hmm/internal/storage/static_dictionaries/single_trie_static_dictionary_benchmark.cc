// SingleTrieStaticDictionary over 100k generated entries: Build in the
// basic and compact forms, and breadth-first key look-ups beside the
// two-trie StaticDictionary built from the same entries (the baseline).
// Keys are 2 to 8 lowercase letters with one to three values each; values
// are uppercase words, so no value is also a key.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "absl/log/check.h"
#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/single_trie_static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/single_trie_static_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/static_dictionary_builder.h"
#include "i18n/input/engine/hmm/public/dictionary_builder_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "testing/inputs/random_words.h"

namespace {

namespace hmm = i18n_input::engine::hmm;
using i18n_input::engine::MemoryChunk;
using SingleTrieBenchEntry = hmm::DictionaryBuilderInterface::Entry;

// This is the number of pairs and of generated values. The key pool is 6/10 of it, 60000 keys,
// which is enough because a key takes two values on average.
constexpr size_t kSingleTrieBenchEntries = 100000;
constexpr size_t kSingleTrieBenchQueries = 1000;

MemoryChunk SingleTrieBenchByte(uint8_t value) {
  MemoryChunk chunk;
  CHECK(chunk.Resize(1));
  chunk.GetBasePointer()[0] = value;
  return chunk;
}

// The entries hold views into `keys` and `values`, so those two vectors must outlive the entries
// and stay unchanged once the entries exist.
struct SingleTrieBench {
  std::vector<std::string> keys;
  std::vector<std::string> values;
  std::vector<SingleTrieBenchEntry> entries;
  std::vector<std::string> queries;
  std::unique_ptr<hmm::DictionaryInterface> static_dictionary;
  std::unique_ptr<hmm::DictionaryInterface> single_trie;
  std::unique_ptr<hmm::DictionaryInterface> single_trie_compact;
};

hmm::DictionaryBuilderInterface::Options SingleTrieBenchOptions(bool compact) {
  hmm::DictionaryBuilderInterface::Options options;
  options.key_options.trie_type_name = "MarisaTrie";
  options.value_options.trie_type_name = "MarisaTrie";
  options.compact = compact;
  return options;
}

// The data and the three dictionaries are made once, on the first call, then shared by the
// benchmarks and never deleted. The fixed seed gives the same rng() sequence on each run.
SingleTrieBench& SingleTrieBenchData() {
  static SingleTrieBench* bench = [] {
    auto* b = new SingleTrieBench;
    std::mt19937 rng(97);
    std::unordered_set<std::string> seen;
    // Strings first, views after: the vectors must not move any more.
    while (b->keys.size() < kSingleTrieBenchEntries * 6 / 10) {
      std::string key = tolva_testing::RandomWord(&rng, 2, 8);
      if (seen.insert(key).second) b->keys.push_back(key);
    }
    b->values.reserve(kSingleTrieBenchEntries);
    for (size_t i = 0; i < kSingleTrieBenchEntries; ++i) {
      // The index at the end keeps values distinct even when the random word repeats, so the
      // builders meet no duplicate pair.
      b->values.push_back(tolva_testing::RandomWord(&rng, 3, 8, 'A') + std::to_string(i));
    }
    size_t v = 0;
    size_t used_keys = 0;
    for (; used_keys < b->keys.size() && v < kSingleTrieBenchEntries; ++used_keys) {
      // A key takes 1 to 3 values; the last one may get fewer when the total is reached. After the
      // outer loop `used_keys` counts just the keys that have a value.
      for (size_t n = 1 + rng() % 3; n > 0 && v < kSingleTrieBenchEntries; --n, ++v) {
        // The two payloads are the low and the next byte of the value's number: value 300 gets
        // key-value payload 44 and value payload 1.
        b->entries.emplace_back(b->keys[used_keys], b->values[v],
                                SingleTrieBenchByte(static_cast<uint8_t>(v)),
                                SingleTrieBenchByte(static_cast<uint8_t>(v >> 8)));
      }
    }
    CHECK_EQ(b->entries.size(), kSingleTrieBenchEntries);
    // Drawing below `used_keys` means that each query is a stored key with at least one value; a
    // key may be drawn twice.
    for (size_t q = 0; q < kSingleTrieBenchQueries; ++q)
      b->queries.push_back(b->keys[rng() % used_keys]);
    // Build may sort the list it is given and writes entry ids into it, so each builder starts
    // from a fresh copy in the generated order.
    std::vector<SingleTrieBenchEntry> copy = b->entries;
    b->static_dictionary.reset(
        hmm::StaticDictionaryBuilder().Build(SingleTrieBenchOptions(false), &copy));
    copy = b->entries;
    b->single_trie.reset(
        hmm::SingleTrieStaticDictionaryBuilder().Build(SingleTrieBenchOptions(false), &copy));
    copy = b->entries;
    b->single_trie_compact.reset(
        hmm::SingleTrieStaticDictionaryBuilder().Build(SingleTrieBenchOptions(true), &copy));
    CHECK(b->static_dictionary != nullptr && b->single_trie != nullptr &&
          b->single_trie_compact != nullptr);
    return b;
  }();
  return *bench;
}

void BM_SingleTrieBuild(benchmark::State& state) {
  const bool compact = state.range(0) != 0;
  const SingleTrieBench& b = SingleTrieBenchData();
  for (auto _ : state) {
    // The copy is needed because Build changes its input, and it is kept out of the measured time.
    // Freeing the dictionary at the end of the iteration is measured.
    state.PauseTiming();
    std::vector<SingleTrieBenchEntry> entries = b.entries;
    state.ResumeTiming();
    std::unique_ptr<hmm::DictionaryInterface> dict(
        hmm::SingleTrieStaticDictionaryBuilder().Build(SingleTrieBenchOptions(compact), &entries));
    CHECK(dict != nullptr);
  }
  state.SetLabel(compact ? "compact" : "basic");
  state.SetItemsProcessed(state.iterations() * kSingleTrieBenchEntries);
}
BENCHMARK(BM_SingleTrieBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Each query spelled over a lattice one letter an edge; every pair that
// ends at each vertex is read.
size_t SingleTrieBenchWalk(const hmm::DictionaryInterface& dict,
                           const std::vector<std::string>& queries) {
  size_t found = 0;
  std::string value;
  for (const std::string& query : queries) {
    // A new iterator for each query starts the lattice again at vertex 0.
    hmm::scoped_destroyable_ptr<hmm::DictionaryInterface::BFSIterator> it(
        dict.GetBFSKeyIterator({}));
    for (size_t i = 0; i < query.size(); ++i) {
      hmm::BFSIteratorInput edge;
      // The query "abc" gives the edges 0-1 "a", 1-2 "b" and 2-3 "c"; after each one the entries
      // at its end vertex are prepared and read before the next edge is added.
      edge.from = static_cast<uint32_t>(i);
      edge.to = static_cast<int32_t>(i + 1);
      edge.text = absl::string_view(query).substr(i, 1);
      it->Add(edge);
      it->PrepareEntries(static_cast<int>(i + 1));
      for (; !it->Done(); it->Next()) found += it->GetValue(&value) ? 1 : 0;
    }
  }
  return found;
}

template <int kWhich>
void BM_BFSKeyLookup(benchmark::State& state) {
  // Fetching the data before the loop keeps the first call's generation and builds out of the
  // measured time.
  const SingleTrieBench& b = SingleTrieBenchData();
  const hmm::DictionaryInterface& dict = kWhich == 0   ? *b.static_dictionary
                                         : kWhich == 1 ? *b.single_trie
                                                       : *b.single_trie_compact;
  for (auto _ : state) {
    // Const: GCC 12 with ASan+UBSan drops the store of a non-const ("+m,r")
    // DoNotOptimize operand, so a read after the loop saw the initial 0.
    const size_t found = SingleTrieBenchWalk(dict, b.queries);
    benchmark::DoNotOptimize(found);
    // Queries are stored keys, so a walk that finds too few values stops the run rather than
    // reporting a misleadingly fast figure.
    CHECK_GT(found, kSingleTrieBenchQueries);
  }
  // One item is a whole query, whatever its length or number of values.
  state.SetItemsProcessed(state.iterations() * kSingleTrieBenchQueries);
}
BENCHMARK_TEMPLATE(BM_BFSKeyLookup, 0)->Name("BM_BFSKeyLookup/StaticDictionary");
BENCHMARK_TEMPLATE(BM_BFSKeyLookup, 1)->Name("BM_BFSKeyLookup/SingleTrieBasic");
BENCHMARK_TEMPLATE(BM_BFSKeyLookup, 2)->Name("BM_BFSKeyLookup/SingleTrieCompact");

}  // namespace
