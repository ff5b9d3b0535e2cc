// One sentence through the embedded-model runner, as the translator runs
// it (encoder sessions, then decoder sessions with the beam search, all
// executed on the scheduler), beside the transformer runner on the de_en
// demo package's sentence of the same length ("La maison est petite." and
// "Das Haus ist klein.", both five pieces and the end). The generated
// models are the demo packages', so the ratio measures the runners'
// overheads rather than the arithmetic.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/match.h"
#include "benchmark/benchmark.h"
#include "testing/packages/demo_package/demo_package.h"
#include "translating/offline/prepostprocessor/spm_processor.h"
#include "translating/offline/prepostprocessor/wpm_processor.h"
#include "translating/offline/translator/transformer/model.h"
#include "translating/offline/translator/vnmtv2/model.h"
#include "translating/offline/translator/vnmtv2/tflite_driver_register.h"
#include "vantor/device/inference/scheduling/scheduler.h"

namespace translating::offline::translator::vnmtv2 {
namespace {

namespace embedded = vantor::device::mt::embedded;

// The files of one model directory of a package, keyed by their names in it.
embedded::FileHandleMap ModelFiles(const tolva_testing::ZipEntries& entries,
                                   const std::string& model_dir) {
  embedded::FileHandleMap files;
  for (const tolva_testing::ZipEntry& entry : entries) {
    if (!absl::StartsWith(entry.name, model_dir + "/") || absl::EndsWith(entry.name, "/")) {
      continue;
    }
    files[entry.name.substr(model_dir.size() + 1)] =
        std::make_shared<embedded::MemoryFileHandle>(entry.data);
  }
  return files;
}

embedded::TranslationModelSpec Spec(const embedded::FileHandleMap& files) {
  const embedded::FileHandle& file = *files.at("translation_model.pb");
  embedded::TranslationModelSpec spec;
  spec.ParseFromArray(file.data(), static_cast<int>(file.length()));
  return spec;
}

struct Runner {
  std::unique_ptr<base::MTModel> model;
  embedded::Batch batch{1, 1, false, false};
};

std::unique_ptr<Runner> EmbeddedRunner() {
  RegisterTfliteDriver(1);
  absl::StatusOr<tolva_testing::ZipEntries> entries = tolva_testing::EnFrPackageEntries();
  if (!entries.ok()) return nullptr;
  const embedded::FileHandleMap files = ModelFiles(*entries, tolva_testing::kDemoFrEnModelDir);
  const embedded::TranslationModelSpec spec = Spec(files);
  prepostprocessor::WpmProcessor wpm;
  std::vector<int32_t> ids;
  if (!wpm.Load(spec.model_params().source_wpm_params(), files).ok() ||
      !wpm.ConvertTokensToSequence({"La", "maison", "est", "petite", "."}, &ids, nullptr).ok()) {
    return nullptr;
  }
  auto runner = std::make_unique<Runner>();
  absl::StatusOr<std::unique_ptr<base::MTModel>> model =
      Model::Create(std::make_shared<vantor::device::inference::Scheduler>(), spec, files);
  if (!model.ok()) return nullptr;
  runner->model = std::move(*model);
  runner->batch = embedded::Batch(spec.model_params().max_sequence_length(), 1,
                                  !spec.model_params().keep_source_order(), /*time_major=*/true);
  if (!runner->batch.AddSequence(std::vector<std::string>(ids.size(), "w"),
                                 std::vector<int>(ids.begin(), ids.end()))) {
    return nullptr;
  }
  return runner;
}

std::unique_ptr<Runner> TransformerRunner() {
  absl::StatusOr<tolva_testing::ZipEntries> entries = tolva_testing::DemoPackageEntries();
  if (!entries.ok()) return nullptr;
  const embedded::FileHandleMap files = ModelFiles(*entries, tolva_testing::kDemoModelDir);
  const embedded::TranslationModelSpec spec = Spec(files);
  const hybrid::HybridModelParams& params = spec.hybrid_model_params();
  absl::StatusOr<std::unique_ptr<prepostprocessor::SpmProcessor>> spm =
      prepostprocessor::SpmProcessor::Create(params.source_spm_params(),
                                             files.at(params.source_spm_params().model_file()));
  if (!spm.ok()) return nullptr;
  absl::StatusOr<prepostprocessor::EncodeOutput> encoded = (*spm)->Encode("Das Haus ist klein.");
  if (!encoded.ok()) return nullptr;
  auto runner = std::make_unique<Runner>();
  absl::StatusOr<std::unique_ptr<base::MTModel>> model =
      transformer::Model::Create(files, params);
  if (!model.ok()) return nullptr;
  runner->model = std::move(*model);
  // Dynamic sizes: the batch is as long as the sentence.
  const std::vector<int> ids(encoded->ids.begin(), encoded->ids.end());
  runner->batch = embedded::Batch(static_cast<int>(ids.size()), 1, false, false);
  if (!runner->batch.AddSequence(encoded->pieces, ids)) return nullptr;
  return runner;
}

void RunSentence(benchmark::State& state, std::unique_ptr<Runner> runner) {
  if (runner == nullptr) {
    state.SkipWithError("the runner did not load");
    return;
  }
  std::vector<std::vector<embedded::DecodedSequence>> results;
  for (auto _ : state) {
    results.clear();
    if (!runner->model->Run(runner->batch, &results).ok() || results.size() != 1 ||
        results[0].empty()) {
      state.SkipWithError("the runner failed");
      return;
    }
    benchmark::DoNotOptimize(results);
  }
  state.counters["target_ids"] = static_cast<double>(results[0][0].ids.size());
}

void BM_EmbeddedModelRunOneSentence(benchmark::State& state) {
  RunSentence(state, EmbeddedRunner());
}
BENCHMARK(BM_EmbeddedModelRunOneSentence);

void BM_TransformerModelRunOneSentence(benchmark::State& state) {
  RunSentence(state, TransformerRunner());
}
BENCHMARK(BM_TransformerModelRunOneSentence);

}  // namespace
}  // namespace translating::offline::translator::vnmtv2
