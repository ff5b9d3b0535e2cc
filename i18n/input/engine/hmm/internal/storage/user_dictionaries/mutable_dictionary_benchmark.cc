// The editable dictionaries beside absl::btree_multimap over the same 50k
// (key, value, 6-byte payload) pairs, with the user dictionary's store
// options (variable-value-length tries over double arrays, fingerprints)
// and the count order of PayloadEncoderV21: adding every pair to an empty
// store, and exact look-ups that read every value and payload of a key.
// Then the single-trie merge-sort breadth-first iterator over 1,000
// generated lattices beside the plain breadth-first iterator whose pairs
// are collected and sorted by the same score.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/btree_map.h"
#include "absl/log/check.h"
#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/dictionary_builder_factory.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/payload_encoder.h"
#include "i18n/input/engine/hmm/public/mutable_dictionary_interface.h"
#include "testing/inputs/random_words.h"

namespace {

namespace hmm = i18n_input::engine::hmm;
using i18n_input::engine::MemoryChunk;

constexpr size_t kMutableBenchPairs = 50000;
constexpr size_t kMutableBenchLattices = 1000;

struct BenchPair {
  std::string key;
  std::string value;
  MemoryChunk payload;
};

// 50k distinct pairs over 20k keys of 2 to 6 letters; counts 1 to 1000.
const std::vector<BenchPair>& MutableBenchPairs() {
  // The vector is built on the first call and never freed, so references to it stay valid for the
  // whole run. The fixed seed gives every benchmark here the same pairs.
  static const std::vector<BenchPair>* pairs = [] {
    std::mt19937 rng(98);
    std::vector<std::string> keys;
    // Nothing removes repeated words here, so the distinct keys can number fewer than 20,000; a
    // repeated key is just picked more often below.
    for (int i = 0; i < 20000; ++i) keys.push_back(tolva_testing::RandomWord(&rng, 2, 6));
    const hmm::PayloadEncoderV21 encoder;
    absl::btree_multimap<std::string, std::string> seen;
    auto* out = new std::vector<BenchPair>;
    // The loop counts accepted pairs, not draws, so a rejected duplicate costs one more draw. With
    // 50,000 pairs over 20,000 drawn keys, a drawn key has 2.5 values on average.
    while (out->size() < kMutableBenchPairs) {
      BenchPair pair{keys[rng() % keys.size()], tolva_testing::RandomWord(&rng, 2, 8), MemoryChunk()};
      auto [begin, end] = seen.equal_range(pair.key);
      // Pairs must be distinct: BM_MutableDictionaryAdd checks that the store's size equals the
      // number of pairs, and BM_BtreeMultimapExactLookup emplaces them without looking for an
      // existing one.
      if (std::any_of(begin, end, [&](const auto& kv) { return kv.second == pair.value; })) {
        continue;
      }
      // This copies the strings and has to come before the move below, which leaves the pair's own
      // strings unspecified.
      seen.emplace(pair.key, pair.value);
      // The count is 1 plus a remainder of 0 to 999, so 1 to 1000. The payload must come out as
      // long as StoreOptions declares, 6 bytes, because the editor's Add refuses a payload of
      // another size.
      CHECK(encoder.WriteToPayload(1 + rng() % 1000, false, true, false, 20000, 0, &pair.payload));
      out->push_back(std::move(pair));
    }
    return out;
  }();
  return *pairs;
}

// One set of options serves both dictionaries. The single-trie builder takes its trie from
// key_options alone, so value_options matters only to the two-trie store.
hmm::DictionaryBuilderInterface::Options StoreOptions() {
  hmm::DictionaryBuilderInterface::Options options;
  for (auto* keys : {&options.key_options, &options.value_options}) {
    keys->trie_type_name = "VariableValueLengthTrie";
    keys->inner_trie_type_name = "DATrie";
  }
  options.key_options.wildcard_char = 255;
  options.bytes_per_key_value_payload = 6;
  options.bytes_per_value_payload = 0;
  // In the two-trie store this widens each value node's trie value from 4 to 6 bytes.
  options.has_value_fingerprint = true;
  return options;
}

// The stores are given this object's address, so it has to outlive them; a function-local static
// lives until the program exits.
const hmm::PayloadEncoderV21& Encoder() {
  static const hmm::PayloadEncoderV21 encoder;
  return encoder;
}

// Building from an empty entry list gives an empty store. The cast is not checked at run time, so
// the name must be that of a builder whose result is a MutableDictionaryInterface. A failed build
// returns null and ends the run at the CHECK.
std::unique_ptr<hmm::MutableDictionaryInterface> NewStore(const char* name) {
  std::vector<hmm::DictionaryBuilderInterface::Entry> none;
  std::unique_ptr<hmm::MutableDictionaryInterface> dict(
      static_cast<hmm::MutableDictionaryInterface*>(
          hmm::dictionary_builder_utils::BuildDictionary(name, StoreOptions(), &none)));
  CHECK(dict != nullptr);
  dict->SetPayloadEncoder(&Encoder());
  return dict;
}

std::unique_ptr<hmm::MutableDictionaryInterface> FilledStore(const char* name) {
  std::unique_ptr<hmm::MutableDictionaryInterface> dict = NewStore(name);
  hmm::scoped_destroyable_ptr<hmm::DictionaryInterface::Editor> editor(dict->Edit());
  for (const BenchPair& pair : MutableBenchPairs()) {
    // The empty value payload agrees with bytes_per_value_payload being 0. A refused pair ends the
    // run, so a look-up benchmark cannot start on a partly filled store.
    CHECK(editor->Add(pair.key, pair.value, pair.payload, MemoryChunk()));
  }
  return dict;
}

using BtreeStore = absl::btree_multimap<std::string, std::pair<std::string, MemoryChunk>>;

// Argument 0 selects the two-trie dictionary and 1 the single-trie one; both strings are aliases
// registered by the builders.
const char* DictionaryName(const benchmark::State& state) {
  return state.range(0) == 0 ? "MutableDictionary" : "SingleTrieMutableDictionary";
}

void BM_MutableDictionaryAdd(benchmark::State& state) {
  const auto& pairs = MutableBenchPairs();
  for (auto _ : state) {
    // Creating the empty store and its editor is kept out of the measured time, which covers the
    // Add calls only.
    state.PauseTiming();
    std::unique_ptr<hmm::MutableDictionaryInterface> dict = NewStore(DictionaryName(state));
    hmm::scoped_destroyable_ptr<hmm::DictionaryInterface::Editor> editor(dict->Edit());
    state.ResumeTiming();
    for (const BenchPair& pair : pairs) {
      benchmark::DoNotOptimize(editor->Add(pair.key, pair.value, pair.payload, MemoryChunk()));
    }
    state.PauseTiming();
    // The results of Add are not checked inside the timed loop. A refused pair would show here
    // instead, as a size below 50,000.
    CHECK_EQ(dict->Size(), pairs.size());
    // The editor works on the dictionary, so it goes first. Both are reset by hand while the clock
    // is stopped; left to the end of the scope, they would be destroyed after ResumeTiming and be
    // measured.
    editor.reset();
    dict.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * pairs.size());
}
BENCHMARK(BM_MutableDictionaryAdd)->Arg(0)->Arg(1)->ArgName("single_trie")->Unit(benchmark::kMillisecond);

void BM_BtreeMultimapAdd(benchmark::State& state) {
  const auto& pairs = MutableBenchPairs();
  for (auto _ : state) {
    // The store is created and destroyed inside the timed loop, so this time includes freeing its
    // nodes.
    BtreeStore store;
    for (const BenchPair& pair : pairs) {
      // Add replaces a pair already present: the baseline looks too.
      auto [begin, end] = store.equal_range(pair.key);
      // A multimap orders by key alone, so finding the value takes a linear scan over the pairs
      // that share the key.
      auto it = std::find_if(begin, end, [&](const auto& kv) { return kv.second.first == pair.value; });
      if (it != end) {
        it->second.second = pair.payload;
      } else {
        store.emplace(pair.key, std::make_pair(pair.value, pair.payload));
      }
    }
    benchmark::DoNotOptimize(store.size());
  }
  state.SetItemsProcessed(state.iterations() * pairs.size());
}
BENCHMARK(BM_BtreeMultimapAdd)->Unit(benchmark::kMillisecond);

// Every key's values and payloads through an exact-match key iterator.
void BM_MutableDictionaryExactLookup(benchmark::State& state) {
  // The store is filled once, before the loop, so only look-ups are timed.
  std::unique_ptr<hmm::MutableDictionaryInterface> dict = FilledStore(DictionaryName(state));
  const auto& pairs = MutableBenchPairs();
  hmm::scoped_destroyable_ptr<hmm::DictionaryInterface::Iterator> it(
      dict->GetKeyIterator(hmm::DictionaryInterface::kExactMatch));
  std::string value;
  MemoryChunk payload;
  for (auto _ : state) {
    size_t found = 0;
    // The loop goes over pairs, not distinct keys, so a key with 3 pairs is looked up 3 times and
    // yields 9 reads. The multimap benchmark repeats keys in the same way, which keeps the two
    // comparable.
    for (const BenchPair& pair : pairs) {
      // One iterator serves all look-ups, so the key pushed before has to be cleared first.
      it->Reset();
      if (!it->Push(pair.key)) continue;
      for (; !it->Done(); it->Next()) {
        it->GetValue(&value);
        it->GetKeyValuePayload(&payload);
        // Summing the sizes gives the reads a result that DoNotOptimize can keep alive.
        found += value.size() + payload.GetSize();
      }
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * pairs.size());
}
BENCHMARK(BM_MutableDictionaryExactLookup)->Arg(0)->Arg(1)->ArgName("single_trie")->Unit(benchmark::kMillisecond);

void BM_BtreeMultimapExactLookup(benchmark::State& state) {
  BtreeStore store;
  const auto& pairs = MutableBenchPairs();
  // No search for an existing pair is needed, since MutableBenchPairs returns distinct ones.
  for (const BenchPair& pair : pairs) store.emplace(pair.key, std::make_pair(pair.value, pair.payload));
  std::string value;
  MemoryChunk payload;
  for (auto _ : state) {
    size_t found = 0;
    for (const BenchPair& pair : pairs) {
      auto [begin, end] = store.equal_range(pair.key);
      for (auto it = begin; it != end; ++it) {
        value = it->second.first;
        payload = it->second.second;
        found += value.size() + payload.GetSize();
      }
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * pairs.size());
}
BENCHMARK(BM_BtreeMultimapExactLookup)->Unit(benchmark::kMillisecond);

// 1,000 lattices of 4 vertices with two parallel edges per step: one spells
// the next letter of a stored key, the other 1 to 3 random letters; keys
// are matched exactly along the paths.
const std::vector<std::vector<hmm::BFSIteratorInput>>& BenchLattices() {
  static const auto* lattices = [] {
    std::mt19937 rng(7);
    static std::vector<std::string>* texts = new std::vector<std::string>;
    // Room for 8 texts per lattice, 8,000 in all, is reserved up front and the vector is never
    // freed. The strings therefore never move, and an edge text that only refers to its string
    // stays valid.
    texts->reserve(kMutableBenchLattices * 8);
    auto* out = new std::vector<std::vector<hmm::BFSIteratorInput>>;
    const auto& pairs = MutableBenchPairs();
    for (size_t l = 0; l < kMutableBenchLattices; ++l) {
      // Spell a stored key across the lattice so that paths match keys.
      const std::string& key = pairs[rng() % pairs.size()].key;
      std::vector<hmm::BFSIteratorInput> edges;
      for (int v = 0; v < 4; ++v) {
        for (int alt = 0; alt < 2; ++alt) {
          // Past the end of a short key both edges get random text. A key of 2 letters is spelled
          // by steps 0 and 1, and steps 2 and 3 are random; of a key of 6 letters only the first 4
          // are spelled.
          std::string text = alt == 0 && static_cast<size_t>(v) < key.size()
                                 ? key.substr(v, 1)
                                 : tolva_testing::RandomWord(&rng, 1, 3);
          texts->push_back(std::move(text));
        }
      }
      // This is the index of the current lattice's first text: 8 - 8 = 0 for the first lattice, 16
      // - 8 = 8 for the second. The loops below read the texts in the order they were pushed.
      size_t t = texts->size() - 8;
      for (int v = 0; v < 4; ++v) {
        for (int alt = 0; alt < 2; ++alt) {
          hmm::BFSIteratorInput edge;
          // Both alternatives join v to v + 1, so 2 * 2 * 2 * 2 = 16 paths lead from vertex 0 to
          // vertex 4.
          edge.from = static_cast<uint32_t>(v);
          edge.to = v + 1;
          edge.text = (*texts)[t++];
          edges.push_back(edge);
        }
      }
      out->push_back(std::move(edges));
    }
    return out;
  }();
  return *lattices;
}

// The signature is that of a ranking score function, whose second payload is not used here. The
// count starts at 0, which is the score if FromPayload writes none.
float CountScore(const MemoryChunk& payload, const MemoryChunk&) {
  int count = 0;
  Encoder().FromPayload(payload, &count, nullptr, nullptr, nullptr, nullptr, nullptr);
  return static_cast<float>(count);
}

void BM_SingleTrieMergeSortLookup(benchmark::State& state) {
  std::unique_ptr<hmm::MutableDictionaryInterface> dict = FilledStore("SingleTrieMutableDictionary");
  hmm::DictionaryInterface::BFSIteratorOptions options;
  // Setting a score function is what asks for the merge-sort iterator; the plain benchmark below
  // leaves it unset.
  options.ranking_score_function = &CountScore;
  size_t pairs = 0;
  for (auto _ : state) {
    for (const auto& lattice : BenchLattices()) {
      hmm::scoped_destroyable_ptr<hmm::DictionaryInterface::BFSIterator> it(
          dict->GetBFSKeyIterator(options));
      for (const hmm::BFSIteratorInput& edge : lattice) it->Add(edge);
      // All edges are added before the first vertex is prepared, and the vertices follow in
      // ascending order. Vertex 0 is left out because no edge ends there.
      for (int v = 1; v <= 4; ++v) {
        it->PrepareEntries(v);
        for (; !it->Done(); it->Next()) {
          benchmark::DoNotOptimize(it->GetRankingScore());
          ++pairs;
        }
      }
    }
  }
  // The total runs over all iterations, and kAvgIterations divides it by their number, so the
  // counter shows the pairs of one pass over the lattices.
  state.counters["pairs"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * kMutableBenchLattices);
}
BENCHMARK(BM_SingleTrieMergeSortLookup)->Unit(benchmark::kMillisecond);

// The same pairs from the plain iterator, scored and sorted afterwards.
void BM_SingleTriePlainLookupThenSort(benchmark::State& state) {
  std::unique_ptr<hmm::MutableDictionaryInterface> dict = FilledStore("SingleTrieMutableDictionary");
  hmm::DictionaryInterface::BFSIteratorOptions options;
  MemoryChunk payload;
  const MemoryChunk empty;
  std::vector<float> scores;
  size_t pairs = 0;
  for (auto _ : state) {
    for (const auto& lattice : BenchLattices()) {
      hmm::scoped_destroyable_ptr<hmm::DictionaryInterface::BFSIterator> it(
          dict->GetBFSKeyIterator(options));
      for (const hmm::BFSIteratorInput& edge : lattice) it->Add(edge);
      for (int v = 1; v <= 4; ++v) {
        it->PrepareEntries(v);
        // Scores are gathered and sorted per end vertex, as the ranked iterator orders them;
        // clearing keeps the capacity for the next vertex.
        scores.clear();
        for (; !it->Done(); it->Next()) {
          uint32_t status;
          float weight = 0;
          // The weight stays 0 when the position has no status id, and the score is then the count
          // alone.
          if (it->GetStatusId(&status)) it->GetPathWeight(status, &weight);
          it->GetKeyValuePayload(&payload);
          scores.push_back(weight + CountScore(payload, empty));
        }
        std::sort(scores.begin(), scores.end(), std::greater<float>());
        pairs += scores.size();
        benchmark::DoNotOptimize(scores.data());
      }
    }
  }
  // Reported in the same way as in the merge-sort benchmark, so the two counters can be compared
  // to see whether both read the same number of pairs.
  state.counters["pairs"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * kMutableBenchLattices);
}
BENCHMARK(BM_SingleTriePlainLookupThenSort)->Unit(benchmark::kMillisecond);

}  // namespace
