/*
 * Implements typed tensors as a name and attributes over a shared Buffer. Offsets and lengths are
 * given in elements; the methods check them against the shape and turn them into bytes with the
 * element size before calling the buffer. Type and quantization changes are left to the conversion
 * functions of tensor_util: ranges between tensors go through ConvertBuffer, and float spans of
 * the caller through ConvertBufferData on mapped memory. Tensors made over one buffer see each
 * other's writes, since constructing or wrapping copies no data. Failures come back as a status.
 */
#include "vantor/device/inference/buffers/tensor.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "absl/strings/str_cat.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/buffers/allocator.h"
#include "vantor/device/inference/buffers/tensor_util.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

// Whether [offset, offset + length) lies within `count` elements, without
// letting the sum wrap.
bool InRange(size_t count, size_t offset, size_t length) {
  // The first test makes the subtraction valid, so order matters. With count 10 and offset 8, a
  // length of 3 fails as 3 > 2; offset 10 with length 0 passes.
  return offset <= count && length <= count - offset;
}

}  // namespace

// The buffer is taken as given, without comparing its size with the shape, so whoever supplies it
// must make the two agree.
Tensor::Tensor(absl::string_view name, TensorAttr attributes, std::shared_ptr<Buffer> buffer)
    : name_(name), attributes_(attributes), buffer_(std::move(buffer)) {}

// The overloads taking a type and a shape end up here. A negative element count is treated as 0
// before the cast, which would otherwise turn it into a huge size. A 2x3 float tensor asks for 6 *
// 4 = 24 bytes.
absl::StatusOr<std::unique_ptr<Tensor>> Tensor::Allocate(const TensorAttr& attributes) {
  const size_t count = static_cast<size_t>(std::max(attributes.shape.element_count(), 0));
  absl::StatusOr<std::shared_ptr<Buffer>> buffer = Allocator::host_local()->Allocate(
      MemoryType::kHostLocal, BufferUsage::kAll, count * DataTypeSize(attributes.data_type));
  if (!buffer.ok()) {
    return util::StatusBuilder(buffer.status()) << "Unable to allocate buffer for tensor storage";
  }
  return std::make_unique<Tensor>("(heap)", attributes, *std::move(buffer));
}

absl::StatusOr<std::unique_ptr<Tensor>> Tensor::Allocate(DataType type, Shape shape) {
  return Allocate(TensorAttr(type, shape));
}

absl::StatusOr<std::unique_ptr<Tensor>> Tensor::Allocate(DataType type, Shape shape,
                                                         QuantizationParams params) {
  return Allocate(TensorAttr(type, shape, params));
}

// Copies the layout and not the contents. Memory type, usage and byte length come from the other
// tensor's buffer and not from its shape, so extra room in that buffer is kept, and the allocation
// goes to that buffer's own allocator.
absl::StatusOr<std::unique_ptr<Tensor>> Tensor::AllocateLike(const Tensor& other) {
  Buffer* buffer = other.buffer_.get();
  ASSIGN_OR_RETURN(std::shared_ptr<Buffer> allocated,
                   buffer->allocated_buffer()->allocator()->Allocate(
                       buffer->memory_type(), buffer->usage(), buffer->byte_length()));
  return Wrap(other.attributes_, std::move(allocated));
}

// Unlike AllocateLike, this goes through Allocate, so the copy lands in host-local memory wherever
// the source lives. Both sides have the same attributes, and the full element range is read into
// the new tensor.
absl::StatusOr<std::unique_ptr<Tensor>> Tensor::AllocateCopy(const Tensor& source) {
  ASSIGN_OR_RETURN(std::unique_ptr<Tensor> copy, Allocate(source.attributes_));
  RETURN_IF_ERROR(source.ReadTensorRange(0, 0, source.element_count(), copy.get()));
  return copy;
}

// Shares ownership of the buffer, so writes through the tensor show up for its other holders.
absl::StatusOr<std::unique_ptr<Tensor>> Tensor::Wrap(TensorAttr attributes,
                                                     std::shared_ptr<Buffer> buffer) {
  return std::make_unique<Tensor>("wrapped", attributes, std::move(buffer));
}

// Also relabels the buffer, and with it whatever other tensors share it. The names given at
// construction are not passed on in this way.
void Tensor::set_name(std::string name) {
  name_ = std::move(name);
  buffer_->set_debug_name(name_);
}

// Clamps as Allocate does, so range checks agree with the size that was allocated.
size_t Tensor::element_count() const {
  return static_cast<size_t>(std::max(attributes_.shape.element_count(), 0));
}

size_t Tensor::element_size() const { return DataTypeSize(attributes_.data_type); }

std::string Tensor::DebugStringShort() const {
  return absl::StrCat(name_, " ", DataTypeString(attributes_.data_type), " ",
                      attributes_.shape.DebugString());
}

std::string Tensor::SummarizeValue(size_t limit) const {
  return SummarizeBuffer(attributes_.data_type, attributes_.shape, buffer_.get(), limit);
}

