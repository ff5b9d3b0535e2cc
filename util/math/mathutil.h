// MathUtil: small numeric routines — real roots of cubics and quartics,
// the extended Euclidean algorithm, approximations of harmonic numbers and
// log-binomials, and the exact split of floating-point values into an
// integer mantissa and a power of two, and integer powers.
//
//   int32_t s, t;
//   int32_t g = MathUtil::ExtendedGCD(240, 46, &s, &t);  // 2 = -9*240 + 47*46
#ifndef UTIL_MATH_MATHUTIL_H_
#define UTIL_MATH_MATHUTIL_H_

#include <cstdint>

class MathUtil {
 public:
  // Roots of x^3 + a x^2 + b x + c = 0. Returns true with three real roots
  // in r1..r3 (repeated roots repeat), false with the single real root in r1.
  static bool RealRootsForCubic(long double a, long double b, long double c,
                                long double* r1, long double* r2,
                                long double* r3);

  // Real roots of x^4 + a x^3 + b x^2 + c x + d = 0, written to roots[];
  // returns how many were written (0 to 4; repeated roots repeat).
  static int RealRootsForQuartic(long double a, long double b, long double c,
                                 long double d, long double roots[4]);

  // gcd(x, y) with s*x + t*y == gcd, by truncating 32-bit division. For
  // y == 0 the result is x with s = 1, t = 0.
  static int32_t ExtendedGCD(int32_t x, int32_t y, int32_t* s, int32_t* t);

  // Asymptotic approximation of the n-th harmonic number (n > 0, else the
  // process ends); *error receives the size of the last series term.
  static double Harmonic(int64_t n, double* error);

  // Approximation of ln Gamma(x + 1) = ln x!.
  static double Stirling(double x);

  // ln C(n, k); requires 0 <= k <= n (else the process ends). Exact sums for
  // small k, Stirling's series beyond.
  static double LogCombinations(int n, int k);

  // value == mantissa * 2^exponent exactly for finite values. Infinities
  // give the largest mantissa (negated for -inf), NaN mantissa 0, each with
  // exponent INT32_MAX.
  struct FloatParts {
    int32_t mantissa;
    int32_t exponent;
  };
  struct DoubleParts {
    int64_t mantissa;
    int32_t exponent;
  };
  static FloatParts Decompose(float value);
  static DoubleParts Decompose(double value);

  // base^exp for exp >= 0, in a fixed order of multiplications so that
  // every caller gets the same rounding (float and double).
  template <typename T>
  static T IPow(T base, int exp) {
    if (exp < 16) {
      T r = (exp & 1) ? base : T(1);
      if (exp >= 2) {
        const T base2 = base * base;
        r = r * ((exp & 2) ? base2 : T(1));
        if (exp >= 4) {
          const T base4 = base2 * base2;
          r = ((exp & 4) ? base4 : T(1)) * r;
          if (exp >= 8) r = (base4 * base4) * r;
        }
      }
      return r;
    }
    int top = 31 - __builtin_clz(static_cast<unsigned>(exp));
    T r = base;
    for (int bit = top - 1; bit >= 0; --bit) {
      r = r * r;
      r = r * (((exp >> bit) & 1) ? base : T(1));
    }
    return r;
  }
};

#endif  // UTIL_MATH_MATHUTIL_H_
