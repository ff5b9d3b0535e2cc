/*
 * Holds the behaviour of IR tensor values, from use queries and scalar reads to debug output, and
 * the allocator that creates them in an arena. Whether a value is constant is not stored but read
 * from the usage of its buffer, so assigning a buffer can change the answer. The allocator numbers
 * values, links them through next_ and returns an existing constant when attributes and bytes are
 * equal. Reclaim later destroys the values that have neither a definition nor uses.
 */
#include "vantor/device/inference/ir/value.h"

#include <cstring>
#include <new>

#include "absl/hash/hash.h"
#include "absl/strings/string_view.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/ir/block.h"
#include "vantor/device/inference/ir/command.h"
#include "vantor/device/inference/buffers/tensor_util.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

// The suffix in debug names such as %v5.f32. It follows the data type alone, so uint8 prints as q8
// even without quantization.
const char* ShortTypeName(DataType type) {
  switch (type) {
    case DataType::kBool:
      return "b";
    case DataType::kUint8:
      return "q8";
    case DataType::kInt16:
      return "q16";
    case DataType::kInt32:
      return "i32";
    case DataType::kFloat32:
      return "f32";
  }
  return "?";
}

// The kConstant bit here is what makes is_constant true for values filled by MakeConstant.
constexpr BufferUsage kConstantUsage = BufferUsage::kConstant | BufferUsage::kTransfer |
                                       BufferUsage::kMapping | BufferUsage::kDispatch;

// A scale of exactly 0 stands for no quantization.
bool IsQuantized(const TensorAttr& attr) { return attr.quantization.scale != 0.0; }

}  // namespace

// Looks for a user that comes after the command in block order. With no uses the answer is true,
// and the command itself need not be a user.
bool Value::IsLastUse(Command* command) const {
  for (Use* use : uses_) {
    if (command->block()->CompareCommandOrder(command, use->user()) < 0) return false;
  }
  return true;
}

// The union of what all users need; a value without uses yields 0.
BufferUsage Value::ComputeBufferUsage() const {
  BufferUsage usage = BufferUsage(0);
  for (Use* use : uses_) usage |= use->user()->buffer_usage();
  return usage;
}

bool Value::is_constant() const {
  return buffer_ != nullptr && AnyBitSet(buffer_->usage(), BufferUsage::kConstant);
}

// Any failed read counts as false, whether the value is not constant, has several elements or is
// not a bool. A false result therefore does not mean a constant false.
bool Value::is_constant_true() const {
  absl::StatusOr<bool> value = AsScalar<bool>();
  return value.ok() && *value;
}

template <>
absl::StatusOr<bool> Value::AsScalar<bool>() const {
  bool value = false;
  RETURN_IF_ERROR(ReadScalar(DataType::kBool, &value));
  return value;
}

// Writes DataTypeSize(type) bytes to out, which must have room for them. The shape only has to
// hold one element, so [1,1] passes as well as a scalar, and the type must match exactly because
// nothing is converted.
absl::Status Value::ReadScalar(DataType type, void* out) const {
  if (!is_constant()) {
    return util::FailedPreconditionErrorBuilder()
           << "Value is not constant or does not yet have a buffer assigned: " << DebugString();
  }
  if (attr_.shape.element_count() != 1) {
    return util::FailedPreconditionErrorBuilder() << "Value is non-scalar: " << DebugStringShort();
  }
  if (type != attr_.data_type) {
    return util::UnimplementedErrorBuilder()
           << "Implicit conversion from " << DataTypeString(attr_.data_type) << " to "
           << DataTypeString(type) << " not yet implemented";
  }
  RETURN_IF_ERROR(buffer_->ReadData(0, out, DataTypeSize(type)));
  return absl::OkStatus();
}

template <typename T>
absl::StatusOr<ScalarValue> ReadToScalarValue(Buffer* buffer) {
  // The last branch takes every T not named above as float32, so a further type needs its own
  // branch.
  constexpr DataType kType = std::is_same_v<T, bool>      ? DataType::kBool
                             : std::is_same_v<T, uint8_t> ? DataType::kUint8
                             : std::is_same_v<T, int16_t> ? DataType::kInt16
                             : std::is_same_v<T, int32_t> ? DataType::kInt32
                                                          : DataType::kFloat32;
  ScalarValue value;
  value.type = kType;
  RETURN_IF_ERROR(buffer->ReadData(0, value.value.data(), sizeof(T)));
  return value;
}
template absl::StatusOr<ScalarValue> ReadToScalarValue<bool>(Buffer*);
template absl::StatusOr<ScalarValue> ReadToScalarValue<uint8_t>(Buffer*);
template absl::StatusOr<ScalarValue> ReadToScalarValue<int16_t>(Buffer*);
template absl::StatusOr<ScalarValue> ReadToScalarValue<int32_t>(Buffer*);
template absl::StatusOr<ScalarValue> ReadToScalarValue<float>(Buffer*);

