// The LOUDS n-gram readers' Lookup on a generated trigram model of 20k words
// beside the same backoff model held in an absl::flat_hash_map keyed by
// (history node, word), with plain vectors of costs and backoff links. Each
// iteration scores one word of a 20k-word text, carrying the history; both
// sides check that they agree before timing. The counter bytes_per_ngram
// is the model file (LOUDS) or the map and vectors (baseline) over the
// number of n-grams.
//
// The reverse reader, loaded from the same n-grams, runs the same text
// beside the forward 16-bit reader (its baseline), and both predict the 20
// best next words after each two-word context of the text.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/log/check.h"
#include "absl/strings/str_cat.h"
#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/louds_ngram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/louds_reverse_ngram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/base/quantizer.h"
#include "testing/input_method_models/louds_ngram_model_writer.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::hmm::CompactLoudsNgramModelReader;
using i18n_input::engine::hmm::Louds16NgramModelReader;
using i18n_input::engine::hmm::LoudsReverse16NgramModelReader;
using i18n_input::engine::hmm::Quantizer;
using tolva_testing::LoudsLabels;
using tolva_testing::LoudsNgramModelParts;

// Word ids run from 0 to 19999, and each one gets a unigram, so the hash model can compute a
// unigram's node from the word id alone.
constexpr uint32_t kLoudsBenchWords = 20000;
constexpr size_t kLoudsBenchBigrams = 200000;
constexpr size_t kLoudsBenchTrigrams = 200000;
constexpr size_t kLoudsBenchText = 20000;
constexpr int kLoudsBenchNextWords = 20;

// The same backoff model over a hash map of (node, word) -> child.
class HashNgramModel {
 public:
  // Copies what it needs out of parts, so parts may die after construction. Node ids are kept as
  // they are in parts, which is why histories of this model can be compared directly with those of
  // the forward LOUDS readers.
  explicit HashNgramModel(const LoudsNgramModelParts& parts)
      : last_backoff_node_(parts.metadata.last_backoff_node()),
        max_term_id_(kLoudsBenchWords - 1),
        costs_(parts.ngram_costs.begin(), parts.ngram_costs.end()),
        backoff_costs_(parts.backoff_costs.begin(), parts.backoff_costs.end()),
        backoff_nodes_(parts.backoff_nodes) {
    // Node ids by n-gram: the parent of a node is the node of its prefix.
    absl::flat_hash_map<std::vector<uint32_t>, uint32_t> node_of;
    // Node 0 is the root, the empty history, so both passes start at 1.
    for (uint32_t node = 1; node < parts.node_ngrams.size(); ++node) {
      node_of[parts.node_ngrams[node]] = node;
    }
    // A second pass, so that a prefix is found whatever order the nodes come in. Each longer
    // n-gram needs its prefix as a node: {a, c, d} is filed under the node of {a, c} with key word
    // d.
    for (uint32_t node = 1; node < parts.node_ngrams.size(); ++node) {
      const std::vector<uint32_t>& words = parts.node_ngrams[node];
      // Unigrams stay out of the map because Lookup computes their node as word + 1.
      if (words.size() == 1) continue;
      const uint32_t parent = node_of.at(std::vector<uint32_t>(words.begin(), words.end() - 1));
      children_[Key(parent, words.back())] = node;
    }
  }

  // Tries the history's node first and follows backoff links until a node has the word as a child
  // or the root is reached. The history comes in by value, so next_history may point at the same
  // variable. A resulting node of the top order is replaced by its backoff node, since it can have
  // no children itself.
  float Lookup(uint64_t history, uint32_t word, uint64_t* next_history) const {
    uint32_t node = static_cast<uint32_t>(history);
    float score = 0;
    uint32_t next = 0;
    while (node != 0) {
      auto it = children_.find(Key(node, word));
      if (it != children_.end()) {
        next = it->second;
        break;
      }
      // Nodes past last_backoff_node_ have no entry in backoff_costs_, so reading one for them
      // would run off the vector.
      if (node <= last_backoff_node_) score -= quantizer_.Decode(backoff_costs_[node]);
      node = backoff_nodes_[node];
    }
    if (node == 0) {
      // A word outside the vocabulary has no unigram node. It keeps the backoff costs charged so
      // far, loses another 50 and resets the history to the root.
      if (word > max_term_id_) {
        *next_history = 0;
        return score - 50.0f;
      }
      next = word + 1;
    }
    *next_history = next > last_backoff_node_ ? backoff_nodes_[next] : next;
    return score - quantizer_.Decode(costs_[next]);
  }

  // Estimates a slot of the map as the pair plus one control byte, counting empty slots too: with
  // a 16-byte pair that is 17 bytes times the capacity.
  size_t Bytes() const {
    return children_.capacity() * (sizeof(std::pair<uint64_t, uint32_t>) + 1) + costs_.size() +
           backoff_costs_.size() + backoff_nodes_.size() * sizeof(uint32_t);
  }

