// One sentence through the phrase decoder with the three offline features
// (phrase cost, language model, distortion): Reset, Decode and Traceback on
// 5, 10 and 20 words with 5 one-word options each, default search settings.
// The rate counter is hypotheses made by expansion per second.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "nlp/kestrin/mobile/offline_feature_functions.h"
#include "nlp/kestrin/mt/chart.h"
#include "nlp/kestrin/mt/decoder.h"
#include "nlp/kestrin/mt/ff_spec_extensions.pb.h"
#include "testing/translator_data/live_test_lm.h"
#include "testing/translator_data/phrase_tablet_builder.h"

namespace kestrin_mt {
namespace {

constexpr int kOptionsPerWord = 5;
constexpr int kTargetWords = 40;

std::string TargetWord(int i) { return "t" + std::to_string(i); }

// Unigrams of every target word and the sentence marks, and a random third
// of the bigrams.
const LiveTestLm& Lm() {
  // Built on the first call and kept for the life of the process, so the handle that Spec passes
  // on stays valid for every decoder made here. The fixed seed gives the same model in each run;
  // adding or removing a draw changes all the values drawn after it.
  static const LiveTestLm* lm = [] {
    std::mt19937 rng(11);
    std::vector<std::pair<std::string, uint64_t>> ngrams = {{"<s>", 10}, {"</s>", 10}};
    // Values run from 20 to 69 for single target words, 80 to 249 for pairs of them, and 100 to
    // 199 for pairs with a sentence mark.
    for (int i = 0; i < kTargetWords; ++i) ngrams.emplace_back(TargetWord(i), 20 + rng() % 50);
    for (int i = 0; i < kTargetWords; ++i) {
      for (int j = 0; j < kTargetWords; ++j) {
        if (rng() % 3 == 0) ngrams.emplace_back(TargetWord(i) + " " + TargetWord(j), 80 + rng() % 170);
      }
      if (rng() % 2 == 0) ngrams.emplace_back("<s> " + TargetWord(i), 100 + rng() % 100);
      if (rng() % 2 == 0) ngrams.emplace_back(TargetWord(i) + " </s>", 100 + rng() % 100);
    }
    return new LiveTestLm(2, ngrams);
  }();
  return *lm;
}

FF Feature(const std::string& name, std::vector<double> weights) {
  FF ff;
  ff.set_name(name);
  for (double w : weights) ff.add_weights(w);
  return ff;
}

// Both the chart's tablet and the decoder's config take this list, which keeps their features and
// weights in step.
std::vector<FF> Features() {
  return {Feature("OFFLINE_PHRASE", {1}), Feature("OFFLINE_LM", {0.1, -0.5, -5}),
          Feature("OFFLINE_DISTORTION", {-0.3})};
}

// Each feature appears twice: declared in the feature specification, where the language model also
// gets its handle, and weighted in the config. The same label goes on the model's entry and on the
// decoder's config.
DecoderSpec Spec() {
  DecoderSpec spec;
  const std::string label = tolva_testing::TabletConfig().label();
  spec.mutable_ff_spec()->add_ff()->set_name("OFFLINE_PHRASE");
  FFSpec_FF* lm = spec.mutable_ff_spec()->add_ff();
  lm->set_name("OFFLINE_LM");
  FFSpec_FF_Config* lm_config = lm->add_config();
  lm_config->set_label(label);
  lm_config->MutableExtension(ff_offline_lm_spec)->set_lm_pointer(Lm().HandleBytes());
  spec.mutable_ff_spec()->add_ff()->set_name("OFFLINE_DISTORTION");
  DecoderSpec_Config* config = spec.add_config();
  config->set_label(label);
  config->set_single_best_decoding_only(true);
  for (const FF& ff : Features()) *config->add_ffs() = ff;
  return spec;
}

std::unique_ptr<Chart> SentenceChart(int words) {
  // Seeded by the length, so a given sentence length always gets the same options and its timings
  // compare between runs.
  std::mt19937 rng(static_cast<uint32_t>(words));
  std::uniform_real_distribution<double> cost(-3.0, 0.0);
  std::vector<std::string> source;
  std::vector<tolva_testing::TabletOption> options;
  for (int w = 0; w < words; ++w) {
    source.push_back("s" + std::to_string(w));
    for (int k = 0; k < kOptionsPerWord; ++k) {
      const double c = cost(rng);
      // The drawn cost serves both as the option's own score and as its phrase feature value.
      // Target words are drawn with repetition, so a source word may get the same translation
      // twice at different costs.
      options.push_back({source.back(), TargetWord(static_cast<int>(rng() % kTargetWords)),
                         static_cast<float>(c), TrgPhrasePB::NOT_FILTERED, {c}});
    }
  }
  auto chart = std::make_unique<Chart>(ChartSpec());
  if (!chart->Reset(tolva_testing::MakePhraseTablet(source, options, {}, Features())).ok()) {
    return nullptr;
  }
  return chart;
}

void BM_DecodeSentence(benchmark::State& state) {
  // Chart and decoder are built before the loop, which keeps their set-up out of the measured
  // time.
  const std::unique_ptr<Chart> chart = SentenceChart(static_cast<int>(state.range(0)));
  if (chart == nullptr) {
    state.SkipWithError("chart not built");
    return;
  }
  Decoder decoder(Spec());
  kestrin_nlp::Census census;
  size_t steps = 0;
  for (auto _ : state) {
    decoder.Reset(*chart, &census);
    if (!decoder.Decode().ok()) {
      state.SkipWithError("the sentence failed the search");
      return;
    }
    steps += decoder.Traceback().size();
  }
  benchmark::DoNotOptimize(steps);
  // Every iteration adds to the one census, so its sum covers the whole run; kIsRate then divides
  // it by the elapsed time.
  state.counters["hyps"] = benchmark::Counter(
      static_cast<double>(census.Get<uint64_t>("Decoder/NumHypsBeforePruning").sum),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeSentence)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrin_mt
