// The three quantization kernels over spans of the five element types
// (bool, uint8_t, int16_t, int32_t, float). With q, s the source's zero
// point and scale and z, t the target's:
//
//   DequantizeBuffer:  v = s * (x - q)                  (double)
//   RequantizeBuffer:  f = float(s * (x - q) / t + z)   (double, then float)
//   QuantizeBuffer:    f = float(fma(1 / t, x, z))      (double, then float)
//
// x - q is taken in 32-bit integers for integer and bool sources and in
// single precision for float sources. Integer targets of v truncate and keep
// the low bits; integer targets of f round half away from zero and saturate
// (NaN gives 0). Bool targets store whether the value is not 0. A bool
// element is read as its raw byte.
//
//   uint8_t in[] = {0, 255};  float out[2];
//   DequantizeBuffer<uint8_t, float>(QuantizationParams(128, 0.5), in, out);  // -64, 63.5
//
// Both spans must have the same size (a fatal check); the kernels are single
// passes with no allocation and are instantiated for all 25 type pairs.
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_QUANTIZATION_UTIL_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_QUANTIZATION_UTIL_H_

#include "absl/types/span.h"
#include "vantor/device/inference/types/quantization_params.h"

namespace vantor {
namespace device {
namespace inference {

template <typename From, typename To>
void DequantizeBuffer(const QuantizationParams& params, absl::Span<const From> src,
                      absl::Span<To> dst);

template <typename From, typename To>
void RequantizeBuffer(const QuantizationParams& src_params, absl::Span<const From> src,
                      const QuantizationParams& dst_params, absl::Span<To> dst);

template <typename From, typename To>
void QuantizeBuffer(absl::Span<const From> src, const QuantizationParams& params,
                    absl::Span<To> dst);

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_QUANTIZATION_UTIL_H_
