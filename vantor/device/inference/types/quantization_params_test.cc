/*
 * Checks how real ranges become quantization parameters, how those give a range back, and how a
 * float becomes the stored bytes of a ScalarValue. The two table tests compare DebugString text,
 * so one string covers both the stored numbers and how they print. The remaining tests cover what
 * a table of strings cannot show: tolerance, untouched outputs, unused bytes and process death.
 */
#include "vantor/device/inference/types/quantization_params.h"

#include <cmath>
#include <limits>
#include <string>

#include "absl/status/status.h"
#include "gtest/gtest.h"
#include "vantor/device/inference/types/scalar_value.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

// The int16 row shows the choice between the two ends: the errors are 65535.5 from the minimum and
// 65534.5 from the maximum, so the maximum is used, and its -0.5 rounds away from zero to -1. In
// the narrow uint8 row the scale is 2.54 / 254, since the lowest value is 1.
TEST(QuantizationParamsTest, FromRange) {
  const struct {
    DataType type;
    double rmin, rmax;
    bool narrow;
    const char* text;  // DebugString, or the error message
  } cases[] = {
      // 127.5 is rounded away from zero.
      {DataType::kUint8, -1.0, 1.0, false, "zero=128, scale=0.00784314"},
      {DataType::kUint8, 0.0, 0.0, false, "(unquant)"},
      {DataType::kUint8, 0.0, 2.55, false, "zero=0, scale=0.01"},
      {DataType::kUint8, -2.54, 0.0, true, "zero=255, scale=0.01"},
      {DataType::kInt16, -1.0, 1.0, false, "zero=-1, scale=3.0518e-05"},
      {DataType::kUint8, 0.5, 1.0, false,
       "0 should always be representable but is not with rmin=0.5, rmax=1"},
      {DataType::kUint8, -1.0, -0.5, false,
       "0 should always be representable but is not with rmin=-1, rmax=-0.5"},
      {DataType::kFloat32, -1.0, 1.0, false, "Unsupported data type for quantization: float32"},
      {DataType::kBool, -1.0, 1.0, false, "Unsupported data type for quantization: bool"},
  };
  for (const auto& c : cases) {
    absl::StatusOr<QuantizationParams> params =
        QuantizationParams::FromRange(c.type, c.rmin, c.rmax, c.narrow);
    // Success and failure share one text column, so a row that fails when it should succeed shows
    // the error message in the mismatch.
    const std::string text =
        params.ok() ? params->DebugString() : std::string(params.status().message());
    EXPECT_EQ(text, c.text) << c.rmin << " " << c.rmax;
    if (!params.ok()) {
      EXPECT_EQ(params.status().code(), absl::StatusCode::kInvalidArgument);
    }
  }
}

TEST(QuantizationParamsTest, RangeThatIsNotFiniteIsRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  // An infinite rmax makes the scale infinite and rmax / scale NaN. The error comparison is then
  // false, so the NaN zero point from the maximum is picked and refused.
  absl::StatusOr<QuantizationParams> params =
      QuantizationParams::FromRange(DataType::kUint8, -1.0, inf, false);
  EXPECT_EQ(params.status().code(), absl::StatusCode::kInvalidArgument);
  params = QuantizationParams::FromRange(DataType::kUint8, std::nan(""), 1.0, false);
  EXPECT_EQ(params.status().code(), absl::StatusCode::kInvalidArgument);
}

// The limit is about 1.19e-7, so differences of 1e-8 and 1.2e-7 fall on either side of it.
TEST(QuantizationParamsTest, EqualToleratesScalesCloserThanTwoToTheMinus23) {
  EXPECT_TRUE(QuantizationParams::Equal({1, 0.5}, {1, 0.5 + 1e-8}));
  EXPECT_FALSE(QuantizationParams::Equal({1, 0.5}, {1, 0.5 + 1.2e-7}));
  EXPECT_FALSE(QuantizationParams::Equal({1, 0.5}, {2, 0.5}));
  EXPECT_EQ(QuantizationParams(0, 0.00000015).DebugString(), "zero=0, scale=1.5e-07");
}

