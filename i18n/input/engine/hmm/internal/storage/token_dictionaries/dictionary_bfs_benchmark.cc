// Breadth-first look-ups over an input lattice in the two built dictionaries
// of 100k entries, each beside the bare marisa trie of the same keys and
// values searched with the same options: ForwardTokenDictionary (tokens
// collected, scored, partially sorted and encoded) and StaticDictionary
// (basic form; entry ids and key-value payloads read).
//
// The lattice spells 24 letters taken from dictionary keys; every vertex
// has two incoming one-letter edges (the letter and its neighbour in the
// alphabet), and a path may start at any vertex. One iteration is a whole
// pass: every edge added, every vertex prepared, every entry read.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "absl/base/internal/endian.h"
#include "absl/log/check.h"
#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/forward_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/static_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_parts.h"
#include "i18n/input/engine/hmm/internal/storage/tries/trie_builder.h"
#include "i18n/input/engine/hmm/public/dictionary_utils.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "testing/input_method_dictionaries/forward_token_dictionary_writer.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/inputs/random_words.h"

namespace {

namespace hmm = i18n_input::engine::hmm;
using i18n_input::engine::MemoryChunk;

constexpr size_t kDictBfsEntries = 100000;
constexpr int kDictBfsVertices = 24;
// Positions of a forward dictionary are 16-bit.
constexpr uint32_t kDictBfsPositions = 65535;

struct DictBfsEdge {
  int to;
  std::string text;
};

struct DictBfsBench {
  std::vector<std::string> keys;  // distinct, in random order
  std::vector<std::string> values;
  std::vector<DictBfsEdge> edges;  // by end vertex
  std::unique_ptr<hmm::ForwardTokenDictionary> forward;
  std::unique_ptr<hmm::TrieInterface> forward_trie;
  std::unique_ptr<hmm::DictionaryInterface> static_dict;
  std::unique_ptr<hmm::TrieInterface> static_trie;
};

// A marisa trie of the keys with 4-byte values.
std::unique_ptr<hmm::TrieInterface> DictBfsTrie(const std::vector<std::string>& keys,
                                                uint32_t (*value_of)(size_t)) {
  std::vector<hmm::TrieBuilderInterface::Entry> entries(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    std::string value(4, '\0');
    absl::little_endian::Store32(value.data(), value_of(i));
    entries[i].key = keys[i];
    entries[i].values.push_back(tolva_testing::ChunkOf(value));
  }
  std::unique_ptr<hmm::TrieInterface> trie(
      hmm::MarisaTrieBuilder().Build(hmm::TrieBuilderInterface::Options(), &entries));
  CHECK(trie != nullptr);
  return trie;
}

uint32_t DictBfsForwardValue(size_t i) {
  const uint32_t first = static_cast<uint32_t>(i % (kDictBfsPositions - 1));
  return tolva_testing::PositionRange(first, first + 2);
}

uint32_t DictBfsStaticValue(size_t i) { return static_cast<uint32_t>(i << 9 | 1); }

DictBfsBench& DictBfs() {
  static DictBfsBench* bench = [] {
    auto* b = new DictBfsBench;
    std::mt19937 rng(96);
    b->keys = tolva_testing::DistinctRandomWords(&rng, kDictBfsEntries, 2, 8);
    for (size_t i = 0; i < b->keys.size(); ++i) b->values.push_back("v" + std::to_string(i % 1000));

    std::string text;
    while (text.size() < kDictBfsVertices) text += b->keys[rng() % b->keys.size()];
    for (int v = 1; v <= kDictBfsVertices; ++v) {
      const char c = text[static_cast<size_t>(v - 1)];
      b->edges.push_back({v, std::string(1, c)});
      b->edges.push_back({v, std::string(1, static_cast<char>('a' + (c - 'a' + 1) % 26))});
    }

    tolva_testing::ForwardTokenSpec spec;
    spec.meta.set_has_token_scores(true);
    spec.meta.set_distinguish_full_match(true);
    spec.meta.set_language(26);
    for (size_t i = 0; i < b->keys.size(); ++i) spec.keys.emplace_back(b->keys[i], DictBfsForwardValue(i));
    for (uint32_t p = 0; p < kDictBfsPositions; ++p) {
      // The first key naming the position is its full source string.
      spec.tokens.push_back({hmm::token_utils::WithCategory(p + 1, 1),
                             b->keys[p == 0 ? 0 : p - 1], static_cast<uint32_t>(rng() % 256)});
    }
    b->forward = tolva_testing::BuildForwardTokenDictionary(spec);
    b->forward_trie = DictBfsTrie(b->keys, &DictBfsForwardValue);

    std::vector<hmm::DictionaryBuilderInterface::Entry> entries;
    for (size_t i = 0; i < b->keys.size(); ++i) {
      entries.emplace_back(b->keys[i], b->values[i], tolva_testing::ChunkOf("\x01"), MemoryChunk());
    }
    hmm::DictionaryBuilderInterface::Options options;
    options.key_options.trie_type_name = "MarisaTrie";
    options.value_options.trie_type_name = "MarisaTrie";
    b->static_dict.reset(hmm::StaticDictionaryBuilder().Build(options, &entries));
    CHECK(b->static_dict != nullptr);
    b->static_trie = DictBfsTrie(b->keys, &DictBfsStaticValue);
    return b;
  }();
  return *bench;
}

template <typename Input>
Input DictBfsInput(const DictBfsEdge& edge) {
  Input input;
  input.from = static_cast<uint32_t>(edge.to - 1);
  input.to = edge.to;
  input.text = edge.text;
  input.input_units = 1;
  return input;
}

// One pass of the lattice; `read` reads the current entry.
template <typename Input, typename Iterator, typename Read>
void DictBfsPass(benchmark::State& state, Iterator* it, Read read) {
  const DictBfsBench& b = DictBfs();
  int64_t entries = 0;
  for (auto _ : state) {
    it->ResetFrom(0);
    size_t e = 0;
    for (int v = 1; v <= kDictBfsVertices; ++v) {
      for (; e < b.edges.size() && b.edges[e].to == v; ++e) it->Add(DictBfsInput<Input>(b.edges[e]));
      it->PrepareEntries(v);
      for (; !it->Done(); it->Next()) {
        read(*it);
        ++entries;
      }
    }
  }
  state.counters["entries_per_pass"] =
      benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kAvgIterations);
}

