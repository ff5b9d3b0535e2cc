/*
 * Compares quotients and remainders obtained by multiplication with those of the built-in
 * operators, for both the 64-bit and the 32-bit divider, and checks that divisors of 0 and 1 end
 * the process.
 */
#include "util/math/constant_divisor.h"

#include <cstdint>
#include <random>
#include <vector>

#include "gtest/gtest.h"

namespace util {
namespace math {
namespace {

TEST(ConstantDivisorTest, ListedValues) {
  ConstantDivisor<uint64_t> three(3);
  uint64_t q, r;
  three.DivMod(10, &q, &r);
  EXPECT_EQ(q, 3u);
  EXPECT_EQ(r, 1u);
  three.DivMod(UINT64_MAX, &q, &r);
  // 2^64 - 1 is a multiple of 3, so the largest dividend leaves remainder 0.
  EXPECT_EQ(q, UINT64_MAX / 3);
  EXPECT_EQ(r, 0u);

  ConstantDivisor<uint32_t> three32(3);
  EXPECT_EQ(three32.Div(10), 3u);
  EXPECT_EQ(three32.Mod(10), 1u);
}

// Exact for every dividend: compare with hardware division over edge values
// and random ones, for small, power-of-two, odd and huge divisors.
TEST(ConstantDivisorTest, MatchesDivisionEverywhere) {
  // The fixed seed gives the same dividends on each run, so a failure can be repeated.
  std::mt19937_64 rng(42);
  const uint64_t divisors[] = {2,          3,          5,         7,
                               10,         641,        1u << 20,  1000003,
                               UINT32_MAX, 1ull << 32, (1ull << 32) + 1,
                               UINT64_MAX / 3, UINT64_MAX - 1, UINT64_MAX};
  for (uint64_t d : divisors) {
    ConstantDivisor<uint64_t> div(d);
    // Dividends next to a multiple of d are where a quotient off by one would show. For huge d, d
    // + 1 and 2 * d - 1 wrap, which still gives valid dividends.
    std::vector<uint64_t> xs = {0, 1, d - 1, d, d + 1, 2 * d - 1, UINT64_MAX,
                                UINT64_MAX - 1, UINT64_MAX - d};
    for (int i = 0; i < 2000; ++i) xs.push_back(rng());
    for (uint64_t x : xs) {
      ASSERT_EQ(div.Div(x), x / d) << x << " / " << d;
      ASSERT_EQ(div.Mod(x), x % d) << x << " % " << d;
    }
    // Only divisors that fit 32 bits go on; UINT32_MAX itself is still included.
    if (d > UINT32_MAX) continue;
    ConstantDivisor<uint32_t> div32(static_cast<uint32_t>(d));
    for (uint64_t x64 : xs) {
      // Keeps the low 32 bits, so the 64-bit dividends serve again.
      const uint32_t x = static_cast<uint32_t>(x64);
      ASSERT_EQ(div32.Div(x), x / d) << x << " / " << d;
      ASSERT_EQ(div32.Mod(x), x % d) << x << " % " << d;
    }
  }
}

TEST(ConstantDivisorDeathTest, DivisorMustExceedOne) {
  EXPECT_DEATH(ConstantDivisor<uint64_t>(1),
               "d > 1.*ConstantDivisor<uint64> only supports denominators > 1.");
  EXPECT_DEATH(ConstantDivisor<uint64_t>(0), "denominators > 1");
  EXPECT_DEATH(ConstantDivisor<uint32_t>(1),
               "ConstantDivisor<uint32> only supports denominators > 1.");
}

}  // namespace
}  // namespace math
}  // namespace util
