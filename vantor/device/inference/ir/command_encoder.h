// CommandEncoder: records one inference step as commands on values: loads
// of input tensors, constants, reshapes and casts, gathers and scatters,
// dispatches of executables, stores of results, debug prints and events.
// Every operation appends to the encoder's one block and hands back
// TensorRefs to the values it defines; the encoder owns all of it, in its
// arena, until it is destroyed or merged into a command buffer.
//
//   CommandEncoder encoder;
//   ASSIGN_OR_RETURN(TensorRef x, encoder.Load(input));
//   ASSIGN_OR_RETURN(std::vector<TensorRef> y, encoder.Dispatch(set, {x}, DevicePlacement{}));
//   RETURN_IF_ERROR(encoder.Store(y[0], output));
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_IR_COMMAND_ENCODER_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_IR_COMMAND_ENCODER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/time/time.h"
#include "absl/types/span.h"
#include "base/memory/arena.h"
#include "vantor/device/base/intrusive_list.h"
#include "vantor/device/base/ref_ptr.h"
#include "vantor/device/inference/buffers/buffer.h"
#include "vantor/device/inference/driver/device_executable_set.h"
#include "vantor/device/inference/driver/device_placement.h"
#include "vantor/device/inference/driver/device_queue.h"
#include "vantor/device/inference/sync/event.h"
#include "vantor/device/inference/ir/block.h"
#include "vantor/device/inference/ir/command.h"
#include "vantor/device/inference/ir/dispatch_commands.h"
#include "vantor/device/inference/ir/value.h"
#include "vantor/device/inference/types/scalar_value.h"
#include "vantor/device/inference/buffers/tensor.h"
#include "vantor/device/inference/types/tensor_attr.h"

namespace vantor {
namespace device {
namespace inference {

// A handle to a recorded value: exactly one Value*, so that a span of
// handles is a span of value pointers.
class TensorRef {
 public:
  TensorRef() = default;
  explicit TensorRef(Value* value) : value_(value) {}

  Value* value() const { return value_; }
  const TensorAttr& attr() const { return value_->attr(); }
  friend bool operator==(TensorRef a, TensorRef b) { return a.value_ == b.value_; }
  friend bool operator!=(TensorRef a, TensorRef b) { return a.value_ != b.value_; }

 private:
  Value* value_ = nullptr;
};
static_assert(sizeof(TensorRef) == sizeof(Value*), "a TensorRef is one value pointer");

// The link is the command buffer's list of pending encoders.
class CommandEncoder : public IntrusiveListLinks<CommandEncoder> {
 public:
  using TensorRefMap = absl::flat_hash_map<std::string, TensorRef>;

  CommandEncoder();
  CommandEncoder(const CommandEncoder&) = delete;
  CommandEncoder& operator=(const CommandEncoder&) = delete;
  ~CommandEncoder();

  Block* block() const { return block_; }
  UnsafeArena* arena() { return &arena_; }

  std::string DebugString() const { return block_->DebugString(); }
  std::string DebugStringShort() const { return block_->DebugStringShort(); }

  static absl::Span<Value* const> TensorRefValues(absl::Span<const TensorRef> refs);
  static std::vector<TensorRef> ValueTensorRefs(const Command::OutputList& outputs);

  // Loads and stores.
  absl::StatusOr<TensorRef> Load(const Tensor& tensor);
  absl::StatusOr<TensorRef> Load(TensorAttr attr, std::shared_ptr<Buffer> buffer,
                                 uint64_t byte_offset);
  // The sub-tensor starting at `indices`: the leading dimensions become 1.
  absl::StatusOr<TensorRef> Load(const Tensor& tensor, absl::Span<const int32_t> indices);
  absl::Status Store(const TensorRef& value, const Tensor& tensor);
  absl::Status Store(const TensorRef& value, const Tensor& tensor,
                     absl::Span<const int32_t> indices);
  // A rank-0 value fills the buffer from `byte_offset` to its end.
  absl::Status Store(const TensorRef& value, std::shared_ptr<Buffer> buffer,
                     uint64_t byte_offset);
  absl::Status StoreZeros(const Tensor& tensor);
  absl::Status StoreConstant(ScalarValue value, std::shared_ptr<Buffer> buffer,
                             uint64_t byte_offset, uint64_t byte_length);
  absl::Status Discard(const Tensor& tensor);
  absl::Status Discard(std::shared_ptr<Buffer> buffer);
  absl::Status Copy(const Tensor& source, absl::Span<const int32_t> source_indices,
                    const Tensor& target, absl::Span<const int32_t> target_indices);

