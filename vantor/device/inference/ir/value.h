// Value: one tensor of a recorded command graph: its attributes, the
// command that defines it, the input slots that read it and, once known,
// the buffer that holds its data. ValueAllocator makes the values of one
// encoder in the encoder's arena, numbers them and interns constants so that
// an equal constant exists once.
//
//   ValueAllocator values(&arena);
//   ASSIGN_OR_RETURN(Value* v, values.Allocate(TensorAttr(DataType::kInt16, {})));
//   v->DebugStringShort();   // "%v0.q16"
//   ASSIGN_OR_RETURN(Value* seven, values.AllocateConstant(attr, ScalarValue(...)));
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_IR_VALUE_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_IR_VALUE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "base/memory/arena.h"
#include "strings/numbers/ostringstream.h"
#include "vantor/device/base/intrusive_list.h"
#include "vantor/device/inference/buffers/allocator.h"
#include "vantor/device/inference/buffers/buffer.h"
#include "vantor/device/inference/types/scalar_value.h"
#include "vantor/device/inference/types/tensor_attr.h"

namespace vantor {
namespace device {
namespace inference {

class Command;
class ValueAllocator;

class Value {
 public:
  // One input slot of a command; in the uses list of the value it reads.
  class Use : public IntrusiveListLinks<Use> {
   public:
    Value* value() const { return value_; }
    Command* user() const { return user_; }

   private:
    friend class Command;
    Value* value_ = nullptr;
    Command* user_ = nullptr;
  };
  using UseList = IntrusiveList<Use>;

  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;

  int32_t ordinal() const { return ordinal_; }
  const TensorAttr& attr() const { return attr_; }
  Command* definition() const { return definition_; }
  void set_definition(Command* command) { definition_ = command; }
  const UseList& uses() const { return uses_; }
  const std::shared_ptr<Buffer>& buffer() const { return buffer_; }

  // No use of this value lies after `command` in block order.
  bool IsLastUse(Command* command) const;
  BufferUsage ComputeBufferUsage() const;

  bool is_constant() const;
  bool is_constant_true() const;
  template <typename T>
  absl::StatusOr<T> AsScalar() const;
  absl::StatusOr<ScalarValue> AsScalarValue() const;
  absl::Status ReadScalar(DataType type, void* out) const;

  absl::Status MakeConstant(ScalarValue value);
  absl::Status MakeConstant(const ArrayValue& values);
  absl::Status MakeBuffer(std::shared_ptr<Buffer> buffer);

  // Both have a buffer and the two cover the same bytes of one allocation.
  static bool AreBuffersIdentical(Value* a, Value* b);
  static bool AreBuffersIdentical(Buffer* a, Buffer* b);

  std::string DebugString() const;
  std::string DebugStringShort() const;
  void SerializeDebugJson(TOLVAx_strings::OStringStream* out) const;

 private:
  friend class ValueAllocator;
  friend class Command;
  Value(int32_t ordinal, TensorAttr attr) : ordinal_(ordinal), attr_(attr) {}
  ~Value() = default;
  absl::Status MakeConstantFromBytes(const void* data, size_t length);

  int32_t ordinal_;
  TensorAttr attr_;
  Command* definition_ = nullptr;
  UseList uses_;
  std::shared_ptr<Buffer> buffer_;
  Value* next_ = nullptr;
};

template <>
absl::StatusOr<bool> Value::AsScalar<bool>() const;

// The first element of `buffer` read as T: bool, uint8_t, int16_t, int32_t
// or float.
template <typename T>
absl::StatusOr<ScalarValue> ReadToScalarValue(Buffer* buffer);

class ValueAllocator {
 public:
  explicit ValueAllocator(UnsafeArena* arena) : arena_(arena) {}
  ValueAllocator(const ValueAllocator&) = delete;
  ValueAllocator& operator=(const ValueAllocator&) = delete;
  ~ValueAllocator();

  UnsafeArena* arena() const { return arena_; }
  int32_t next_ordinal() const { return next_ordinal_; }

  absl::StatusOr<Value*> Allocate(TensorAttr attr);
  absl::StatusOr<Value*> AllocateConstant(TensorAttr attr, ScalarValue value);
  absl::StatusOr<Value*> AllocateConstant(TensorAttr attr, const ArrayValue& values);

  static uint64_t MakeScalarValueKey(const TensorAttr& attr, const ScalarValue& value);
  static uint64_t MakeArrayValueKey(const TensorAttr& attr, const ArrayValue& values);

  // Destroys every value that has neither a definition nor a use, and
  // forgets the interned constants.
  void Reclaim();

 private:
  UnsafeArena* arena_;
  int32_t next_ordinal_ = 0;
  Value* values_ = nullptr;
  absl::flat_hash_map<uint64_t, std::vector<Value*>> scalar_constants_;
  absl::flat_hash_map<uint64_t, std::vector<Value*>> array_constants_;
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_IR_VALUE_H_
