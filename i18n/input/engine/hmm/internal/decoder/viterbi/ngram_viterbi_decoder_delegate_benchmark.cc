// NGramViterbiDecoderDelegate::GetHmmScore (interpolation with the word
// score) over a generated LOUDS bigram model of 20k words, beside a
// std::unordered_map keyed by word pair that holds the same model's scores
// for every pair asked, combined with exact log-sum-exp. Each iteration
// scores one word of a 20k-word text after the word before it (the first
// after the sentence start), as the decoder asks in joint-state mode; both
// sides check that they agree before timing. A third benchmark times the
// model's LookupNGram alone on the same pairs: the part of the delegate's
// time that is the model's.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/log/check.h"
#include "absl/strings/str_cat.h"
#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/decoder/viterbi/ngram_viterbi_decoder_delegate.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/louds_ngram_model_reader.h"
#include "testing/input_method_models/louds_ngram_model_writer.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::hmm::DecodingNGram;
using i18n_input::engine::hmm::DecodingNode;
using i18n_input::engine::hmm::DecodingState;
using i18n_input::engine::hmm::Louds16NgramModelReader;
using i18n_input::engine::hmm::NGramViterbiDecoderDelegate;

constexpr uint32_t kDelegateBenchWords = 20000;
constexpr size_t kDelegateBenchBigrams = 200000;
constexpr size_t kDelegateBenchText = 20000;
constexpr float kDelegateBenchWeight = 0.2f;

// The previous id fills the high 32 bits and the word the low 32, so distinct pairs never share a
// key: (1, 2) becomes 4294967298. The widening has to come before the shift, which would otherwise
// push the id out of a 32-bit value.
uint64_t DelegateBenchPair(uint32_t previous, uint32_t word) {
  return uint64_t{previous} << 32 | word;
}

// What the baseline does: the pair's score from the map, then the same
// interpolation in exact arithmetic.
class PairScoreTable {
 public:
  // The logs are taken once here, as the delegate does in its setter. The weight is not clamped,
  // so it must lie strictly between 0 and 1.
  PairScoreTable(float weight, uint32_t sentence_start)
      : log_weight_(std::log(weight)),
        log_rest_(std::log(1 - weight)),
        sentence_start_(sentence_start) {}

  // Adding a pair again overwrites its entry, so size() counts distinct pairs and not words of
  // text.
  void Add(uint32_t previous, uint32_t word, float score) {
    scores_[DelegateBenchPair(previous, word)] = score;
  }
  // The node must have a predecessor, and its pair must have been added before, because the result
  // of find is dereferenced directly. A predecessor without a state stands for the sentence start.
  float Score(const DecodingNode& node) const {
    const DecodingState& s = *node.state;
    const DecodingState* p = node.prev->state;
    const float lm =
        scores_.find(DelegateBenchPair(p == nullptr ? sentence_start_ : p->payload_id,
                                       s.payload_id))
            ->second;
    const float a = s.word_score + log_weight_;
    const float b = lm + log_rest_;
    // Factoring out the larger term keeps the exponent at or below zero, so exp cannot overflow.
    // For -7 and -9 the sum is -7 + log1p(e^-2), about -6.87.
    const float larger = std::max(a, b);
    return s.score_offset + s.channel_score +
           larger + std::log1p(std::exp(std::min(a, b) - larger));
  }
  size_t size() const { return scores_.size(); }

 private:
  float log_weight_;
  float log_rest_;
  uint32_t sentence_start_;
  std::unordered_map<uint64_t, float> scores_;
};

// The members point into one another: the delegate at the model, the query nodes at previous,
// start and states. The struct must therefore stay where it was built, and its vectors must not
// grow once nodes refer to them.
struct DelegateBench {
  std::string file;
  Louds16NgramModelReader model;
  NGramViterbiDecoderDelegate delegate;
  std::vector<DecodingState> states;  // one per word id
  DecodingNode start;
  std::vector<DecodingNode> previous;  // the word before, or the start node
  std::vector<DecodingNode> queries;   // the word asked for
  std::unique_ptr<PairScoreTable> table;
  std::vector<std::pair<uint32_t, uint32_t>> pairs;  // the ids of each query
};

uint32_t DelegateBenchWord(std::mt19937& rng) {
  const double u = std::uniform_real_distribution<double>(0, 1)(rng);
  return static_cast<uint32_t>(std::pow(static_cast<double>(kDelegateBenchWords), u)) - 1;
}

