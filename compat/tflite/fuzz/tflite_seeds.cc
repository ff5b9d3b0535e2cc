// Seed inputs of tflite_model_fuzzer.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/interpreter_builder.h"
#include "tensorflow/lite/kernels/register.h"
#include "tensorflow/lite/model_builder.h"
#include "testing/fuzz/seed_support.h"
#include "testing/inference/tflite_model_writer.h"
#include "testing/inference/tflite_translation_graphs.h"

namespace {

using tolva_fuzz::Seed;

}  // namespace

// Builds small models and writes each one out as a starting input for the fuzzer. Three graphs are
// put together by hand, one for dense layers, one for shape operators and one for elementwise
// arithmetic, and the rest come from the shared translation-graph helpers. Every model goes
// through one local function that loads it, plans its memory and runs it once before it is saved;
// a model that fails any of these steps ends the program. In the hand-made graphs each call
// returns a tensor index that later calls take as input, so tensors must be added before the
// operators that use them.
TOLVA_FUZZ_SEEDS(TfliteSeeds) {
  auto seed = [](const std::string& name, const std::string& bytes) {
    // A seed the interpreter cannot run would only reach the reader.
    auto model = tflite::FlatBufferModel::VerifyAndBuildFromBuffer(bytes.data(), bytes.size());
    tflite::ops::builtin::BuiltinOpResolver resolver;
    std::unique_ptr<tflite::Interpreter> interpreter;
    // The order matters: each step needs the one before it, and the short circuit keeps a null
    // model or an unbuilt interpreter from being used.
    if (model == nullptr ||
        tflite::InterpreterBuilder(*model, resolver)(&interpreter) != kTfLiteOk ||
        interpreter->AllocateTensors() != kTfLiteOk || interpreter->Invoke() != kTfLiteOk) {
      std::cerr << "tflite seed " << name << " does not run\n";
      // Stopping with a failure code makes a broken graph show up at once instead of leaving a
      // smaller seed set.
      std::exit(1);
    }
    Seed("compat/tflite", "tflite_model_fuzzer", name, bytes);
  };
  using tflite::TensorType_FLOAT32;
  using tflite::TensorType_INT32;
  {
    tolva_testing::TfliteModelWriter w;
    const int x = w.AddTensor("x", TensorType_FLOAT32, {2, 3});
    // The first three rows copy the inputs and the fourth adds them up, so {2, 3} becomes {2, 4}.
    // For an all-zero input each row of y is just the bias: 0.5, 0, 0, -1.
    const int weights = w.FloatConstant("w", {4, 3}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1});
    const int bias = w.FloatConstant("b", {4}, {0.5f, 0, 0, -1});
    const int y = w.FullyConnected(x, weights, bias, "y");
    const int s = w.Softmax(y, "s");
    const int l = w.Unary(tflite::BuiltinOperator_LOG_SOFTMAX, y, "l");
    const int axes = w.Int32Constant("axes", {1}, {1});
    // Each softmax row of four sums to 1, so this mean is about 0.25 whatever the input.
    const int m = w.Mean(s, axes, "m");
    const int t = w.Unary(tflite::BuiltinOperator_TANH, l, "t");
    w.SetInputs({x});
    w.SetOutputs({m, t});
    // The fuzzer asks for the inputs and outputs of each signature, and this entry gives it one to
    // find.
    w.AddSignature("run", {{"x", x}}, {{"m", m}, {"t", t}});
    seed("dense", w.Finish());
  }
  {
    tolva_testing::TfliteModelWriter w;
    const int ids = w.AddTensor("ids", TensorType_INT32, {1, 4});
    // Five rows of two, so ids from 0 to 4 are in range.
    const int table = w.FloatConstant("table", {5, 2}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    const int g = w.Gather(table, ids, "g");
    const int shape = w.Int32Constant("shape", {2}, {4, 2});
    // Four ids with two values each give eight elements, which fit {4, 2}. The transpose makes {2,
    // 4}, joining it to itself on axis 0 makes {4, 4}, and sh therefore holds 4, 4.
    const int r = w.Reshape(g, shape, "r");
    const int perm = w.Int32Constant("perm", {2}, {1, 0});
    const int t = w.Transpose(r, perm, "t");
    const int c = w.Concatenation({t, t}, 0, "c");
    const int sh = w.Shape(c, "sh");
    const int start = w.Int32Constant("start", {}, {0});
    const int limit = w.Int32Constant("limit", {}, {4});
    const int delta = w.Int32Constant("delta", {}, {1});
    // The limit is left out of the range, which gives 0, 1, 2, 3.
    const int range = w.Range(start, limit, delta, "range");
    const int dims = w.Int32Constant("dims", {2}, {2, 2});
    const int value = w.FloatConstant("value", {}, {1.5f});
    const int fill = w.Fill(dims, value, "fill");
    const int multiples = w.Int32Constant("multiples", {2}, {2, 1});
    // Repeats the {2, 2} block of 1.5 twice along the first axis, giving {4, 2}.
    const int tile = w.Tile(fill, multiples, "tile");
    w.SetInputs({ids});
    w.SetOutputs({sh, range, tile});
    seed("shapes", w.Finish());
  }
  {
    tolva_testing::TfliteModelWriter w;
    const int a = w.AddTensor("a", TensorType_FLOAT32, {1, 3});
    // No entry is zero, because k is also the divisor below. With a all zero, sum is 1, 0, 0.5
    // after the RELU, quot is 0, 2, 0 and sq is 0, 4, 0.
    const int k = w.FloatConstant("k", {1, 3}, {1, -2, 0.5f});
    const int sum = w.Add(a, k, "sum", tflite::ActivationFunctionType_RELU);
    const int diff = w.Sub(sum, k, "diff");
    const int prod = w.Mul(diff, k, "prod");
    const int quot = w.Div(prod, k, "quot");
    const int sq = w.SquaredDifference(quot, a, "sq");
    const int less = w.Less(sq, k, "less");
    // Takes sq where it is less than k and k elsewhere: 0, 4, 0 against 1, -2, 0.5 gives 0, -2, 0.
    const int sel = w.SelectV2(less, sq, k, "sel");
    const int e = w.Unary(tflite::BuiltinOperator_EXP, sel, "e");
    // The exponential before it keeps the argument from being negative. The values 0, -2, 0 become
    // 1, 2.718, 1, which the cast cuts to 1, 2, 1.
    const int rs = w.Unary(tflite::BuiltinOperator_RSQRT, e, "rs");
    const int cast = w.Cast(rs, TensorType_INT32, "cast");
    // At scale 0.05 and zero point 128, 1 is stored as 148 and 2.718 as 182, which reads back as
    // 2.7.
    const int q = w.Quantize(rs, tflite::TensorType_UINT8, 0.05f, 128, "q");
    const int dq = w.Dequantize(q, "dq");
    const int kt = w.FloatConstant("kt", {3, 1}, {1, 1, 1});
    const int mm = w.BatchMatMul(dq, kt, "mm");
    w.SetInputs({a});
    w.SetOutputs({cast, mm});
    seed("elementwise", w.Finish());
  }
  const auto hybrid = tolva_testing::HybridWeights::Random({4, 2, 2}, 1);
  seed("hybrid_encoder", tolva_testing::HybridEncoderModel(hybrid, {}));
  seed("hybrid_decoder_step", tolva_testing::HybridDecoderStepModel(hybrid, {}));
  const auto transformer = tolva_testing::TransformerWeights::Random({4, 2, 1}, 1);
  seed("transformer_decode_step", tolva_testing::TransformerDecodeStepModel(transformer));
  const auto positioned = tolva_testing::TransformerWeights::Random({4, 2, 1, 3}, 1);
  seed("transformer_positions_encode", tolva_testing::TransformerEncodeModel(positioned));
}
