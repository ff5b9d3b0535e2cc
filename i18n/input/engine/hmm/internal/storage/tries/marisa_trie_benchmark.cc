// MarisaTrie beside libmarisa on the same image of 100k keys: exact look-ups
// (GetNodeId against Trie::lookup), prefix look-ups (a prefix iterator read
// to its end against Trie::predictive_search) and reverse look-ups (GetKey
// against Trie::reverse_lookup).
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "absl/base/internal/endian.h"
#include "absl/log/check.h"
#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/storage/tries/marisa_trie.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "marisa/iostream.h"
#include "marisa/trie.h"
#include "testing/inputs/random_words.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::hmm::MarisaTrie;
using i18n_input::engine::hmm::scoped_destroyable_ptr;
using i18n_input::engine::hmm::TrieInterface;

constexpr size_t kMarisaBenchKeys = 100000;

// Both tries and the query lists live together, so paired benchmarks ask the same questions in the
// same order.
struct MarisaBench {
  std::vector<std::string> keys;
  std::vector<std::string> prefixes;
  marisa::Trie oracle;
  MarisaTrie trie;
};

// 100k distinct keys of 2 to 10 lowercase letters, in random order; both
// tries read the one image libmarisa writes.
MarisaBench& Bench() {
  // Built once, on the first call, and never deleted. The benchmarks call Bench() ahead of their
  // timed loops, so the set-up is not measured.
  static MarisaBench* bench = [] {
    auto* b = new MarisaBench;
    std::mt19937 rng(107);
    b->keys = tolva_testing::DistinctRandomWords(&rng, kMarisaBenchKeys, 2, 10);
    // The stride spreads the samples over the list; the last index is 999 * 97 = 96903, below the
    // key count. A two-letter key gives a prefix of two letters.
    for (size_t i = 0; i < 1000; ++i) b->prefixes.push_back(b->keys[i * 97].substr(0, 3));
    marisa::Keyset keyset;
    for (const std::string& key : b->keys) keyset.push_back(key.data(), key.size());
    b->oracle.build(keyset);
    std::ostringstream out;
    marisa::write(out, b->oracle);
    const std::string image = out.str();
    MemoryChunk chunk;
    const size_t padded = (image.size() + 7) / 8 * 8;
    CHECK(chunk.Resize(16 + padded));
    // Zeroing also sets bytes 8 to 15, the value length, to 0, so the model has no records, and it
    // clears the padding behind the image.
    chunk.SetZeroMemory();
    absl::little_endian::Store64(chunk.GetBasePointer(), image.size());
    std::memcpy(chunk.GetBasePointer() + 16, image.data(), image.size());
    // A full count shows that the whole chunk was accepted, head and padding included.
    CHECK_EQ(b->trie.Load(chunk), 16 + padded);
    // The benchmarked lookups use libmarisa's own copy of the same image.
    b->oracle.map(chunk.GetConstBasePointer() + 16, image.size());
    return b;
  }();
  return *bench;
}

void BM_MarisaTrieExactLookup(benchmark::State& state) {
  MarisaBench& b = Bench();
  size_t i = 0;
  for (auto _ : state) {
    unsigned id;
    // The check stops the run on a missing key, so a failing look-up cannot pass for a fast one.
    CHECK(b.trie.GetNodeId(b.keys[i], &id));
    benchmark::DoNotOptimize(id);
    // Wraps round, as the library may ask for more iterations than there are keys.
    if (++i == b.keys.size()) i = 0;
  }
}
BENCHMARK(BM_MarisaTrieExactLookup);

void BM_LibmarisaExactLookup(benchmark::State& state) {
  MarisaBench& b = Bench();
  // One agent serves the whole run, whereas MarisaTrie::GetNodeId makes its own in each call; that
  // cost is part of the comparison.
  marisa::Agent agent;
  size_t i = 0;
  for (auto _ : state) {
    agent.set_query(b.keys[i].data(), b.keys[i].size());
    CHECK(b.oracle.lookup(agent));
    benchmark::DoNotOptimize(agent.key().id());
    if (++i == b.keys.size()) i = 0;
  }
}
BENCHMARK(BM_LibmarisaExactLookup);

void BM_MarisaTriePrefixLookup(benchmark::State& state) {
  MarisaBench& b = Bench();
  size_t i = 0;
  for (auto _ : state) {
    // A new iterator is made for each query, so its allocation and release are timed along with
    // the search.
    scoped_destroyable_ptr<TrieInterface::Iterator> it(
        b.trie.GetKeyIterator(TrieInterface::kPrefixMatch));
    unsigned id = 0;
    // Push already stands on the first completion, so the id is read before Next. The time grows
    // with the number of keys under the prefix.
    for (it->Push(b.prefixes[i]); !it->Done(); it->Next()) it->GetNodeId(&id);
    benchmark::DoNotOptimize(id);
    if (++i == b.prefixes.size()) i = 0;
  }
}
BENCHMARK(BM_MarisaTriePrefixLookup);

void BM_LibmarisaPrefixLookup(benchmark::State& state) {
  MarisaBench& b = Bench();
  size_t i = 0;
  for (auto _ : state) {
    // Made anew for each query, like the iterator in the paired benchmark.
    marisa::Agent agent;
    agent.set_query(b.prefixes[i].data(), b.prefixes[i].size());
    size_t id = 0;
    while (b.oracle.predictive_search(agent)) id = agent.key().id();
    benchmark::DoNotOptimize(id);
    if (++i == b.prefixes.size()) i = 0;
  }
}
BENCHMARK(BM_LibmarisaPrefixLookup);

void BM_MarisaTrieGetKey(benchmark::State& state) {
  MarisaBench& b = Bench();
  unsigned id = 0;
  std::string key;
  for (auto _ : state) {
    CHECK(b.trie.GetKey(id, &key));
    benchmark::DoNotOptimize(key.data());
    // Ids run from 0 to the key count less one; the keys are distinct, so the list size equals the
    // number of ids.
    if (++id == b.keys.size()) id = 0;
  }
}
BENCHMARK(BM_MarisaTrieGetKey);

void BM_LibmarisaReverseLookup(benchmark::State& state) {
  MarisaBench& b = Bench();
  marisa::Agent agent;
  size_t id = 0;
  std::string key;
  for (auto _ : state) {
    agent.set_query(id);
    b.oracle.reverse_lookup(agent);
    // Copies the key out because GetKey does so as well; without the copy this side would do less
    // work.
    key.assign(agent.key().ptr(), agent.key().length());
    benchmark::DoNotOptimize(key.data());
    if (++id == b.keys.size()) id = 0;
  }
}
BENCHMARK(BM_LibmarisaReverseLookup);

}  // namespace
