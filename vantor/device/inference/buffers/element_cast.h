// Element arithmetic shared by the conversion and quantization kernels:
// how each of the five element types is read, truncated, rounded and
// stored. Internal to the inference runtime's tensor code.
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_ELEMENT_CAST_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_ELEMENT_CAST_H_

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vantor {
namespace device {
namespace inference {
namespace element_cast {

// An element widened exactly: bool and uint8 as unsigned 32-bit, int16 and
// int32 as signed 32-bit, float as is. A bool is read as its raw byte, so a
// byte other than 0 or 1 is never loaded as a C++ bool.
template <typename T>
inline auto Load(const T* data, size_t i) {
  if constexpr (std::is_same_v<T, bool>) {
    return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(data)[i]);
  } else if constexpr (std::is_same_v<T, uint8_t>) {
    return static_cast<uint32_t>(data[i]);
  } else if constexpr (std::is_same_v<T, float>) {
    return data[i];
  } else {
    return static_cast<int32_t>(data[i]);
  }
}

// x - q: 32-bit two's-complement arithmetic for integer sources (wrapping,
// never undefined), single precision for float sources.
inline int32_t Difference(uint32_t x, int32_t q) {
  return static_cast<int32_t>(x - static_cast<uint32_t>(q));
}
inline int32_t Difference(int32_t x, int32_t q) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(q));
}
inline float Difference(float x, int32_t q) { return x - static_cast<float>(q); }

// Truncation toward zero to int32, saturating, NaN giving 0.
template <typename F>
inline int32_t Truncate(F v) {
  if (std::isnan(v)) return 0;
  if (v >= F(2147483648.0)) return INT32_MAX;
  if (v <= F(-2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// std::round, written so that a loop of it vectorizes: f - trunc(f) is
// exact, and NaN and infinities pass through unchanged.
inline float RoundHalfAway(float f) {
  const float t = std::trunc(f);
  return t + (std::fabs(f - t) >= 0.5f ? std::copysign(1.0f, f) : 0.0f);
}

// A dequantized value: integer targets truncate and keep their low bits.
template <typename To>
inline To FromReal(double v) {
  if constexpr (std::is_same_v<To, bool>) {
    return v != 0;
  } else if constexpr (std::is_same_v<To, float>) {
    return static_cast<float>(v);
  } else {
    return static_cast<To>(Truncate(v));
  }
}

// The rounded, saturated value of f for a uint8 or int16 target.
template <typename To>
inline int32_t RoundedSmallInt(float f) {
  constexpr float kLow = std::is_same_v<To, uint8_t> ? 0.0f : -32768.0f;
  constexpr float kHigh = std::is_same_v<To, uint8_t> ? 255.0f : 32767.0f;
  // Selects rather than early returns, so that loops of it vectorize.
  const float r = RoundHalfAway(f);
  float c = r > kHigh ? kHigh : r;
  c = c < kLow ? kLow : c;
  c = std::isnan(r) ? 0.0f : c;
  return static_cast<int32_t>(c);
}

// A requantized or quantized value: integer targets round half away from
// zero and saturate, NaN giving 0.
template <typename To>
inline To FromRounded(float f) {
  if constexpr (std::is_same_v<To, bool>) {
    return f != 0;
  } else if constexpr (std::is_same_v<To, float>) {
    return f;
  } else if constexpr (std::is_same_v<To, int32_t>) {
    return Truncate(RoundHalfAway(f));
  } else {
    return static_cast<To>(RoundedSmallInt<To>(f));
  }
}

// The plain conversion of a widened element of type From.
template <typename From, typename To, typename W>
inline To Plain(W x) {
  if constexpr (std::is_same_v<To, bool>) {
    return x != 0;  // NaN counts as not 0
  } else if constexpr (std::is_same_v<From, bool>) {
    return static_cast<To>(x != 0 ? 1 : 0);
  } else if constexpr (std::is_same_v<To, float>) {
    return static_cast<float>(x);
  } else if constexpr (std::is_same_v<From, float>) {
    return static_cast<To>(Truncate(x));
  } else {
    return static_cast<To>(x);  // two's-complement low bits
  }
}

}  // namespace element_cast
}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_ELEMENT_CAST_H_