 private:
  // The node fills the high 32 bits and the word the low 32, so two different pairs cannot share a
  // key: node 3 with word 5 gives 3 * 2^32 + 5.
  static uint64_t Key(uint32_t node, uint32_t word) { return (uint64_t{node} << 32) | word; }

  Quantizer quantizer_;
  uint32_t last_backoff_node_;
  uint32_t max_term_id_;
  std::vector<uint8_t> costs_;
  std::vector<uint8_t> backoff_costs_;
  std::vector<uint32_t> backoff_nodes_;
  absl::flat_hash_map<uint64_t, uint32_t> children_;
};

// The file strings also supply the sizes reported as bytes_per_ngram.
struct LoudsBench {
  size_t ngrams = 0;
  std::string file16;
  std::string file_compact;
  std::string file_reverse16;
  Louds16NgramModelReader louds16;
  CompactLoudsNgramModelReader compact;
  LoudsReverse16NgramModelReader reverse16;
  std::unique_ptr<HashNgramModel> hash;
  std::vector<uint32_t> text;
};

// Zipf-like word choice: small ids are frequent.
uint32_t SkewedWord(std::mt19937& rng) {
  const double u = std::uniform_real_distribution<double>(0, 1)(rng);
  // Yields 20000^u - 1 with u drawn evenly from [0, 1). For u = 0.5 the power is 141.4, cut to
  // 141, so the id is 140: about half of the draws fall at or below it.
  return static_cast<uint32_t>(std::pow(static_cast<double>(kLoudsBenchWords), u)) - 1;
}

// Built on the first call and shared by all benchmarks here. They call it before their timing
// loop, so the building and the checks are not measured.
LoudsBench& LoudsBenchModel() {
  static LoudsBench* bench = [] {
    auto* b = new LoudsBench;
    // A fixed seed repeats the same model and text from run to run.
    std::mt19937 rng(100);
    tolva_testing::LoudsNgramModelSpec spec;
    for (uint32_t w = 0; w < kLoudsBenchWords; ++w) spec.words.push_back(absl::StrCat("w", w));
    spec.sentence_start_id = 0;
    spec.unk_id = 1;
    // Cost codes lie between 20 and 219, which fits a byte.
    auto cost = [&] { return static_cast<uint8_t>(20 + rng() % 200); };
    for (uint32_t w = 0; w < kLoudsBenchWords; ++w) spec.ngrams.push_back({{w}, cost(), cost()});
    std::vector<std::pair<uint32_t, uint32_t>> bigrams;
    {
      absl::flat_hash_map<uint64_t, bool> seen;
      while (bigrams.size() < kLoudsBenchBigrams) {
        const uint32_t a = SkewedWord(rng), c = SkewedWord(rng);
        // Only new pairs count, so the loop ends with exactly kLoudsBenchBigrams distinct bigrams.
        if (seen.emplace((uint64_t{a} << 32) | c, true).second) {
          bigrams.emplace_back(a, c);
          spec.ngrams.push_back({{a, c}, cost(), cost()});
        }
      }
    }
    {
      absl::flat_hash_map<std::vector<uint32_t>, bool> seen;
      while (seen.size() < kLoudsBenchTrigrams) {
        // Extending a stored bigram guarantees that the trigram's prefix has a node, which the
        // HashNgramModel constructor relies on.
        const auto& [a, c] = bigrams[rng() % bigrams.size()];
        std::vector<uint32_t> trigram = {a, c, SkewedWord(rng)};
        // No backoff cost here: trigrams are the top order.
        if (seen.emplace(trigram, true).second) spec.ngrams.push_back({trigram, cost()});
      }
    }
    // 20000 + 200000 + 200000 = 420000 n-grams.
    b->ngrams = spec.ngrams.size();
    const LoudsNgramModelParts parts = tolva_testing::BuildLoudsNgramModel(spec);
    b->file16 = tolva_testing::WriteLoudsNgramModel(parts, LoudsLabels::k16);
    b->file_compact = tolva_testing::WriteLoudsNgramModel(parts, LoudsLabels::kCompact);
    CHECK(b->louds16.LoadFromMemoryChunk(tolva_testing::ChunkOf(b->file16), "").ok());
    CHECK(b->compact.LoadFromMemoryChunk(tolva_testing::ChunkOf(b->file_compact), "").ok());
    b->file_reverse16 = tolva_testing::MakeLoudsReverseNgramModel(spec, LoudsLabels::k16);
    CHECK(b->reverse16.LoadFromMemoryChunk(tolva_testing::ChunkOf(b->file_reverse16), "").ok());
    b->hash = std::make_unique<HashNgramModel>(parts);
    // A text that often follows stored bigrams and trigrams.
    uint32_t previous = 0;
    for (size_t i = 0; i < kLoudsBenchText; ++i) {
      uint32_t w = SkewedWord(rng);
      if (rng() % 2 == 0) {
        const auto& [a, c] = bigrams[rng() % bigrams.size()];
        // If the previous word was a, c completes the bigram; otherwise a is placed, and a later
        // draw may continue it.
        w = previous == a ? c : a;
      }
      b->text.push_back(w);
      previous = w;
    }
    // Each model carries its own history, so an error in one would not be hidden by another's.
    uint64_t h16 = 0, hc = 0, hh = 0, hr = 0;
    for (uint32_t w : b->text) {
      const float s = b->hash->Lookup(hh, w, &hh);
      CHECK_EQ(b->louds16.Lookup(h16, w, &h16, nullptr), s);
      CHECK_EQ(b->compact.Lookup(hc, w, &hc, nullptr), s);
      CHECK_EQ(h16, hh);
      CHECK_EQ(hc, hh);
      // The reverse reader charges the unknown word its penalty always.
      const float penalty = w == spec.unk_id ? b->reverse16.metadata().unk_penalty() : 0.0f;
      // Compared with a tolerance, unlike the forward readers. The history hr is not compared
      // because it packs nodes of a different trie.
      CHECK_LE(std::abs(b->reverse16.Lookup(hr, w, &hr, nullptr) - s - penalty), 1e-4f);
    }
    return b;
  }();
  return *bench;
}