  // Constants; equal ones are recorded once.
  absl::StatusOr<TensorRef> Constant(TensorAttr attr, ScalarValue value);
  absl::StatusOr<TensorRef> Constant(TensorAttr attr, const ArrayValue& values);
  // A tensor without the constant usage is copied into a constant buffer.
  absl::StatusOr<TensorRef> Constant(const Tensor& tensor);
  absl::StatusOr<TensorRef> Zeros(TensorAttr attr);
  absl::StatusOr<TensorRef> ZerosLike(const TensorRef& value);

  // Reinterpretation and conversion.
  absl::StatusOr<TensorRef> Identity(const TensorRef& value);
  absl::StatusOr<TensorRef> Bitcast(const TensorRef& value, DataType type);
  // An identity when the target attribute equals the value's.
  absl::StatusOr<TensorRef> Bitcast(const TensorRef& value, DataType type,
                                    QuantizationParams params);
  absl::StatusOr<TensorRef> Cast(const TensorRef& value, DataType type);
  absl::StatusOr<TensorRef> Cast(const TensorRef& value, DataType type,
                                 QuantizationParams params);
  absl::StatusOr<TensorRef> Reshape(const TensorRef& value, Shape shape);
  // Inserts a dimension of 1 before the resolved axis.
  absl::StatusOr<TensorRef> ExpandDims(const TensorRef& value, int32_t axis);

  // Restructuring.
  absl::StatusOr<TensorRef> Gather(const TensorRef& params, const TensorRef& indices,
                                   int32_t axis);
  absl::StatusOr<TensorRef> Gather(const TensorRef& params, absl::Span<const int32_t> indices,
                                   int32_t axis);
  absl::StatusOr<TensorRef> ScatterUpdate(const TensorRef& target, const TensorRef& indices,
                                          const TensorRef& updates);
  absl::StatusOr<TensorRef> ScatterUpdate(const TensorRef& target,
                                          absl::Span<const int32_t> indices,
                                          const TensorRef& updates);
  absl::StatusOr<TensorRef> Concat(absl::Span<const TensorRef> values, int32_t axis);
  absl::StatusOr<std::vector<TensorRef>> Split(const TensorRef& value, int32_t num_splits,
                                               int32_t axis);
  absl::StatusOr<std::vector<TensorRef>> Split(const TensorRef& value,
                                               std::vector<int32_t> sizes, int32_t axis);
  absl::StatusOr<TensorRef> Stack(absl::Span<const TensorRef> values, int32_t axis);
  absl::StatusOr<std::vector<TensorRef>> Unstack(const TensorRef& value, int32_t axis);

  // Dispatch; the inputs in the set's input order, or by edge name.
  absl::StatusOr<std::vector<TensorRef>> DispatchPredicated(
      std::shared_ptr<DeviceExecutableSet> executable_set, const TensorRef& predicate,
      absl::Span<const TensorRef> inputs, const DevicePlacement& placement);
  absl::StatusOr<std::vector<TensorRef>> Dispatch(
      std::shared_ptr<DeviceExecutableSet> executable_set, absl::Span<const TensorRef> inputs,
      const DevicePlacement& placement);
  absl::StatusOr<TensorRefMap> DispatchPredicated(
      std::shared_ptr<DeviceExecutableSet> executable_set, const TensorRef& predicate,
      const TensorRefMap& inputs, const DevicePlacement& placement);
  absl::StatusOr<TensorRefMap> Dispatch(std::shared_ptr<DeviceExecutableSet> executable_set,
                                        const TensorRefMap& inputs,
                                        const DevicePlacement& placement);

  // Debugging and synchronisation.
  absl::StatusOr<TensorRef> Print(PrintDisplayMode mode, std::string message,
                                  const TensorRef& value);
  absl::Status SignalEvents(std::vector<ref_ptr<Event>> events, DeviceQueue* queue);
  absl::Status WaitEvents(std::vector<ref_ptr<Event>> events, absl::Duration timeout,
                          DeviceQueue* queue);

 private:
  absl::StatusOr<TensorRef> Int32Indices(absl::Span<const int32_t> indices);
  absl::StatusOr<TensorRef> ConstantTrue();

  UnsafeArena arena_;
  ValueAllocator value_allocator_;
  Block* block_;
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_IR_COMMAND_ENCODER_H_
