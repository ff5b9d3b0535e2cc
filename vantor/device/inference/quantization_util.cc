/*
 * Converts whole buffers of elements between real and quantized values, where real = scale *
 * (quantized - zero_point). Dequantizing applies that formula, quantizing applies its inverse, and
 * requantizing does both in one step without an intermediate buffer. The arithmetic is done in
 * double, and element_cast handles loading and the conversion to the target type.
 */
#include "vantor/device/inference/quantization_util.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "absl/log/check.h"
#include "vantor/device/inference/element_cast.h"

namespace vantor {
namespace device {
namespace inference {

template <typename From, typename To>
void DequantizeBuffer(const QuantizationParams& params, absl::Span<const From> src_data,
                      absl::Span<To> dst_data) {
  // A mismatch aborts in every build mode; the loop relies on it, since one count drives both raw
  // pointers.
  CHECK(src_data.size() == dst_data.size()) << "src_data.size() == dst_data.size()";
  const double scale = params.scale;
  const int32_t zero_point = params.zero_point;
  const From* src = src_data.data();
  To* dst = dst_data.data();
  const size_t n = src_data.size();
  for (size_t i = 0; i < n; ++i) {
    const auto d = element_cast::Difference(element_cast::Load(src, i), zero_point);
    // With scale 0.5 and zero point 10, a stored 16 becomes 0.5 * (16 - 10) = 3.
    dst[i] = element_cast::FromReal<To>(scale * static_cast<double>(d));
  }
}

template <typename From, typename To>
void RequantizeBuffer(const QuantizationParams& src_params, absl::Span<const From> src_data,
                      const QuantizationParams& dst_params, absl::Span<To> dst_data) {
  CHECK(src_data.size() == dst_data.size()) << "src_data.size() == dst_data.size()";
  const double src_scale = src_params.scale;
  const int32_t src_zero = src_params.zero_point;
  const double dst_scale = dst_params.scale;
  const double dst_zero = dst_params.zero_point;
  const From* src = src_data.data();
  To* dst = dst_data.data();
  const size_t n = src_data.size();
  for (size_t i = 0; i < n; ++i) {
    const auto d = element_cast::Difference(element_cast::Load(src, i), src_zero);
    // Goes through the real value: 16 at scale 0.5 and zero point 10 is 3, which at scale 0.25 and
    // zero point 0 becomes 12. The target scale is a divisor and is not checked here, so it must
    // not be zero.
    const float f = static_cast<float>(src_scale * static_cast<double>(d) / dst_scale + dst_zero);
    dst[i] = element_cast::FromRounded<To>(f);
  }
}

template <typename From, typename To>
void QuantizeBuffer(absl::Span<const From> src_data, const QuantizationParams& params,
                    absl::Span<To> dst_data) {
  CHECK(src_data.size() == dst_data.size()) << "src_data.size() == dst_data.size()";
  // Computed once so that the loop multiplies instead of dividing; the scale must not be zero.
  const double reciprocal = 1.0 / params.scale;
  const double zero_point = params.zero_point;
  const From* src = src_data.data();
  To* dst = dst_data.data();
  const size_t n = src_data.size();
  for (size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(element_cast::Load(src, i));
    // The fused operation rounds once rather than after both the product and the sum. With scale
    // 0.5 and zero point 10, x = 3 gives 2 * 3 + 10 = 16.
    const float f = static_cast<float>(std::fma(reciprocal, x, zero_point));
    dst[i] = element_cast::FromRounded<To>(f);
  }
}

// The templates are defined in a source file, so other files can link only against the pairs
// instantiated here.
#define VANTOR_QUANTIZATION_KERNELS(From, To)                                         \
  template void DequantizeBuffer<From, To>(const QuantizationParams&,                 \
                                           absl::Span<const From>, absl::Span<To>);   \
  template void RequantizeBuffer<From, To>(const QuantizationParams&,                 \
                                           absl::Span<const From>,                    \
                                           const QuantizationParams&, absl::Span<To>); \
  template void QuantizeBuffer<From, To>(absl::Span<const From>,                      \
                                         const QuantizationParams&, absl::Span<To>);
// A new element type needs a line in this list and a use of the macro below, to be covered both as
// target and as source.
#define VANTOR_QUANTIZATION_KERNELS_FROM(From)  \
  VANTOR_QUANTIZATION_KERNELS(From, bool)       \
  VANTOR_QUANTIZATION_KERNELS(From, uint8_t)    \
  VANTOR_QUANTIZATION_KERNELS(From, int16_t)    \
  VANTOR_QUANTIZATION_KERNELS(From, int32_t)    \
  VANTOR_QUANTIZATION_KERNELS(From, float)
VANTOR_QUANTIZATION_KERNELS_FROM(bool)
VANTOR_QUANTIZATION_KERNELS_FROM(uint8_t)
VANTOR_QUANTIZATION_KERNELS_FROM(int16_t)
VANTOR_QUANTIZATION_KERNELS_FROM(int32_t)
VANTOR_QUANTIZATION_KERNELS_FROM(float)
#undef VANTOR_QUANTIZATION_KERNELS_FROM
#undef VANTOR_QUANTIZATION_KERNELS

}  // namespace inference
}  // namespace device
}  // namespace vantor
