// Sentences of 100 to 40,000 words through ParluxDecoder::Decode2 with a
// language model, reordering and the demo package's search settings. The
// search takes at most kMaxSearchWords words at a time, so the time per
// word stays flat however long the sentence; the rate counter is input
// words per second.
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "benchmark/benchmark.h"
#include "nlp/parlux/decoder/parlux_decoder.h"
#include "nlp/parlux/decoder_options.pb.h"
#include "testing/translator_data/live_test_lm.h"

namespace {

constexpr int kSourceWords = 200;
constexpr int kOptionsPerWord = 3;

std::string SourceWord(int i) { return absl::StrCat("s", i); }
std::string TargetWord(int i) { return absl::StrCat("t", i); }

// Unigrams of every target word and a random tenth of the bigrams.
const LiveTestLm& Lm() {
  static const LiveTestLm* lm = [] {
    std::mt19937 rng(5);
    std::vector<std::pair<std::string, uint64_t>> ngrams = {{"<s>", 10}, {"</s>", 10}};
    for (int i = 0; i < kSourceWords; ++i) ngrams.emplace_back(TargetWord(i), 20 + rng() % 50);
    for (int i = 0; i < kSourceWords; ++i) {
      for (int j = 0; j < kSourceWords; ++j) {
        if (rng() % 10 == 0) ngrams.emplace_back(TargetWord(i) + " " + TargetWord(j), 80 + rng() % 170);
      }
    }
    return new LiveTestLm(2, ngrams);
  }();
  return *lm;
}

void BM_Decode2(benchmark::State& state) {
  parlux::DecoderOptions message;
  message.set_src_lang(i18n::languages::ENGLISH);
  message.set_trg_lang(i18n::languages::SPANISH);
  parlux::DecoderModeOptions* mode = message.add_mode_options();
  mode->set_jump_width(2);
  mode->set_monotone_weight(-0.5f);
  mode->set_pt_weight(-5.0f);
  mode->set_ngram_order(2);
  for (float w : {1.0f, -1.0f, -5.0f}) mode->add_lm_weight(w);
  const std::string bytes = message.SerializeAsString();
  DecoderOptions options(absl::StrCat(bytes.size(), ":", bytes));
  options.offline_lm = &Lm().lm();
  const ParluxDecoder decoder(options);

  std::mt19937 rng(7);
  ParluxDecoder::PhraseTable phrases;
  for (int i = 0; i < kSourceWords; ++i) {
    for (int k = 0; k < kOptionsPerWord; ++k) {
      phrases[SourceWord(i)].insert({TargetWord(static_cast<int>(rng() % kSourceWords)),
                                     static_cast<float>(k + 1)});
    }
  }
  std::vector<std::string> text;
  for (int64_t i = 0; i < state.range(0); ++i) {
    text.push_back(SourceWord(static_cast<int>(rng() % kSourceWords)));
  }
  std::vector<std::pair<int, absl::string_view>> words;
  for (size_t i = 0; i < text.size(); ++i) words.emplace_back(static_cast<int>(i), text[i]);

  size_t entries = 0;
  for (auto _ : state) {
    const auto decoded = decoder.Decode2(words, phrases, false);
    if (!decoded.ok()) {
      state.SkipWithError("the sentence failed");
      return;
    }
    entries += decoded->size();
  }
  benchmark::DoNotOptimize(entries);
  state.counters["words"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Decode2)->Arg(100)->Arg(1000)->Arg(8000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
