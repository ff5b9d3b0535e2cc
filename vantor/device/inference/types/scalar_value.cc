/*
 * Converts a float to one element of a given type and reads it back for printing, zero tests and
 * raw access. The constructor quantizes, rounds and clamps, then writes the low bytes of value;
 * the other methods choose how to read those bytes by type alone. The bytes are in the machine's
 * own order, because Load and Store copy them with memcpy.
 */
#include "vantor/device/inference/types/scalar_value.h"

#include <cmath>
#include <cstring>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

template <typename T>
T Load(const std::array<uint8_t, 4>& bytes) {
  T v;
  std::memcpy(&v, bytes.data(), sizeof(T));
  return v;
}

// Writes only sizeof(T) bytes, so T must be the element type for the unused bytes to stay 0.
template <typename T>
void Store(T v, std::array<uint8_t, 4>* bytes) {
  std::memcpy(bytes->data(), &v, sizeof(T));
}

int32_t SaturateToInt32(float r) {
  if (std::isnan(r)) return 0;
  // Casting NaN or an out-of-range float to an integer is undefined, so those cases go first.
  // INT32_MAX has no exact float, hence the test against 2^31; -2^31 is exact and may reach the
  // cast.
  if (r >= 2147483648.0f) return INT32_MAX;
  if (r < -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(r);
}

}  // namespace

ScalarValue::ScalarValue(DataType type, const QuantizationParams& params, float v) : type(type) {
  CHECK(type != DataType(0)) << "Invalid type given to QuantizeTo()";
  // Bool returns before params is used, so scale and zero point have no effect on it.
  if (type == DataType::kBool) {
    value[0] = v != 0 ? 1 : 0;  // NaN counts as not 0
    return;
  }
  const float t = params.scale != 0
                      ? static_cast<float>(static_cast<double>(v) / params.scale + params.zero_point)
                      : v;
  // Only the integer cases use r; float32 stores the unrounded t.
  const float r = std::round(t);
  switch (type) {
    case DataType::kFloat32:
      Store(t, &value);
      break;
    case DataType::kUint8:
      value[0] = std::isnan(r) ? 0 : r >= 256 ? 255 : r < 0 ? 0 : static_cast<uint8_t>(r);
      break;
    case DataType::kInt16:
      // The type is spelled out because the conditional has type int, and a deduced Store would
      // write four bytes.
      Store<int16_t>(std::isnan(r)        ? 0
                     : r >= 32768.0f      ? 32767
                     : r < -32768.0f      ? -32768
                                          : static_cast<int16_t>(r),
                     &value);
      break;
    case DataType::kInt32:
      Store(SaturateToInt32(r), &value);
      break;
    default:
      break;  // no such type: the bytes stay 0
  }
}

bool ScalarValue::Equal(const ScalarValue& a, const ScalarValue& b) {
  // Compares bytes, not numbers: 0.0 and -0.0 differ here although is_binary_zero accepts both.
  return a.type == b.type && a.value == b.value;
}

std::string ScalarValue::DebugString() const {
  switch (type) {
    case DataType::kBool:
      return value[0] != 0 ? "true" : "false";
    case DataType::kUint8:
      return absl::StrCat("u8_", value[0]);
    case DataType::kInt16:
      return absl::StrCat("i16_", Load<int16_t>(value));
    case DataType::kInt32:
      return absl::StrCat("i32_", Load<int32_t>(value));
    case DataType::kFloat32:
      return absl::StrFormat("f32_%f", Load<float>(value));
  }
  return "(unknown)";
}

bool ScalarValue::is_binary_zero() const {
  switch (type) {
    case DataType::kBool:
    case DataType::kUint8:
      return value[0] == 0;
    case DataType::kInt16:
      return Load<int16_t>(value) == 0;
    case DataType::kInt32:
      return Load<int32_t>(value) == 0;
    case DataType::kFloat32:
      return Load<float>(value) == 0.0f;
  }
  // Reached only by codes outside the switch; those other than 0 count as not zero.
  CHECK(type != DataType(0)) << "Invalid data type";
  return false;
}

absl::Span<const uint8_t> ScalarValue::GetSpan() const {
  CHECK(type != DataType(0)) << "Invalid data type";
  return absl::Span<const uint8_t>(value.data(), DataTypeSize(type));
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