DelegateBench& DelegateBenchModel() {
  // Built on the first call and then shared by the benchmarks, which fetch it before their timed
  // loops. It is never deleted, so the pointers inside it stay good until the process ends.
  static DelegateBench* bench = [] {
    auto* b = new DelegateBench;
    std::mt19937 rng(31);
    tolva_testing::LoudsNgramModelSpec spec;
    for (uint32_t w = 0; w < kDelegateBenchWords; ++w) spec.words.push_back(absl::StrCat("w", w));
    spec.sentence_start_id = 0;
    spec.unk_id = 1;
    // Costs run from 20 to 219 and so fit the byte they are cast to.
    auto cost = [&] { return static_cast<uint8_t>(20 + rng() % 200); };
    for (uint32_t w = 0; w < kDelegateBenchWords; ++w) spec.ngrams.push_back({{w}, cost(), cost()});
    std::vector<std::pair<uint32_t, uint32_t>> bigrams;
    absl::flat_hash_set<uint64_t> seen;
    while (bigrams.size() < kDelegateBenchBigrams) {
      const uint32_t x = DelegateBenchWord(rng), y = DelegateBenchWord(rng);
      // The skewed draws repeat pairs often, so only new ones count towards the target and each
      // bigram is stored once.
      if (seen.insert(DelegateBenchPair(x, y)).second) {
        bigrams.emplace_back(x, y);
        spec.ngrams.push_back({{x, y}, cost()});
      }
    }
    b->file = tolva_testing::MakeLoudsNgramModel(spec, tolva_testing::LoudsLabels::k16);
    CHECK(b->model.LoadFromMemoryChunk(tolva_testing::ChunkOf(b->file), "").ok());
    b->delegate.SetNGramModelReader(&b->model);
    i18n_input::engine::hmm::proto::DecoderSetting setting;
    setting.set_lm_interpolation_weight(kDelegateBenchWeight);
    b->delegate.ResetDecoderSetting(setting);
    // The queries and lookups below pass a literal order of 2, which has to match the model's.
    CHECK_EQ(b->delegate.GetNgramOrder(), 2);

    b->states.resize(kDelegateBenchWords);
    for (uint32_t w = 0; w < kDelegateBenchWords; ++w) {
      b->states[w].payload_id = w;
      b->states[w].channel_score = -1.0f - static_cast<float>(rng() % 100) / 50;
      b->states[w].word_score = -4.0f - static_cast<float>(rng() % 100) / 10;
      b->states[w].score_offset = 0.5f;
    }
    // A text that often follows stored bigrams.
    std::vector<uint32_t> text;
    uint32_t last = 0;
    for (size_t i = 0; i < kDelegateBenchText; ++i) {
      uint32_t w = DelegateBenchWord(rng);
      if (rng() % 2 == 0) {
        const auto& [x, y] = bigrams[rng() % bigrams.size()];
        // The second word is written only when the first has just been written; otherwise the
        // first goes in, and a later draw may complete the pair.
        w = last == x ? y : x;
      }
      text.push_back(w);
      last = w;
    }
    // Sized before the loop because queries keep the addresses of elements of previous, which a
    // reallocation would leave dangling.
    b->previous.resize(text.size());
    b->queries.resize(text.size());
    b->table = std::make_unique<PairScoreTable>(kDelegateBenchWeight, b->model.SentenceStartID());
    for (size_t i = 0; i < text.size(); ++i) {
      DecodingNode& previous = b->previous[i];
      previous.state = i == 0 ? nullptr : &b->states[text[i - 1]];
      previous.prev = i == 0 ? nullptr : &b->start;
      DecodingNode& query = b->queries[i];
      query.state = &b->states[text[i]];
      query.prev = i == 0 ? &b->start : &previous;
      const uint32_t ids[] = {i == 0 ? b->model.SentenceStartID() : text[i - 1], text[i]};
      // The table takes the model's own score, so the two sides differ only in how they fetch and
      // combine it.
      b->table->Add(ids[0], ids[1], b->model.LookupNGram(ids, 2, nullptr, nullptr));
      b->pairs.emplace_back(ids[0], ids[1]);
    }
    for (DecodingNode& query : b->queries) {
      uint64_t context = 0;
      // The null history makes the delegate collect word ids and call LookupNGram, the same path
      // that is timed below.
      const float fast = b->delegate.GetHmmScore(DecodingNGram{2, &query, 0}, nullptr, &context);
      // The delegate's log-sum comes from tables and the baseline's is exact, so they agree only
      // within a tolerance.
      CHECK_LT(std::fabs(fast - b->table->Score(query)), 1e-4);
    }
    return b;
  }();
  return *bench;
}

void BM_NgramDelegateGetHmmScore(benchmark::State& state) {
  DelegateBench& b = DelegateBenchModel();
  uint64_t context = 0;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        b.delegate.GetHmmScore(DecodingNGram{2, &b.queries[i], 0}, nullptr, &context));
    // Wrapping by comparison keeps a division out of the timed loop.
    if (++i == b.queries.size()) i = 0;
  }
}
BENCHMARK(BM_NgramDelegateGetHmmScore);

void BM_NgramDelegateUnorderedMapBaseline(benchmark::State& state) {
  const DelegateBench& b = DelegateBenchModel();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(b.table->Score(b.queries[i]));
    if (++i == b.queries.size()) i = 0;
  }
  state.counters["pairs"] = static_cast<double>(b.table->size());
}
BENCHMARK(BM_NgramDelegateUnorderedMapBaseline);

// The id pairs were gathered during setup, so walking the nodes and combining the scores stay out
// of this timing.
void BM_NgramDelegateModelLookupOnly(benchmark::State& state) {
  const DelegateBench& b = DelegateBenchModel();
  size_t i = 0;
  for (auto _ : state) {
    const uint32_t ids[] = {b.pairs[i].first, b.pairs[i].second};
    benchmark::DoNotOptimize(b.model.LookupNGram(ids, 2, nullptr, nullptr));
    if (++i == b.pairs.size()) i = 0;
  }
}
BENCHMARK(BM_NgramDelegateModelLookupOnly);

}  // namespace
