/*
 * Checks the cast, quantize and dequantize kernels against references computed in double. The cast
 * test stores one list of values per source type, runs every pairing of four types and reads the
 * results back as doubles, so one comparison serves all of them. The quantize test feeds its
 * output tensor to a dequantize node in the same harness, so the second half depends on the first
 * having run.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tensorflow/lite/schema/schema_generated.h"
#include "testing/inference/tflite_kernel_harness.h"

namespace tflite {
namespace {

using tolva_testing::BuiltinKernel;
using tolva_testing::TfliteKernelHarness;

// Values as doubles, and what each type makes of them.
double CastReference(double v, TfLiteType to) {
  switch (to) {
    // NaN != 0 holds, so NaN casts to true.
    case kTfLiteBool: return v != 0 ? 1 : 0;
    case kTfLiteFloat32: return static_cast<float>(v);
    case kTfLiteInt32:
      // Truncating before clamping gives the same result as the kernel's order, since the limits
      // are whole numbers.
      return std::isnan(v) ? 0 : std::clamp(std::trunc(v), -2147483648.0, 2147483647.0);
    case kTfLiteUInt8: return std::isnan(v) ? 0 : std::clamp(std::trunc(v), 0.0, 255.0);
    default: return NAN;
  }
}

// Adds a one-dimensional tensor and returns its index. The values must fit the type, because these
// double-to-integer conversions do not saturate. Any type without a case is stored as uint8.
int AddValues(TfliteKernelHarness& h, TfLiteType type, const std::vector<double>& v) {
  const int n = static_cast<int>(v.size());
  switch (type) {
    case kTfLiteBool: {
      std::vector<uint8_t> b;
      for (double x : v) b.push_back(x != 0);
      return h.AddTensor(type, {n}, b);
    }
    case kTfLiteFloat32: return h.AddTensor(type, {n}, std::vector<float>(v.begin(), v.end()));
    case kTfLiteInt32: return h.AddTensor(type, {n}, std::vector<int32_t>(v.begin(), v.end()));
    default: return h.AddTensor(type, {n}, std::vector<uint8_t>(v.begin(), v.end()));
  }
}

// Every value of these four types is exact in double, so results can be compared for equality.
double ValueAt(TfliteKernelHarness& h, int t, TfLiteType type, int i) {
  switch (type) {
    case kTfLiteBool: return h.Values<uint8_t>(t)[i];
    case kTfLiteFloat32: return h.Values<float>(t)[i];
    case kTfLiteInt32: return h.Values<int32_t>(t)[i];
    default: return h.Values<uint8_t>(t)[i];
  }
}

TEST(ConversionOpsTest, CastBetweenEveryPair) {
  // Values each source type can hold; float ones include what must saturate.
  const std::vector<double> floats = {0, 1, -1.75, 2.5, 300.25, -1e12, 1e12, NAN, 255.9};
  // Values outside 0 to 255 show the wrapping cast to uint8: -5 becomes 251, 256 becomes 0 and
  // 70000 becomes 112.
  const std::vector<double> ints = {0, 1, -5, 255, 256, 70000, -2147483648.0};
  const std::vector<double> bytes = {0, 1, 7, 128, 255};
  const std::vector<double> bools = {0, 1, 1, 0};
  const TfLiteType types[] = {kTfLiteBool, kTfLiteInt32, kTfLiteFloat32, kTfLiteUInt8};
  for (TfLiteType from : types) {
    const std::vector<double>& values = from == kTfLiteFloat32 ? floats
                                        : from == kTfLiteInt32 ? ints
                                        : from == kTfLiteUInt8 ? bytes
                                                               : bools;
    for (TfLiteType to : types) {
      SCOPED_TRACE(std::string(TfLiteTypeGetName(from)) + " to " + TfLiteTypeGetName(to));
      TfliteKernelHarness h;
      const int in = AddValues(h, from, values);
      const int out = h.AddTensor(to, {});
      h.SetNode(BuiltinKernel(BuiltinOperator_CAST), {in}, {out});
      ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
      for (size_t i = 0; i < values.size(); ++i) {
        double want = CastReference(values[i], to);
        // CastReference saturates for uint8, which is right only for a float source. For int32 256
        // it would say 255 where the kernel gives 0.
        if (from == kTfLiteInt32 && to == kTfLiteUInt8) {
          want = static_cast<uint8_t>(static_cast<int32_t>(values[i]));  // integers wrap
        }
        const double got = ValueAt(h, out, to, static_cast<int>(i));
        // NaN never equals itself, so the float-to-float case needs its own check.
        if (std::isnan(want)) {
          EXPECT_TRUE(std::isnan(got));
        } else {
          EXPECT_EQ(got, want) << values[i];
        }
      }
    }
  }
}

TEST(ConversionOpsTest, QuantizeAndDequantizeWithinOneQuantum) {
  struct Case {
    TfLiteType type;
    float scale;
    int32_t zero_point;
  };
  const std::vector<Case> cases = {{kTfLiteUInt8, 1.0f / 16, 0}, {kTfLiteUInt8, 0.05f, 128},
                                   {kTfLiteInt16, 1.0f / 1024, 0}, {kTfLiteInt16, 0.01f, -100}};
  uint32_t seed = 9;
  for (const Case& c : cases) {
    // Range of codes for the type, from which the inputs are derived. For uint8 with scale 0.05
    // and zero point 128 the representable values run from -6.4 to 6.35, and the inputs from -7.68
    // to 7.62.
    const double lo = c.type == kTfLiteUInt8 ? 0 : -32768;
    const double hi = c.type == kTfLiteUInt8 ? 255 : 32767;
    // Inside the representable range and beyond it on both sides.
    const std::vector<float> x = tolva_testing::RandomFloats(
        500, seed++, static_cast<float>((lo - c.zero_point) * c.scale * 1.2),
        static_cast<float>((hi - c.zero_point) * c.scale * 1.2));
    TfliteKernelHarness h;
    const int in = h.AddTensor(kTfLiteFloat32, {20, 25}, x);
    // Carries the scale and zero point for both nodes: QUANTIZE reads them from its output and
    // DEQUANTIZE from its input.
    const int q = h.AddTensor(c.type, {}, {c.scale, c.zero_point});
    const int back = h.AddTensor(kTfLiteFloat32, {});
    h.SetNode(BuiltinKernel(BuiltinOperator_QUANTIZE), {in}, {q});
    ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
    ASSERT_EQ(h.Dims(q), (std::vector<int>{20, 25}));
    std::vector<double> quantized;
    for (int i = 0; i < 500; ++i) {
      const double got = c.type == kTfLiteUInt8 ? h.Values<uint8_t>(q)[i] : h.Values<int16_t>(q)[i];
      // Left unrounded, so correct rounding alone can differ by 0.5. The limit of 1 leaves room
      // for float error near a half.
      const double want = std::clamp(x[i] / static_cast<double>(c.scale) + c.zero_point, lo, hi);
      ASSERT_LE(std::abs(got - want), 1.0) << x[i];
      // The way back is checked against the stored codes, not against x, since saturated inputs do
      // not come back.
      quantized.push_back(got);
    }
    h.SetNode(BuiltinKernel(BuiltinOperator_DEQUANTIZE), {q}, {back});
    ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
    for (int i = 0; i < 500; ++i) {
      const double want = (quantized[i] - c.zero_point) * c.scale;
      ASSERT_TRUE(tolva_testing::FloatMatches(want, h.Values<float>(back)[i])) << i;
    }
  }
}

}  // namespace
}  // namespace tflite
