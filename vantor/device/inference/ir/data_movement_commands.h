// The command kinds that move, reinterpret or convert tensor data without
// running a model: load, store, discard, constant, identity, reshape,
// bitcast and cast. Each is made only by its static Append, which checks
// its arguments, allocates the outputs from the block's value allocator and
// appends the command at the end of the block.
//
//   ASSIGN_OR_RETURN(LoadCommand* load, LoadCommand::Append(block, attr, buffer, 0));
//   ASSIGN_OR_RETURN(StoreCommand* store,
//                    StoreCommand::Append(block, load->output(0), target, 0, length));
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_IR_DATA_MOVEMENT_COMMANDS_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_IR_DATA_MOVEMENT_COMMANDS_H_

#include <cstdint>
#include <memory>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "vantor/device/inference/buffers/allocator.h"
#include "vantor/device/inference/buffers/buffer.h"
#include "vantor/device/inference/ir/block.h"
#include "vantor/device/inference/ir/command.h"
#include "vantor/device/inference/ir/value.h"
#include "vantor/device/inference/types/scalar_value.h"
#include "vantor/device/inference/buffers/tensor.h"
#include "vantor/device/inference/types/tensor_attr.h"

namespace vantor {
namespace device {
namespace inference {

// Declares the constructor that only Block::AppendCommand calls, for a
// kind derived from Base.
#define VANTOR_IR_DERIVED_COMMAND_CONSTRUCTOR(Kind, Base, type)                    \
 private:                                                                          \
  friend class Block;                                                              \
  Kind(Block* block, int32_t ordinal, int32_t input_count, int32_t output_count) \
      : Base(block, ordinal, type, input_count, output_count) {}
#define VANTOR_IR_COMMAND_CONSTRUCTOR(Kind, type) \
  VANTOR_IR_DERIVED_COMMAND_CONSTRUCTOR(Kind, Command, type)

// Copies the source range into output 0.
class LoadCommand final : public Command {
 public:
  // The source is the `byte_offset` range of `source` as long as `attr`'s
  // tensor.
  static absl::StatusOr<LoadCommand*> Append(Block* block, TensorAttr attr,
                                             std::shared_ptr<Buffer> source,
                                             uint64_t byte_offset);
  const std::shared_ptr<Buffer>& source_buffer() const { return source_; }
  bool HasSideEffects() const override;

 protected:
  void AppendDebugStringInputs(TOLVAx_strings::OStringStream* out) const override;
  void AppendDebugStringDetails(TOLVAx_strings::OStringStream* out) const override;
  void SerializeDebugJsonFields(TOLVAx_strings::OStringStream* out) const override;
  absl::Status AddUsedResources(ResourceSet* resources) const override;
  absl::Status Evaluate(DeviceQueue* queue) const override;

  VANTOR_IR_COMMAND_CONSTRUCTOR(LoadCommand, Type::kLoad)
  std::shared_ptr<Buffer> source_;
};

// Writes input 0 into the target range; a one-element constant fills it.
class StoreCommand final : public Command {
 public:
  // Checks data type, quantisation and shape against the target tensor; a
  // rank-0 value may be stored into any shape.
  static absl::StatusOr<StoreCommand*> Append(Block* block, Value* value, const Tensor& target);
  static absl::StatusOr<StoreCommand*> Append(Block* block, Value* value,
                                              std::shared_ptr<Buffer> target,
                                              uint64_t byte_offset, uint64_t byte_length);
  const std::shared_ptr<Buffer>& target_buffer() const { return target_; }
  bool HasSideEffects() const override;

 protected:
  void AppendDebugStringAttribs(TOLVAx_strings::OStringStream* out) const override;
  void AppendDebugStringInputs(TOLVAx_strings::OStringStream* out) const override;
  void AppendDebugStringDetails(TOLVAx_strings::OStringStream* out) const override;
  void SerializeDebugJsonFields(TOLVAx_strings::OStringStream* out) const override;
  absl::Status AddUsedResources(ResourceSet* resources) const override;
  absl::Status Evaluate(DeviceQueue* queue) const override;

  VANTOR_IR_COMMAND_CONSTRUCTOR(StoreCommand, Type::kStore)
  std::shared_ptr<Buffer> target_;
};

// Marks where a buffer's contents end; for the passes, never evaluated.
class DiscardCommand final : public Command {
 public:
  static absl::StatusOr<DiscardCommand*> Append(Block* block, std::shared_ptr<Buffer> buffer);
  const std::shared_ptr<Buffer>& buffer() const { return buffer_; }
  bool HasSideEffects() const override { return false; }

