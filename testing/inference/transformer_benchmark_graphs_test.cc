/*
 * Runs small versions of both graphs in the interpreter and checks that they fit together. The
 * encoder's outputs are copied by name into the step's inputs, the step runs once at position 2
 * over empty caches, and the test then looks at the probabilities and at which cache slots
 * changed. Graph holds the bytes, model and interpreter of one side together.
 */
#include "testing/inference/transformer_benchmark_graphs.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/kernels/register.h"
#include "tensorflow/lite/model.h"

namespace tolva_testing {
namespace {

// The model reads the buffer in place and the interpreter refers to the model. Members are
// destroyed in reverse order, so the bytes must stay declared first and the interpreter last.
struct Graph {
  std::string bytes;
  std::unique_ptr<tflite::FlatBufferModel> model;
  std::unique_ptr<tflite::Interpreter> interpreter;

  explicit Graph(std::string b) : bytes(std::move(b)) {
    model = tflite::FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size());
    tflite::ops::builtin::BuiltinOpResolver resolver;
    // If the model cannot be read, the interpreter stays null and the test's assertions report it.
    if (model != nullptr) tflite::InterpreterBuilder(*model, resolver)(&interpreter);
  }
};

// A small shape of the same graphs: the encoder's keys and values feed the
// step, which writes only its own cache slot and gives a distribution.
TEST(TransformerBenchmarkGraphsTest, EncoderFeedsAStepThatWritesOneSlot) {
  TransformerBenchShape shape;
  shape.vocab = 50;
  shape.model_dim = 16;
  shape.heads = 2;
  shape.encoder_layers = 2;
  shape.decoder_layers = 2;
  shape.ffn_dim = 32;
  shape.source = 5;
  shape.max_steps = 4;
  Graph encoder(TransformerBenchEncoderModel(shape, 1));
  Graph step(TransformerBenchDecoderStepModel(shape, 2));
  ASSERT_NE(encoder.interpreter, nullptr);
  ASSERT_NE(step.interpreter, nullptr);
  tflite::Interpreter* enc = encoder.interpreter.get();
  tflite::Interpreter* dec = step.interpreter.get();
  ASSERT_EQ(enc->AllocateTensors(), kTfLiteOk);
  ASSERT_EQ(dec->AllocateTensors(), kTfLiteOk);
  int32_t* ids = enc->typed_tensor<int32_t>(enc->signature_inputs("encode").at("ids"));
  // Gives 0, 7, 14, 21 and 28, all below the vocabulary of 50 as the embedding lookup needs.
  for (int i = 0; i < shape.source; ++i) ids[i] = i * 7;
  ASSERT_EQ(enc->Invoke(), kTfLiteOk);
  const auto& in = dec->signature_inputs("decode_step");
  const auto& out = dec->signature_outputs("decode_step");
  // Two decoder layers with a key and a value each.
  ASSERT_EQ(enc->signature_outputs("encode").size(), 4u);
  for (const auto& [name, index] : enc->signature_outputs("encode")) {
    const TfLiteTensor* from = enc->tensor(index);
    TfLiteTensor* to = dec->tensor(in.at(name));
    // Equal sizes make the raw copy fit: 2 heads * 5 positions * 8 floats * 4 bytes = 320 bytes.
    ASSERT_EQ(from->bytes, to->bytes) << name;
    std::memcpy(to->data.raw, from->data.raw, from->bytes);
  }
  const int time_step = 2;
  dec->typed_tensor<int32_t>(in.at("id"))[0] = 3;
  dec->typed_tensor<int32_t>(in.at("step"))[0] = time_step;
  int32_t* starts = dec->typed_tensor<int32_t>(in.at("starts"));
  starts[0] = 0;
  starts[1] = time_step;
  starts[2] = 0;
  float* mask = dec->typed_tensor<float>(in.at("mask"));
  // Slots 0 to 2 stay visible and slot 3 is hidden.
  for (int s = 0; s < shape.max_steps; ++s) mask[s] = s <= time_step ? 0.0f : -1e9f;
  // Starting from zeros means that a nonzero value in an output cache can only come from this
  // step's write.
  for (const char* cache : {"k_0", "v_0", "k_1", "v_1"}) {
    TfLiteTensor* t = dec->tensor(in.at(cache));
    std::memset(t->data.raw, 0, t->bytes);
  }
  ASSERT_EQ(dec->Invoke(), kTfLiteOk);

  const TfLiteTensor* log_probs = dec->tensor(out.at("log_probs"));
  ASSERT_EQ(log_probs->bytes, shape.vocab * sizeof(float));
  double total = 0;
  for (int v = 0; v < shape.vocab; ++v) total += std::exp(log_probs->data.f[v]);
  // Exponentials of log probabilities over the whole vocabulary must sum to 1; the tolerance
  // covers float rounding.
  EXPECT_NEAR(total, 1.0, 1e-4);
  const int head_dim = shape.model_dim / shape.heads;
  for (const char* cache : {"k_0", "v_1"}) {
    const float* written = dec->typed_tensor<float>(out.at(cache));
    for (int h = 0; h < shape.heads; ++h) {
      for (int s = 0; s < shape.max_steps; ++s) {
        bool any = false;
        // The cache is laid out as [heads, max_steps, head_dim]: head 1, slot 2 starts at float (1
        // * 4 + 2) * 8 = 48.
        for (int i = 0; i < head_dim; ++i) any = any || written[(h * shape.max_steps + s) * head_dim + i] != 0;
        EXPECT_EQ(any, s == time_step) << cache << " head " << h << " slot " << s;
      }
    }
  }
}

}  // namespace
}  // namespace tolva_testing
