// Translate on the tiny de-en package (testing/packages/tiny_translator_package), in
// sentences per second, for one sentence and for 32 at once. The baseline
// runs the package's transformer runner alone on the same sentences' ids,
// one batch of them padded to 16 positions: what the translator adds on top
// is pre-processing with sub-sentence splitting, tokenisation, batching,
// detokenisation and post-processing.
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/ascii.h"
#include "absl/strings/str_join.h"
#include "absl/strings/string_view.h"
#include "benchmark/benchmark.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/packages/tiny_translator_package.h"
#include "translating/offline/mobstore/file_handle.h"
#include "translating/offline/prepostprocessor/spm_processor.h"
#include "translating/offline/translator/api/translator.h"
#include "translating/offline/translator/base/mt_model.h"
#include "translating/offline/translator/hybrid/model_files.h"
#include "translating/offline/translator/hybrid/process_inference_params.h"
#include "translating/offline/translator/transformer/model.h"
#include "vantor/device/mt/embedded/batch.h"

namespace translating {
namespace offline {
namespace translator {
namespace {

struct TranslatorBench {
  tolva_testing::ScratchDir dir;
  tolva_testing::TinyTranslatorPackage package;
  std::unique_ptr<Translator> translator;
  std::vector<std::string> sentences;
};

// 32 sentences of four to seven words of the lexicon, capitalised as typed.
std::vector<std::string> BenchSentences() {
  const auto& lexicon = tolva_testing::TinyTranslatorLexicon();
  std::vector<std::string> sentences;
  for (int i = 0; i < 32; ++i) {
    std::vector<std::string> words;
    const int length = 4 + i % 4;
    for (int j = 0; j < length; ++j) words.push_back(lexicon[(i * 7 + j * 3) % lexicon.size()].first);
    words[0][0] = static_cast<char>(words[0][0] - 'a' + 'A');
    sentences.push_back(absl::StrJoin(words, " "));
  }
  return sentences;
}

TranslatorBench* GetTranslatorBench() {
  static TranslatorBench* bench = [] {
    auto* b = new TranslatorBench;
    tolva_testing::TinyTranslatorOptions options;
    options.batch_sizes = {1, 2, 4, 8, 16, 32};
    b->package = tolva_testing::WriteTinyTranslatorPackage(b->dir.Path("de_en"), options);
    auto translator = Translator::Create(b->package.model_spec, b->package.processor_spec,
                                         b->dir.Path("de_en"), "", 1);
    if (translator.ok()) b->translator = std::move(*translator);
    b->sentences = BenchSentences();
    return b;
  }();
  return bench;
}

void BM_Translate(benchmark::State& state) {
  TranslatorBench* bench = GetTranslatorBench();
  if (bench->translator == nullptr) {
    state.SkipWithError("could not create the translator");
    return;
  }
  const std::vector<absl::string_view> texts(bench->sentences.begin(),
                                             bench->sentences.begin() + state.range(0));
  for (auto _ : state) {
    auto results = bench->translator->Translate("de", "en", texts);
    if (!results.ok()) {
      state.SkipWithError(std::string(results.status().message()).c_str());
      return;
    }
    benchmark::DoNotOptimize(results);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Translate)->Arg(1)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_RunnerBaseline(benchmark::State& state) {
  TranslatorBench* bench = GetTranslatorBench();
  hybrid::HybridModelParams params = bench->package.model_spec.hybrid_model_params();
  hybrid::ProcessInferenceParams(params.mutable_inference_params());
  auto files = hybrid::OpenModelFiles(bench->dir.Path("de_en"), params);
  auto spm = prepostprocessor::SpmProcessor::Create(params.source_spm_params(),
                                                    bench->dir.Path("de_en"));
  if (!files.ok() || !spm.ok()) {
    state.SkipWithError("could not open the package");
    return;
  }
  auto model = transformer::Model::Create(*files, params);
  if (!model.ok()) {
    state.SkipWithError(std::string(model.status().message()).c_str());
    return;
  }
  const int count = static_cast<int>(state.range(0));
  vantor::device::mt::embedded::Batch batch(16, count, /*reverse=*/false, /*time_major=*/false);
  for (int i = 0; i < count; ++i) {
    // As pre-processing leaves it: lower-cased, a period added.
    auto encoded = (*spm)->Encode(absl::AsciiStrToLower(bench->sentences[i]) + " .");
    if (!encoded.ok() || !batch.AddSequence(encoded->pieces, encoded->ids)) {
      state.SkipWithError("could not fill the batch");
      return;
    }
  }
  for (auto _ : state) {
    std::vector<std::vector<vantor::device::mt::embedded::DecodedSequence>> results;
    const absl::Status status = (*model)->Run(batch, &results);
    if (!status.ok()) {
      state.SkipWithError(std::string(status.message()).c_str());
      return;
    }
    benchmark::DoNotOptimize(results);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RunnerBaseline)->Arg(1)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace translator
}  // namespace offline
}  // namespace translating
