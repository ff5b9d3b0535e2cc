// PredictionCandidateList::Fill after two typed words and a word separator,
// with a LOUDS reverse trigram model of 20k words (60k bigrams, 60k
// trigrams) and the same 20k words as prediction dictionary, at the
// default interpolation weight. Each iteration types one of 256 two-word
// contexts drawn from the model's bigrams and fills the list.
// Baseline: the same typing and the model's own next-word look-up for the
// two words' ids (what Fill asks of the model, without segmenting,
// dictionary checks, merging or ordering). The counter candidates is the
// mean list size.
#include <stdint.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/check.h"
#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/decoder/prediction/prediction_candidate_list.h"
#include "i18n/input/engine/hmm/internal/decoder/prediction/prediction_testing.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/louds_reverse_ngram_model_reader.h"
#include "testing/input_method_models/louds_ngram_model_writer.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/inputs/random_words.h"
#include "testing/input_method_dictionaries/word_dictionary_images.h"

namespace {

namespace hmm = i18n_input::engine::hmm;

// Ordinary words take the ids 0 to 19999, so such an id is also an index into
// PredictBenchData::words; the special words follow from 20000 on.
constexpr uint32_t kPredictBenchWords = 20000;
constexpr size_t kPredictBenchBigrams = 60000;
constexpr size_t kPredictBenchTrigrams = 60000;
constexpr size_t kPredictBenchContexts = 256;

// The contexts are pairs of word ids that index words. The fixture's list is given a plain pointer
// to the model, so the model has to stay alive for as long as the list is used.
struct PredictBenchData {
  std::vector<std::string> words;
  std::vector<std::pair<uint32_t, uint32_t>> contexts;
  std::unique_ptr<hmm::LoudsReverse16NgramModelReader> model;
  std::unique_ptr<hmm::PredictionFixture> fixture;
};

// Builds the data on the first call and keeps it for the rest of the process, so both benchmarks
// measure the same words, model and contexts. They call this before their timing loops, which
// keeps the build out of the measured time. The random draws share one generator with a fixed
// seed: adding or moving a draw changes everything drawn after it.
PredictBenchData& PredictBench() {
  static PredictBenchData* data = [] {
    auto* d = new PredictBenchData;
    std::mt19937 rng(2031);
    d->words = tolva_testing::DistinctRandomWords(&rng, kPredictBenchWords, 3, 9);
    tolva_testing::LoudsNgramModelSpec spec;
    spec.words = d->words;
    spec.words.push_back("<s>");
    spec.words.push_back("<unk>");
    spec.words.push_back("</s>");
    spec.sentence_start_id = kPredictBenchWords;
    spec.unk_id = kPredictBenchWords + 1;
    spec.sentence_end_id = kPredictBenchWords + 2;
    // Holds bigrams and trigrams together to turn duplicates away. Its sorted order also fixes
    // which n-gram gets which of the random values drawn further down.
    std::set<std::vector<uint32_t>> ngrams;
    std::vector<std::vector<uint32_t>> bigrams;
    while (bigrams.size() < kPredictBenchBigrams) {
      std::vector<uint32_t> b = {static_cast<uint32_t>(rng() % kPredictBenchWords),
                                 static_cast<uint32_t>(rng() % kPredictBenchWords)};
      if (ngrams.insert(b).second) bigrams.push_back(b);
    }
    size_t trigrams = 0;
    while (trigrams < kPredictBenchTrigrams) {
      // A trigram extends a bigram already in the model, so its two-word context is stored too:
      // the bigram {5, 9} with the draw 7 becomes {5, 9, 7}.
      std::vector<uint32_t> t = bigrams[rng() % bigrams.size()];
      t.push_back(static_cast<uint32_t>(rng() % kPredictBenchWords));
      if (ngrams.insert(t).second) ++trigrams;
    }
    for (const std::vector<uint32_t>& n : ngrams) {
      // The two values lie in 10 to 209 and 0 to 49, so the casts to uint8_t lose nothing.
      spec.ngrams.push_back({n, static_cast<uint8_t>(10 + rng() % 200),
                             static_cast<uint8_t>(rng() % 50)});
    }
    d->model = std::make_unique<hmm::LoudsReverse16NgramModelReader>();
    const std::string bytes =
        tolva_testing::MakeLoudsReverseNgramModel(spec, tolva_testing::LoudsLabels::k16);
    CHECK(d->model->LoadFromMemoryChunk(tolva_testing::ChunkOf(bytes), "").ok());

    std::vector<tolva_testing::StaticWord> entries;
    for (const std::string& w : d->words) {
      entries.push_back({w, w, 0, static_cast<uint8_t>(rng() % 200)});
    }
    d->fixture = std::make_unique<hmm::PredictionFixture>();
    d->fixture->UseWords(entries);
    d->fixture->list().ResetDecoderSettingforTest(/*segment_by_viterbi=*/false);
    d->fixture->list().set_ngram_model(d->model.get(), 0);
    for (size_t i = 0; i < kPredictBenchContexts; ++i) {
      // Drawing from the stored bigrams makes sure that the model knows the two words as a pair;
      // the same pair may be drawn twice.
      const std::vector<uint32_t>& b = bigrams[rng() % bigrams.size()];
      d->contexts.emplace_back(b[0], b[1]);
    }
    return d;
  }();
  return *data;
}

// Clears first because Type appends to the input. Words of three and four letters end at vertex 7:
// the spaces only mark vertices 3 and 7 as separators and add no edge. The index wraps around
// after the last context.
void TypePredictBenchContext(PredictBenchData& d, size_t i) {
  const auto& [first, second] = d.contexts[i % d.contexts.size()];
  d.fixture->ClearInput();
  d.fixture->Type(d.words[first] + " " + d.words[second] + " ");
  d.fixture->start_recorder().Expand(d.fixture->LastVertex());
}

void BM_PredictionFillWithLoudsTrigrams(benchmark::State& state) {
  PredictBenchData& d = PredictBench();
  size_t i = 0;
  int64_t candidates = 0;
  for (auto _ : state) {
    TypePredictBenchContext(d, i++);
    // Fill returns false when it refuses the input, which would make the timing meaningless, so
    // that ends the run.
    CHECK(d.fixture->list().Fill());
    candidates += d.fixture->list().GetPredictionCandidateCount();
  }
  state.counters["candidates"] =
      benchmark::Counter(static_cast<double>(candidates), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PredictionFillWithLoudsTrigrams)->Unit(benchmark::kMicrosecond);

void BM_PredictionLoudsNextWordsOnly(benchmark::State& state) {
  PredictBenchData& d = PredictBench();
  size_t i = 0;
  int64_t candidates = 0;
  std::vector<uint32_t> ids;
  std::vector<float> scores;
  for (auto _ : state) {
    // Does not advance i yet, because the next line has to pick the same context as the one just
    // typed.
    TypePredictBenchContext(d, i);
    const auto& [first, second] = d.contexts[i++ % d.contexts.size()];
    const uint32_t context[] = {first, second};
    int count = 0;
    d.model->LookupNGramNextWordsContinuedBackoff(context, 2, 20, &count, &ids, &scores, nullptr);
    candidates += count;
    // Keeps the compiler from dropping the look-up, as its scores are not used otherwise.
    benchmark::DoNotOptimize(scores.data());
  }
  state.counters["candidates"] =
      benchmark::Counter(static_cast<double>(candidates), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PredictionLoudsNextWordsOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