 protected:
  void AppendDebugStringInputs(TOLVAx_strings::OStringStream* out) const override;
  void AppendDebugStringDetails(TOLVAx_strings::OStringStream* out) const override;
  void SerializeDebugJsonFields(TOLVAx_strings::OStringStream* out) const override;
  absl::Status AddUsedResources(ResourceSet* resources) const override;
  absl::Status Evaluate(DeviceQueue* queue) const override;

  VANTOR_IR_COMMAND_CONSTRUCTOR(DiscardCommand, Type::kDiscard)
  std::shared_ptr<Buffer> buffer_;
};

// Defines a constant value; the data is in the value's buffer already.
class ConstantCommand final : public Command {
 public:
  // An equal constant of the block's allocator that is already defined
  // returns its command and appends nothing.
  static absl::StatusOr<ConstantCommand*> Append(Block* block, TensorAttr attr,
                                                 ScalarValue value);
  static absl::StatusOr<ConstantCommand*> Append(Block* block, TensorAttr attr,
                                                 const ArrayValue& values);
  static absl::StatusOr<ConstantCommand*> Append(Block* block, Value* value);
  bool HasSideEffects() const override { return false; }

 protected:
  void AppendDebugStringInputs(TOLVAx_strings::OStringStream* out) const override;
  absl::Status Evaluate(DeviceQueue* queue) const override { return absl::OkStatus(); }

  VANTOR_IR_COMMAND_CONSTRUCTOR(ConstantCommand, Type::kConstant)
};

// Copies input 0 into output 0 of the same attributes.
class IdentityCommand final : public Command {
 public:
  static absl::StatusOr<IdentityCommand*> Append(Block* block, Value* input);
  static absl::StatusOr<IdentityCommand*> Append(Block* block, Value* input, Value* output);
  bool HasSideEffects() const override;

 protected:
  absl::Status Evaluate(DeviceQueue* queue) const override;

  VANTOR_IR_COMMAND_CONSTRUCTOR(IdentityCommand, Type::kIdentity)
};

// The same bytes under another shape of equal element count.
class ReshapeCommand final : public Command {
 public:
  static absl::StatusOr<ReshapeCommand*> Append(Block* block, Value* input, Shape shape);
  static absl::StatusOr<ReshapeCommand*> AppendWithOutput(Block* block, Value* input,
                                                          Value* output);
  bool HasSideEffects() const override;

 protected:
  absl::Status Evaluate(DeviceQueue* queue) const override;

  VANTOR_IR_COMMAND_CONSTRUCTOR(ReshapeCommand, Type::kReshape)
};

// The same bytes under another attribute of equal byte size.
class BitcastCommand final : public Command {
 public:
  static absl::StatusOr<BitcastCommand*> Append(Block* block, Value* input, TensorAttr attr);
  bool HasSideEffects() const override;

 protected:
  absl::Status Evaluate(DeviceQueue* queue) const override;

  VANTOR_IR_COMMAND_CONSTRUCTOR(BitcastCommand, Type::kBitcast)
};

// Converts every element to another data type or quantisation, on the host.
class CastCommand final : public Command {
 public:
  static absl::StatusOr<CastCommand*> Append(Block* block, Value* input, DataType dtype,
                                             QuantizationParams params);
  BufferUsage buffer_usage() const override {
    return BufferUsage::kTransfer | BufferUsage::kMapping;
  }
  bool HasSideEffects() const override;

 protected:
  absl::Status Evaluate(DeviceQueue* queue) const override;

  VANTOR_IR_COMMAND_CONSTRUCTOR(CastCommand, Type::kCast)
};

// How a command touches memory that it names itself rather than through
// its values: a load reads its source range, a store writes its target
// range and a discard ends its buffer's contents. Other kinds name none.
enum class RangeAccessKind : uint8_t { kRead = 0, kWrite = 1, kDiscard = 2 };
struct RangeAccess {
  Buffer* range = nullptr;  // null: no memory named
  RangeAccessKind kind = RangeAccessKind::kRead;
};
RangeAccess RangeAccessOf(const Command& command);

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_IR_DATA_MOVEMENT_COMMANDS_H_
