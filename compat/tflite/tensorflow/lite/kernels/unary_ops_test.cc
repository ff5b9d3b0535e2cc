/*
 * Checks float kernels for elementwise functions, softmax, log-softmax and mean against references
 * computed here in double precision. Each numeric test draws its input from a running seed, wires
 * one node into a fresh harness, runs it, and compares the output's shape before its values,
 * because the value loops index by that shape. The last test stops at Prepare and expects an error
 * status together with its message.
 */
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tensorflow/lite/c/builtin_op_data.h"
#include "tensorflow/lite/schema/schema_generated.h"
#include "testing/inference/tflite_kernel_harness.h"

namespace tflite {
namespace {

using ::testing::HasSubstr;
using tolva_testing::BuiltinKernel;
using tolva_testing::ElementCount;
using tolva_testing::FloatMatches;
using tolva_testing::TfliteKernelHarness;

const std::vector<std::vector<int>>& UnaryShapeTable() {
  // Allocated once and never freed, so the returned reference stays valid for the whole run,
  // static destruction included.
  static const auto* table =
      new std::vector<std::vector<int>>{{}, {1}, {7}, {3, 5}, {2, 0}, {2, 3, 33}, {1, 1, 1, 300}};
  return *table;
}

TEST(UnaryOpsTest, ElementwiseMatchesReference) {
  struct Case {
    BuiltinOperator op;
    // Bounds of the random inputs. They keep each function in its domain: RSQRT starts at 0.01
    // because its reference divides by the square root of x.
    float lo, hi;
    std::function<double(double)> reference;
  };
  const std::vector<Case> cases = {
      {BuiltinOperator_TANH, -6, 6, [](double x) { return std::tanh(x); }},
      {BuiltinOperator_LOGISTIC, -12, 12, [](double x) { return 1 / (1 + std::exp(-x)); }},
      {BuiltinOperator_EXP, -10, 10, [](double x) { return std::exp(x); }},
      {BuiltinOperator_RSQRT, 0.01f, 100, [](double x) { return 1 / std::sqrt(x); }},
      {BuiltinOperator_RELU, -3, 3, [](double x) { return std::max(x, 0.0); }},
  };
  uint32_t seed = 1;
  for (const Case& c : cases) {
    for (const std::vector<int>& dims : UnaryShapeTable()) {
      SCOPED_TRACE(EnumNameBuiltinOperator(c.op));
      // The seed advances for every operator and shape, so no two cases share a data stream, yet
      // each run repeats the same numbers.
      const std::vector<float> x = tolva_testing::RandomFloats(ElementCount(dims), seed++, c.lo, c.hi);
      TfliteKernelHarness h;
      const int in = h.AddTensor(kTfLiteFloat32, dims, x);
      const int out = h.AddTensor(kTfLiteFloat32, {});
      h.SetNode(BuiltinKernel(c.op), {in}, {out});
      ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
      ASSERT_EQ(h.Dims(out), dims);
      const std::vector<float> got = h.Values<float>(out);
      for (size_t i = 0; i < x.size(); ++i) {
        ASSERT_TRUE(FloatMatches(c.reference(x[i]), got[i])) << x[i] << " -> " << got[i];
      }
    }
  }
}

TEST(UnaryOpsTest, SoftmaxAndLogSoftmaxOverTheLastDimension) {
  const std::vector<std::vector<int>> shapes = {{1}, {5}, {3, 5}, {2, 0}, {0, 4}, {2, 3, 70}, {4, 1}};
  uint32_t seed = 50;
  for (bool log : {false, true}) {
    for (float beta : {1.0f, 0.5f, 2.0f}) {
      // LOG_SOFTMAX gets no parameters below, so there is no way to hand it a beta; only beta 1
      // agrees with the reference.
      if (log && beta != 1.0f) continue;
      for (const std::vector<int>& dims : shapes) {
        const std::vector<float> x = tolva_testing::RandomFloats(ElementCount(dims), seed++, -8, 8);
        TfliteKernelHarness h;
        const int in = h.AddTensor(kTfLiteFloat32, dims, x);
        const int out = h.AddTensor(kTfLiteFloat32, {});
        TfLiteSoftmaxParams params = {beta};
        h.SetNode(BuiltinKernel(log ? BuiltinOperator_LOG_SOFTMAX : BuiltinOperator_SOFTMAX), {in},
                  {out}, log ? nullptr : &params);
        ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
        ASSERT_EQ(h.Dims(out), dims);
        const std::vector<float> got = h.Values<float>(out);
        const int depth = dims.back();
        // Each row along the last dimension is normalized by itself: {2, 3, 70} has 420 / 70 = 6
        // rows. The depth test comes first because {2, 0} would otherwise divide by zero, while
        // {0, 4} simply yields no rows.
        for (int64_t r = 0; depth > 0 && r < ElementCount(dims) / depth; ++r) {
          double sum = 0;
          for (int j = 0; j < depth; ++j) sum += std::exp(beta * static_cast<double>(x[r * depth + j]));
          for (int j = 0; j < depth; ++j) {
            const double p = std::exp(beta * static_cast<double>(x[r * depth + j])) / sum;
            ASSERT_TRUE(FloatMatches(log ? std::log(p) : p, got[r * depth + j]))
                << r << "," << j << ": " << got[r * depth + j];
          }
        }
      }
    }
  }
}

TEST(UnaryOpsTest, MeanOverAxes) {
  struct Case {
    std::vector<int> dims;
    std::vector<int32_t> axes;
    bool keep_dims;
    std::vector<int> want_dims;
  };
  const std::vector<Case> cases = {
      {{2, 3, 4}, {1}, false, {2, 4}},
      {{2, 3, 4}, {1}, true, {2, 1, 4}},
      {{2, 3, 4}, {0, 2}, false, {3}},
      {{2, 3, 4}, {-1}, true, {2, 3, 1}},
      {{2, 3, 4}, {0, 1, 2}, false, {}},
      {{2, 3, 4}, {2, -1}, false, {2, 3}},
      {{5}, {0}, true, {1}},
      {{3, 0}, {0}, false, {0}},
      {{1, 1, 300}, {2}, false, {1, 1}},
      // Trailing axes, summed a row at a time: a layer's rows, two axes
      // with a ragged vector tail, a long row, and the whole tensor.
      {{20, 512}, {-1}, true, {20, 1}},
      {{3, 4, 37}, {2, 1}, false, {3}},
      {{2, 4099}, {1}, false, {2}},
      {{7, 9}, {1, 0}, true, {1, 1}},
  };
  uint32_t seed = 80;
  for (const Case& c : cases) {
    // The same axes are given once as a constant tensor and once as an ordinary input, and both
    // must produce the same shape and values.
    for (bool constant_axes : {true, false}) {
      const std::vector<float> x = tolva_testing::RandomFloats(ElementCount(c.dims), seed++);
      TfliteKernelHarness h;
      const int in = h.AddTensor(kTfLiteFloat32, c.dims, x);
      const int axes = h.AddTensor(kTfLiteInt32, {static_cast<int>(c.axes.size())}, c.axes);
      if (constant_axes) h.MakeConstant(axes);
      const int out = h.AddTensor(kTfLiteFloat32, {});
      TfLiteReducerParams params = {c.keep_dims};
      h.SetNode(BuiltinKernel(BuiltinOperator_MEAN), {in, axes}, {out}, &params);
      ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
      ASSERT_EQ(h.Dims(out), c.want_dims);
      // Reference: walk every output element and average its group.
      const int rank = static_cast<int>(c.dims.size());
      std::vector<bool> reduced(rank, false);
      // Negative axes count from the end, so -1 at rank 3 marks dimension 2. Axes {2, -1} set the
      // same flag twice, which makes a repeated axis count once.
      for (int a : c.axes) reduced[a < 0 ? a + rank : a] = true;
      const std::vector<float> got = h.Values<float>(out);
      std::vector<double> sums(got.size(), 0.0);
      std::vector<int> counts(got.size(), 0);
      for (int64_t i = 0; i < ElementCount(c.dims); ++i) {
        // Peels coordinates off the flat index, last dimension first, and rebuilds an output index
        // from the kept ones. For {2, 3, 4} with axis 1, i = 17 gives coordinate 1 in dimension 2
        // (o = 1, stride = 4), skips coordinate 1 in dimension 1, then adds 1 * 4 for dimension 0,
        // so o = 5.
        int64_t rest = i, o = 0, stride = 1;
        for (int d = rank - 1; d >= 0; --d) {
          const int64_t coordinate = rest % c.dims[d];
          rest /= c.dims[d];
          if (reduced[d]) continue;
          o += coordinate * stride;
          stride *= c.dims[d];
        }
        sums[o] += x[i];
        counts[o]++;
      }
      // No count is zero here: {3, 0} reduced over axis 0 has an empty output, so the loop does
      // not run and nothing is divided.
      for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_TRUE(FloatMatches(sums[i] / counts[i], got[i])) << i;
      }
    }
  }
}

TEST(UnaryOpsTest, PrepareRefusesBadInputs) {
  {
    TfliteKernelHarness h;
    const int in = h.AddTensor(kTfLiteInt32, {3});
    const int out = h.AddTensor(kTfLiteInt32, {});
    h.SetNode(BuiltinKernel(BuiltinOperator_TANH), {in}, {out});
    EXPECT_EQ(h.Prepare(), kTfLiteError);
    EXPECT_THAT(h.errors(), HasSubstr("input->type != kTfLiteFloat32 (INT32 != FLOAT32)"));
  }
  {
    TfliteKernelHarness h;
    const int in = h.AddTensor(kTfLiteFloat32, {2, 3});
    // Axis 2 is the first value past the valid ones for rank 2. The tensor is made constant so
    // that its value can already be judged in Prepare, without a run.
    const int axes = h.AddTensor<int32_t>(kTfLiteInt32, {1}, {2});
    h.MakeConstant(axes);
    const int out = h.AddTensor(kTfLiteFloat32, {});
    h.SetNode(BuiltinKernel(BuiltinOperator_MEAN), {in, axes}, {out});
    EXPECT_EQ(h.Prepare(), kTfLiteError);
    EXPECT_THAT(h.errors(), HasSubstr("MEAN: an axis is out of range for rank 2."));
  }
}

}  // namespace
}  // namespace tflite
