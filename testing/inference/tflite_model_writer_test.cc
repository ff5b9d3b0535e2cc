/*
 * Builds one model with the writer, checks that finishing it twice gives equal bytes, then loads
 * those bytes into the TensorFlow Lite interpreter and compares the results with values worked out
 * by hand. Many of the builders read the single {2, 3} input x directly, which keeps the expected
 * numbers short. The tensor indexes the writer returns are used unchanged as the interpreter's
 * own, both to fill x and to read results. The input is filled after AllocateTensors, which gives
 * it memory, and results are read after Invoke.
 */
#include "testing/inference/tflite_model_writer.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/kernels/register.h"
#include "tensorflow/lite/model.h"
#include "testing/inference/tflite_kernel_harness.h"

namespace tolva_testing {
namespace {

using tflite::TensorType_FLOAT32;
using tflite::TensorType_INT32;

// Every operator builder in one graph, each with options that differ from
// the defaults, so that a builder writing the wrong options table shows.
TEST(TfliteModelWriterTest, EveryBuilderRunsThroughTheInterpreter) {
  TfliteModelWriter w;
  const int x = w.AddTensor("x", TensorType_FLOAT32, {2, 3});
  const int two = w.FloatConstant("two", {1}, {2.0f});
  const int div = w.Div(x, two, "div", tflite::ActivationFunctionType_RELU);  // max(x / 2, 0)
  const int sqd = w.SquaredDifference(x, two, "sqd");
  const int less = w.Less(x, two, "less");
  const int sel = w.SelectV2(less, x, two, "select");  // min(x, 2)
  const int exp = w.Unary(tflite::BuiltinOperator_EXP, x, "exp");
  const int soft = w.Softmax(x, "softmax", 0.5f);
  const int mean = w.Mean(x, w.Int32Constant("axis1", {1}, {1}), "mean", true);  // [2, 1]
  // Splitting on axis 0 gives two {1, 3} rows. Joining them in reverse below shows both the order
  // of Split's outputs and the axis of Concatenation.
  const std::vector<int> halves = w.Split(w.Int32Constant("split_axis", {}, {0}), x, 2, "half");
  const int cat = w.Concatenation({halves[1], halves[0]}, 0, "swapped");
  const int gathered = w.Gather(x, w.Int32Constant("cols", {2}, {2, 0}), "gathered", 1);  // [2, 2]
  const int tiled = w.Tile(x, w.Int32Constant("multiples", {2}, {1, 2}), "tiled");
  // One writer call a statement: the order of a call's arguments is the compiler's.
  const int r0 = w.Int32Constant("r0", {}, {1});
  const int r1 = w.Int32Constant("r1", {}, {7});
  const int r2 = w.Int32Constant("r2", {}, {3});
  // The limit is excluded: from 1 in steps of 3 below 7 gives 1 and 4.
  const int range = w.Range(r0, r1, r2, "range");
  const int shape = w.Shape(x, "shape");
  const int filled = w.Fill(shape, w.FloatConstant("seven", {}, {7.0f}), "filled");
  const int cast = w.Cast(x, TensorType_INT32, "cast");
  // Stored as x / 0.5 + 10, so -1 becomes 8 and 3 becomes 16; the check is made after Dequantize
  // has undone this.
  const int quant = w.Quantize(x, tflite::TensorType_UINT8, 0.5f, 10, "quant");
  const int dequant = w.Dequantize(quant, "dequant");
  const int reshaped = w.Reshape(x, -1, "reshaped", {3, 2});
  const int transposed = w.Transpose(x, w.Int32Constant("perm", {2}, {1, 0}), "transposed");
  const int bmm = w.BatchMatMul(x, x, "gram", false, true);  // x x^T, [2, 2]
  const int patch = w.FloatConstant("patch", {1, 1}, {-9.0f});
  // Start {1, 2} is the last cell of x, so the {1, 1} patch replaces 1.25 alone.
  const int updated = w.DynamicUpdateSlice(x, patch, w.Int32Constant("at", {2}, {1, 2}), "updated");
  // A tensor read after Invoke has to be a graph output, since the interpreter may reuse the
  // memory of an intermediate one. less, quant, shape and the halves are therefore checked only
  // through the operators that consume them.
  const std::vector<int> outputs = {div, sqd, sel, exp, soft, mean, cat, gathered, tiled, range,
                                    filled, cast, dequant, reshaped, transposed, bmm, updated};
  w.SetInputs({x});
  w.SetOutputs(outputs);
  const std::string bytes = w.Finish();
  EXPECT_EQ(bytes, w.Finish());

  TfliteErrorCollector errors;
  // The model points into bytes and does not copy it, so bytes must outlive the model and the
  // interpreter.
  auto model = tflite::FlatBufferModel::VerifyAndBuildFromBuffer(bytes.data(), bytes.size(),
                                                                 nullptr, &errors);
  ASSERT_NE(model, nullptr) << errors.text();
  tflite::ops::builtin::BuiltinOpResolver resolver;
  std::unique_ptr<tflite::Interpreter> interpreter;
  ASSERT_EQ(tflite::InterpreterBuilder(*model, resolver)(&interpreter), kTfLiteOk) << errors.text();
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk) << errors.text();
  const float xs[6] = {-1.0f, 0.5f, 3.0f, 2.0f, -4.0f, 1.25f};
  std::memcpy(interpreter->typed_tensor<float>(x), xs, sizeof(xs));
  ASSERT_EQ(interpreter->Invoke(), kTfLiteOk) << errors.text();