// Makes the same checks as ReadScalar, but the value's own data type picks the reader, so no type
// can mismatch.
absl::StatusOr<ScalarValue> Value::AsScalarValue() const {
  if (!is_constant()) {
    return util::FailedPreconditionErrorBuilder()
           << "Value is not constant or does not yet have a buffer assigned: " << DebugString();
  }
  if (attr_.shape.element_count() != 1) {
    return util::FailedPreconditionErrorBuilder() << "Value is non-scalar: " << DebugStringShort();
  }
  switch (attr_.data_type) {
    case DataType::kBool:
      return ReadToScalarValue<bool>(buffer_.get());
    case DataType::kUint8:
      return ReadToScalarValue<uint8_t>(buffer_.get());
    case DataType::kInt16:
      return ReadToScalarValue<int16_t>(buffer_.get());
    case DataType::kInt32:
      return ReadToScalarValue<int32_t>(buffer_.get());
    case DataType::kFloat32:
      return ReadToScalarValue<float>(buffer_.get());
  }
  // Code 0 and the codes that name no type have no reader.
  return util::InvalidArgumentErrorBuilder() << "Invalid data type";
}

// The length is not compared with attr_, so callers must pass bytes that fit it. buffer_ changes
// only after the allocation succeeds; on error the value keeps what it had.
absl::Status Value::MakeConstantFromBytes(const void* data, size_t length) {
  ASSIGN_OR_RETURN(std::shared_ptr<Buffer> buffer,
                   Allocator::host_local()->AllocateCopy(MemoryType::kHostLocal, kConstantUsage,
                                                         MemoryAccess::kRead, data, length));
  buffer_ = std::move(buffer);
  return absl::OkStatus();
}

absl::Status Value::MakeConstant(ScalarValue value) {
  absl::Span<const uint8_t> bytes = value.GetSpan();
  return MakeConstantFromBytes(bytes.data(), bytes.size());
}

absl::Status Value::MakeConstant(const ArrayValue& values) {
  const uint8_t* data = nullptr;
  size_t length = 0;
  GetArrayValue(values, &data, &length);
  return MakeConstantFromBytes(data, length);
}

// Shares ownership of the buffer, so several values can use the same storage, as an in-place
// scatter does. A buffer with constant usage makes the value constant.
absl::Status Value::MakeBuffer(std::shared_ptr<Buffer> buffer) {
  buffer_ = std::move(buffer);
  return absl::OkStatus();
}

bool Value::AreBuffersIdentical(Value* a, Value* b) {
  return AreBuffersIdentical(a->buffer_.get(), b->buffer_.get());
}

bool Value::AreBuffersIdentical(Buffer* a, Buffer* b) {
  // Two missing buffers are not identical, so values without storage do not pass as sharing it.
  if (a == nullptr || b == nullptr) return false;
  return Buffer::TestOverlap(a, 0, kWholeBuffer, b, 0, kWholeBuffer) == 2;
}

std::string Value::DebugStringShort() const {
  std::string out;
  TOLVAx_strings::OStringStream stream(&out);
  // The letter follows the current buffer: a value printed as %v4 becomes %c4 once it is given a
  // constant one.
  stream << "%" << (is_constant() ? "c" : "v") << ordinal_ << "."
         << ShortTypeName(attr_.data_type);
  return out;
}

std::string Value::DebugString() const {
  std::string out;
  TOLVAx_strings::OStringStream stream(&out);
  stream << DebugStringShort() << " {" << attr_.DebugStringShort() << "}";
  if (buffer_ != nullptr) {
    stream << " " << buffer_->DebugString();
    if (is_constant()) {
      stream << " = " << SummarizeBuffer(attr_.data_type, attr_.shape, buffer_.get(), 32);
    }
  }
  return out;
}

void Value::SerializeDebugJson(TOLVAx_strings::OStringStream* out) const {
  *out << "{\"ordinal\": " << ordinal_ << ", \"attr\": ";
  attr_.SerializeDebugJson(out);
  if (buffer_ != nullptr) {
    *out << ", \"buffer\": ";
    buffer_->SerializeDebugJson(out);
  }
  *out << "}";
}

// Destroys only values without a definition or uses, so commands must have let go of their values
// before the allocator goes away.
ValueAllocator::~ValueAllocator() { Reclaim(); }

