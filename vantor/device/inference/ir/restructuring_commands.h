// The command kinds that select, scatter, join and cut row-major tensors
// along an axis: gather, scatter_update, concat, split, stack and unstack.
// Evaluation moves contiguous runs of bytes with queue copies; gather and
// scatter need constant int32 indices, split works along axis 0 only, and
// stack and unstack are recorded but not evaluated.
//
//   ASSIGN_OR_RETURN(GatherCommand* rows, GatherCommand::Append(block, params, indices, 0));
//   ASSIGN_OR_RETURN(SplitCommand* halves, SplitCommand::Append(block, input, {3, 3}, 0));
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_IR_RESTRUCTURING_COMMANDS_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_IR_RESTRUCTURING_COMMANDS_H_

#include <cstdint>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/types/span.h"
#include "vantor/device/inference/ir/block.h"
#include "vantor/device/inference/ir/command.h"
#include "vantor/device/inference/ir/data_movement_commands.h"
#include "vantor/device/inference/ir/value.h"

namespace vantor {
namespace device {
namespace inference {

// Writes the JSON member "axis" and ", " after the base members.
class AxisCommand : public Command {
 public:
  int32_t axis() const { return axis_; }

 protected:
  using Command::Command;
  void AppendDebugStringInputs(TOLVAx_strings::OStringStream* out) const override;
  void SerializeDebugJsonFields(TOLVAx_strings::OStringStream* out) const override;

  int32_t axis_ = 0;
};

// Slices of params along the axis, in the order of the int32 indices.
class GatherCommand final : public AxisCommand {
 public:
  static absl::StatusOr<GatherCommand*> Append(Block* block, Value* params, Value* indices,
                                               int axis);

 protected:
  absl::Status AddUsedResources(ResourceSet* resources) const override;
  absl::Status Evaluate(DeviceQueue* queue) const override;

 private:
  friend class Block;
  GatherCommand(Block* block, int32_t ordinal, int32_t input_count, int32_t output_count)
      : AxisCommand(block, ordinal, Type::kGather, input_count, output_count) {}
  absl::Status EvaluateConstant(DeviceQueue* queue) const;
};

// The input with the rows that the 1-D int32 indices name replaced by the
// updates' rows.
class ScatterUpdateCommand final : public Command {
 public:
  static absl::StatusOr<ScatterUpdateCommand*> Append(Block* block, Value* input,
                                                      Value* indices, Value* updates);

 protected:
  absl::Status AddUsedResources(ResourceSet* resources) const override;
  absl::Status Evaluate(DeviceQueue* queue) const override;

  VANTOR_IR_COMMAND_CONSTRUCTOR(ScatterUpdateCommand, Type::kScatterUpdate)
  absl::Status EvaluateConstant(DeviceQueue* queue) const;
};

class ConcatCommand final : public AxisCommand {
 public:
  static absl::StatusOr<ConcatCommand*> Append(Block* block, absl::Span<Value* const> inputs,
                                               int axis);

 protected:
  absl::Status Evaluate(DeviceQueue* queue) const override;

 private:
  friend class Block;
  ConcatCommand(Block* block, int32_t ordinal, int32_t input_count, int32_t output_count)
      : AxisCommand(block, ordinal, Type::kConcat, input_count, output_count) {}
};

class SplitCommand final : public Command {
 public:
  static absl::StatusOr<SplitCommand*> Append(Block* block, Value* input,
                                              std::vector<int> split_sizes, int axis);
  // What Append checks of its arguments: OK when a split of `shape` into
  // `split_sizes` along `axis` can be made.
  static absl::Status Validate(const Shape& shape, const std::vector<int>& split_sizes, int axis);
  const std::vector<int>& split_sizes() const { return split_sizes_; }
  int32_t axis() const { return axis_; }

 protected:
  void AppendDebugStringInputs(TOLVAx_strings::OStringStream* out) const override;
  void SerializeDebugJsonFields(TOLVAx_strings::OStringStream* out) const override;
  absl::Status Evaluate(DeviceQueue* queue) const override;

  VANTOR_IR_COMMAND_CONSTRUCTOR(SplitCommand, Type::kSplit)
  std::vector<int> split_sizes_;
  int32_t axis_ = 0;
};

class StackCommand final : public AxisCommand {
 public:
  static absl::StatusOr<StackCommand*> Append(Block* block, absl::Span<Value* const> inputs,
                                              int axis);

 protected:
  absl::Status Evaluate(DeviceQueue* queue) const override;

 private:
  friend class Block;
  StackCommand(Block* block, int32_t ordinal, int32_t input_count, int32_t output_count)
      : AxisCommand(block, ordinal, Type::kStack, input_count, output_count) {}
};

class UnstackCommand final : public AxisCommand {
 public:
  static absl::StatusOr<UnstackCommand*> Append(Block* block, Value* input, int axis);

 protected:
  absl::Status Evaluate(DeviceQueue* queue) const override;

 private:
  friend class Block;
  UnstackCommand(Block* block, int32_t ordinal, int32_t input_count, int32_t output_count)
      : AxisCommand(block, ordinal, Type::kUnstack, input_count, output_count) {}
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_IR_RESTRUCTURING_COMMANDS_H_
