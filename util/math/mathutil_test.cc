/*
 * Checks the numeric routines against polynomials with known roots, hand-worked coefficient pairs,
 * library logarithms and exact bit-level splits. Tolerances are used where a result is rounded or
 * approximated, and plain equality where the arithmetic is exact or must repeat the same
 * operations. The death tests cover arguments outside the allowed ranges, and the last test covers
 * integer powers on both sides of the switch between two algorithms.
 */
#include "util/math/mathutil.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Copies only the n roots that were written, as the rest of the array is uninitialized, and sorts
// them because the solver promises no order.
std::vector<double> QuarticRoots(long double a, long double b, long double c,
                                 long double d) {
  long double roots[4];
  const int n = MathUtil::RealRootsForQuartic(a, b, c, d, roots);
  std::vector<double> out(roots, roots + n);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(MathUtilTest, CubicRoots) {
  long double r1, r2, r3;
  ASSERT_TRUE(MathUtil::RealRootsForCubic(-6, 11, -6, &r1, &r2, &r3));
  // The solver gives these roots as 1, 3, 2, so the comparison ignores order.
  EXPECT_THAT((std::vector<double>{double(r1), double(r2), double(r3)}),
              UnorderedElementsAre(DoubleNear(1, 1e-12), DoubleNear(2, 1e-12),
                                   DoubleNear(3, 1e-12)));
  ASSERT_FALSE(MathUtil::RealRootsForCubic(0, 0, -1, &r1, &r2, &r3));
  EXPECT_NEAR(r1, 1, 1e-15);
  // x^3 + 3x^2 + 3x + 1 = (x + 1)^3.
  ASSERT_TRUE(MathUtil::RealRootsForCubic(3, 3, 1, &r1, &r2, &r3));
  // Exact equality works because q and r both come out as exactly 0 from these small integers,
  // leaving just -a / 3.
  EXPECT_EQ(r1, -1);
  EXPECT_EQ(r3, -1);
}

TEST(MathUtilTest, QuarticRoots) {
  // (x-1)(x-2)(x-3)(x-4).
  EXPECT_THAT(QuarticRoots(-10, 35, -50, 24),
              ElementsAre(DoubleNear(1, 1e-9), DoubleNear(2, 1e-9),
                          DoubleNear(3, 1e-9), DoubleNear(4, 1e-9)));
  // Splits into y^2 - 1 and y^2 + 1; only the first has real roots.
  EXPECT_THAT(QuarticRoots(0, 0, 0, -1),
              ElementsAre(DoubleNear(-1, 1e-9), DoubleNear(1, 1e-9)));
  // The auxiliary root is -1, which makes v equal to -2, so the solver returns before any
  // quadratic is solved.
  EXPECT_THAT(QuarticRoots(0, 0, 0, 1), ElementsAre());
  // (x^2 - 1)^2: two double roots.
  EXPECT_THAT(QuarticRoots(0, -2, 0, 1),
              ElementsAre(DoubleNear(-1, 1e-6), DoubleNear(-1, 1e-6),
                          DoubleNear(1, 1e-6), DoubleNear(1, 1e-6)));
  // x^4 - x = x (x^3 - 1): the root 0 of the depressed form is reported.
  EXPECT_THAT(QuarticRoots(0, 0, -1, 0),
              ElementsAre(DoubleNear(0, 1e-12), DoubleNear(1, 1e-12)));
}

TEST(MathUtilTest, ExtendedGCD) {
  struct Case {
    int32_t x, y, gcd, s, t;
  };
  for (const Case& c : std::vector<Case>{{240, 46, 2, -9, 47},
                                         {17, 5, 1, -2, 7},
                                         {0, 7, 7, 0, 1},
                                         {9, 0, 9, 1, 0},
                                         // Truncating division keeps the sign.
                                         {-12, 8, -4, 1, 1}}) {
    // Starting values that no case expects make an output that was never written show up as a
    // failure.
    int32_t s = 99, t = 99;
    EXPECT_EQ(MathUtil::ExtendedGCD(c.x, c.y, &s, &t), c.gcd) << c.x << "," << c.y;
    EXPECT_EQ(s, c.s) << c.x << "," << c.y;
    EXPECT_EQ(t, c.t) << c.x << "," << c.y;
    // Checks the identity itself, independently of the listed coefficients.
    EXPECT_EQ(s * c.x + t * c.y, c.gcd);
  }
}

TEST(MathUtilTest, HarmonicStirlingAndLogCombinations) {
  double error = 0;
  double exact = 0;
  for (int i = 1; i <= 10; ++i) exact += 1.0 / i;
  // The subtracted term 1 / (256 * 10^4) is about 3.9e-7, so the tolerance has to be wider than
  // that.
  EXPECT_NEAR(MathUtil::Harmonic(10, &error), exact, 1e-6);
  EXPECT_DOUBLE_EQ(error, 1.0 / (256 * 1e4));

  // lgamma(11) is ln 10!, the quantity Stirling(10) approximates.
  EXPECT_NEAR(MathUtil::Stirling(10), std::lgamma(11.0), 1e-7);
  EXPECT_NEAR(MathUtil::LogCombinations(5, 2), std::log(10.0), 1e-12);
  // k = 3 is replaced by 5 - 3 = 2, so both calls run the same sum.
  EXPECT_DOUBLE_EQ(MathUtil::LogCombinations(5, 3),
                   MathUtil::LogCombinations(5, 2));
  EXPECT_EQ(MathUtil::LogCombinations(7, 0), 0);
  // k = 20 > 15 takes the Stirling form.
  EXPECT_DOUBLE_EQ(MathUtil::LogCombinations(40, 20),
                   MathUtil::Stirling(40) - 2 * MathUtil::Stirling(20));
  // The long number is C(40, 20), which ties the Stirling form to the true value and not just to
  // its own formula.
  EXPECT_NEAR(MathUtil::LogCombinations(40, 20), std::log(137846528820.0),
              1e-6);
}

TEST(MathUtilTest, Decompose) {
  struct F {
    float v;
    int32_t m, e;
  };
  const int32_t kMax = std::numeric_limits<int32_t>::max();
  // -3 is -1.5 * 2, so its mantissa is -1.5 * 2^23 = -12582912 with exponent 128 - 150 = -22.
  for (const F& c : std::vector<F>{
           {1.0f, 8388608, -23},
           {-3.0f, -12582912, -22},
           {0.0f, 0, -149},
           {std::numeric_limits<float>::denorm_min(), 1, -149},
           {INFINITY, kMax, kMax},
           {-INFINITY, -kMax, kMax},
           {NAN, 0, kMax}}) {
    const MathUtil::FloatParts p = MathUtil::Decompose(c.v);
    EXPECT_EQ(p.mantissa, c.m) << c.v;
    EXPECT_EQ(p.exponent, c.e) << c.v;
    // Infinities and NaN use marker values, which do not multiply back to the input.
    if (std::isfinite(c.v)) {
      EXPECT_EQ(std::ldexp(double(p.mantissa), p.exponent), c.v);
    }
  }
  const MathUtil::DoubleParts half = MathUtil::Decompose(-0.5);
  // The mantissa is -2^52, and -2^52 * 2^-53 gives -0.5.
  EXPECT_EQ(half.mantissa, -4503599627370496);
  EXPECT_EQ(half.exponent, -53);
  const MathUtil::DoubleParts tiny =
      MathUtil::Decompose(std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(tiny.mantissa, 1);
  EXPECT_EQ(tiny.exponent, -1074);
  EXPECT_EQ(MathUtil::Decompose(-std::numeric_limits<double>::infinity()).mantissa,
            -std::numeric_limits<int64_t>::max());
}

TEST(MathUtilDeathTest, Preconditions) {
  // Can stay uninitialized, because the check on n ends the process before anything is written.
  double error;
  EXPECT_DEATH(MathUtil::Harmonic(0, &error), "n > 0");
  EXPECT_DEATH(MathUtil::LogCombinations(2, 3), "n >= k");
  // n >= k and n >= 0 both hold here, so the check on k is the one that fires.
  EXPECT_DEATH(MathUtil::LogCombinations(3, -1), "k >= 0");
}

}  // namespace

TEST(MathUtilTest, IPowBothForms) {
  // Exponents 15 and 16 sit on either side of the switch between the unrolled form and the loop.
  // The expected values are all exactly representable in float as well as double, so equality is
  // fair.
  const struct {
    double base;
    int exp;
    double expected;
  } kCases[] = {
      {2, 0, 1}, {2, 1, 2}, {2, 10, 1024}, {2, 15, 32768}, {2, 16, 65536}, {2, 20, 1048576},
      {3, 13, 1594323}, {-2, 31, -2147483648.0}, {0.5, 3, 0.125},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(MathUtil::IPow<double>(c.base, c.exp), c.expected) << c.base << "^" << c.exp;
    EXPECT_EQ(MathUtil::IPow<float>(static_cast<float>(c.base), c.exp),
              static_cast<float>(c.expected))
        << c.base << "^" << c.exp;
  }
  // The order of multiplications fixes the rounding: 1.1^63 in float.
  float r = 1.1f;
  // 63 has six one bits. The top one is the starting value, and each of the other five squares and
  // then multiplies by the base, in the order IPow uses.
  for (int bit = 4; bit >= 0; --bit) r = (r * r) * 1.1f;
  EXPECT_EQ(MathUtil::IPow<float>(1.1f, 63), r);
}