std::string Tensor::SummarizeDequantizedValue(size_t limit) const {
  return SummarizeDequantizedBuffer(attributes_, buffer_.get(), limit);
}

absl::Status Tensor::Fill(size_t offset, size_t length, ScalarValue value) {
  const size_t count = element_count();
  // Tested on its own because the whole-buffer case below subtracts `offset` from `count`, which
  // would wrap for a larger offset.
  if (offset > count) {
    return util::InvalidArgumentErrorBuilder()
           << "offset " << offset << " out of bounds (" << count << ")";
  }
  // kWholeBuffer is a marker for "up to the end" and not a length, so it is resolved before the
  // range test could refuse it. For 10 floats, offset 4 leaves 6 elements: the buffer fills 24
  // bytes from byte 16.
  if (length == kWholeBuffer) {
    length = count - offset;
  } else if (!InRange(count, offset, length)) {
    return util::InvalidArgumentErrorBuilder()
           << "offset " << offset << " out of bounds (" << count << ")";
  }
  if (length == 0) return absl::OkStatus();
  const size_t size = element_size();
  return buffer_->Fill(offset * size, length * size, value);
}

// Picks slices along one axis by viewing the tensor as outer * dim rows of `inner` bytes. For a
// 2x3x4 float tensor and axis 1, outer is 2, dim 3 and inner 16. Indices {2, 0} copy from bytes 32
// and 0, then 80 and 48, and fill 64 output bytes. An index may repeat, which copies its row
// again.
absl::Status Tensor::Gather(absl::Span<const int> indices, int axis, Tensor* output) const {
  if (indices.empty()) return util::InvalidArgumentErrorBuilder() << "Input indices are invalid";
  const Shape& shape = attributes_.shape;
  // A negative axis counts from the end: -1 is axis 2 at rank 3. One still negative after this, as
  // any is at rank 0, is refused.
  if (axis < 0) axis += shape.rank();
  if (axis < 0 || axis >= shape.rank()) {
    return util::InvalidArgumentErrorBuilder() << "Axis " << axis << " invalid; must be between 0 and "
                                               << shape.DebugString();
  }
  uint64_t outer = 1;
  for (int i = 0; i < axis; ++i) outer *= static_cast<uint64_t>(std::max(shape[i], 0));
  const int dim = shape[axis];
  uint64_t inner = element_size();
  for (int i = axis + 1; i < shape.rank(); ++i) inner *= static_cast<uint64_t>(std::max(shape[i], 0));
  // Rows are read where the indices point: one outside the axis would read
  // past the row (or the buffer), so it is refused before anything moves.
  for (int index : indices) {
    if (index < 0 || index >= dim) {
      return util::InvalidArgumentErrorBuilder()
             << "Index " << index << " out of range for axis " << axis << " of dimension "
             << dim;
    }
  }
  // Only the byte size of the output is checked: its type and shape are neither compared nor
  // updated, so the caller sets them to suit. A larger output is accepted and its tail is not
  // written.
  const uint64_t needed = outer * indices.size() * inner;
  if (output->buffer_->byte_length() < needed) {
    return util::InvalidArgumentErrorBuilder()
           << "Provided output tensor is not large enough to contain the gathered data";
  }
  ASSIGN_OR_RETURN(MappedMemory<uint8_t> source, buffer_->MapMemory<uint8_t>(MemoryAccess::kRead));
  ASSIGN_OR_RETURN(MappedMemory<uint8_t> target,
                   output->buffer_->MapMemory<uint8_t>(MemoryAccess::kDiscardWrite));
  // The source holds outer * dim * inner bytes when its shape is honest; a
  // shorter buffer is refused rather than read past.
  if (source.size() < outer * static_cast<uint64_t>(dim) * inner) {
    return util::InvalidArgumentErrorBuilder()
           << "Source buffer of " << source.size() << " bytes is too small for "
           << attributes_.DebugStringShort();
  }
  const uint8_t* in = source.data();
  uint8_t* out = target.mutable_data();
  for (uint64_t o = 0; o < outer; ++o) {
    for (int index : indices) {
      // Rows are packed in the order of the indices within each outer step. memcpy requires that
      // the output does not overlap the source.
      std::memcpy(out, in + (o * dim + static_cast<uint64_t>(index)) * inner, inner);
      out += inner;
    }
  }
  return absl::OkStatus();
}

// Reads the raw stored bytes, with no conversion or dequantizing. The container must have one-byte
// elements, because resize() is given a byte count. It is resized before the read, so after a
// failure it has the full size but no meaningful contents.
template <typename Container>
absl::Status Tensor::ReadBytes(Container* out) const {
  out->resize(element_count() * element_size());
  return buffer_->ReadData(0, out->data(), out->size());
}

absl::Status Tensor::ReadString(std::string* out) const { return ReadBytes(out); }

absl::Status Tensor::ReadBufferUntyped(std::vector<uint8_t>* out) const { return ReadBytes(out); }

