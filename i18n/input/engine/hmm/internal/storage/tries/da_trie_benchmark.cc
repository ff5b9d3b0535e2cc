// The double-array trie beside libdatrie over the same 100k keys (fewer in
// the sanitized build): look-ups
// (DATrie::GetNodeId against trie_retrieve) and building by insertion
// (DATrie::AddKeyValue against trie_store); and the breadth-first search of
// a 20-vertex lattice (add every edge, PrepareEntries and read every entry
// at each vertex) against walking every lattice path with libdatrie's
// TrieState, which finds the same keys.
#include <datrie/alpha-map.h>
#include <datrie/trie.h>
// libdatrie's boolean macros would leak into the benchmarks compiled after
// this one in a batch.
#undef TRUE
#undef FALSE

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/storage/tries/da_trie.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "testing/inputs/benchmark_size.h"
#include "testing/inputs/random_words.h"

namespace {

using i18n_input::engine::hmm::BFSIteratorInput;
using i18n_input::engine::hmm::DATrie;
using i18n_input::engine::hmm::scoped_destroyable_ptr;
using i18n_input::engine::hmm::TrieInterface;

// The two build benchmarks report this as items per iteration, so it has to equal the number of
// keys BuildDATrie and BuildLibdatrie insert.
constexpr size_t kDATrieBenchKeys = tolva_testing::BenchmarkSize(100000);
constexpr int kLatticeVertices = 20;

// 100k distinct keys of 2 to 10 lowercase letters, in random order.
const std::vector<std::string>& DATrieBenchKeys() {
  // Built on the first call and never deleted, so the returned reference stays valid for the whole
  // run. The fixed seed starts the generator in the same state each time.
  static const std::vector<std::string>* keys = [] {
    std::mt19937 rng(93);
    return new std::vector<std::string>(
        tolva_testing::DistinctRandomWords(&rng, kDATrieBenchKeys, 2, 10));
  }();
  return *keys;
}

// libdatrie reads a key as AlphaChars up to a zero, so "ab" becomes {97, 98, 0}.
std::vector<AlphaChar> ToAlphaChars(const std::string& key) {
  std::vector<AlphaChar> chars(key.begin(), key.end());
  chars.push_back(0);
  return chars;
}

// Converted once and kept, in the order of DATrieBenchKeys, so that the timed libdatrie loops do
// not pay for the conversion.
const std::vector<std::vector<AlphaChar>>& DATrieBenchAlphaKeys() {
  static const auto* keys = [] {
    auto* out = new std::vector<std::vector<AlphaChar>>;
    for (const std::string& key : DATrieBenchKeys()) out->push_back(ToAlphaChars(key));
    return out;
  }();
  return *keys;
}

// Expects a fresh trie. Each key's value is its index in the key list, as in BuildLibdatrie, so
// both tries hold the same pairs inserted in the same order.
void BuildDATrie(DATrie* trie) {
  CHECK(trie->Initialize("abcdefghijklmnopqrstuvwxyz", '?'));
  int value = 0;
  for (const std::string& key : DATrieBenchKeys()) {
    CHECK(trie->AddKeyValue(key, value++, nullptr, nullptr));
  }
}

Trie* NewLibdatrie() {
  AlphaMap* map = alpha_map_new();
  alpha_map_add_range(map, 'a', 'z');
  Trie* trie = trie_new(map);
  // trie_new keeps its own copy of the map, so this one is released here; the trie itself belongs
  // to the caller, who ends it with trie_free.
  alpha_map_free(map);
  return trie;
}

Trie* BuildLibdatrie() {
  Trie* trie = NewLibdatrie();
  TrieData value = 0;
  for (const auto& key : DATrieBenchAlphaKeys()) CHECK(trie_store(trie, key.data(), value++));
  return trie;
}

// Shared by the look-up and lattice benchmarks, which only read it. They call this before their
// timed loop, because the first call pays for the whole build.
const DATrie& BenchDATrie() {
  static const DATrie* trie = [] {
    auto* t = new DATrie;
    BuildDATrie(t);
    return t;
  }();
  return *trie;
}

const Trie* BenchLibdatrie() {
  static const Trie* trie = BuildLibdatrie();
  return trie;
}

void BM_DATrieGetNodeId(benchmark::State& state) {
  const DATrie& trie = BenchDATrie();
  const std::vector<std::string>& keys = DATrieBenchKeys();
  for (auto _ : state) {
    unsigned found = 0;
    for (const std::string& key : keys) {
      unsigned id;
      found += trie.GetNodeId(key, &id);
    }
    // Requires a hit for every key, and by using the sum keeps the look-ups from being dropped as
    // dead code.
    CHECK_EQ(found, keys.size());
  }
  state.SetItemsProcessed(state.iterations() * keys.size());
}
BENCHMARK(BM_DATrieGetNodeId);

void BM_LibdatrieRetrieve(benchmark::State& state) {
  const Trie* trie = BenchLibdatrie();
  const auto& keys = DATrieBenchAlphaKeys();
  for (auto _ : state) {
    unsigned found = 0;
    for (const auto& key : keys) {
      TrieData data;
      found += trie_retrieve(trie, key.data(), &data) ? 1 : 0;
    }
    CHECK_EQ(found, keys.size());
  }
  state.SetItemsProcessed(state.iterations() * keys.size());
}
BENCHMARK(BM_LibdatrieRetrieve);

void BM_DATrieAddKeyValue(benchmark::State& state) {
  // Called for its side effect: the key list is generated here, before timing starts, and not
  // inside the first iteration.
  DATrieBenchKeys();
  for (auto _ : state) {
    // Destroyed at the end of each iteration, so tear-down is timed here just as trie_free is in
    // BM_LibdatrieStore.
    DATrie trie;
    BuildDATrie(&trie);
    benchmark::DoNotOptimize(trie.array_size());
  }
  state.SetItemsProcessed(state.iterations() * kDATrieBenchKeys);
}
BENCHMARK(BM_DATrieAddKeyValue)->Unit(benchmark::kMillisecond);

void BM_LibdatrieStore(benchmark::State& state) {
  DATrieBenchAlphaKeys();
  for (auto _ : state) {
    Trie* trie = BuildLibdatrie();
    trie_free(trie);
  }
  state.SetItemsProcessed(state.iterations() * kDATrieBenchKeys);
}
BENCHMARK(BM_LibdatrieStore)->Unit(benchmark::kMillisecond);

// A lattice of typing hypotheses: at each position two letters (the typed
// one and a neighbour), and a two-letter edge over every second position.
struct LatticeEdge {
  // Every edge runs forward by one or two vertices and carries one letter per vertex spanned.
  int from;
  int to;
  std::string text;
  float weight;
};

// Holds 50 edges: two single letters from each of the vertices 0 to 19, and a two-letter edge from
// each of the ten even ones.
const std::vector<LatticeEdge>& BenchLattice() {
  static const auto* edges = [] {
    std::mt19937 rng(20);
    auto* out = new std::vector<LatticeEdge>;
    for (int v = 0; v < kLatticeVertices; ++v) {
      const char typed = static_cast<char>('a' + rng() % 26);
      // The next letter of the alphabet, wrapping round: 'z' gives (25 + 1) % 26 = 0, which is
      // 'a'.
      const char near = static_cast<char>('a' + (typed - 'a' + 1) % 26);
      out->push_back({v, v + 1, std::string(1, typed), -1.0f});
      out->push_back({v, v + 1, std::string(1, near), -3.0f});
      // The second condition keeps an edge from ending past the last vertex, which an odd vertex
      // count would otherwise cause.
      if (v % 2 == 0 && v + 2 <= kLatticeVertices) {
        // The braces make a string of these two letters; parentheses would take the first as a
        // repeat count.
        out->push_back({v, v + 2, std::string{typed, near}, -4.0f});
      }
    }
    // Added in order of end vertex.
    std::stable_sort(out->begin(), out->end(),
                     [](const LatticeEdge& a, const LatticeEdge& b) { return a.to < b.to; });
    return out;
  }();
  return *edges;
}

size_t SearchLatticeWithDATrie(const DATrie& trie) {
  TrieInterface::BFSIteratorOptions options;
  // A new iterator for each call, so no edges are left over from the previous search.
  scoped_destroyable_ptr<TrieInterface::BFSIterator> it(trie.GetBFSIterator(options));
  const std::vector<LatticeEdge>& edges = BenchLattice();
  size_t entries = 0;
  size_t e = 0;
  for (int v = 1; v <= kLatticeVertices; ++v) {
    // The cursor e only moves forward and relies on the edges being sorted by end vertex. An edge
    // with a smaller end after a larger one would stop it for good.
    for (; e < edges.size() && edges[e].to == v; ++e) {
      BFSIteratorInput input;
      input.from = edges[e].from;
      input.to = edges[e].to;
      input.text = edges[e].text;
      input.weight = edges[e].weight;
      input.input_units = static_cast<uint16_t>(edges[e].to - edges[e].from);
      input.edge_id = static_cast<int32_t>(e);
      it->Add(input);
    }
    // Entries at v are prepared only once all edges ending at v have been added.
    for (it->PrepareEntries(v); !it->Done(); it->Next()) {
      // The id is read so that its cost is measured; the value itself is not used.
      unsigned node;
      it->GetNodeId(&node);
      ++entries;
    }
  }
  return entries;
}

// Every path from every start vertex, walked in libdatrie; a key ends where
// the state is terminal.
size_t WalkLatticeWithLibdatrie(const Trie* trie, TrieState* state, int vertex) {
  size_t entries = 0;
  for (const LatticeEdge& edge : BenchLattice()) {
    if (edge.from != vertex) continue;
    // Walking changes a state in place, so each edge works on its own clone and the caller's state
    // stays at this vertex for the next edge.
    TrieState* next = trie_state_clone(state);
    bool ok = true;
    // After the first letter that fails, the short circuit skips the remaining steps.
    for (char c : edge.text) ok = ok && trie_state_walk(next, static_cast<AlphaChar>(c));
    if (ok) {
      entries += trie_state_is_terminal(next) ? 1 : 0;
      // Goes on even after a terminal state, since a longer key may share the prefix. The
      // recursion ends at vertex 20, which no edge leaves.
      entries += WalkLatticeWithLibdatrie(trie, next, edge.to);
    }
    trie_state_free(next);
  }
  return entries;
}

// Counts paths and not distinct keys: a key spelled by two routes counts twice. The last vertex is
// not a start because no path leaves it.
size_t SearchLatticeWithLibdatrie(const Trie* trie) {
  size_t entries = 0;
  for (int start = 0; start < kLatticeVertices; ++start) {
    TrieState* root = trie_root(trie);
    entries += WalkLatticeWithLibdatrie(trie, root, start);
    trie_state_free(root);
  }
  return entries;
}

void BM_DATrieBFSPrepareEntries(benchmark::State& state) {
  const DATrie& trie = BenchDATrie();
  // The other library supplies the expected count, outside the timed loop, so each iteration also
  // checks that both searches agree.
  const size_t expected = SearchLatticeWithLibdatrie(BenchLibdatrie());
  for (auto _ : state) CHECK_EQ(SearchLatticeWithDATrie(trie), expected);
  state.counters["entries"] = static_cast<double>(expected);
}
BENCHMARK(BM_DATrieBFSPrepareEntries);

void BM_LibdatrieLatticeWalk(benchmark::State& state) {
  const Trie* trie = BenchLibdatrie();
  const size_t expected = SearchLatticeWithDATrie(BenchDATrie());
  for (auto _ : state) CHECK_EQ(SearchLatticeWithLibdatrie(trie), expected);
  state.counters["entries"] = static_cast<double>(expected);
}
BENCHMARK(BM_LibdatrieLatticeWalk);

}  // namespace
