/*
 * Converts element data between five types, with or without quantization, and prints it as shaped
 * text. VisitElementType turns a runtime DataType into a static type for both jobs:
 * ConvertBufferData nests two visits to pick a ConvertType instance, and SummarizeSpan uses one to
 * pick a Format instance. ConvertBuffer maps two buffers and hands their bytes to
 * ConvertBufferData, and SummarizeDequantizedBuffer runs ConvertBuffer into a float vector before
 * formatting it. Throughout, a quantization scale of 0 means the data are not quantized.
 */
#include "vantor/device/inference/buffers/tensor_util.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/buffers/allocator.h"
#include "vantor/device/inference/buffers/element_cast.h"
#include "vantor/device/inference/buffers/quantization_util.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

// Calls fn(std::type_identity<T>) with the element type of `type`; false for
// a type outside the five.
template <typename Fn>
bool VisitElementType(DataType type, Fn&& fn) {
  switch (type) {
    case DataType::kBool:
      fn(std::type_identity<bool>());
      return true;
    case DataType::kUint8:
      fn(std::type_identity<uint8_t>());
      return true;
    case DataType::kInt16:
      fn(std::type_identity<int16_t>());
      return true;
    case DataType::kInt32:
      fn(std::type_identity<int32_t>());
      return true;
    case DataType::kFloat32:
      fn(std::type_identity<float>());
      return true;
  }
  // A value matching no case ends here without fn having run, so whatever the caller set
  // beforehand stands. SummarizeSpan relies on that for its placeholder.
  return false;
}

template <typename T>
bool IsAligned(const void* data) {
  return reinterpret_cast<uintptr_t>(data) % alignof(T) == 0;
}

absl::Status Misaligned(DataType type) {
  return util::InvalidArgumentErrorBuilder()
         << "Conversion data is not aligned to " << DataTypeString(type) << " elements";
}

template <typename T>
void AppendElement(const T* data, size_t i, std::string* out) {
  const auto value = element_cast::Load(data, i);
  if constexpr (std::is_same_v<T, bool>) {
    out->push_back(value != 0 ? '1' : '0');
  } else if constexpr (std::is_same_v<T, float>) {
    absl::StrAppendFormat(out, "%g", value);
  } else {
    // A uint8_t counts as an integer here, so 130 is appended as digits and not as a character.
    absl::StrAppend(out, value);
  }
}

// The one formatting routine of every element type. `size` is how many
// elements the data hold; `remaining` counts down from the limit.
template <typename T>
void FormatElements(const T* data, size_t size, absl::Span<const int> dims, size_t* remaining,
                    std::string* out) {
  // A scalar's shape has no dimensions, so it is printed as a single row of one element.
  static constexpr int kScalarDims[] = {1};
  if (dims.empty()) dims = kScalarDims;
  if (dims.size() == 1) {
    const size_t n = static_cast<size_t>(std::max(dims[0], 0));
    const size_t k = std::min(n, *remaining);
    // Three bounds meet here: the shape (n), the limit (k) and the data. With shape {2, 3} and
    // four floats the second row has n = 3 but shows 1.
    const size_t shown = std::min(k, size);
    for (size_t i = 0; i < shown; ++i) {
      if (i > 0) out->push_back(' ');
      AppendElement(data, i, out);
    }
    // Dots mean that the limit cut the row; a row cut short by missing data gets none. The limit
    // is charged k even where fewer elements were shown.
    if (k < n) out->append("...");
    *remaining -= k;
    return;
  }
  const absl::Span<const int> sub = dims.subspan(1);
  // Elements per row, held below size + 1 so that a bogus shape cannot
  // overflow the row offsets.
  uint64_t row = 1;
  // Negative dimensions count as 0. With 4 elements and inner dimensions 100000 x 100000, row
  // stays at 5: the first row then takes all the data and the second starts past the end.
  for (int d : sub) row = std::min<uint64_t>(row * static_cast<uint64_t>(std::max(d, 0)), size + 1);
  for (int i = 0; i < dims[0]; ++i) {
    out->push_back('[');
    // Once the limit is spent, each further row still prints as "[...]", so the outer dimension
    // stays visible.
    if (*remaining == 0) {
      out->append("...");
    } else {
      const uint64_t start = static_cast<uint64_t>(i) * row;
      // With four floats in shape {2, 3}, row 1 starts at 3 and holds min(3, 4 - 3) = 1. A row
      // starting past the data holds 0, and the pointer is then not advanced, so it never leaves
      // the data.
      const size_t held = start < size ? static_cast<size_t>(std::min<uint64_t>(row, size - start)) : 0;
      FormatElements(data + (held > 0 ? start : 0), held, sub, remaining, out);
    }
    out->push_back(']');
  }
}

