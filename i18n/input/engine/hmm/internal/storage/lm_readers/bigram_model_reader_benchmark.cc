// BigramModelReader::LookupNGram on a generated model of 20k words and 200k
// bigrams beside the same backoff model held in a std::unordered_map keyed
// by the word pair, with plain vectors of unigram and backoff codes. Each
// iteration scores one pair of a 20k-pair text that hits a stored bigram
// about half the time; both sides check that they agree before timing. The
// counter bytes_per_bigram is the model file (reader) or the map and
// vectors (baseline) over the number of bigrams.
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "absl/log/check.h"
#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/bigram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/base/quantizer.h"
#include "testing/input_method_models/bigram_model_writer.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/inputs/random_words.h"

namespace {

using i18n_input::engine::hmm::BigramModelReader;
using i18n_input::engine::hmm::Quantizer;

constexpr uint32_t kBigramBenchWords = 20000;
constexpr size_t kBigramBenchBigrams = 200000;
constexpr size_t kBigramBenchText = 20000;

// The same model over a hash map of (w1, w2) -> code.
class UnorderedMapBigramModel {
 public:
  explicit UnorderedMapBigramModel(const tolva_testing::BigramModelSpec& spec)
      : unk_id_(spec.unk_id),
        default_unigram_(spec.default_unigram),
        default_backoff_(spec.default_backoff),
        unigrams_(spec.unigrams),
        backoffs_(spec.backoffs) {
    bigrams_.reserve(spec.bigrams.size());
    for (const auto& e : spec.bigrams) bigrams_.emplace(Key(e.previous, e.word), e.code);
  }

  float Lookup(uint32_t w1, uint32_t w2) const {
    const bool known1 = w1 < unigrams_.size(), known2 = w2 < unigrams_.size();
    if (known1 && known2 && w1 != unk_id_ && w2 != unk_id_) {
      auto it = bigrams_.find(Key(w1, w2));
      if (it != bigrams_.end()) return -quantizer_.Decode(it->second);
    }
    const unsigned b = known1 ? backoffs_[w1] : default_backoff_;
    const unsigned u = known2 ? unigrams_[w2] : default_unigram_;
    return -quantizer_.Decode(static_cast<int>(b + u));
  }

  size_t Bytes() const {
    // Nodes of (key, code) and a next pointer, plus the bucket array.
    return bigrams_.size() * (sizeof(std::pair<uint64_t, uint8_t>) + sizeof(void*)) +
           bigrams_.bucket_count() * sizeof(void*) + unigrams_.size() + backoffs_.size();
  }

 private:
  static uint64_t Key(uint32_t w1, uint32_t w2) { return (uint64_t{w1} << 32) | w2; }

  Quantizer quantizer_{2};
  uint32_t unk_id_;
  uint8_t default_unigram_;
  uint8_t default_backoff_;
  std::vector<uint8_t> unigrams_;
  std::vector<uint8_t> backoffs_;
  std::unordered_map<uint64_t, uint8_t> bigrams_;
};

struct BigramBench {
  std::string file;
  BigramModelReader reader;
  std::unique_ptr<UnorderedMapBigramModel> map;
  std::vector<std::pair<uint32_t, uint32_t>> text;
};

// Zipf-like word choice: small ids are frequent.
uint32_t SkewedBigramWord(std::mt19937& rng) {
  const double u = std::uniform_real_distribution<double>(0, 1)(rng);
  return static_cast<uint32_t>(std::pow(static_cast<double>(kBigramBenchWords), u)) - 1;
}

BigramBench& BigramBenchModel() {
  static BigramBench* bench = [] {
    auto* b = new BigramBench;
    std::mt19937 rng(112);
    tolva_testing::BigramModelSpec spec;
    spec.words = tolva_testing::DistinctRandomWords(&rng, kBigramBenchWords, 3, 10);
    spec.sentence_start_id = 0;
    spec.unk_id = 1;
    spec.default_unigram = 200;
    spec.default_backoff = 30;
    auto cost = [&] { return static_cast<uint8_t>(20 + rng() % 200); };
    for (uint32_t w = 0; w < kBigramBenchWords; ++w) spec.SetUnigram(w, cost(), cost());
    std::unordered_map<uint64_t, bool> seen;
    std::vector<std::pair<uint32_t, uint32_t>> stored;
    while (stored.size() < kBigramBenchBigrams) {
      const uint32_t a = SkewedBigramWord(rng), c = SkewedBigramWord(rng);
      if (seen.emplace((uint64_t{a} << 32) | c, true).second) {
        stored.emplace_back(a, c);
        spec.AddBigram(a, static_cast<uint16_t>(c), cost());
      }
    }
    b->file = tolva_testing::MakeBigramModel(spec);
    CHECK(b->reader.LoadFromMemoryChunk(tolva_testing::ChunkOf(b->file), "").ok());
    b->map = std::make_unique<UnorderedMapBigramModel>(spec);
    for (size_t i = 0; i < kBigramBenchText; ++i) {
      b->text.push_back(rng() % 2 == 0 ? stored[rng() % stored.size()]
                                       : std::make_pair(SkewedBigramWord(rng),
                                                        SkewedBigramWord(rng)));
    }
    for (const auto& [w1, w2] : b->text) {
      const uint32_t words[] = {w1, w2};
      CHECK_EQ(b->reader.LookupNGram(words, 2, nullptr, nullptr), b->map->Lookup(w1, w2));
    }
    return b;
  }();
  return *bench;
}

template <typename Score>
void RunBigramText(benchmark::State& state, const Score& score, size_t bytes) {
  const BigramBench& b = BigramBenchModel();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(score(b.text[i].first, b.text[i].second));
    if (++i == b.text.size()) i = 0;
  }
  state.counters["bytes_per_bigram"] = static_cast<double>(bytes) / kBigramBenchBigrams;
}

void BM_BigramModelReaderLookupNGram(benchmark::State& state) {
  const BigramBench& b = BigramBenchModel();
  RunBigramText(
      state,
      [&](uint32_t w1, uint32_t w2) {
        const uint32_t words[] = {w1, w2};
        uint64_t history;
        int order;
        return b.reader.LookupNGram(words, 2, &history, &order);
      },
      b.file.size());
}
BENCHMARK(BM_BigramModelReaderLookupNGram);

void BM_UnorderedMapBigramLookup(benchmark::State& state) {
  const BigramBench& b = BigramBenchModel();
  RunBigramText(
      state, [&](uint32_t w1, uint32_t w2) { return b.map->Lookup(w1, w2); }, b.map->Bytes());
}
BENCHMARK(BM_UnorderedMapBigramLookup);

}  // namespace
