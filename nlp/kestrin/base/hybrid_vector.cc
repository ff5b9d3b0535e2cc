/*
 * Reverses raw bytes and adjusts doubles; both numeric functions split x with frexp and scale the
 * changed mantissa back, and no state is kept between calls.
 */
#include "nlp/kestrin/base/hybrid_vector.h"

#include <cmath>

namespace kestrin_base {

void SwapByteOrder(void* data, int length) {
  unsigned char* p = static_cast<unsigned char*>(data);
  for (int i = 0, j = length - 1; i < j; ++i, --j) std::swap(p[i], p[j]);
}

double Quantize(double x, int digits) {
  if (digits < 0) return x;
  int e = 0;
  const double m = std::frexp(x, &e);
  // The decimal exponent of x, from its binary one.
  const double d = e * 0.6931471805599453 / 2.302585092994046;
  const double t = std::trunc(d);
  const double y = m * std::pow(10.0, d - t);
  // When y is below 1 its first digit sits after the point, so one more place is kept; 123.456
  // with 3 digits has y = 1.23456 and k = 2.
  const int k = std::fabs(y) < 1 ? digits : std::max(digits, 1) - 1;
  if (digits == 0) return 0.0;
  return std::trunc(y * std::pow(10.0, k)) * std::pow(10.0, t - k);
}

double IncreaseMantissaByEpsilon(double x, double epsilon) {
  int e = 0;
  const double m = std::frexp(x, &e);
  return std::ldexp(m + epsilon, e);
}

}  // namespace kestrin_base
