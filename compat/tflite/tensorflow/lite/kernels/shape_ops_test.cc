/*
 * Tests RESHAPE, SHAPE, FILL and RANGE one node at a time through TfliteKernelHarness. Each case
 * adds tensors, sets the node, runs it and compares the output's dimensions and values. Marking an
 * input with MakeConstant moves the sizing of the output to Prepare, while an unmarked one leaves
 * it to Eval, so the tests use both to reach both paths. Refused inputs are made constant, so that
 * Prepare itself must fail and log the kernel's message.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tensorflow/lite/c/builtin_op_data.h"
#include "tensorflow/lite/schema/schema_generated.h"
#include "testing/inference/tflite_kernel_harness.h"

namespace tflite {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tolva_testing::BuiltinKernel;
using tolva_testing::ElementCount;
using tolva_testing::TfliteKernelHarness;

TEST(ShapeOpsTest, ReshapeFromTensorOrOptions) {
  struct Case {
    std::vector<int> in;
    std::vector<int32_t> shape;
    std::vector<int> want;
  };
  // Includes a -1 that takes everything ({2, 3} to {6}), a -1 beside a known size (24 / 4 = 6), an
  // empty shape that makes a scalar, and empty tensors whose zero moves to another dimension.
  const std::vector<Case> cases = {{{2, 3}, {3, 2}, {3, 2}},      {{2, 3}, {-1}, {6}},
                                   {{2, 3, 4}, {4, -1}, {4, 6}},   {{1}, {}, {}},
                                   {{0, 3}, {3, 0}, {3, 0}},       {{2, 2}, {1, 1, 4}, {1, 1, 4}}};
  for (TfLiteType type : {kTfLiteFloat32, kTfLiteInt32, kTfLiteUInt8, kTfLiteInt16, kTfLiteBool}) {
    for (const Case& c : cases) {
      // Source 0 sizes the output in Prepare, source 1 in Eval, and source 2 gives the node a
      // single input so that the options decide.
      for (int source : {0, 1, 2}) {  // constant tensor, run-time tensor, options
        TfliteKernelHarness h;
        const int in = h.AddTensor(type, c.in);
        // Alternating 0 and 1 bytes are valid contents for a bool tensor as well as for the wider
        // types.
        for (size_t i = 0; i < h.tensor(in)->bytes; ++i) h.tensor(in)->data.raw[i] = static_cast<char>(i & 1);
        std::vector<int> inputs = {in};
        if (source < 2) {
          // An empty shape becomes a 1-D tensor of no elements, which still counts as a shape
          // tensor.
          const int s = h.AddTensor(kTfLiteInt32, {static_cast<int>(c.shape.size())}, c.shape);
          if (source == 0) h.MakeConstant(s);
          inputs.push_back(s);
        }
        const int out = h.AddTensor(type, {});
        TfLiteReshapeParams params = {};
        params.num_dimensions = static_cast<int>(c.shape.size());
        for (size_t i = 0; i < c.shape.size(); ++i) params.shape[i] = c.shape[i];
        // The options are passed for all three sources and agree with the tensor, so only the
        // missing second input makes the kernel use them.
        h.SetNode(BuiltinKernel(BuiltinOperator_RESHAPE), inputs, {out}, &params);
        ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
        ASSERT_EQ(h.Dims(out), c.want);
        ASSERT_EQ(h.tensor(out)->bytes, h.tensor(in)->bytes);
        ASSERT_EQ(std::memcmp(h.tensor(out)->data.raw, h.tensor(in)->data.raw, h.tensor(in)->bytes), 0);
      }
    }
  }
}

TEST(ShapeOpsTest, ReshapeRefusesAShapeOfAnotherSize) {
  // Against 6 elements: {4} has the wrong count, {-1, -1} has two unknowns, {-2, 3} has a negative
  // size, {0, -1} leaves the unknown undetermined, and {5, -1} does not divide evenly.
  for (const std::vector<int32_t>& shape :
       std::vector<std::vector<int32_t>>{{4}, {-1, -1}, {-2, 3}, {0, -1}, {5, -1}}) {
    TfliteKernelHarness h;
    const int in = h.AddTensor(kTfLiteFloat32, {2, 3});
    const int s = h.AddTensor(kTfLiteInt32, {static_cast<int>(shape.size())}, shape);
    h.MakeConstant(s);
    const int out = h.AddTensor(kTfLiteFloat32, {});
    h.SetNode(BuiltinKernel(BuiltinOperator_RESHAPE), {in, s}, {out});
    EXPECT_EQ(h.Prepare(), kTfLiteError);
    EXPECT_THAT(h.errors(), HasSubstr("RESHAPE"));
  }
}

TEST(ShapeOpsTest, ShapeListsDimensions) {
  // A scalar input must give a 1-D output with no entries, and {0} an output holding one zero.
  for (const std::vector<int>& dims : std::vector<std::vector<int>>{{}, {0}, {2, 3, 5}}) {
    for (TfLiteType out_type : {kTfLiteInt32, kTfLiteInt64}) {
      TfliteKernelHarness h;
      // Bool input data shows that the kernel does not depend on the input's type.
      const int in = h.AddTensor(kTfLiteBool, dims);
      const int out = h.AddTensor(out_type, {});
      h.SetNode(BuiltinKernel(BuiltinOperator_SHAPE), {in}, {out});
      ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
      EXPECT_THAT(h.Dims(out), ElementsAre(static_cast<int>(dims.size())));
      if (out_type == kTfLiteInt32) {
        EXPECT_EQ(h.Values<int32_t>(out), std::vector<int32_t>(dims.begin(), dims.end()));
      } else {
        EXPECT_EQ(h.Values<int64_t>(out), std::vector<int64_t>(dims.begin(), dims.end()));
      }
    }
  }
}

TEST(ShapeOpsTest, FillRepeatsTheValue) {
  // {0} asks for an empty output and {} for a scalar holding the value once.
  for (const std::vector<int32_t>& dims : std::vector<std::vector<int32_t>>{{2, 3}, {0}, {}, {4, 1, 2}}) {
    for (bool constant : {true, false}) {
      TfliteKernelHarness h;
      const int d = h.AddTensor(kTfLiteInt32, {static_cast<int>(dims.size())}, dims);
      if (constant) h.MakeConstant(d);
      // A two-byte value with both bytes set to something other than zero would expose a wrong
      // element size or stride in the copy.
      const int v = h.AddTensor<int16_t>(kTfLiteInt16, {}, {-7});
      const int out = h.AddTensor(kTfLiteInt16, {});
      h.SetNode(BuiltinKernel(BuiltinOperator_FILL), {d, v}, {out});
      ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
      EXPECT_EQ(h.Dims(out), std::vector<int>(dims.begin(), dims.end()));
      const std::vector<int> want_dims(dims.begin(), dims.end());
      EXPECT_EQ(h.Values<int16_t>(out), std::vector<int16_t>(ElementCount(want_dims), -7));
    }
  }
  // A negative dimension is refused with its position and value. The dims are constant, so this
  // happens in Prepare.
  TfliteKernelHarness h;
  const int d = h.AddTensor<int32_t>(kTfLiteInt32, {1}, {-3});
  h.MakeConstant(d);
  const int v = h.AddTensor(kTfLiteFloat32, {});
  const int out = h.AddTensor(kTfLiteFloat32, {});
  h.SetNode(BuiltinKernel(BuiltinOperator_FILL), {d, v}, {out});
  EXPECT_EQ(h.Prepare(), kTfLiteError);
  EXPECT_THAT(h.errors(), HasSubstr("FILL: dimension 0 is -3."));
}

TEST(ShapeOpsTest, RangeCountsFromStartToLimit) {
  struct Case {
    double start, limit, delta;
  };
  // {4, 4, 1} is empty, {10, 2, -2} counts down, and {-1, 2, 0.7} and {1, 10, 4} end on a partial
  // step, so their sizes round up to 5 and 3.
  const std::vector<Case> cases = {{0, 5, 1}, {3, 18, 3}, {10, 2, -2}, {4, 4, 1}, {0, 1, 0.25},
                                   {-1, 2, 0.7}, {1, 10, 4}};
  for (TfLiteType type : {kTfLiteInt32, kTfLiteFloat32}) {
    for (const Case& c : cases) {
      // Fractional deltas are skipped for int32: the cast would turn 0.25 or 0.7 into 0, which the
      // kernel refuses.
      if (type == kTfLiteInt32 && std::floor(c.delta) != c.delta) continue;
      TfliteKernelHarness h;
      std::vector<int> ins;
      for (double v : {c.start, c.limit, c.delta}) {
        // These inputs are not made constant, so the output is sized in RangeEval; the refusals
        // below cover the Prepare path.
        ins.push_back(type == kTfLiteInt32
                          ? h.AddTensor<int32_t>(type, {}, {static_cast<int32_t>(v)})
                          : h.AddTensor<float>(type, {}, {static_cast<float>(v)}));
      }
      const int out = h.AddTensor(type, {});
      h.SetNode(BuiltinKernel(BuiltinOperator_RANGE), ins, {out});
      ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
      std::vector<double> want;
      // The expected values come from stepping until the exclusive limit, independently of the
      // kernel's ceil formula. The limit test flips with the sign of delta.
      for (double v = c.start; c.delta > 0 ? v < c.limit : v > c.limit; v += c.delta) want.push_back(v);
      ASSERT_THAT(h.Dims(out), ElementsAre(static_cast<int>(want.size())));
      for (size_t i = 0; i < want.size(); ++i) {
        const double got = type == kTfLiteInt32 ? h.Values<int32_t>(out)[i] : h.Values<float>(out)[i];
        // The loop above adds in double while the kernel multiplies in float, so the values go
        // through FloatMatches rather than plain equality.
        EXPECT_TRUE(tolva_testing::FloatMatches(want[i], static_cast<float>(got))) << i;
      }
    }
  }
  // In turn: a zero delta, a negative delta with the limit above, and a positive delta with the
  // limit below.
  for (auto [start, limit, delta] : {std::tuple{0, 5, 0}, std::tuple{0, 5, -1}, std::tuple{5, 0, 1}}) {
    TfliteKernelHarness h;
    std::vector<int> ins;
    for (int v : {start, limit, delta}) {
      ins.push_back(h.AddTensor<int32_t>(kTfLiteInt32, {}, {v}));
      h.MakeConstant(ins.back());
    }
    const int out = h.AddTensor(kTfLiteInt32, {});
    h.SetNode(BuiltinKernel(BuiltinOperator_RANGE), ins, {out});
    EXPECT_EQ(h.Prepare(), kTfLiteError);
    EXPECT_THAT(h.errors(), HasSubstr("RANGE: the delta is zero or points away from the limit."));
  }
}

}  // namespace
}  // namespace tflite
