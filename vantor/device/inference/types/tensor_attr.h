// TensorAttr: the element type, shape and quantization of a tensor, with
// derived attributes, byte offsets and compatibility checks.
//
//   TensorAttr attr{DataType::kFloat32, Shape({3, 4, 5}), QuantizationParams()};
//   attr.DebugStringShort();        // "float32 [3,4,5]"
//   attr.CalculateOffset({1, 2});   // 120: (1 * 20 + 2 * 5) * 4 bytes
//
// Attributes from pipeline files are read with FromDef, which refuses
// element types and shapes the runtime cannot hold.
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_TYPES_TENSOR_ATTR_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_TYPES_TENSOR_ATTR_H_

#include <cstdint>
#include <string>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/types/span.h"
#include "strings/numbers/ostringstream.h"
#include "vantor/device/inference/types/data_type.h"
#include "vantor/device/inference/types/pipeline_def_generated.h"
#include "vantor/device/inference/types/quantization_params.h"
#include "vantor/device/inference/types/shape.h"

namespace vantor {
namespace device {
namespace inference {

struct TensorAttr {
  TensorAttr() = default;
  TensorAttr(DataType data_type, Shape shape, QuantizationParams quantization = {})
      : data_type(data_type), shape(shape), quantization(quantization) {}
  // Copies the table as it is: field 0 type, field 2 shape, field 3
  // quantization. A shape of more than six dimensions stops the process;
  // use FromDef for tables from outside.
  explicit TensorAttr(const TensorAttrDef& def);

  // The checking reader of file tables: InvalidArgument for a missing
  // table, an element type other than the five supported ones, more than
  // six dimensions, a dimension below -1, or more elements than a 32-bit
  // count holds.
  static absl::StatusOr<TensorAttr> FromDef(const TensorAttrDef* def);

  // Same type, rank, dimensions and QuantizationParams::Equal.
  static bool Equal(const TensorAttr& a, const TensorAttr& b);

  // True when no dimension is -1.
  bool is_shape_complete() const;

  // Type name, a blank and the shape text: "uint8 [1,4]".
  std::string DebugStringShort() const;

  // {"dataType": "uint8", "shape": [2,3], "qparams": {"zeroPoint": 128, "scale": 0.5}};
  // "qparams" only when quantized.
  void SerializeDebugJson(TOLVAx_strings::OStringStream* out) const;

  // Byte offset of the first element addressed by the leading `indices`
  // (row-major). Each index must lie in [0, dimension).
  absl::StatusOr<uint64_t> CalculateOffset(absl::Span<const int> indices) const;

  // The same shape read as another type of the same element size.
  absl::StatusOr<TensorAttr> AsBitcast(DataType type, QuantizationParams params) const;
  // The same shape with another type and quantization; never fails.
  absl::StatusOr<TensorAttr> AsCast(DataType type, QuantizationParams params) const;
  // The same type with a shape of the same element count.
  absl::StatusOr<TensorAttr> AsReshape(Shape new_shape) const;

  DataType data_type = DataType(0);
  Shape shape;
  QuantizationParams quantization;
};

// OK when `a` and `b` have the same type and quantization; shapes are not
// compared.
absl::Status CheckTensorCompatibility(const TensorAttr& a, const TensorAttr& b);

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_TYPES_TENSOR_ATTR_H_
