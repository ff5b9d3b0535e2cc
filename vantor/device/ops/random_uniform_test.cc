/*
 * Exercises the random-number kernel from three sides: through a harness that runs a single node,
 * by calling the scaling function directly, and as a custom operator inside a complete model.
 * Several tests depend on Prepare reseeding rand(): they reseed with the same constant and expect
 * the same numbers, which works only if nothing else draws in between.
 */
#include "vantor/device/ops/random_uniform.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/model.h"
#include "tensorflow/lite/mutable_op_resolver.h"
#include "testing/inference/tflite_kernel_harness.h"
#include "testing/inference/tflite_model_writer.h"

namespace vantor {
namespace ops {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tolva_testing::TfliteKernelHarness;

TEST(RandomUniformTest, FloatOutputTakesShapeAndRepeatsAfterPrepare) {
  TfliteKernelHarness h;
  const int shape = h.AddTensor<int32_t>(kTfLiteInt32, {2}, {2, 3});
  // The output starts without dimensions, so the 2 by 3 shape seen below can only come from
  // Prepare.
  const int out = h.AddTensor(kTfLiteFloat32, {});
  h.SetNode(Register_RANDOM_UNIFORM(), {shape}, {out});

  ASSERT_EQ(h.Prepare(), kTfLiteOk) << h.errors();
  EXPECT_THAT(h.Dims(out), ElementsAre(2, 3));
  ASSERT_EQ(h.Invoke(), kTfLiteOk);
  const std::vector<float> first = h.Values<float>(out);
  ASSERT_EQ(first.size(), 6u);
  for (float v : first) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LT(v, 1.0f);
  }
  // The generator is reseeded at each Prepare, so the first run after it
  // repeats; a second run without Prepare continues the sequence.
  ASSERT_EQ(h.Invoke(), kTfLiteOk);
  // Compares the whole vectors, so a single differing element is enough.
  EXPECT_NE(h.Values<float>(out), first);
  ASSERT_EQ(h.Prepare(), kTfLiteOk);
  ASSERT_EQ(h.Invoke(), kTfLiteOk);
  EXPECT_EQ(h.Values<float>(out), first);
  // The values are the seeded sequence of rand() scaled by 2^-31.
  std::srand(3735928559u);
  // This formula leaves out the cap below 1 that the kernel applies, so the two agree only while
  // none of these six draws lies at the very top of the range.
  for (float v : first) EXPECT_EQ(v, static_cast<float>(std::rand()) * 4.656613e-10f);
}

TEST(RandomUniformTest, ZeroShapeGivesEmptyOutput) {
  TfliteKernelHarness h;
  const int shape = h.AddTensor<int32_t>(kTfLiteInt32, {1}, {0});
  // Starts with four elements, so that the empty result shows the old size was replaced.
  const int out = h.AddTensor(kTfLiteFloat32, {4});
  h.SetNode(Register_RANDOM_UNIFORM(), {shape}, {out});
  ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
  EXPECT_THAT(h.Dims(out), ElementsAre(0));
  EXPECT_EQ(h.tensor(out)->bytes, 0u);
}

// Checks the smallest and largest byte produced for a scale and zero point. The 4096 draws make it
// likely that both ends of the span are hit, and the fixed seed makes the outcome repeatable for a
// given C library.
TEST(RandomUniformTest, Uint8OutputSpansOneOverScaleValues) {
  struct Case {
    float scale;
    int zero_point;
    int lowest;
    int highest;
  };
  // A scale of 1/16 spans 16 values, 0 to 15, or 100 to 115 when shifted by the zero point. A
  // scale of 0.001 would span far more than a byte holds, so the top is capped at 255 and 254 is
  // the highest expected. With zero point 254 and scale 0.25 the cap leaves a range of 1, hence
  // only 254.
  for (const Case& c : {Case{1.0f / 16, 0, 0, 15}, Case{0.001f, 0, 0, 254},
                        Case{1.0f / 16, 100, 100, 115}, Case{0.25f, 254, 254, 254}}) {
    SCOPED_TRACE(c.scale);
    TfliteKernelHarness h;
    const int shape = h.AddTensor<int32_t>(kTfLiteInt32, {2}, {64, 64});
    const int out = h.AddTensor(kTfLiteUInt8, {}, {c.scale, c.zero_point});
    h.SetNode(Register_RANDOM_UNIFORM(), {shape}, {out});
    ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
    const std::vector<uint8_t> values = h.Values<uint8_t>(out);
    ASSERT_EQ(values.size(), 64u * 64u);
    // The set is sorted, so its first and last elements are the minimum and the maximum.
    const std::set<int> seen(values.begin(), values.end());
    EXPECT_EQ(*seen.begin(), c.lowest);
    EXPECT_EQ(*seen.rbegin(), c.highest);
  }
}

TEST(RandomUniformTest, TopDrawsStayBelowOne) {
  // Draws this close to 2^31 round up to 2^31 as floats.
  EXPECT_LT(internal::RandomUniformUnit(RAND_MAX), 1.0f);
  // Floats just below 2^31 are 128 apart, so 2^31 - 41 also rounds up to 2^31 and needs the cap.
  EXPECT_LT(internal::RandomUniformUnit(RAND_MAX - 40), 1.0f);
  EXPECT_EQ(internal::RandomUniformUnit(0), 0.0f);
  // 2^30 is a power of two and scales without rounding, so exact equality holds.
  EXPECT_EQ(internal::RandomUniformUnit(1 << 30), 0.5f);
}

TEST(RandomUniformTest, PrepareReportsBadTensors) {
  struct Case {
    TfLiteType shape_type;
    std::vector<int> shape_dims;
    TfLiteType out_type;
    TfLiteQuantizationParams out_params;
    std::string message;
  };
  // Each case passes the checks that come before the one it names, so their order in Prepare
  // matters. The messages quote the source text of the checked expressions: rewording a condition
  // in the kernel means changing the string here. The shape tensors are given no values, as every
  // case fails before the shape is read.
  const std::vector<Case> cases = {
      {kTfLiteInt64, {2}, kTfLiteFloat32, {0, 0}, "input->type != kTfLiteInt32 (4 != 2)"},
      {kTfLiteInt32, {1, 2}, kTfLiteFloat32, {0, 0}, "NumDimensions(input) != 1 (2 != 1)"},
      {kTfLiteInt32, {2}, kTfLiteInt16, {0, 0},
       "output->type == kTfLiteFloat32 || output->type == kTfLiteUInt8 was not true."},
      {kTfLiteInt32, {2}, kTfLiteUInt8, {0.0f, 0}, "output->params.scale > 0.0 was not true."},
      {kTfLiteInt32, {2}, kTfLiteUInt8, {0.5f, 300}, "zero_point <= 255 was not true."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TfliteKernelHarness h;
    const int shape = h.AddTensor(c.shape_type, c.shape_dims);
    const int out = h.AddTensor(c.out_type, {}, c.out_params);
    h.SetNode(Register_RANDOM_UNIFORM(), {shape}, {out});
    EXPECT_EQ(h.Prepare(), kTfLiteError);
    EXPECT_THAT(h.errors(), HasSubstr("random_uniform.cc:"));
    EXPECT_THAT(h.errors(), HasSubstr(c.message));
  }
}

TEST(RandomUniformTest, PrepareReportsNodeArity) {
  TfliteKernelHarness h;
  const int a = h.AddTensor<int32_t>(kTfLiteInt32, {1}, {1});
  const int out = h.AddTensor(kTfLiteFloat32, {});
  // The same tensor is listed twice, which is enough to make the input count 2.
  h.SetNode(Register_RANDOM_UNIFORM(), {a, a}, {out});
  EXPECT_EQ(h.Prepare(), kTfLiteError);
  EXPECT_THAT(h.errors(), HasSubstr("NumInputs(node) != 1 (2 != 1)"));
}

TEST(RandomUniformTest, RunsAsCustomOperatorOfAModel) {
  tolva_testing::TfliteModelWriter w;
  // The shape is a constant of the model, so its values are already there when AllocateTensors
  // runs Prepare.
  const int shape = w.AddConstant<int32_t>("shape", tflite::TensorType_INT32, {2}, {3, 5});
  const int out = w.AddTensor("noise", tflite::TensorType_FLOAT32, {});
  w.AddCustomOperator("RandomUniform", {shape}, {out});
  w.SetOutputs({out});
  w.AddSignature("sample", {}, {{"noise", out}});
  const std::string bytes = w.Finish();

  // The model refers to this buffer without copying it, so bytes has to outlive both the model and
  // the interpreter.
  auto model = tflite::FlatBufferModel::VerifyAndBuildFromBuffer(bytes.data(), bytes.size());
  ASSERT_NE(model, nullptr);
  tflite::MutableOpResolver resolver;
  // The name must equal the one given to AddCustomOperator above, or the operator is not resolved.
  resolver.AddCustom("RandomUniform", Register_RANDOM_UNIFORM());
  std::unique_ptr<tflite::Interpreter> interpreter;
  ASSERT_EQ(tflite::InterpreterBuilder(*model, resolver)(&interpreter), kTfLiteOk);
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  ASSERT_EQ(interpreter->Invoke(), kTfLiteOk);
  const TfLiteTensor* noise = interpreter->output_tensor_by_signature("noise", "sample");
  ASSERT_NE(noise, nullptr);
  ASSERT_EQ(noise->dims->size, 2);
  EXPECT_EQ(noise->dims->data[0], 3);
  EXPECT_EQ(noise->dims->data[1], 5);
  // Restores the state that Prepare left behind, so the 3 * 5 draws of Invoke can be repeated one
  // by one.
  std::srand(3735928559u);
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(noise->data.f[i], static_cast<float>(std::rand()) * 4.656613e-10f);
  }
}

}  // namespace
}  // namespace ops
}  // namespace vantor
