// DartsCloneTrie beside MarisaTrie and DATrie over the same 100k keys with
// 4-byte values: exact look-ups (GetNodeId) and value reads (GetValue of a
// known node id). The darts-clone image comes from the test writer, the
// other two from the trie builders.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "absl/base/internal/endian.h"
#include "absl/log/check.h"
#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/storage/tries/darts_clone_trie.h"
#include "i18n/input/engine/hmm/internal/storage/tries/trie_builder.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "testing/cjk_data/darts_clone_trie_writer.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/inputs/random_words.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::hmm::DartsCloneTrie;
using i18n_input::engine::hmm::TrieBuilderFactory;
using i18n_input::engine::hmm::TrieBuilderInterface;
using i18n_input::engine::hmm::TrieInterface;

constexpr size_t kTrieCompareKeys = 100000;

// Holds the three tries and their ids together, so that the benchmarks share one key order.
struct TrieCompareBench {
  std::vector<std::string> keys;  // in random order
  DartsCloneTrie darts;
  std::unique_ptr<TrieInterface> marisa;
  std::unique_ptr<TrieInterface> da;
  // Node ids of keys[i] in each trie.
  std::vector<unsigned> darts_ids, marisa_ids, da_ids;
};

// Gives key i the value i, as the darts-clone image does. Build takes a mutable pointer to the
// entries, so each trie gets a fresh set.
std::unique_ptr<TrieInterface> BuildCompareTrie(const char* name, const TrieCompareBench& b) {
  std::vector<TrieBuilderInterface::Entry> entries(b.keys.size());
  for (size_t i = 0; i < b.keys.size(); ++i) {
    std::string value(4, '\0');
    // Little-endian whatever the host: 258 is stored as the bytes 2, 1, 0, 0.
    absl::little_endian::Store32(value.data(), static_cast<uint32_t>(i));
    entries[i].key = b.keys[i];
    entries[i].values.push_back(tolva_testing::ChunkOf(value));
  }
  std::unique_ptr<TrieBuilderInterface> builder(TrieBuilderFactory::CreateBuilderByTrieName(name));
  std::unique_ptr<TrieInterface> trie(builder->Build(TrieBuilderInterface::Options(), &entries));
  CHECK(trie != nullptr) << name;
  return trie;
}

// Looks each key up once, outside any timing. The ids differ from trie to trie, so each needs its
// own list, and a missing key stops the run here.
std::vector<unsigned> CompareNodeIds(const TrieInterface& trie, const TrieCompareBench& b) {
  std::vector<unsigned> ids(b.keys.size());
  for (size_t i = 0; i < b.keys.size(); ++i) CHECK(trie.GetNodeId(b.keys[i], &ids[i]));
  return ids;
}

// 100k distinct keys of 2 to 10 lowercase letters.
TrieCompareBench& CompareBench() {
  // Built on the first call and kept until the process ends, so all benchmarks work on the same
  // tries and the cost of building is paid once.
  static TrieCompareBench* bench = [] {
    auto* b = new TrieCompareBench;
    // A fixed seed gives the same keys on every run, which keeps results comparable.
    std::mt19937 rng(94);
    b->keys = tolva_testing::DistinctRandomWords(&rng, kTrieCompareKeys, 2, 10);
    std::vector<tolva_testing::DartsCloneTrieRecord> records;
    for (size_t i = 0; i < b->keys.size(); ++i) {
      std::string value(4, '\0');
      absl::little_endian::Store32(value.data(), static_cast<uint32_t>(i));
      records.push_back({b->keys[i], value});
    }
    const std::string image = tolva_testing::DartsCloneTrieImage(records, 4);
    // Load returns the bytes it consumed, so equality shows that the image was accepted to its
    // end.
    CHECK_EQ(b->darts.Load(tolva_testing::ChunkOf(image)), image.size());
    b->marisa = BuildCompareTrie("MarisaTrie", *b);
    b->da = BuildCompareTrie("DATrie", *b);
    // Needs the finished tries, so the ids come last.
    b->darts_ids = CompareNodeIds(b->darts, *b);
    b->marisa_ids = CompareNodeIds(*b->marisa, *b);
    b->da_ids = CompareNodeIds(*b->da, *b);
    return b;
  }();
  return *bench;
}

// Fetches the shared data before the loop, where the timer is not yet running. Taking the trie by
// its interface gives all three the same virtual call.
void RunGetNodeId(benchmark::State& state, const TrieInterface& trie) {
  const TrieCompareBench& b = CompareBench();
  size_t i = 0;
  for (auto _ : state) {
    unsigned id;
    // The check is part of the timed work, equally for each trie.
    CHECK(trie.GetNodeId(b.keys[i], &id));
    benchmark::DoNotOptimize(id);
    // Wraps with a compare, which costs less than a division in so short a loop.
    if (++i == b.keys.size()) i = 0;
  }
}

// Takes ids found beforehand, so no key look-up is timed. They follow the random key order, which
// keeps the reads from running through the records in sequence.
void RunGetValue(benchmark::State& state, const TrieInterface& trie,
                 const std::vector<unsigned>& ids) {
  // One chunk serves all reads, which lets a trie reuse it instead of allocating.
  MemoryChunk value;
  size_t i = 0;
  for (auto _ : state) {
    CHECK(trie.GetValue(ids[i], 0, &value));
    // Uses the pointer alone; the value bytes are not read.
    benchmark::DoNotOptimize(value.GetConstBasePointer());
    if (++i == ids.size()) i = 0;
  }
}

// The first call of CompareBench builds the tries, here while the argument is evaluated and so
// ahead of the timed loop.
void BM_TrieCompareDartsCloneGetNodeId(benchmark::State& state) {
  RunGetNodeId(state, CompareBench().darts);
}
BENCHMARK(BM_TrieCompareDartsCloneGetNodeId);

void BM_TrieCompareMarisaGetNodeId(benchmark::State& state) {
  RunGetNodeId(state, *CompareBench().marisa);
}
BENCHMARK(BM_TrieCompareMarisaGetNodeId);

void BM_TrieCompareDATrieGetNodeId(benchmark::State& state) {
  RunGetNodeId(state, *CompareBench().da);
}
BENCHMARK(BM_TrieCompareDATrieGetNodeId);

void BM_TrieCompareDartsCloneGetValue(benchmark::State& state) {
  // Both calls return the same object, so the ids belong to the trie that is passed.
  RunGetValue(state, CompareBench().darts, CompareBench().darts_ids);
}
BENCHMARK(BM_TrieCompareDartsCloneGetValue);

void BM_TrieCompareMarisaGetValue(benchmark::State& state) {
  RunGetValue(state, *CompareBench().marisa, CompareBench().marisa_ids);
}
BENCHMARK(BM_TrieCompareMarisaGetValue);

void BM_TrieCompareDATrieGetValue(benchmark::State& state) {
  RunGetValue(state, *CompareBench().da, CompareBench().da_ids);
}
BENCHMARK(BM_TrieCompareDATrieGetValue);

}  // namespace
