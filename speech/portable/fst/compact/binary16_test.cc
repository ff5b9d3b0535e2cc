/*
 * Checks the conversions against hand-picked bit patterns, then against every 16-bit code, and
 * last the weight compactors. Results are compared as bits where a float comparison would hide a
 * difference or fail: -0.0f equals 0.0f, and a NaN doesn't equal itself. The compactors are tested
 * through FloatWeight, a minimal weight type defined here.
 */
#include "speech/portable/fst/compact/binary16.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "absl/base/casts.h"
#include "gtest/gtest.h"
#include "speech/portable/fst/compact/weight_compactors.h"

namespace speech {
namespace {

float FloatOfBits(uint32_t bits) { return absl::bit_cast<float>(bits); }
uint32_t BitsOf(float f) { return absl::bit_cast<uint32_t>(f); }

TEST(Binary16Test, FromFloatTruncatesTowardZero) {
  // Some cases sit on either side of a limit: 65535 still gives the largest finite code and 65536
  // infinity; 2^-24 gives the smallest subnormal and 2^-25 zero.
  const struct {
    float x;
    uint16_t code;
  } kCases[] = {
      {1.0f, 0x3C00},
      {0.5f, 0x3800},
      {3.140625f, 0x4248},
      {-0.0f, 0x8000},
      {std::numeric_limits<float>::infinity(), 0x7C00},
      {-std::numeric_limits<float>::infinity(), 0xFC00},
      {65504.0f, 0x7BFF},
      {65535.0f, 0x7BFF},
      {65536.0f, 0x7C00},
      {1.000732421875f, 0x3C00},  // rounding would give 0x3C01
      {std::ldexp(1.0f, -24), 0x0001},
      {std::ldexp(1.0f, -25), 0x0000},
      {1e-8f, 0x0000},
      {-std::ldexp(3.0f, -20), 0x8030},
      {FloatOfBits(0x7FC00000), 0x7E00},
      {FloatOfBits(0x7F800001), 0x7C00},  // only fraction bit 0: an infinity
      {0.1f, 0x2E66},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Binary16::FromFloat(c.x), c.code) << c.x;
  }
}

TEST(Binary16Test, ToFloatIsExact) {
  const struct {
    uint16_t code;
    uint32_t bits;
  } kCases[] = {
      {0x3C00, BitsOf(1.0f)},
      {0x0001, BitsOf(std::ldexp(1.0f, -24))},
      {0x03FF, BitsOf(1023 * std::ldexp(1.0f, -24))},
      {0x7C00, BitsOf(std::numeric_limits<float>::infinity())},
      {0x7E00, 0x7FC00000},
      {0x8000, BitsOf(-0.0f)},
      {0x2E66, BitsOf(0.0999755859375f)},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(BitsOf(Binary16::ToFloat(c.code)), c.bits) << std::hex << c.code;
  }
}

TEST(Binary16Test, EveryCodeSurvivesARoundTrip) {
  // The counter is 32 bits wide, since a uint16_t would wrap from 0xFFFF to 0 and the loop would
  // never end.
  for (uint32_t code = 0; code <= 0xFFFF; ++code) {
    const float x = Binary16::ToFloat(static_cast<uint16_t>(code));
    ASSERT_EQ(Binary16::FromFloat(x), code) << std::hex << code;
    // The conversion agrees with the float's own arithmetic.
    const uint32_t e = (code >> 10) & 31, f = code & 0x3FF;
    // Infinities and NaNs don't follow the formula below; the round trip above covers them.
    if (e != 31) {
      // For 0x4248, e = 16 and f = 584, so (1 + 584/1024) * 2 = 3.140625. Multiplying by -1 also
      // gives 0x8000 its negative zero.
      const float expected = (e == 0 ? std::ldexp(static_cast<float>(f), -24)
                                     : std::ldexp(1.0f + f / 1024.0f, static_cast<int>(e) - 15)) *
                             ((code & 0x8000) ? -1.0f : 1.0f);
      ASSERT_EQ(BitsOf(x), BitsOf(expected)) << std::hex << code;
    }
  }
}

TEST(Binary16Test, ToFloatFastFlushesSubnormals) {
  EXPECT_EQ(BitsOf(Binary16::ToFloatFast(0x0001)), BitsOf(0.0f));
  EXPECT_EQ(BitsOf(Binary16::ToFloatFast(0x8001)), BitsOf(-0.0f));
  EXPECT_EQ(Binary16::ToFloatFast(0x3C00), 1.0f);
  EXPECT_EQ(Binary16::ToFloatFast(0x7BFF), 65504.0f);
}

// A weight over a float, as the compactors need it.
struct FloatWeight {
  explicit FloatWeight(float v) : value(v) {}
  float Value() const { return value; }
  // Zero is the multiplicative identity of the tropical semiring, where weights multiply by
  // adding.
  static FloatWeight One() { return FloatWeight(0.0f); }
  static std::string Type() { return "tropical"; }
  float value;
};

TEST(WeightCompactorTest, TypesAndCodes) {
  EXPECT_EQ(Float16WeightCompactor<FloatWeight>::Type(), "flt16_weight_comp_tropical");
  EXPECT_EQ(UnweightedWeightCompactor<FloatWeight>::Type(), "unweight_comp_tropical");
  const Float16WeightCompactor<FloatWeight> flt16;
  EXPECT_EQ(flt16.Compact(FloatWeight(0.1f)), 0x2E66u);
  EXPECT_EQ(flt16.Expand(0x2E66).Value(), 0.0999755859375f);
  const UnweightedWeightCompactor<FloatWeight> unweighted;
  EXPECT_EQ(unweighted.Compact(FloatWeight(0.1f)), 0u);
  // A nonzero code must still expand to 0.0, the value of One() here.
  EXPECT_EQ(unweighted.Expand(0x2E66).Value(), 0.0f);
}

}  // namespace
}  // namespace speech
