// QuantizationParams: affine quantization of a whole tensor, real value =
// scale * (q - zero_point). A scale of exactly 0 means not quantized.
//
//   auto params = QuantizationParams::FromRange(DataType::kUint8, -1.0, 1.0, false);
//   params->DebugString();   // "zero=128, scale=0.00784314"
//   QuantizationParams().DebugString();   // "(unquant)"
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_TYPES_QUANTIZATION_PARAMS_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_TYPES_QUANTIZATION_PARAMS_H_

#include <cstdint>
#include <string>

#include "absl/status/statusor.h"
#include "vantor/device/inference/types/data_type.h"
#include "vantor/device/inference/types/pipeline_def_generated.h"

namespace vantor {
namespace device {
namespace inference {

struct QuantizationParams {
  QuantizationParams() = default;
  QuantizationParams(int32_t zero_point, double scale) : zero_point(zero_point), scale(scale) {}
  // A null table gives zero point 0 and scale 0.
  explicit QuantizationParams(const QuantizationParamsDef* def);

  // Equal zero points and scales closer than 2^-23.
  static bool Equal(const QuantizationParams& a, const QuantizationParams& b);

  // The parameters that map [rmin, rmax] onto the integer range of `type`
  // (uint8, int16 or int32; `narrow_range` drops the lowest value). The
  // range must contain 0; an empty range gives unquantized parameters.
  static absl::StatusOr<QuantizationParams> FromRange(DataType type, double rmin, double rmax,
                                                      bool narrow_range);

  // "(unquant)", or "zero=" + zero point + ", scale=" + scale (six
  // significant digits).
  std::string DebugString() const;

  int32_t zero_point = 0;
  double scale = 0;
};

// For uint8, int16 and int32 writes the real interval that the type's full
// integer range covers and returns true; false for other types.
bool GetQuantizationRange(DataType type, const QuantizationParams& params, double* rmin,
                          double* rmax);

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_TYPES_QUANTIZATION_PARAMS_H_