void DictBfsReadTrie(const hmm::TrieInterface::BFSIterator& it) {
  unsigned node;
  MemoryChunk value;
  it.GetNodeId(&node);
  it.GetValue(&value);
  benchmark::DoNotOptimize(value.GetConstBasePointer());
}

void BM_ForwardTokenDictionaryBFS(benchmark::State& state) {
  hmm::scoped_destroyable_ptr<hmm::TokenDictionaryBFSIterator> it(DictBfs().forward->GetBFSIterator());
  CHECK(it != nullptr);
  DictBfsPass<hmm::TokenDictionaryBFSIterator::TokenDictBFSIteratorInput>(
      state, it.get(), [](const hmm::TokenDictionaryBFSIterator& i) {
        hmm::TokenValue value;
        i.GetTokenValue(&value);
        benchmark::DoNotOptimize(value.token_id());
        benchmark::DoNotOptimize(i.GetScore());
      });
}
BENCHMARK(BM_ForwardTokenDictionaryBFS);

// Baseline: the bare trie of the same keys and values.
void BM_ForwardKeyTrieBFS(benchmark::State& state) {
  hmm::scoped_destroyable_ptr<hmm::TrieInterface::BFSIterator> it(DictBfs().forward_trie->GetBFSIterator(
      hmm::token_dictionary_parts::ExactMatchBFSOptions(hmm::DictionaryIteratorOptions::Defaults())));
  CHECK(it != nullptr);
  DictBfsPass<hmm::BFSIteratorInput>(state, it.get(), &DictBfsReadTrie);
}
BENCHMARK(BM_ForwardKeyTrieBFS);

void BM_StaticDictionaryBFS(benchmark::State& state) {
  hmm::scoped_destroyable_ptr<hmm::DictionaryInterface::BFSIterator> it(
      DictBfs().static_dict->GetBFSKeyIterator(hmm::DictionaryInterface::BFSIteratorOptions()));
  CHECK(it != nullptr);
  DictBfsPass<hmm::BFSIteratorInput>(state, it.get(), [](const hmm::DictionaryInterface::BFSIterator& i) {
    uint64_t id;
    MemoryChunk payload;
    i.GetEntryId(&id);
    i.GetKeyValuePayload(&payload);
    benchmark::DoNotOptimize(id);
  });
}
BENCHMARK(BM_StaticDictionaryBFS);

// Baseline: a bare trie of the same keys with the basic form's 4-byte
// row words.
void BM_StaticKeyTrieBFS(benchmark::State& state) {
  hmm::scoped_destroyable_ptr<hmm::TrieInterface::BFSIterator> it(
      DictBfs().static_trie->GetBFSIterator(hmm::ToTrieBFSIteratorOptions(
          hmm::DictionaryInterface::BFSIteratorOptions())));
  CHECK(it != nullptr);
  DictBfsPass<hmm::BFSIteratorInput>(state, it.get(), &DictBfsReadTrie);
}
BENCHMARK(BM_StaticKeyTrieBFS);

}  // namespace
