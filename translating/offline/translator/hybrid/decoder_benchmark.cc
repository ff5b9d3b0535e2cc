// One step of the hybrid decoder as a search runs it: the step graph over
// 16 hypotheses (4 sources of 32 tokens, 4 hypotheses each) at width 512,
// then the reordering of its states by the hypotheses' parents. The step
// alone is the baseline the reordering adds to.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "tensorflow/lite/external_cpu_backend_context.h"
#include "tensorflow/lite/interpreter.h"
#include "testing/inference/tflite_translation_graphs.h"
#include "translating/offline/translator/hybrid/decoder.h"

namespace translating::offline::translator::hybrid {
namespace {

using vantor::device::mt::embedded::MemoryFileHandle;

constexpr int kBenchBatch = 4;
constexpr int kBenchHyps = 4;
constexpr int kBenchLength = 32;
constexpr int kBenchWidth = 512;
constexpr int kBenchVocab = 8192;

struct BenchmarkDecoder {
  tflite::ExternalCpuBackendContext context;
  std::unique_ptr<Decoder> decoder;
};

// A decoder shaped and allocated for the benchmark's batch, its step graph
// run once; null on failure.
std::unique_ptr<BenchmarkDecoder> MakeBenchmarkDecoder() {
  const auto weights =
      tolva_testing::HybridWeights::Random({kBenchVocab, kBenchWidth, kBenchWidth}, 1);
  vantor::device::mt::embedded::FileHandleMap files;
  files["init"] =
      std::make_shared<MemoryFileHandle>(tolva_testing::HybridDecoderInitModel(weights, {}));
  files["step"] =
      std::make_shared<MemoryFileHandle>(tolva_testing::HybridDecoderStepModel(weights, {}));
  HybridModelParams params;
  (*params.mutable_model_files())["decoder_init_0"] = "init";
  (*params.mutable_model_files())["decoder_step_0"] = "step";
  auto bench = std::make_unique<BenchmarkDecoder>();
  auto decoder = Decoder::Create(files, params, &bench->context);
  if (!decoder.ok()) return nullptr;
  bench->decoder = std::move(*decoder);
  if (!bench->decoder->ResizeAndAllocateTensors(kBenchBatch, kBenchHyps, kBenchLength).ok() ||
      !bench->decoder->ResetStates().ok() ||
      bench->decoder->step_interpreter()->Invoke() != kTfLiteOk) {
    return nullptr;
  }
  return bench;
}

// Hypotheses continue their neighbours, as a search that keeps two good
// parents per source does.
std::vector<int> BenchmarkParents() {
  std::vector<int> parents(kBenchBatch * kBenchHyps);
  for (int j = 0; j < static_cast<int>(parents.size()); ++j) parents[j] = (j / 2) * 2;
  return parents;
}

void BM_HybridDecoderStep(benchmark::State& state) {
  std::unique_ptr<BenchmarkDecoder> bench = MakeBenchmarkDecoder();
  if (bench == nullptr) {
    state.SkipWithError("set-up failed");
    return;
  }
  const std::vector<int> parents = BenchmarkParents();
  tflite::Interpreter* step = bench->decoder->step_interpreter();
  for (auto _ : state) {
    if (step->Invoke() != kTfLiteOk || !bench->decoder->ShuffleAndCopyStates(parents).ok()) {
      state.SkipWithError("step failed");
      break;
    }
  }
}
BENCHMARK(BM_HybridDecoderStep)->Unit(benchmark::kMicrosecond);

void BM_HybridDecoderInvokeOnly(benchmark::State& state) {
  std::unique_ptr<BenchmarkDecoder> bench = MakeBenchmarkDecoder();
  if (bench == nullptr) {
    state.SkipWithError("set-up failed");
    return;
  }
  tflite::Interpreter* step = bench->decoder->step_interpreter();
  for (auto _ : state) {
    if (step->Invoke() != kTfLiteOk) {
      state.SkipWithError("step failed");
      break;
    }
  }
}
BENCHMARK(BM_HybridDecoderInvokeOnly)->Unit(benchmark::kMicrosecond);

void BM_HybridDecoderShuffleOnly(benchmark::State& state) {
  std::unique_ptr<BenchmarkDecoder> bench = MakeBenchmarkDecoder();
  if (bench == nullptr) {
    state.SkipWithError("set-up failed");
    return;
  }
  const std::vector<int> parents = BenchmarkParents();
  for (auto _ : state) {
    if (!bench->decoder->ShuffleAndCopyStates(parents).ok()) {
      state.SkipWithError("shuffle failed");
      break;
    }
  }
}
BENCHMARK(BM_HybridDecoderShuffleOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace translating::offline::translator::hybrid
