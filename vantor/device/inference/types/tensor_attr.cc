/*
 * Reads tensor attributes from flatbuffer tables, derives new attributes from existing ones, and
 * computes byte offsets and compatibility. FromDef checks a table completely before handing it to
 * the converting constructor, which copies the fields without checks of its own. The other methods
 * leave the object unchanged and report failures as InvalidArgument, with the shapes or types
 * involved in the text. Throughout, a quantization scale of 0 means that the tensor is not
 * quantized.
 */
#include "vantor/device/inference/types/tensor_attr.h"

#include <cstdint>
#include <limits>

#include "absl/strings/str_join.h"
#include "util/status/status_builder.h"

namespace vantor {
namespace device {
namespace inference {

TensorAttr::TensorAttr(const TensorAttrDef& def)
    : data_type(static_cast<DataType>(def.data_type())),
      shape(def.shape()),
      quantization(def.quantization()) {}

absl::StatusOr<TensorAttr> TensorAttr::FromDef(const TensorAttrDef* def) {
  if (def == nullptr) {
    return util::InvalidArgumentErrorBuilder() << "Tensor attributes missing";
  }
  const DataType type = static_cast<DataType>(def->data_type());
  // The stored code is a plain byte, so the cast can yield a value that names no supported type;
  // it must be refused before anything asks for its name or size.
  if (!IsSupportedDataType(type)) {
    return util::InvalidArgumentErrorBuilder()
           << "Unsupported data type code " << int{def->data_type()} << " in tensor attributes";
  }
  const flatbuffers::Vector<int>* dims = def->shape();
  // An absent shape vector is accepted and gives a scalar.
  if (dims != nullptr) {
    // The rank has to be tested here, since building a Shape with more than kMaxRank dimensions is
    // fatal.
    if (dims->size() > Shape::kMaxRank) {
      return util::InvalidArgumentErrorBuilder() << "Max rank of " << Shape::kMaxRank
                                                 << ", shape has " << dims->size();
    }
    // Below -1 a dimension means nothing, and a count beyond 32 bits would
    // wrap; either would reach buffer sizes.
    int64_t count = 1;
    for (int d : *dims) {
      if (d < -1) {
        return util::InvalidArgumentErrorBuilder()
               << "Invalid dimension " << d << " in shape ["
               << absl::StrJoin(dims->begin(), dims->end(), ",") << "]";
      }
      // Unknown dimensions (-1) are left out, so only the known ones are limited. Testing after
      // each factor keeps the 64-bit product from overflowing: both operands are below 2^31, so it
      // stays below 2^62. For example, 46340 x 46340 = 2147395600 passes and 65536 x 32768 =
      // 2147483648 is one too many.
      if (d >= 0) count *= d;
      if (count > std::numeric_limits<int32_t>::max()) {
        return util::InvalidArgumentErrorBuilder()
               << "Shape [" << absl::StrJoin(dims->begin(), dims->end(), ",")
               << "] has more elements than " << std::numeric_limits<int32_t>::max();
      }
    }
  }
  return TensorAttr(*def);
}

bool TensorAttr::Equal(const TensorAttr& a, const TensorAttr& b) {
  return a.data_type == b.data_type && a.shape == b.shape &&
         QuantizationParams::Equal(a.quantization, b.quantization);
}

bool TensorAttr::is_shape_complete() const {
  for (int d : shape) {
    if (d == -1) return false;
  }
  return true;
}

std::string TensorAttr::DebugStringShort() const {
  return std::string(DataTypeString(data_type)) + " " + shape.DebugString();
}

void TensorAttr::SerializeDebugJson(TOLVAx_strings::OStringStream* out) const {
  *out << "{\"dataType\": \"" << DataTypeString(data_type) << "\", \"shape\": "
       << shape.DebugString();
  // The shape text "[2,3]" above already is a JSON array, so it needs no conversion.
  if (quantization.scale != 0) {
    *out << ", \"qparams\": {\"zeroPoint\": " << quantization.zero_point
         << ", \"scale\": " << quantization.scale << "}";
  }
  *out << "}";
}

// Sums index times stride over the given indices, then scales by the element size. In a float32
// [3,4,5] the strides are 20, 5 and 1, so {2,3,4} gives (40 + 15 + 4) * 4 = 236.
absl::StatusOr<uint64_t> TensorAttr::CalculateOffset(absl::Span<const int> indices) const {
  // No indices address the start of the tensor, which is also the one valid request for a scalar.
  if (indices.empty()) return 0;
  if (indices.size() > static_cast<size_t>(shape.rank())) {
    return util::InvalidArgumentErrorBuilder()
           << "Indices [" << absl::StrJoin(indices, ",")
           << "] out of bounds of the rank of tensor " << DebugStringShort();
  }
  uint64_t offset = 0;
  for (int i = 0; i < static_cast<int>(indices.size()); ++i) {
    // A negative index is refused too: it would address memory before the
    // tensor.
    if (indices[i] < 0 || indices[i] >= shape[i]) {
      return util::InvalidArgumentErrorBuilder()
             << "Indices[" << i << "]=" << indices[i] << " out of bounds of tensor "
             << DebugStringShort();
    }
    uint64_t stride = 1;
    // The stride is the product of all later dimensions, including those for which no index was
    // given; that makes a partial index point at the start of its sub-block.
    for (int d = i + 1; d < shape.rank(); ++d) stride *= static_cast<uint64_t>(shape[d]);
    offset += static_cast<uint64_t>(indices[i]) * stride;
  }
  return offset * DataTypeSize(data_type);
}

// The caller's params replace the old quantization; nothing is carried over, because the same bits
// mean other values in the new type.
absl::StatusOr<TensorAttr> TensorAttr::AsBitcast(DataType type, QuantizationParams params) const {
  const size_t old_size = DataTypeSize(data_type);
  const size_t new_size = DataTypeSize(type);
  if (old_size != new_size) {
    return util::InvalidArgumentErrorBuilder()
           << "Bitcasting from " << DataTypeString(data_type) << " to " << DataTypeString(type)
           << " would change element size (" << old_size << "->" << new_size << ")";
  }
  return TensorAttr(type, shape, params);
}

absl::StatusOr<TensorAttr> TensorAttr::AsCast(DataType type, QuantizationParams params) const {
  return TensorAttr(type, shape, params);
}

// Compares element counts only, so [2,3] can become [3,2] but not [7]. Type and quantization are
// kept, hence the byte size stays the same too.
absl::StatusOr<TensorAttr> TensorAttr::AsReshape(Shape new_shape) const {
  if (new_shape.element_count() != shape.element_count()) {
    return util::InvalidArgumentErrorBuilder()
           << "Reshaping from " << shape.DebugString() << " to " << new_shape.DebugString()
           << " changes buffer size";
  }
  return TensorAttr(data_type, new_shape, quantization);
}

// Tests run from coarse to fine (type, quantized or not, parameters), and the first difference
// decides the message.
absl::Status CheckTensorCompatibility(const TensorAttr& a, const TensorAttr& b) {
  if (a.data_type != b.data_type) {
    return util::InvalidArgumentErrorBuilder() << "Tensors differ in data type; "
                                               << a.DebugStringShort() << " != "
                                               << b.DebugStringShort();
  }
  const bool a_quantized = a.quantization.scale != 0;
  const bool b_quantized = b.quantization.scale != 0;
  if (a_quantized != b_quantized) {
    return util::InvalidArgumentErrorBuilder() << "Tensors differ in quantization mode; "
                                               << a.DebugStringShort() << " != "
                                               << b.DebugStringShort();
  }
  // Zero points are compared only when both tensors are quantized; with scale 0 on both sides a
  // differing zero point does not matter.
  if (a_quantized && !QuantizationParams::Equal(a.quantization, b.quantization)) {
    return util::InvalidArgumentErrorBuilder()
           << "Tensors differ in quantization parameters; " << a.DebugStringShort() << " ("
           << a.quantization.DebugString() << ") != " << b.DebugStringShort() << " ("
           << b.quantization.DebugString() << ")";
  }
  return absl::OkStatus();
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
