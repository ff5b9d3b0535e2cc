// Binary16: conversions between floats and IEEE 754 half-precision
// (binary16) bit patterns, in which compact transducers keep weights.
//
//   uint16_t code = speech::Binary16::FromFloat(0.1f);   // 0x2E66
//   float back = speech::Binary16::ToFloat(code);        // 0.0999755859375
//
// FromFloat truncates toward zero (it never rounds up), so magnitudes from
// 65504 up to 65536 give 65504 and those below 2^-24 give zero; infinities
// stay infinities and a NaN keeps the top ten bits of its fraction.
#ifndef TOLVA_SPEECH_PORTABLE_FST_COMPACT_BINARY16_H_
#define TOLVA_SPEECH_PORTABLE_FST_COMPACT_BINARY16_H_

#include <cstdint>

namespace speech {

class Binary16 {
 public:
  static uint16_t FromFloat(float x);
  // Exact for every code.
  static float ToFloat(uint16_t h);
  // Exact but for subnormal codes, which give zero of their sign.
  static float ToFloatFast(uint16_t h);
};

}  // namespace speech

#endif  // TOLVA_SPEECH_PORTABLE_FST_COMPACT_BINARY16_H_