TEST(QuantizationParamsTest, RangeOfTheFullIntegerRange) {
  // 7 is a marker that no expected result equals, so an output left unwritten would show.
  double rmin = 7, rmax = 7;
  // 0.5 * (0 - 128) is -64 and 0.5 * (255 - 128) is 63.5.
  ASSERT_TRUE(GetQuantizationRange(DataType::kUint8, {128, 0.5}, &rmin, &rmax));
  EXPECT_EQ(rmin, -64.0);
  EXPECT_EQ(rmax, 63.5);
  ASSERT_TRUE(GetQuantizationRange(DataType::kInt16, {0, 1.0}, &rmin, &rmax));
  EXPECT_EQ(rmin, -32768.0);
  EXPECT_EQ(rmax, 32767.0);
  // The marker is set again because the calls above overwrote it; a refused type must leave it in
  // place.
  rmin = rmax = 7;
  EXPECT_FALSE(GetQuantizationRange(DataType::kFloat32, {0, 1.0}, &rmin, &rmax));
  EXPECT_EQ(rmin, 7);
}

// Rows with a scale divide first: 0.25 / 0.5 + 128 is 128.5, stored as 129 in uint8, while float32
// keeps the quotient 0.5 / 0.5 without rounding. The large values check clamping at both ends.
TEST(ScalarValueTest, StoresConvertedValues) {
  const float nan = std::nanf("");
  const struct {
    DataType type;
    QuantizationParams params;
    float value;
    const char* text;
  } cases[] = {
      {DataType::kUint8, {}, 300.0f, "u8_255"},
      {DataType::kUint8, {}, -3.0f, "u8_0"},
      {DataType::kUint8, {}, nan, "u8_0"},
      {DataType::kUint8, {128, 0.5}, 0.25f, "u8_129"},  // 128.5 away from zero
      {DataType::kInt16, {}, 1.5f, "i16_2"},
      {DataType::kInt16, {}, -2.5f, "i16_-3"},
      {DataType::kInt16, {}, 40000.0f, "i16_32767"},
      {DataType::kInt16, {}, -40000.0f, "i16_-32768"},
      {DataType::kInt32, {}, 3e9f, "i32_2147483647"},
      {DataType::kInt32, {}, -3e9f, "i32_-2147483648"},
      {DataType::kInt32, {}, nan, "i32_0"},
      {DataType::kFloat32, {}, 0.5f, "f32_0.500000"},
      {DataType::kFloat32, {0, 0.5}, 0.5f, "f32_1.000000"},
      {DataType::kBool, {}, nan, "true"},
      {DataType::kBool, {}, -0.0f, "false"},
  };
  for (const auto& c : cases) {
    ScalarValue value(c.type, c.params, c.value);
    EXPECT_EQ(value.DebugString(), c.text) << c.value;
  }
}

TEST(ScalarValueTest, ZeroAndUnusedBytes) {
  EXPECT_TRUE(ScalarValue(DataType::kFloat32, {}, -0.0f).is_binary_zero());
  EXPECT_FALSE(ScalarValue(DataType::kInt16, {}, 1.0f).is_binary_zero());
  // -1 sets every bit of its two bytes, so a store that wrote four bytes would show in the two
  // checked below.
  const ScalarValue int16(DataType::kInt16, {}, -1.0f);
  EXPECT_EQ(int16.GetSpan().size(), 2u);
  EXPECT_EQ(int16.value[2], 0);
  EXPECT_EQ(int16.value[3], 0);
  // A code without a type keeps its bytes 0 and prints as unknown.
  const ScalarValue none(static_cast<DataType>(5), {}, 3.0f);
  EXPECT_EQ(none.DebugString(), "(unknown)");
  EXPECT_TRUE(ScalarValue::Equal(none, ScalarValue(static_cast<DataType>(5), {0, 0, 0, 0})));
  // The pattern is a regular expression, so the parentheses of the message are escaped.
  EXPECT_DEATH(ScalarValue(DataType(0), {}, 1.0f), "Invalid type given to QuantizeTo\\(\\)");
  // A default ScalarValue has type 0, which GetSpan does not accept.
  EXPECT_DEATH(ScalarValue().GetSpan(), "Invalid data type");
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
