/*
 * Converts by moving bit fields, with no float arithmetic: the exponent is rebiased by 112 (127 -
 * 15) and the fraction cut from 23 bits to 10 or widened back.
 */
#include "speech/portable/fst/compact/binary16.h"

#include <cstdint>
#include "absl/base/casts.h"
#include "absl/numeric/bits.h"

namespace speech {
namespace {

uint32_t Bits(float x) { return absl::bit_cast<uint32_t>(x); }
float FromBits(uint32_t a) { return absl::bit_cast<float>(a); }

}  // namespace

uint16_t Binary16::FromFloat(float x) {
  const uint32_t a = Bits(x);
  const uint32_t e = (a >> 23) & 0xFF;
  const uint32_t f10 = (a >> 13) & 0x3FF;
  const uint32_t sign = (a >> 31) << 15;
  if (e < 82) return static_cast<uint16_t>(sign);
  // A subnormal code: the implicit leading one (1024) joins the fraction and both shift right. 3 *
  // 2^-20 has e = 108 and f10 = 512, so 1536 >> 5 = 48. The e < 82 case keeps the shift below 32.
  if (e <= 112) return static_cast<uint16_t>(sign | ((f10 + 1024) >> (113 - e)));
  if (e <= 142) return static_cast<uint16_t>(sign | ((e - 112) << 10) | f10);
  if (e <= 254) return static_cast<uint16_t>(sign | 0x7C00);
  return static_cast<uint16_t>(sign | 0x7C00 | f10);
}

float Binary16::ToFloat(uint16_t h) {
  const uint32_t e = (h >> 10) & 0x1F;
  const uint32_t f = h & 0x3FF;
  const uint32_t sign = static_cast<uint32_t>(h >> 15) << 31;
  if (e == 31) return FromBits(sign | (255u << 23) | (f << 13));
  if (e > 0) return FromBits(sign | ((e + 112) << 23) | (f << 13));
  if (f == 0) return FromBits(sign);
  // A subnormal code is a normal float: shift its leading one into place.
  const uint32_t shifted = f << 13;
  const int c = absl::countl_zero(shifted);
  // Here c runs from 9 to 18. f = 1 gives c = 18 and exponent 103, which is 2^-24; the mask drops
  // the leading one.
  return FromBits(sign | (static_cast<uint32_t>(121 - c) << 23) | ((shifted << (c - 8)) & 0x7FFFFF));
}

float Binary16::ToFloatFast(uint16_t h) {
  if ((h & 0x7C00) == 0) return FromBits(static_cast<uint32_t>(h >> 15) << 31);
  return ToFloat(h);
}

}  // namespace speech