// The limit is copied into a counter that all levels of the recursion share through a pointer, so
// it bounds the whole text and not each row.
template <typename T>
std::string Format(const T* data, size_t size, const Shape& shape, size_t limit) {
  std::string out;
  size_t remaining = limit;
  FormatElements(data, size, shape.subspan(0), &remaining, &out);
  return out;
}

}  // namespace

// The count check comes before any branch writes to dst. The branch then depends on the two scales
// first and on the types only when neither side is quantized.
template <typename From, typename To>
absl::Status ConvertType(const TensorAttr& src_attr, absl::Span<const From> src,
                         const TensorAttr& dst_attr, absl::Span<To> dst) {
  if (src.size() != dst.size()) {
    return util::InvalidArgumentErrorBuilder()
           << "Src/dst element count mismatch: " << src.size() << " != " << dst.size();
  }
  // The scale alone decides, whatever the element type: a float source with zero point 1 and scale
  // 2 turns 3 into (3 - 1) * 2 = 4.
  const bool src_quantized = src_attr.quantization.scale != 0;
  const bool dst_quantized = dst_attr.quantization.scale != 0;
  if (src_quantized) {
    if (dst_quantized) {
      RequantizeBuffer(src_attr.quantization, src, dst_attr.quantization, dst);
    } else {
      // The target may be an integer type: 200 at scale 1.5 is 300, which a uint8_t target keeps
      // as 300 - 256 = 44.
      DequantizeBuffer(src_attr.quantization, src, dst);
    }
  } else if (dst_quantized) {
    QuantizeBuffer(src, dst_attr.quantization, dst);
  } else if constexpr (std::is_same_v<From, To>) {
    // An empty span may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (!src.empty()) std::memcpy(dst.data(), src.data(), src.size() * sizeof(From));
  } else {
    const From* in = src.data();
    To* out = dst.data();
    for (size_t i = 0; i < src.size(); ++i) {
      out[i] = element_cast::Plain<From, To>(element_cast::Load(in, i));
    }
  }
  return absl::OkStatus();
}

absl::Status ConvertBufferData(const TensorAttr& src_attr, absl::Span<const uint8_t> src,
                               const TensorAttr& dst_attr, absl::Span<uint8_t> dst) {
  // This must come before the visits: for an unknown type VisitElementType runs nothing, and
  // status would stay OK with nothing converted.
  if (!IsSupportedDataType(src_attr.data_type) || !IsSupportedDataType(dst_attr.data_type)) {
    return util::InvalidArgumentErrorBuilder() << "Unsupported conversion: "
                                               << src_attr.DebugStringShort() << " => "
                                               << dst_attr.DebugStringShort();
  }
  absl::Status status;
  VisitElementType(src_attr.data_type, [&](auto from) {
    using From = typename decltype(from)::type;
    VisitElementType(dst_attr.data_type, [&](auto to) {
      using To = typename decltype(to)::type;
      // Mapped ranges of tensors start on element boundaries; caller bytes
      // might not, and the kernels read whole elements.
      if (!IsAligned<From>(src.data())) {
        status = Misaligned(src_attr.data_type);
      } else if (!IsAligned<To>(dst.data())) {
        status = Misaligned(dst_attr.data_type);
      } else {
        // The division drops a trailing partial element: 9 bytes of float32 count as 2 elements.
        // ConvertType compares the resulting counts, not the shapes in the attributes.
        status = ConvertType<From, To>(
            src_attr,
            absl::Span<const From>(reinterpret_cast<const From*>(src.data()),
                                   src.size() / sizeof(From)),
            dst_attr,
            absl::Span<To>(reinterpret_cast<To*>(dst.data()), dst.size() / sizeof(To)));
      }
    });
  });
  return status;
}

absl::Status ConvertBuffer(const TensorAttr& src_attr, Buffer* src, const TensorAttr& dst_attr,
                           Buffer* dst) {
  // Only type and quantization are compared, not shape. This path also skips ConvertType, so
  // differing lengths are no error here as they are below.
  if (src_attr.data_type == dst_attr.data_type &&
      QuantizationParams::Equal(src_attr.quantization, dst_attr.quantization)) {
    return dst->CopyData(0, src, 0, kWholeBuffer);
  }
  ASSIGN_OR_RETURN(MappedMemory<uint8_t> source, src->MapMemory<uint8_t>(MemoryAccess::kRead));
  // Old contents can be discarded because a successful conversion overwrites the whole target; its
  // element count must equal the source's.
  ASSIGN_OR_RETURN(MappedMemory<uint8_t> target,
                   dst->MapMemory<uint8_t>(MemoryAccess::kDiscardWrite));
  return ConvertBufferData(src_attr, absl::MakeConstSpan(source.data(), source.size()), dst_attr,
                           absl::MakeSpan(target.mutable_data(), target.size()));
}

