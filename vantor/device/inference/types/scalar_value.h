// ScalarValue: one element of a supported type in its own encoding, kept
// in the low bytes of four (unused bytes are 0).
//
//   ScalarValue(DataType::kUint8, QuantizationParams(), 300.0f);   // u8_255
//   ScalarValue(DataType::kInt16, QuantizationParams(), -2.5f);    // i16_-3
//   ScalarValue(DataType::kUint8, QuantizationParams(128, 0.5), 0.25f);   // u8_129
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_TYPES_SCALAR_VALUE_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_TYPES_SCALAR_VALUE_H_

#include <array>
#include <cstdint>
#include <string>

#include "absl/types/span.h"
#include "vantor/device/inference/types/data_type.h"
#include "vantor/device/inference/types/quantization_params.h"

namespace vantor {
namespace device {
namespace inference {

struct ScalarValue {
  ScalarValue() = default;
  ScalarValue(DataType type, std::array<uint8_t, 4> value) : type(type), value(value) {}
  // `value` converted to `type` through `params`: rounded half away from
  // zero and clamped for the integer types, nonzero-ness for bool. Type 0
  // stops the process; other unsupported codes leave the bytes 0.
  ScalarValue(DataType type, const QuantizationParams& params, float value);

  // Same type and the same four value bytes.
  static bool Equal(const ScalarValue& a, const ScalarValue& b);

  // "true"/"false", "u8_", "i16_", "i32_" with the decimal value, "f32_"
  // with six digits after the point, or "(unknown)".
  std::string DebugString() const;

  // Whether the value is zero; -0.0 counts. Type 0 stops the process.
  bool is_binary_zero() const;

  // The value bytes of the type's element size. Type 0 stops the process.
  absl::Span<const uint8_t> GetSpan() const;

  DataType type = DataType(0);
  std::array<uint8_t, 4> value = {};
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_TYPES_SCALAR_VALUE_H_