  auto floats = [&](int t) {
    const TfLiteTensor* tensor = interpreter->tensor(t);
    // Both float and int32 take four bytes, so bytes / 4 is the element count.
    return std::vector<float>(tensor->data.f, tensor->data.f + tensor->bytes / 4);
  };
  auto ints = [&](int t) {
    const TfLiteTensor* tensor = interpreter->tensor(t);
    return std::vector<int32_t>(tensor->data.i32, tensor->data.i32 + tensor->bytes / 4);
  };
  auto dims = [&](int t) {
    const TfLiteIntArray* d = interpreter->tensor(t)->dims;
    return std::vector<int>(d->data, d->data + d->size);
  };
  EXPECT_EQ(floats(div), (std::vector<float>{0, 0.25f, 1.5f, 1, 0, 0.625f}));
  EXPECT_EQ(floats(sqd)[0], 9.0f);
  EXPECT_EQ(floats(sel), (std::vector<float>{-1, 0.5f, 2, 2, -4, 1.25f}));
  EXPECT_FLOAT_EQ(floats(exp)[2], std::exp(3.0f));
  // Row 0 of x times the beta of 0.5 is -0.5, 0.25, 1.5; z is the softmax denominator for that
  // row.
  const double z = std::exp(-0.5) + std::exp(0.25) + std::exp(1.5);
  EXPECT_TRUE(FloatMatches(std::exp(1.5) / z, floats(soft)[2]));
  EXPECT_EQ(dims(mean), (std::vector<int>{2, 1}));
  EXPECT_TRUE(FloatMatches((2.0 - 4.0 + 1.25) / 3, floats(mean)[1]));
  EXPECT_EQ(floats(cat), (std::vector<float>{2, -4, 1.25f, -1, 0.5f, 3}));
  EXPECT_EQ(floats(gathered), (std::vector<float>{3, -1, 1.25f, 2}));
  EXPECT_EQ(dims(tiled), (std::vector<int>{2, 6}));
  EXPECT_EQ(ints(range), (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(floats(filled), std::vector<float>(6, 7.0f));
  EXPECT_EQ(ints(cast), (std::vector<int32_t>{-1, 0, 3, 2, -4, 1}));
  EXPECT_EQ(floats(dequant), (std::vector<float>{-1, 0.5f, 3, 2, -4, 1.5f}));  // 1.25 rounds to 1.5
  EXPECT_EQ(dims(reshaped), (std::vector<int>{3, 2}));
  EXPECT_EQ(floats(transposed), (std::vector<float>{-1, 2, 0.5f, -4, 3, 1.25f}));
  // Element 0 is row 0 of x times itself, 10.25, which needs the second operand transposed.
  EXPECT_TRUE(FloatMatches(1 + 0.25 + 9, floats(bmm)[0]));
  EXPECT_EQ(floats(updated), (std::vector<float>{-1, 0.5f, 3, 2, -4, -9}));
}

}  // namespace
}  // namespace tolva_testing
