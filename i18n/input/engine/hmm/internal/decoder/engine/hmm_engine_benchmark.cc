// The transliteration call on one engine: Reset, Append of an 8-character
// string and FillCandidateList over the whole input, for 1,000 generated
// inputs on a small engine data set (the 26 letters and 300 two-letter
// tokens, 3,000 words of one to three tokens, a bigram model). The counter
// per_char is the time per input character (printed as "12us").
#include <stddef.h>

#include <cctype>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/check.h"
#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/decoder/engine/engine_data_testing.h"
#include "i18n/input/engine/hmm/internal/decoder/engine/hmm_engine.h"
#include "i18n/input/engine/hmm/internal/decoder/engine/hmm_engine_factory.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/inputs/random_words.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/input_method_models/small_engine_data_writer.h"

namespace {

namespace hmm = i18n_input::engine::hmm;

constexpr char kEngineBenchId[] = "xx-yy";
constexpr char kEngineBenchUser[] = "default_user_id";
constexpr size_t kEngineBenchPairs = 300;
constexpr size_t kEngineBenchWords = 3000;
constexpr size_t kEngineBenchInputs = 1000;
// Serves as the exact input length, as the end position Append must return and as the divisor
// behind per_char, so all three move together when it changes.
constexpr size_t kEngineBenchChars = 8;

// Members are destroyed in reverse order, so the engine would go before the factory whose managers
// it reads, and the factory before the directory.
struct EngineBenchData {
  tolva_testing::ScratchDir dir;
  hmm::HmmEngineFactory factory;
  std::unique_ptr<hmm::HmmEngine> engine;
  std::vector<std::string> inputs;
};

// Every draw comes from the caller's generator, so adding or moving one changes all the data drawn
// after it, the benchmark inputs included.
tolva_testing::EngineDataSpec EngineBenchSpec(std::mt19937* rng) {
  tolva_testing::EngineDataSpec spec;
  spec.engine_id = kEngineBenchId;
  for (char c = 'a'; c <= 'z'; ++c) spec.tokens.emplace_back(1, c);
  for (std::string& pair : tolva_testing::DistinctRandomWords(rng, kEngineBenchPairs, 2, 2)) {
    spec.tokens.push_back(std::move(pair));
  }
  // The bounds are inclusive and fixed here, so the token list must already be complete: 26
  // letters and 300 pairs give indexes 0 to 325.
  std::uniform_int_distribution<size_t> token(0, spec.tokens.size() - 1);
  std::uniform_int_distribution<int> length(1, 3);
  std::uniform_int_distribution<int> cost(5, 120);
  for (size_t i = 0; i < kEngineBenchWords; ++i) {
    tolva_testing::EngineWord word;
    for (int n = length(*rng); n > 0; --n) word.tokens.push_back(spec.tokens[token(*rng)]);
    for (const std::string& t : word.tokens) {
      for (char c : t) word.word.push_back(static_cast<char>(std::toupper(c)));
    }
    // Different token sequences can spell the same letters: "a" with "b" and the single token "ab"
    // both give "AB". The index keeps them apart, as in "AB0" and "AB7", which matters because the
    // bigrams name words by their text.
    word.word += std::to_string(i);  // every word its own
    word.cost = static_cast<uint8_t>(cost(*rng));
    spec.words.push_back(std::move(word));
  }
  std::uniform_int_distribution<size_t> word(0, spec.words.size() - 1);
  // The set drops repeated pairs, so the loop runs until 3,000 distinct ones exist; with 9 million
  // possible pairs, repeats are rare.
  std::set<std::pair<size_t, size_t>> pairs;
  while (pairs.size() < kEngineBenchWords) pairs.emplace(word(*rng), word(*rng));
  for (const auto& [previous, next] : pairs) {
    spec.bigrams.push_back(
        {spec.words[previous].word, spec.words[next].word, static_cast<uint8_t>(cost(*rng))});
  }
  spec.decoder_setting = tolva_testing::SmallEngineDecoderSetting();
  spec.decoder_setting.set_max_multi_state_viterbi_candidates(5);
  spec.decoder_setting.set_use_bow_and_eow(true);
  return spec;
}

// The data is built on the first call and never deleted, so repeated runs of the benchmark
// function share one engine and the setup stays outside the timed loop.
EngineBenchData& EngineBench() {
  static EngineBenchData* bench = [] {
    auto* b = new EngineBenchData;
    std::mt19937 rng(106);
    const std::string folder = b->dir.Path("pair");
    CHECK(hmm::WriteAndEnrollEngineData(EngineBenchSpec(&rng), folder, kEngineBenchUser,
                                        &b->factory));
    b->engine = b->factory.CreateEngine(kEngineBenchId, kEngineBenchUser);
    CHECK(b->engine->initialized());
    for (size_t i = 0; i < kEngineBenchInputs; ++i) {
      b->inputs.push_back(
          tolva_testing::RandomWord(&rng, kEngineBenchChars, kEngineBenchChars));
    }
    return b;
  }();
  return *bench;
}

void BM_HmmEngineTransliterate(benchmark::State& state) {
  EngineBenchData& b = EngineBench();
  size_t next = 0;
  int64_t candidates = 0;
  for (auto _ : state) {
    const std::string& input = b.inputs[next++ % b.inputs.size()];
    // Clears the previous input, so that the end position of 8 checked below refers to this input
    // alone.
    b.engine->Reset();
    const int end = b.engine->Append({hmm::ScoredInput(input, 0, 0)}, hmm::STRING_INPUT);
    CHECK_EQ(end, static_cast<int>(kEngineBenchChars));
    CHECK(b.engine->FillCandidateList(hmm::HmmEngine::Range(0, end)));
    candidates += b.engine->GetCandidateCount();
  }
  // The rate is 8 characters times the iterations over the elapsed time, and the invert flag turns
  // it into time per character: 96us per iteration comes out as 12us.
  state.counters["per_char"] =
      benchmark::Counter(static_cast<double>(kEngineBenchChars),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["candidates"] =
      benchmark::Counter(static_cast<double>(candidates), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HmmEngineTransliterate);

}  // namespace
