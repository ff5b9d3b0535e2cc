/*
 * Solves cubics and quartics in closed form, computes greatest common divisors with their
 * coefficients, approximates logarithms of factorials and related sums, and splits floating-point
 * numbers into integer parts. The quartic solver leans on the cubic one for an auxiliary root and
 * then on a quadratic helper for the final roots. LogCombinations likewise switches to Stirling
 * when a direct sum would grow long. The functions share no mutable state; results beyond the
 * return value go through pointers that the caller must supply.
 */
#include "util/math/mathutil.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "absl/log/check.h"

namespace {

// An absolute threshold, not scaled to the coefficients, so polynomials with very small
// coefficients can fall under it.
constexpr long double kNearZero = 1e-9L;

bool NearZero(long double v) { return std::fabs(v) < kNearZero; }

long double Sign(long double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Real roots of y^2 + b y + c = 0 by the cancellation-free formula; a
// discriminant lost in rounding noise counts as a double root.
int SolveQuadratic(long double b, long double c, long double* out) {
  const long double disc = b * b - 4 * c;
  // The tolerance scales with the two terms of the discriminant, since their subtraction loses
  // accuracy in proportion to their size. Without it a double root could come out as no root at
  // all.
  const long double noise = std::ldexp(1.0L, -52) *
                            std::fmax(2 * b * b, 4 * std::fabs(c));
  if (std::fabs(disc) <= noise) {
    out[0] = out[1] = -b / 2;
    return 2;
  }
  if (disc < 0) return 0;
  // Giving the square root the sign of b makes the two terms add up rather than cancel. The other
  // root follows from the product of the roots being c: for b = -3, c = 2 the discriminant is 1, q
  // is 2 and c / q is 1.
  const long double q = -(b + (b < 0 ? -1 : 1) * std::sqrt(disc)) / 2;
  out[0] = q;
  out[1] = c / q;
  return 2;
}

}  // namespace

bool MathUtil::RealRootsForCubic(long double a, long double b, long double c,
                                 long double* r1, long double* r2,
                                 long double* r3) {
  const long double q = (a * a - 3 * b) / 9;
  const long double r = (2 * a * a * a - 9 * a * b + 27 * c) / 54;
  const long double q3 = q * q * q;
  // This condition implies q > 0, so both square roots below are defined and the acos argument
  // stays within its domain. For -6, 11, -6, q is 1/3 and r is 0, so theta is pi/2 and the roots
  // come out as 1, 3, 2: they are not sorted.
  if (r * r < q3) {
    const long double theta = std::acos(r / std::sqrt(q3));
    const long double m = -2 * std::sqrt(q);
    const long double k2pi3 = 2.0943951023931953L;
    *r1 = m * std::cos(theta / 3) - a / 3;
    *r2 = m * std::cos(theta / 3 + k2pi3) - a / 3;
    *r3 = m * std::cos(theta / 3 - k2pi3) - a / 3;
    return true;
  }
  const long double big_a =
      -Sign(r) * std::cbrt(std::fabs(r) + std::sqrt(r * r - q3));
  if (big_a != 0) {
    *r1 = big_a + q / big_a - a / 3;
    return false;
  }
  *r1 = *r2 = *r3 = -a / 3;
  return true;
}

int MathUtil::RealRootsForQuartic(long double a, long double b, long double c,
                                  long double d, long double roots[4]) {
  // Depressed form y^4 + p y^2 + q y + r with x = y - a/4.
  const long double a2 = a * a;
  const long double p = b - 3 * a2 / 8;
  const long double q = a2 * a / 8 - a * b / 2 + c;
  const long double r = -3 * a2 * a2 / 256 + a2 * b / 16 - a * c / 4 + d;
  const long double shift = -a / 4;
  int n = 0;
  // Without a constant term the depressed quartic has the factor y, and the cubic solver handles
  // the rest.
  if (NearZero(r)) {
    // y (y^3 + p y + q) = 0: the root y = 0 is reported too.
    long double y[3];
    n = RealRootsForCubic(0, p, q, &y[0], &y[1], &y[2]) ? 3 : 1;
    for (int i = 0; i < n; ++i) roots[i] = y[i];
    roots[n++] = 0;
  } else {
    long double z, z2, z3;
    // Finds a z with (z * z - r) * (2 * z - p) = q * q / 4. That makes the quartic a difference of
    // two squares, which splits into the two quadratics solved below. For y^4 - 1, z is 0, u is 1
    // and v is 0, giving y^2 - 1 and y^2 + 1.
    RealRootsForCubic(-p / 2, -r, r * p / 2 - q * q / 8, &z, &z2, &z3);
    long double u = z * z - r;
    long double v = 2 * z - p;
    // Rounding can push a zero slightly below zero; without this snap the test below would then
    // report no roots.
    if (NearZero(u)) u = 0;
    if (NearZero(v)) v = 0;
    if (u < 0 || v < 0) return 0;
    const long double su = std::sqrt(u);
    long double sv = std::sqrt(v);
    // The two quadratics multiply out to a linear coefficient of 2 * su * sv, which has to equal
    // q, so sv carries the sign of q.
    if (q < 0) sv = -sv;
    long double pair[2];
    if (SolveQuadratic(sv, z - su, pair) == 2) {
      roots[n++] = pair[0];
      roots[n++] = pair[1];
    }
    if (SolveQuadratic(-sv, z + su, pair) == 2) {
      roots[n++] = pair[0];
      roots[n++] = pair[1];
    }
  }
  // The roots so far are in y; adding the shift turns them back into x.
  for (int i = 0; i < n; ++i) roots[i] += shift;
  return n;
}

int32_t MathUtil::ExtendedGCD(int32_t x, int32_t y, int32_t* s, int32_t* t) {
  int32_t old_r = x, r = y;
  int32_t old_s = 1, cur_s = 0;
  int32_t old_t = 0, cur_t = 1;
  // Each pass keeps old_r == old_s * x + old_t * y and r == cur_s * x + cur_t * y. For 240 and 46
  // the remainders are 10, 6, 4, 2, 0, and old_s, old_t end as -9 and 47.
  while (r != 0) {
    const int32_t quotient = old_r / r;
    int32_t tmp = old_r - quotient * r;
    old_r = r;
    r = tmp;
    tmp = old_s - quotient * cur_s;
    old_s = cur_s;
    cur_s = tmp;
    tmp = old_t - quotient * cur_t;
    old_t = cur_t;
    cur_t = tmp;
  }
  *s = old_s;
  *t = old_t;
  // Can be negative, because truncating division keeps signs: -12 and 8 give -4.
  return old_r;
}

double MathUtil::Harmonic(int64_t n, double* error) {
  CHECK(n > 0);
  constexpr double kEulerGamma = 0.5772156649;
  // The powers are formed in double, since n^4 would overflow int64_t once n passes about 55,000.
  const double x = static_cast<double>(n);
  const double x2 = x * x;
  const double x4 = x2 * x2;
  *error = 1.0 / (256 * x4);
  return std::log(x) + kEulerGamma + 1 / (2 * x) - 1 / (12 * x2) +
         1 / (120 * x4) - *error;
}

// Needs x > 0: at 0 the logarithm is infinite and the result is not a number.
double MathUtil::Stirling(double x) {
  constexpr double kLog2Pi = 1.8378770664093453;
  return x * std::log(x) - x + 0.5 * (std::log(x) + kLog2Pi) + 1 / (12 * x) -
         1 / (360 * x * x * x);
}

double MathUtil::LogCombinations(int n, int k) {
  CHECK(n >= k);
  CHECK(n >= 0);
  CHECK(k >= 0);
  // C(n, k) equals C(n, n - k), so the smaller of the two keeps the loop short. After this n - k
  // is at least k, and all three Stirling arguments exceed 15.
  if (k > n / 2) k = n - k;
  if (k > 15) return Stirling(n) - Stirling(k) - Stirling(n - k);
  double result = 0;
  // Sums the logarithms of the factors, so no large product is formed. For n = 5, k = 2 this is ln
  // 4 - ln 1 + ln 5 - ln 2 = ln 10; k = 0 leaves 0.
  for (int i = 1; i <= k; ++i) {
    result += std::log(static_cast<double>(n - k + i)) -
              std::log(static_cast<double>(i));
  }
  return result;
}

MathUtil::FloatParts MathUtil::Decompose(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  const bool negative = bits >> 31;
  const int32_t biased = (bits >> 23) & 0xFF;
  int32_t mantissa = bits & 0x7FFFFF;
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  if (biased == 0xFF) {
    if (mantissa != 0) return {0, kMax};
    return {negative ? -kMax : kMax, kMax};
  }
  // Zero and subnormals have no implicit leading bit and share one fixed exponent. Negative zero
  // gives mantissa 0, so its sign is lost.
  int32_t exponent = -149;
  if (biased != 0) {
    // Normal values get their implicit bit back. The 150 is the bias 127 plus 23 fraction bits:
    // 1.0f has biased exponent 127 and becomes 2^23 * 2^-23.
    mantissa |= 1 << 23;
    exponent = biased - 150;
  }
  return {negative ? -mantissa : mantissa, exponent};
}

MathUtil::DoubleParts MathUtil::Decompose(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  const bool negative = bits >> 63;
  const int32_t biased = (bits >> 52) & 0x7FF;
  int64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  constexpr int32_t kMaxExp = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  if (biased == 0x7FF) {
    if (mantissa != 0) return {0, kMaxExp};
    return {negative ? -kMax : kMax, kMaxExp};
  }
  int32_t exponent = -1074;
  if (biased != 0) {
    mantissa |= int64_t{1} << 52;
    // The 1075 is the bias 1023 plus 52 fraction bits; -0.5 has biased exponent 1022 and becomes
    // -2^52 * 2^-53.
    exponent = biased - 1075;
  }
  return {negative ? -mantissa : mantissa, exponent};
}
