// Converting tensor data between element types and quantizations, and
// printing it.
//
//   ConvertBuffer(uint8_attr, source, float_attr, target);   // dequantizes
//   SummarizeSpan(DataType::kFloat32, Shape({2, 3}), bytes, 4);   // "[1 2 3][4...]"
//
// Equal types and quantizations copy bytes; otherwise every element goes
// through ConvertType, which dequantizes, requantizes, quantizes or applies
// the plain conversion (truncating float to integer, keeping the low bits of
// integers, 1 for any bool that is not 0). Nothing is written when a check
// fails. Summaries never fail; they print a placeholder instead.
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_TENSOR_UTIL_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_TENSOR_UTIL_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/status/status.h"
#include "absl/types/span.h"
#include "vantor/device/inference/buffers/buffer.h"
#include "vantor/device/inference/types/data_type.h"
#include "vantor/device/inference/types/shape.h"
#include "vantor/device/inference/types/tensor_attr.h"

namespace vantor {
namespace device {
namespace inference {

// The whole of `src` into `dst`: a byte copy (as much as the shorter holds)
// for equal types and quantizations, otherwise both are mapped on the host
// and converted element by element.
absl::Status ConvertBuffer(const TensorAttr& src_attr, Buffer* src, const TensorAttr& dst_attr,
                           Buffer* dst);

// The same over host bytes. Element counts are the byte lengths divided by
// the element sizes and must be equal; each span must be aligned to its
// element size.
absl::Status ConvertBufferData(const TensorAttr& src_attr, absl::Span<const uint8_t> src,
                               const TensorAttr& dst_attr, absl::Span<uint8_t> dst);

// One type pair (From and To each bool, uint8_t, int16_t, int32_t or float).
template <typename From, typename To>
absl::Status ConvertType(const TensorAttr& src_attr, absl::Span<const From> src,
                         const TensorAttr& dst_attr, absl::Span<To> dst);

// At most `limit` leading elements, shaped: rank 1 as "1 2 3", higher ranks
// as bracketed rows ("[1 2 3][4 5 6]"), "..." where elements are left out.
// Floats print with six significant digits.
std::string SummarizeSpan(DataType type, const Shape& shape, absl::Span<const uint8_t> data,
                          size_t limit);
// "(mapping failed)" when the buffer cannot be mapped for reading.
std::string SummarizeBuffer(DataType type, const Shape& shape, Buffer* buffer, size_t limit);
// Quantized contents as real values; "(unable to dequantize)" on failure.
std::string SummarizeDequantizedBuffer(const TensorAttr& attr, Buffer* buffer, size_t limit);

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_TENSOR_UTIL_H_
