// Table-driven base-2 logarithms and powers for costs combined in the log
// domain many times a keystroke. The tables are constants
// (fast_math_tables.cc, written by tools/gen/gen_fast_math_tables);
// GenerateTable computes the same values at run time.
//
//   float bits = FastMathClass::Log2(1.5f);           // ~0.5849625
//   float half = FastMathClass::Exp2(-1.0f);           // ~0.5
//   double three = FastMathDClass::VeryFastLog2(8.0);  // exactly 3
//
// The logarithms interpolate linearly over 1/128-wide intervals of the
// mantissa; they take positive finite arguments.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FAST_MATH_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FAST_MATH_H_

#include <bit>
#include <cstdint>
#include <vector>

namespace i18n_input::engine::hmm {

class FastMathClass {
 public:
  static constexpr int kBits = 7;
  static constexpr uint32_t kMask1 = 0x7f;
  static constexpr uint32_t kMask2 = 0x7f80;
  static constexpr uint32_t kMask3 = 0xffff;
  static constexpr uint32_t kMask4 = 0xff;

  // Bit patterns: floats, except entries 256-383, which are integers.
  static const uint32_t cache_[640];

  static std::vector<uint32_t> GenerateTable();

  // e + log2(1 + k/128) + r × slope, from the float's bits.
  static float Log2(float x) {
    const uint32_t d = std::bit_cast<uint32_t>(x);
    const int e = static_cast<int>((d >> 23) & 0xff) - 127;
    const uint32_t k = (d >> 16) & kMask1;
    const uint32_t r = d & kMask3;
    return static_cast<float>(e) + std::bit_cast<float>(cache_[k]) +
           static_cast<float>(r) * std::bit_cast<float>(cache_[128 + k]);
  }

  // 2^t for t <= 0, to about 1e-5 relative. Adding 383 leaves t + 127 in
  // the float's mantissa in steps of 2^-15: its whole part is the exponent,
  // the next 7 bits pick 2^(k/128) and the last 8 bits 2^(j/32768). Below
  // 2^-126, the smallest normal float, the answer is 0.
  static float Exp2(float t) {
    if (!(t >= -126.0f)) return 0.0f;
    const uint32_t g = std::bit_cast<uint32_t>(t + 383.0f);
    const uint32_t bits = ((g << 8) & 0x7f800000u) | cache_[256 + ((g >> 8) & kMask1)];
    return std::bit_cast<float>(bits) * std::bit_cast<float>(cache_[384 + (g & kMask4)]);
  }
};

class FastMathDClass {
 public:
  static constexpr int kBits = 7;
  static constexpr uint64_t kMask1 = 0x7f;
  static constexpr uint64_t kMask2 = 0x1fff;
  static constexpr uint64_t kMask3 = 0x3ff80;

  // 4,616 bytes: three tables of 128 doubles (log2(1 + k/128) and its slope
  // scaled by 2^-13 and 2^-44), 128 32-bit integers (2^(k/128) - 1) × 2^20
  // two to a word, 128 doubles 2^(k/128), and the slope of the last step.
  static const uint64_t cache_[577];

  static std::vector<uint64_t> GenerateTable();

  static double FastLog2(double x) {
    const uint64_t b = std::bit_cast<uint64_t>(x);
    const int e = static_cast<int>((b >> 52) & 0x7ff) - 1023;
    const uint64_t k = (b >> 45) & kMask1;
    const uint64_t m = (b >> 32) & kMask2;
    const uint64_t n = (b >> 1) & 0x7fffffff;
    return e + Double(k) + static_cast<double>(m) * Double(128 + k) +
           static_cast<double>(n) * Double(256 + k);
  }
  static double VeryFastLog2(double x) {
    const uint64_t b = std::bit_cast<uint64_t>(x);
    return static_cast<int>((b >> 52) & 0x7ff) - 1023 + Double((b >> 45) & kMask1);
  }
  static double VeryFastExp2(double x) {
    const uint32_t d = std::bit_cast<uint32_t>(static_cast<float>(x + 66559.0));
    const uint64_t high = ((d << 13) & 0x7ff00000u) | Integer(d & 0x7f);
    return std::bit_cast<double>(high << 32);
  }
  static double FastExp2(double x) {
    const uint64_t b = std::bit_cast<uint64_t>(x + 3071.0);
    const double a = 1 + static_cast<double>((b >> 3) & 0x7fffffff) * Double(576);
    return a * Double(448 + ((b >> 34) & 0x7f)) *
           std::bit_cast<double>((b << 11) & 0x7ff0000000000000ULL);
  }

 private:
  static double Double(uint64_t word) { return std::bit_cast<double>(cache_[word]); }
  static uint32_t Integer(uint32_t k) {
    return static_cast<uint32_t>(cache_[384 + k / 2] >> (32 * (k % 2)));
  }
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FAST_MATH_H_
