// One decoding step of the transformer runner as Model::Run drives it: the
// "decode_step" graph for B 4 rows with d 256, V 8192, S 32 source
// positions and T 32 cache slots, then the copy of the step's cache slot
// from the outputs back to the inputs. The baseline is the same step's
// matrix products done directly with Eigen on one thread.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "tensorflow/lite/external_cpu_backend_context.h"
#include "tensorflow/lite/interpreter.h"
#include "testing/inference/decode_step_gemms.h"
#include "testing/inference/tflite_translation_graphs.h"
#include "translating/offline/translator/transformer/decoder.h"

namespace translating::offline::translator::transformer {
namespace {

using vantor::device::mt::embedded::MemoryFileHandle;

constexpr tolva_testing::DecodeStepShape kStepShape = {/*batch=*/4,   /*dim=*/256,
                                                      /*vocab=*/8192, /*source=*/32,
                                                      /*steps=*/32,   /*layers=*/1};

struct StepBenchmarkDecoder {
  tflite::ExternalCpuBackendContext context;
  std::unique_ptr<Decoder> decoder;
};

// A decoder shaped and allocated for the benchmark's batch, its caches
// zeroed; null on failure.
std::unique_ptr<StepBenchmarkDecoder> MakeStepBenchmarkDecoder() {
  const auto weights = tolva_testing::TransformerWeights::Random(
      {kStepShape.vocab, kStepShape.dim, kStepShape.layers}, 1);
  vantor::device::mt::embedded::FileHandleMap files;
  files["step"] =
      std::make_shared<MemoryFileHandle>(tolva_testing::TransformerDecodeStepModel(weights));
  hybrid::HybridModelParams params;
  (*params.mutable_model_files())["decode_step"] = "step";
  params.mutable_decoder_params()->mutable_beam_search_params()->set_num_hyps_per_beam(1);
  auto bench = std::make_unique<StepBenchmarkDecoder>();
  auto decoder = Decoder::Create(files, params, &bench->context);
  if (!decoder.ok()) return nullptr;
  bench->decoder = std::move(*decoder);
  if (!bench->decoder->ResizeAndAllocateTensors(kStepShape.batch, kStepShape.source,
                                                kStepShape.steps)
           .ok() ||
      !bench->decoder->ResetStates().ok()) {
    return nullptr;
  }
  return bench;
}

// Feeds step t's ids and index, as the decoder's loop does.
bool FeedStep(tflite::Interpreter* step, int t) {
  const auto& inputs = step->signature_inputs("decode_step");
  int32_t* ids = step->typed_tensor<int32_t>(inputs.at("inputs"));
  int32_t* time_step = step->typed_tensor<int32_t>(inputs.at("time_step"));
  if (ids == nullptr || time_step == nullptr) return false;
  for (int b = 0; b < kStepShape.batch; ++b) ids[b] = (t * 7 + b) % kStepShape.vocab;
  time_step[0] = t;
  return true;
}

void BM_TransformerDecodeStep(benchmark::State& state) {
  std::unique_ptr<StepBenchmarkDecoder> bench = MakeStepBenchmarkDecoder();
  if (bench == nullptr) {
    state.SkipWithError("set-up failed");
    return;
  }
  tflite::Interpreter* step = bench->decoder->step_interpreter();
  int t = 0;
  for (auto _ : state) {
    if (!FeedStep(step, t) || step->Invoke() != kTfLiteOk ||
        !bench->decoder->CopyStates(t).ok()) {
      state.SkipWithError("step failed");
      break;
    }
    t = (t + 1) % kStepShape.steps;
  }
}
BENCHMARK(BM_TransformerDecodeStep)->Unit(benchmark::kMicrosecond);

void BM_TransformerDecodeStepCopyStatesOnly(benchmark::State& state) {
  std::unique_ptr<StepBenchmarkDecoder> bench = MakeStepBenchmarkDecoder();
  if (bench == nullptr || !FeedStep(bench->decoder->step_interpreter(), 0) ||
      bench->decoder->step_interpreter()->Invoke() != kTfLiteOk) {
    state.SkipWithError("set-up failed");
    return;
  }
  int t = 0;
  for (auto _ : state) {
    if (!bench->decoder->CopyStates(t).ok()) {
      state.SkipWithError("copy failed");
      break;
    }
    t = (t + 1) % kStepShape.steps;
  }
}
BENCHMARK(BM_TransformerDecodeStepCopyStatesOnly)->Unit(benchmark::kMicrosecond);

void BM_TransformerDecodeStepEigenGemms(benchmark::State& state) {
  tolva_testing::DecodeStepGemms gemms(kStepShape);
  for (auto _ : state) gemms.Run(tolva_testing::PlainEigenGemm);
}
BENCHMARK(BM_TransformerDecodeStepEigenGemms)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace translating::offline::translator::transformer