// Model is a callable taking (history, word, next history), which lets readers with different
// Lookup signatures share this loop.
template <typename Model>
void RunLoudsText(benchmark::State& state, const Model& model, size_t bytes) {
  const LoudsBench& b = LoudsBenchModel();
  uint64_t history = 0;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(model(history, b.text[i], &history));
    // The text wraps around, but the history runs on from its last word into its first.
    if (++i == b.text.size()) i = 0;
  }
  state.counters["bytes_per_ngram"] = static_cast<double>(bytes) / b.ngrams;
}

void BM_Louds16NgramLookup(benchmark::State& state) {
  const LoudsBench& b = LoudsBenchModel();
  RunLoudsText(
      state,
      [&](uint64_t h, uint32_t w, uint64_t* next) { return b.louds16.Lookup(h, w, next, nullptr); },
      b.file16.size());
}
BENCHMARK(BM_Louds16NgramLookup);

void BM_CompactLoudsNgramLookup(benchmark::State& state) {
  const LoudsBench& b = LoudsBenchModel();
  RunLoudsText(
      state,
      [&](uint64_t h, uint32_t w, uint64_t* next) { return b.compact.Lookup(h, w, next, nullptr); },
      b.file_compact.size());
}
BENCHMARK(BM_CompactLoudsNgramLookup);

void BM_HashMapNgramLookup(benchmark::State& state) {
  const LoudsBench& b = LoudsBenchModel();
  RunLoudsText(
      state, [&](uint64_t h, uint32_t w, uint64_t* next) { return b.hash->Lookup(h, w, next); },
      b.hash->Bytes());
}
BENCHMARK(BM_HashMapNgramLookup);

void BM_LoudsReverse16NgramLookup(benchmark::State& state) {
  const LoudsBench& b = LoudsBenchModel();
  RunLoudsText(
      state,
      [&](uint64_t h, uint32_t w, uint64_t* next) {
        return b.reverse16.Lookup(h, w, next, nullptr);
      },
      b.file_reverse16.size());
}
BENCHMARK(BM_LoudsReverse16NgramLookup);

// The k best next words after each two-word context of the text in turn.
void RunLoudsNextWords(benchmark::State& state,
                       const i18n_input::engine::hmm::LanguageModelReaderBase& model) {
  const LoudsBench& b = LoudsBenchModel();
  std::vector<uint32_t> ids;
  std::vector<float> scores;
  std::vector<int> orders;
  size_t i = 0;
  // Summed to report how many words a call finds, which can be below kLoudsBenchNextWords.
  int64_t found = 0;
  for (auto _ : state) {
    int count = 0;
    model.LookupNGramNextWordsContinuedBackoff(&b.text[i], 2, kLoudsBenchNextWords, &count, &ids,
                                               &scores, &orders);
    found += count;
    benchmark::DoNotOptimize(ids.data());
    // Stops one short of the end because each call reads b.text[i] and b.text[i + 1]: with 20000
    // words the last start is 19998.
    if (++i + 1 == b.text.size()) i = 0;
  }
  state.counters["words_per_call"] =
      static_cast<double>(found) / std::max<int64_t>(state.iterations(), 1);
}

void BM_Louds16NgramNextWords(benchmark::State& state) {
  // Both next-word benchmarks pass their reader as the base class, so they pay the same call
  // overhead.
  RunLoudsNextWords(state, LoudsBenchModel().louds16);
}
BENCHMARK(BM_Louds16NgramNextWords);

void BM_LoudsReverse16NgramNextWords(benchmark::State& state) {
  RunLoudsNextWords(state, LoudsBenchModel().reverse16);
}
BENCHMARK(BM_LoudsReverse16NgramNextWords);

}  // namespace
