/*
 * Pins down the key formats and their ordering. One test compares exact bytes, two encode
 * ascending lists and check both the round trip and the sorting of the resulting keys, and the
 * last checks that keys of the wrong length end the process. The lists must stay in ascending
 * order, because the sorting checks take the list order as the numeric order.
 */
#include "strings/numbers/serialize.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "absl/strings/escaping.h"
#include "gtest/gtest.h"

namespace TOLVAx_strings {
namespace {

std::string Hex(absl::string_view s) {
  return absl::AsciiStrToUpper(absl::BytesToHexString(s));
}

TEST(SerializeTest, PublishedLayouts) {
  EXPECT_EQ(Hex(Int32ToOrderedString(-1)), "7FFFFFFF");
  EXPECT_EQ(Hex(Int32ToOrderedString(0)), "80000000");
  EXPECT_EQ(Hex(Int32ToOrderedString(1)), "80000001");
  EXPECT_EQ(Hex(Int32ToReverseOrderedString(0)), "7FFFFFFF");
  EXPECT_EQ(Hex(Int64ToOrderedString(std::numeric_limits<int64_t>::min())),
            "0000000000000000");
  EXPECT_EQ(Hex(Int64ToOrderedString(std::numeric_limits<int64_t>::max())),
            "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(
      Hex(Int64ToReverseOrderedString(std::numeric_limits<int64_t>::min())),
      "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(Hex(DoubleToKey(1.0)), "BFF0000000000000");
  // The bits of -1.0 are BFF0000000000000; subtracting them from zero gives this key.
  EXPECT_EQ(Hex(DoubleToKey(-1.0)), "4010000000000000");
  EXPECT_EQ(Hex(DoubleToKey(INFINITY)), "FFF0000000000000");
  EXPECT_EQ(Hex(DoubleToKey(-INFINITY)), "0010000000000000");
  EXPECT_EQ(Hex(DoubleToKey(0.0)), "8000000000000000");
  EXPECT_EQ(Hex(DoubleToKey(-0.0)), "8000000000000000");
  EXPECT_EQ(Hex(FloatToKey(1.0f)), "BF800000");

  // The old text is longer than a key, so a leftover or appended byte would show in the size.
  std::string out = "previous contents";
  OrderedStringFromInt32(7, &out);
  EXPECT_EQ(out.size(), 4u);
}

TEST(SerializeTest, IntegersRoundTripAndSortNumerically) {
  const std::vector<int64_t> values = {
      std::numeric_limits<int64_t>::min(), -4294967296LL, -65536, -2, -1, 0,
      1, 2, 255, 256, 4294967296LL, std::numeric_limits<int64_t>::max()};
  std::vector<std::string> keys, reverse_keys;
  for (int64_t v : values) {
    keys.push_back(Int64ToOrderedString(v));
    reverse_keys.push_back(Int64ToReverseOrderedString(v));
    EXPECT_EQ(OrderedStringToInt64(keys.back()), v);
    EXPECT_EQ(ReverseOrderedStringToInt64(reverse_keys.back()), v);
    // Clamping sends values outside the 32-bit range to its limits: 4294967296 becomes INT32_MAX,
    // where a bare cast would give 0.
    const int32_t v32 = static_cast<int32_t>(
        std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    EXPECT_EQ(OrderedStringToInt32(Int32ToOrderedString(v32)), v32);
    EXPECT_EQ(ReverseOrderedStringToInt32(Int32ToReverseOrderedString(v32)),
              v32);
  }
  // std::string compares bytes as unsigned, as memcmp does.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  // Reverse keys descend as the values ascend, so they are read from the back.
  EXPECT_TRUE(std::is_sorted(reverse_keys.rbegin(), reverse_keys.rend()));
}

TEST(SerializeTest, FloatingPointRoundTripsAndSortsNumerically) {
  // The smallest positive subnormal; it and its negative probe the keys right next to zero.
  const double kMin = std::numeric_limits<double>::denorm_min();
  const std::vector<double> values = {
      -INFINITY, -std::numeric_limits<double>::max(), -1e10, -1.0, -kMin,
      0.0,       kMin, 1e-300, 1.0, 1.5, 1e10,
      std::numeric_limits<double>::max(), INFINITY};
  std::vector<std::string> keys, float_keys;
  for (double v : values) {
    keys.push_back(DoubleToKey(v));
    EXPECT_EQ(KeyToDouble(keys.back()), v);
    const float f = static_cast<float>(v);
    float_keys.push_back(FloatToKey(f));
    EXPECT_EQ(KeyToFloat(float_keys.back()), f);
  }
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  // 1e-300 and kMin both narrow to 0.0f, so some neighbouring float keys are equal, which
  // is_sorted accepts.
  EXPECT_TRUE(std::is_sorted(float_keys.begin(), float_keys.end()));

  // -0.0 == 0.0 holds, so the comparisons above cannot tell which zero came back; signbit can.
  EXPECT_FALSE(std::signbit(KeyToDouble(DoubleToKey(-0.0))));
  EXPECT_FALSE(std::signbit(KeyToFloat(FloatToKey(-0.0f))));
  EXPECT_TRUE(std::isnan(KeyToDouble(DoubleToKey(NAN))));
  // A NaN shares infinity's exponent bits but has a nonzero fraction, so its key falls beyond
  // infinity on the side of its sign.
  EXPECT_GT(DoubleToKey(NAN), DoubleToKey(INFINITY));
  EXPECT_LT(DoubleToKey(-NAN), DoubleToKey(-INFINITY));
}

TEST(SerializeDeathTest, WrongKeyLengthIsFatal) {
  // The pattern matches the condition text that CHECK prints, so renaming key or ui32 in the
  // decoder breaks this test.
  EXPECT_DEATH(OrderedStringToInt32("abc"), "key.size\\(\\) == sizeof\\(ui32\\)");
  // Four bytes would satisfy a 32-bit decoder; the 64-bit ones must still refuse them.
  EXPECT_DEATH(ReverseOrderedStringToInt64("abcd"),
               "key.size\\(\\) == sizeof\\(ui64\\)");
  EXPECT_DEATH(KeyToDouble("abcd"), "key.size\\(\\) == sizeof\\(ui64\\)");
}

}  // namespace
}  // namespace TOLVAx_strings
