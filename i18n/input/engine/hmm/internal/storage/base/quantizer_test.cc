/*
 * Checks that the quantizer rounds to the nearest level and clamps at both ends, then compares the
 * table-driven logarithms and powers with std::log2 and std::exp2. Tolerances follow the method
 * used: interpolating functions get 1e-4, while those that only look up a 1/128 step get a looser
 * bound. The last test ties the constant tables to GenerateTable, so a change to a formula has to
 * reach both.
 */
#include "i18n/input/engine/hmm/internal/storage/base/quantizer.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/base/fast_math.h"

namespace i18n_input::engine::hmm {
namespace {

TEST(QuantizerTest, DefaultLevels) {
  const Quantizer q;
  EXPECT_EQ(q.levels(), 256u);
  EXPECT_EQ(q.table().size(), 256u);
  const float step = 20.0f / 255;
  struct Case {
    float cost;
    int level;
  };
  for (const Case& c : {Case{0, 0}, Case{20, 255}, Case{25, 255}, Case{-1, 0},
                        Case{step * 0.49f, 0}, Case{step * 0.51f, 1},
                        Case{step * 40.9f, 41}, Case{20 - step * 0.4f, 255}}) {
    EXPECT_EQ(q.Encode(c.cost), c.level) << c.cost;
  }
  // Exactly half-way between two levels goes to the lower one.
  const float half = (q.table()[7] + q.table()[8]) / 2;
  // The tie must be exact in float arithmetic; if the midpoint had been rounded, the next check
  // would test ordinary nearest-level rounding instead.
  ASSERT_EQ(half - q.table()[7], q.table()[8] - half);
  EXPECT_EQ(q.Encode(half), 7);
  // Every level encodes to itself.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(q.Encode(q.table()[i]), i);
}

TEST(QuantizerTest, MultiplierExtendsOnlyTheDecodingTable) {
  const Quantizer q(2);
  // The last index is 255 × 2 = 510, hence 511 entries. The step stays 20 / 255, so entry 510
  // decodes to 40, while Encode still stops at level 255 for any cost of 20 or more.
  ASSERT_EQ(q.table().size(), 511u);
  EXPECT_EQ(q.last_index(), 510);
  EXPECT_FLOAT_EQ(q.table().back(), 40.0f);
  EXPECT_EQ(q.Encode(39.0f), 255);
  EXPECT_EQ(q.Decode(511), 0.0f);
  EXPECT_FLOAT_EQ(q.Decode(510), 40.0f);
  const Quantizer four_bits(10.0f, 4);
  EXPECT_EQ(four_bits.levels(), 16u);
  EXPECT_EQ(four_bits.Encode(10.0f), 15);
}

TEST(FastMathTest, SinglePrecisionLog2) {
  EXPECT_EQ(FastMathClass::Log2(1.0f), 0.0f);
  EXPECT_EQ(FastMathClass::Log2(2.0f), 1.0f);
  EXPECT_NEAR(FastMathClass::Log2(1.5f), 0.5849625f, 0.0001f);
  for (float x : {0.001f, 0.37f, 3.0f, 1234.5f, 1e20f}) {
    EXPECT_NEAR(FastMathClass::Log2(x), std::log2(x), 1e-4) << x;
  }
}

TEST(FastMathTest, DoublePrecision) {
  EXPECT_EQ(FastMathDClass::VeryFastLog2(8.0), 3.0);
  for (double x : {0.001, 0.37, 1.5, 3.0, 1234.5, 1e200}) {
    EXPECT_NEAR(FastMathDClass::FastLog2(x), std::log2(x), 1e-4) << x;
    // Without interpolation the error can reach nearly a whole table step, log2(1 + 1/128), about
    // 0.0112.
    EXPECT_NEAR(FastMathDClass::VeryFastLog2(x), std::log2(x), 0.012) << x;
  }
  for (double x : {-10.0, -0.5, 0.0, 0.3, 1.0, 7.25, 20.0}) {
    EXPECT_NEAR(FastMathDClass::FastExp2(x) / std::exp2(x), 1.0, 1e-4) << x;
    EXPECT_NEAR(FastMathDClass::VeryFastExp2(x) / std::exp2(x), 1.0, 0.006) << x;
  }
  EXPECT_EQ(FastMathDClass::VeryFastExp2(3.0), 8.0);
}

TEST(FastMathTest, CommittedTablesAreTheFormulas) {
  // The committed tables hold what the formulas give here.
  const std::vector<uint32_t> single = FastMathClass::GenerateTable();
  // The size is checked first because the loop uses the generated size to index the constant
  // table.
  ASSERT_EQ(single.size(), 640u);
  for (size_t i = 0; i < single.size(); ++i) ASSERT_EQ(FastMathClass::cache_[i], single[i]) << i;
  const std::vector<uint64_t> dbl = FastMathDClass::GenerateTable();
  ASSERT_EQ(dbl.size(), 577u);
  for (size_t i = 0; i < dbl.size(); ++i) ASSERT_EQ(FastMathDClass::cache_[i], dbl[i]) << i;
  // And a few samples against their own definitions.
  auto f = [](uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  };
  EXPECT_FLOAT_EQ(f(FastMathClass::cache_[64]), static_cast<float>(std::log2(1.5)));
  // Entry 320 holds the fraction bits of 2^(64/128), scaled by 2^23 and truncated, because Exp2
  // ORs it straight into a float's mantissa.
  EXPECT_EQ(FastMathClass::cache_[256 + 64],
            static_cast<uint32_t>((std::sqrt(2.0) - 1) * 8388608.0));
  EXPECT_FLOAT_EQ(f(FastMathClass::cache_[384 + 255]),
                  static_cast<float>(std::exp2(255 / 32768.0)));
  double last;
  std::memcpy(&last, &FastMathDClass::cache_[576], 8);
  // FastExp2 multiplies this slope by a 31-bit fraction of a 1/128 step, so it is about (2^(1/128)
  // - 1) / 2^31.
  EXPECT_DOUBLE_EQ(last, 2.5284947421414435e-12);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
