// Element types of tensors and the numeric modes of targets, with their
// printed names and sizes.
//
//   DataTypeString(DataType::kInt16);        // "int16"
//   DataTypeSize(DataType::kFloat32);        // 4
//   ParseInferenceType("quint8");            // InferenceType::kFixed
//
// Only the five named element types exist; other codes print as "invalid"
// and have no size. Codes read from files go through
// TensorAttr::FromDef, which refuses them.
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_TYPES_DATA_TYPE_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_TYPES_DATA_TYPE_H_

#include <cstddef>
#include <cstdint>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"

namespace vantor {
namespace device {
namespace inference {

enum class DataType : uint8_t {
  kBool = 1,
  kUint8 = 3,
  kInt16 = 4,
  kInt32 = 6,
  kFloat32 = 8,
};

enum class InferenceType : uint8_t {
  kFloat = 0,
  kFixed = 1,
  kMixed = 2,
  kFloat16 = 3,
};

// The type's name, "invalid" for codes without one.
const char* DataTypeString(DataType type);

// Whether `type` is one of the five element types.
bool IsSupportedDataType(DataType type);

// Element size in bytes. A type without a size is a programming error and
// stops the process ("Unsupported data type").
size_t DataTypeSize(DataType type);

// "float", "fixed", "mixed", "float16", or "unknown".
const char* InferenceTypeString(InferenceType type);

// Exact, case-sensitive names; "quint" and "quint8" also mean kFixed.
absl::StatusOr<InferenceType> ParseInferenceType(absl::string_view text);

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_TYPES_DATA_TYPE_H_
