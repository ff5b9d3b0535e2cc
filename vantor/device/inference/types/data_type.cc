/*
 * Maps element types and numeric modes to text and sizes with switches that have no default label.
 * A code outside the enum, which a cast can produce, matches no case and reaches the line after
 * the switch. There the printing and checking functions return a fixed answer, while the size
 * function ends the process.
 */
#include "vantor/device/inference/types/data_type.h"

#include <cstdlib>

#include "absl/log/log.h"
#include "util/status/status_builder.h"

namespace vantor {
namespace device {
namespace inference {

// Returns string literals, so the pointer stays valid for the whole run and must not be freed.
const char* DataTypeString(DataType type) {
  switch (type) {
    case DataType::kBool:
      return "bool";
    case DataType::kUint8:
      return "uint8";
    case DataType::kInt16:
      return "int16";
    case DataType::kInt32:
      return "int32";
    case DataType::kFloat32:
      return "float32";
  }
  return "invalid";
}

bool IsSupportedDataType(DataType type) {
  switch (type) {
    case DataType::kBool:
    case DataType::kUint8:
    case DataType::kInt16:
    case DataType::kInt32:
    case DataType::kFloat32:
      return true;
  }
  return false;
}

size_t DataTypeSize(DataType type) {
  switch (type) {
    case DataType::kBool:
    case DataType::kUint8:
      return 1;
    case DataType::kInt16:
      return 2;
    case DataType::kInt32:
    case DataType::kFloat32:
      return 4;
  }
  LOG(FATAL) << "Unsupported data type";
  std::abort();  // not reached
}

const char* InferenceTypeString(InferenceType type) {
  switch (type) {
    case InferenceType::kFloat:
      return "float";
    case InferenceType::kFixed:
      return "fixed";
    case InferenceType::kMixed:
      return "mixed";
    case InferenceType::kFloat16:
      return "float16";
  }
  return "unknown";
}

absl::StatusOr<InferenceType> ParseInferenceType(absl::string_view text) {
  if (text == "float") return InferenceType::kFloat;
  // Three spellings give one mode, so text may not survive a round trip: "quint8" parses to
  // kFixed, which InferenceTypeString prints as "fixed".
  if (text == "fixed" || text == "quint" || text == "quint8") return InferenceType::kFixed;
  if (text == "mixed") return InferenceType::kMixed;
  if (text == "float16") return InferenceType::kFloat16;
  return util::InvalidArgumentErrorBuilder()
         << "Invalid inference type '" << text << "'; expected fixed|float|mixed";
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
