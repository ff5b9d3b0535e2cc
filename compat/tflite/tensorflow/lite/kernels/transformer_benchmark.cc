// A transformer of the usual translation size (d 512, 8 heads, 6 + 6
// layers, feed-forward 2048, vocabulary 8000) through the interpreter on one
// thread: the encoder over a 20-token source, and one decoder step (the
// time per decoded token, averaged over the sentence's steps, with the
// runner's copy of the written cache slot). tools/bench-transformer runs
// it alternately with the same architecture in PyTorch.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/kernels/internal/gemm.h"
#include "tensorflow/lite/kernels/register.h"
#include "tensorflow/lite/model.h"
#include "testing/inference/transformer_benchmark_graphs.h"

namespace tflite {
namespace {

const tolva_testing::TransformerBenchShape kShape;

// Keeps a model together with what it depends on. The model reads from bytes and the interpreter
// reads from the model, so the member order matters: destruction runs in reverse, with the
// interpreter first and the buffer last.
struct Loaded {
  std::string bytes;
  std::unique_ptr<FlatBufferModel> model;
  std::unique_ptr<Interpreter> interpreter;
};

std::unique_ptr<Loaded> Load(std::string bytes) {
  auto loaded = std::make_unique<Loaded>();
  // The bytes move to their final place before the model is built, since the model keeps pointing
  // into this buffer instead of copying it.
  loaded->bytes = std::move(bytes);
  loaded->model = FlatBufferModel::BuildFromBuffer(loaded->bytes.data(), loaded->bytes.size());
  if (loaded->model == nullptr) return nullptr;
  ops::builtin::BuiltinOpResolver resolver;
  InterpreterBuilder(*loaded->model, resolver)(&loaded->interpreter);
  if (loaded->interpreter == nullptr) return nullptr;
  loaded->interpreter->SetNumThreads(1);
  // Tensor buffers exist only after this succeeds, so callers can write inputs as soon as they get
  // a non-null result.
  if (loaded->interpreter->AllocateTensors() != kTfLiteOk) return nullptr;
  return loaded;
}

// Loads on the first call and keeps the result for the rest of the process, so repeated benchmark
// runs do not pay for loading. A failed load is kept as null and is not tried again.
Loaded* Encoder() {
  static Loaded* encoder = Load(tolva_testing::TransformerBenchEncoderModel(kShape, 1)).release();
  return encoder;
}

Loaded* DecoderStep() {
  static Loaded* step = Load(tolva_testing::TransformerBenchDecoderStepModel(kShape, 2)).release();
  return step;
}

void SetSource(Interpreter* encoder) {
  int32_t* ids = encoder->typed_tensor<int32_t>(encoder->signature_inputs("encode").at("ids"));
  // A fixed spread of token ids, the same on every run: 11, 408, 805 and so on, with the remainder
  // keeping them inside the vocabulary.
  for (int i = 0; i < kShape.source; ++i) ids[i] = (i * 397 + 11) % kShape.vocab;
}

void BM_TransformerEncode(benchmark::State& state) {
  Loaded* encoder = Encoder();
  if (encoder == nullptr) {
    state.SkipWithError("the encoder does not load");
    return;
  }
  SetSource(encoder->interpreter.get());
  for (auto _ : state) {
    if (encoder->interpreter->Invoke() != kTfLiteOk) state.SkipWithError("encode failed");
  }
  // Labels the result with the instruction set gemm selected, as times from different ones are not
  // comparable.
  state.SetLabel(gemm::IsaName(gemm::SelectedIsa()));
}

void BM_TransformerDecodeStep(benchmark::State& state) {
  Loaded* encoder = Encoder();
  Loaded* step = DecoderStep();
  if (encoder == nullptr || step == nullptr) {
    state.SkipWithError("the graphs do not load");
    return;
  }
  Interpreter* enc = encoder->interpreter.get();
  Interpreter* dec = step->interpreter.get();
  SetSource(enc);
  enc->Invoke();
  const auto& in = dec->signature_inputs("decode_step");
  const auto& out = dec->signature_outputs("decode_step");
  // Hands the encoder's outputs to the decoder once, outside the timed loop. They are matched by
  // name, so each encoder output needs a decoder input of the same name and at least the same byte
  // size.
  for (const auto& [name, index] : enc->signature_outputs("encode")) {
    const TfLiteTensor* from = enc->tensor(index);
    std::memcpy(dec->tensor(in.at(name))->data.raw, from->data.raw, from->bytes);
  }
  const int head_dim = kShape.model_dim / kShape.heads;
  float* mask = dec->typed_tensor<float>(in.at("mask"));
  int t = 0, token = 1;
  for (auto _ : state) {
    dec->typed_tensor<int32_t>(in.at("id"))[0] = token;
    dec->typed_tensor<int32_t>(in.at("step"))[0] = t;
    int32_t* starts = dec->typed_tensor<int32_t>(in.at("starts"));
    starts[0] = 0;
    // Only the middle start moves with the step, in line with the cache layout of heads, then
    // steps, then head_dim that the copy below relies on.
    starts[1] = t;
    starts[2] = 0;
    // Slots 0 to t get 0 and later ones -1e9; at t = 2 the first three are open. It is rewritten
    // every step because t wraps to 0 while the cache still holds the previous sentence's slots.
    for (int s = 0; s < kShape.max_steps; ++s) mask[s] = s <= t ? 0.0f : -1e9f;
    if (dec->Invoke() != kTfLiteOk) state.SkipWithError("step failed");
    // Keep the written slot of each cache, as the runner does.
    for (int layer = 0; layer < kShape.decoder_layers; ++layer) {
      for (const char* kind : {"k_", "v_"}) {
        const std::string name = kind + std::to_string(layer);
        float* cache = dec->typed_tensor<float>(in.at(name));
        const float* written = dec->typed_tensor<float>(out.at(name));
        for (int h = 0; h < kShape.heads; ++h) {
          // Start of row t within head h: with a head_dim of 64, head 1 at step 3 begins at
          // (max_steps + 3) * 64. One row per head is copied, not the whole cache.
          const int64_t offset = (int64_t{h} * kShape.max_steps + t) * head_dim;
          std::memcpy(cache + offset, written + offset, head_dim * sizeof(float));
        }
      }
    }
    // The next token is made up rather than taken from the output, so choosing a token is not part
    // of the time: 1 leads to 38, then 1185.
    token = (token * 31 + 7) % kShape.vocab;
    // Starts over after as many steps as the source has tokens, so the mean covers all positions
    // of a sentence. That count must not exceed max_steps, or the copy would leave its head's
    // rows.
    t = t + 1 == kShape.source ? 0 : t + 1;
  }
}

BENCHMARK(BM_TransformerEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformerDecodeStep)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tflite
