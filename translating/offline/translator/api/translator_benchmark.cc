// Translate on the tiny de-en package (testing/packages/tiny_translator_package), in
// sentences per second, for one sentence and for 32 at once. The baseline
// runs the package's transformer runner alone on the same sentences' ids,
// one batch of them padded to 16 positions: what the translator adds on top
// is pre-processing with sub-sentence splitting, tokenisation, batching,
// detokenisation and post-processing.
//
// BM_SignPartingOnOrdinaryText: what reading words written against signs
// apart costs on ordinary text (tools/bench-texts: paragraphs with
// punctuation, most words unknown to the demo models; TOLVA_SOURCE_DIR names
// the tree) in a demo direction. Per text, the reading of its units with
// words parted (parted_us) beside the tokenizer's plain reading of them
// (plain_us), and the whole translation (translate_us), which reads each
// unit so once; `share` is the parted reading's extra over the translation.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "benchmark/benchmark.h"
#include "testing/fixtures/read_file.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/packages/demo_package/demo_package.h"
#include "testing/packages/demo_package/demo_translator.h"
#include "testing/packages/tiny_translator_package.h"
#include "translating/offline/mobstore/file_handle.h"
#include "translating/offline/prepostprocessor/parted_reading.h"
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

// The ordinary texts and the demo direction each is read in.
struct OrdinaryText {
  tolva_testing::DemoEntries entries;
  const char* source;
  const char* target;
  const char* file;  // in tools/bench-texts
};
constexpr OrdinaryText kOrdinaryTexts[] = {
    {tolva_testing::DemoPackageEntries, "de", "en", "de.txt"},
    {tolva_testing::DemoPackageEntries, "en", "de", "en.txt"},
    {tolva_testing::RuEnPackageEntries, "ru", "en", "ru.txt"},
    {tolva_testing::JaEnPackageEntries, "ja", "en", "ja-2000.txt"},
    {tolva_testing::ZhEnPackageEntries, "zh", "en", "zh.txt"},
};

void BM_SignPartingOnOrdinaryText(benchmark::State& state) {
  const OrdinaryText& ordinary = kOrdinaryTexts[state.range(0)];
  state.SetLabel(absl::StrCat(ordinary.source, "->", ordinary.target, " ", ordinary.file));
  const char* root = std::getenv("TOLVA_SOURCE_DIR");
  const std::string text =
      root == nullptr ? ""
                      : ReadFileBytes(absl::StrCat(root, "/tools/bench-texts/", ordinary.file));
  if (text.empty()) {
    state.SkipWithError("no text: TOLVA_SOURCE_DIR names the source tree");
    return;
  }
  tolva_testing::ScratchDir dir;
  absl::StatusOr<tolva_testing::ZipEntries> entries = ordinary.entries();
  if (!entries.ok()) {
    state.SkipWithError(std::string(entries.status().message()).c_str());
    return;
  }
  absl::StatusOr<tolva_testing::DemoDirection> direction = tolva_testing::MakeDemoTranslator(
      dir, *entries, ordinary.source, ordinary.target);
  if (!direction.ok()) {
    state.SkipWithError(std::string(direction.status().message()).c_str());
    return;
  }
  auto spm = prepostprocessor::SpmProcessor::Create(
      direction->spec.hybrid_model_params().source_spm_params(), direction->model_dir);
  absl::StatusOr<base::TranslationResult> preprocessed =
      direction->translator->PreprocessAndTokenize(ordinary.source, ordinary.target, text);
  if (!spm.ok() || !preprocessed.ok()) {
    state.SkipWithError("could not read the text");
    return;
  }
  // The units as the encoder gets them: their words joined by single spaces.
  std::vector<std::string> units;
  for (const base::TranslateInstance& instance : preprocessed->instances) {
    units.push_back(absl::StrJoin(absl::StrSplit(instance.raw_query, absl::ByAnyChar(" \n\t"),
                                                 absl::SkipEmpty()),
                                  " "));
  }
  const std::vector<absl::string_view> texts = {text};
  absl::Duration plain, parted, translate;
  std::vector<int> cuts;
  for (auto _ : state) {
    const absl::Time start = absl::Now();
    for (const std::string& unit : units) benchmark::DoNotOptimize((*spm)->Encode(unit));
    const absl::Time middle = absl::Now();
    for (const std::string& unit : units) {
      benchmark::DoNotOptimize(prepostprocessor::EncodeWithSignsParted(**spm, unit, &cuts));
    }
    const absl::Time end = absl::Now();
    benchmark::DoNotOptimize(
        direction->translator->Translate(ordinary.source, ordinary.target, texts));
    translate += absl::Now() - end;
    plain += middle - start;
    parted += end - middle;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["plain_us"] = absl::ToDoubleMicroseconds(plain) / iterations;
  state.counters["parted_us"] = absl::ToDoubleMicroseconds(parted) / iterations;
  state.counters["translate_us"] = absl::ToDoubleMicroseconds(translate) / iterations;
  state.counters["share"] =
      translate > absl::ZeroDuration() ? absl::FDivDuration(parted - plain, translate) : 0.0;
}
BENCHMARK(BM_SignPartingOnOrdinaryText)
    ->DenseRange(0, sizeof(kOrdinaryTexts) / sizeof(kOrdinaryTexts[0]) - 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace translator
}  // namespace offline
}  // namespace translating