// Offsets and length count elements, and each side uses its own element size. Reading 3 elements
// from offset 2 of a uint8 tensor into offset 2 of a float one views 3 source bytes from byte 2
// and 12 target bytes from byte 8. Both ranges are checked before either view is made.
absl::Status Tensor::ReadTensorRange(size_t source_offset, size_t target_offset, size_t length,
                                     Tensor* target) const {
  if (!InRange(element_count(), source_offset, length)) {
    return util::InvalidArgumentErrorBuilder()
           << "source_offset+length out of bounds (" << source_offset << "+" << length
           << " not in " << element_count() << ")";
  }
  if (!InRange(target->element_count(), target_offset, length)) {
    return util::InvalidArgumentErrorBuilder()
           << "target_offset+length out of bounds (" << target_offset << "+" << length
           << " not in " << target->element_count() << ")";
  }
  ASSIGN_OR_RETURN(std::shared_ptr<Buffer> source_view,
                   Buffer::Subspan(buffer_, source_offset * element_size(),
                                   length * element_size()));
  ASSIGN_OR_RETURN(std::shared_ptr<Buffer> target_view,
                   Buffer::Subspan(target->buffer_, target_offset * target->element_size(),
                                   length * target->element_size()));
  return ConvertBuffer(attributes_, source_view.get(), target->attributes_, target_view.get());
}

// The same operation seen from the target, so the range checks and the conversion are those of
// ReadTensorRange.
absl::Status Tensor::WriteTensorRange(const Tensor& source, size_t source_offset,
                                      size_t target_offset, size_t length) {
  return source.ReadTensorRange(source_offset, target_offset, length, this);
}

// Describes the caller's float side of a conversion: this tensor's shape, but float elements and
// default quantization in place of its own.
TensorAttr Tensor::FloatAttributes() const {
  return TensorAttr(DataType::kFloat32, attributes_.shape, QuantizationParams());
}

absl::Status Tensor::ReadDequantized(absl::Span<float> out, size_t offset) const {
  if (!InRange(element_count(), offset, out.size())) {
    return util::InvalidArgumentErrorBuilder()
           << "Src/dst mismatch during dequantization; target buffer has " << out.size()
           << " elements with offset " << offset << " but tensor " << name_ << " has "
           << element_count() << ": " << attributes_.DebugStringShort();
  }
  const size_t size = element_size();
  // Maps just the requested elements: 8 values from offset 4 of an int16 tensor map 16 bytes from
  // byte 8. The size of `out` sets the length, so there is no separate count to keep in step.
  ASSIGN_OR_RETURN(MappedMemory<uint8_t> mapped,
                   buffer_->MapMemory<uint8_t>(MemoryAccess::kRead, offset * size,
                                               out.size() * size));
  // The conversion takes both sides as bytes and gets the element types from the attributes, hence
  // the cast of the float span.
  return ConvertBufferData(
      attributes_, absl::MakeConstSpan(mapped.data(), mapped.size()), FloatAttributes(),
      absl::MakeSpan(reinterpret_cast<uint8_t*>(out.data()), out.size() * sizeof(float)));
}

absl::Status Tensor::ReadDequantized(std::vector<float>* out, size_t offset) const {
  out->resize(element_count());
  return ReadDequantized(absl::MakeSpan(*out), offset);
}

// Requires exactly one value per element, so a short input is an error here; the overload with an
// offset accepts part of the tensor.
absl::Status Tensor::WriteQuantized(absl::Span<const float> values) {
  if (values.size() != element_count()) {
    return util::InvalidArgumentErrorBuilder()
           << "Src/dst mismatch during quantization; source buffer has " << values.size()
           << " elements but tensor " << name_ << " expects " << element_count() << ": "
           << attributes_.DebugStringShort();
  }
  return WriteQuantized(values, 0);
}

absl::Status Tensor::WriteQuantized(absl::Span<const float> values, size_t offset) {
  if (!InRange(element_count(), offset, values.size())) {
    return util::InvalidArgumentErrorBuilder()
           << "Src/dst mismatch during quantization; source buffer has " << values.size()
           << " elements with offset " << offset << " but tensor " << name_ << " has "
           << element_count() << ": " << attributes_.DebugStringShort();
  }
  // A scale of 0 marks a tensor without quantization, so floats can be written as they are. A
  // float tensor with another scale still has to go through the conversion.
  if (attributes_.data_type == DataType::kFloat32 && attributes_.quantization.scale == 0) {
    return buffer_->WriteData(offset * sizeof(float), values.data(),
                              values.size() * sizeof(float));
  }
  const size_t size = element_size();
  // The old contents may be discarded because the mapping covers exactly the elements that are
  // about to be written.
  ASSIGN_OR_RETURN(MappedMemory<uint8_t> mapped,
                   buffer_->MapMemory<uint8_t>(MemoryAccess::kDiscardWrite, offset * size,
                                               values.size() * size));
  return ConvertBufferData(
      FloatAttributes(),
      absl::MakeConstSpan(reinterpret_cast<const uint8_t*>(values.data()),
                          values.size() * sizeof(float)),
      attributes_, absl::MakeSpan(mapped.mutable_data(), mapped.size()));
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