absl::StatusOr<Value*> ValueAllocator::Allocate(TensorAttr attr) {
  // Checked before memory and ordinal are taken, so a refused shape leaves no gap in the
  // numbering.
  if (!attr.is_shape_complete()) {
    return util::InvalidArgumentErrorBuilder() << "Value is unshaped: " << attr.DebugStringShort();
  }
  void* memory = arena_->GetMemory(sizeof(Value), alignof(Value));
  Value* value = new (memory) Value(next_ordinal_++, attr);
  value->next_ = values_;
  values_ = value;
  return value;
}

// Packs the four payload bytes into bits 32 to 63, the data type into bits 24 to 31 and the
// quantized flag into bit 0. The loop makes value[0] the lowest byte, so bytes 5, 0, 0, 0 give
// payload 5. Shape and quantization parameters are not in the key, so callers must still compare
// attributes.
uint64_t ValueAllocator::MakeScalarValueKey(const TensorAttr& attr, const ScalarValue& value) {
  uint32_t payload = 0;
  for (int i = 3; i >= 0; --i) payload = (payload << 8) | value.value[i];
  return (uint64_t{payload} << 32) | (uint64_t{static_cast<uint8_t>(attr.data_type)} << 24) |
         (IsQuantized(attr) ? 1 : 0);
}

uint64_t ValueAllocator::MakeArrayValueKey(const TensorAttr& attr, const ArrayValue& values) {
  const uint8_t* data = nullptr;
  size_t length = 0;
  GetArrayValue(values, &data, &length);
  // The variant index is hashed too, so equal bytes held as different element types usually get
  // different keys. The hash is cut to 32 bits and can collide, hence the byte comparison in
  // AllocateConstant.
  const size_t hash = absl::HashOf(
      values.index(), absl::string_view(reinterpret_cast<const char*>(data), length));
  return (uint64_t{static_cast<uint32_t>(hash)} << 32) |
         (uint64_t{static_cast<uint8_t>(attr.data_type)} << 24) | (IsQuantized(attr) ? 1 : 0);
}

absl::StatusOr<Value*> ValueAllocator::AllocateConstant(TensorAttr attr, ScalarValue value) {
  std::vector<Value*>& candidates = scalar_constants_[MakeScalarValueKey(attr, value)];
  for (Value* candidate : candidates) {
    // The key holds the whole payload, so equal attributes are enough and no bytes need comparing.
    if (TensorAttr::Equal(candidate->attr(), attr)) return candidate;
  }
  ASSIGN_OR_RETURN(Value * constant, Allocate(attr));
  RETURN_IF_ERROR(constant->MakeConstant(value));
  // Added only once the buffer is set, so a constant whose allocation failed is not handed out
  // later.
  candidates.push_back(constant);
  return constant;
}

absl::StatusOr<Value*> ValueAllocator::AllocateConstant(TensorAttr attr,
                                                        const ArrayValue& values) {
  const uint8_t* data = nullptr;
  size_t length = 0;
  GetArrayValue(values, &data, &length);
  std::vector<Value*>& candidates = array_constants_[MakeArrayValueKey(attr, values)];
  for (Value* candidate : candidates) {
    if (!TensorAttr::Equal(candidate->attr(), attr)) continue;
    // Equal lengths must be established first, or memcmp could read past the shorter buffer.
    if (candidate->buffer()->byte_length() != length) continue;
    ASSIGN_OR_RETURN(MappedMemory<uint8_t> mapped,
                     candidate->buffer()->MapMemory<uint8_t>(MemoryAccess::kRead));
    if (length == 0 || std::memcmp(mapped.data(), data, length) == 0) return candidate;
  }
  ASSIGN_OR_RETURN(Value * constant, Allocate(attr));
  RETURN_IF_ERROR(constant->MakeConstant(values));
  candidates.push_back(constant);
  return constant;
}

void ValueAllocator::Reclaim() {
  // link points at the pointer that leads to the current value, so the head and later values are
  // unlinked in the same way.
  Value** link = &values_;
  while (*link != nullptr) {
    Value* value = *link;
    if (value->definition() == nullptr && value->uses().empty()) {
      *link = value->next_;
      // Arena memory does not run destructors, so this call is what releases the value's hold on
      // its buffer. next_ has to be read before it.
      value->~Value();
      arena_->Free(value, sizeof(Value));
    } else {
      // Advances only past a kept value; after a removal, link already leads to the successor.
      link = &value->next_;
    }
  }
  // The tables may point to values just freed, so they are emptied completely. A constant that
  // survived is no longer found, and the next equal request makes a new value.
  scalar_constants_.clear();
  array_constants_.clear();
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