std::string SummarizeSpan(DataType type, const Shape& shape, absl::Span<const uint8_t> data,
                          size_t limit) {
  std::string out = "[not yet implemented]";
  VisitElementType(type, [&](auto element) {
    using T = typename decltype(element)::type;
    // Elements are read by byte copies where the data is not aligned.
    if (IsAligned<T>(data.data())) {
      out = Format(reinterpret_cast<const T*>(data.data()), data.size() / sizeof(T), shape, limit);
    } else {
      const size_t count = data.size() / sizeof(T);
      // An array is used because std::vector<bool> packs its elements and could not supply a bool
      // pointer.
      std::unique_ptr<T[]> copy(new T[count]);
      if (count > 0) std::memcpy(copy.get(), data.data(), count * sizeof(T));
      out = Format(copy.get(), count, shape, limit);
    }
  });
  return out;
}

std::string SummarizeBuffer(DataType type, const Shape& shape, Buffer* buffer, size_t limit) {
  // The mapping has to stay alive until the text is built, since the span points into it.
  absl::StatusOr<MappedMemory<uint8_t>> mapped = buffer->MapMemory<uint8_t>(MemoryAccess::kRead);
  if (!mapped.ok()) return "(mapping failed)";
  return SummarizeSpan(type, shape, absl::MakeConstSpan(mapped->data(), mapped->size()), limit);
}

std::string SummarizeDequantizedBuffer(const TensorAttr& attr, Buffer* buffer, size_t limit) {
  if (attr.quantization.scale == 0) return SummarizeBuffer(attr.data_type, attr.shape, buffer, limit);
  // Sized by the shape, not by the buffer. If the buffer holds another number of elements, say 3
  // for a shape of 4, ConvertType refuses and the placeholder is returned.
  std::vector<float> values(static_cast<size_t>(std::max(attr.shape.element_count(), 0)));
  // The conversion writes straight into the vector through this buffer, so the vector must not be
  // resized while it is in use. Being declared first, it is also destroyed after the wrapper.
  absl::StatusOr<std::shared_ptr<Buffer>> wrapped = Allocator::host_local()->WrapMutable(
      MemoryType::kHostLocal, MemoryAccess::kAll, BufferUsage::kTransfer | BufferUsage::kMapping,
      values.data(), values.size() * sizeof(float));
  if (!wrapped.ok()) return "(unable to dequantize)";
  absl::StatusOr<TensorAttr> float_attr = attr.AsCast(DataType::kFloat32, QuantizationParams());
  if (!float_attr.ok() || !ConvertBuffer(attr, buffer, *float_attr, wrapped->get()).ok()) {
    return "(unable to dequantize)";
  }
  return Format(values.data(), values.size(), attr.shape, limit);
}

// The template's body is in this .cc file, so other files can link only to the pairs instantiated
// here.
#define VANTOR_CONVERT_TYPE(From, To)                                                   \
  template absl::Status ConvertType<From, To>(const TensorAttr&, absl::Span<const From>, \
                                              const TensorAttr&, absl::Span<To>);
#define VANTOR_CONVERT_TYPE_FROM(From) \
  VANTOR_CONVERT_TYPE(From, bool)      \
  VANTOR_CONVERT_TYPE(From, uint8_t)   \
  VANTOR_CONVERT_TYPE(From, int16_t)   \
  VANTOR_CONVERT_TYPE(From, int32_t)   \
  VANTOR_CONVERT_TYPE(From, float)
// Five source types times five targets give 25 instances. A new element type needs a line here, an
// entry in the macro above and a case in VisitElementType.
VANTOR_CONVERT_TYPE_FROM(bool)
VANTOR_CONVERT_TYPE_FROM(uint8_t)
VANTOR_CONVERT_TYPE_FROM(int16_t)
VANTOR_CONVERT_TYPE_FROM(int32_t)
VANTOR_CONVERT_TYPE_FROM(float)
#undef VANTOR_CONVERT_TYPE_FROM
#undef VANTOR_CONVERT_TYPE

}  // namespace inference
}  // namespace device
}  // namespace vantor
