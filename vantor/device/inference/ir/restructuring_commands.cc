/*
 * Builds and evaluates commands that rearrange tensors by whole slices: picking, overwriting,
 * joining and cutting them. Each Append checks its arguments before it adds a command, so a
 * refused argument leaves the block as it was. Gather, scatter-update, concat and split evaluate
 * by turning shapes into byte offsets and issuing buffer copies on the queue; they see a tensor as
 * outer passes over an axis, with a contiguous run of inner elements under each position. Gather
 * and scatter-update compute those offsets on the host, so they evaluate only with constant
 * indices.
 */
#include "vantor/device/inference/ir/restructuring_commands.h"

#include <numeric>
#include <utility>

#include "absl/strings/str_join.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

// Products of the dimensions before and after `axis`.
int64_t OuterCount(const Shape& shape, int axis) {
  // For [2, 3, 4] and axis 1 the result is 2. For axis 0 the loop does not run and the result is
  // 1, a single pass over the tensor; a zero dimension before the axis makes it 0.
  int64_t count = 1;
  for (int i = 0; i < axis; ++i) count *= shape[i];
  return count;
}
// For [2, 3, 4] and axis 1 the result is 4, and for the last axis it is 1. Multiplied by the
// element size it gives the bytes of one position along the axis, the unit the copies below are
// measured in.
int64_t InnerCount(const Shape& shape, int axis) {
  int64_t count = 1;
  for (int i = axis + 1; i < shape.rank(); ++i) count *= shape[i];
  return count;
}

// ReadIndices copies the index bytes straight into int32 values, so any other type has to be
// refused when the command is appended. `kind` only names the command in the message.
absl::Status CheckIndexType(const Value* indices, const char* kind) {
  if (indices->attr().data_type != DataType::kInt32) {
    return util::InvalidArgumentErrorBuilder()
           << kind << " indices must be int32: " << indices->attr().DebugStringShort();
  }
  return absl::OkStatus();
}

// Takes the rank the result would have, so callers can ask before they build a shape that exceeds
// Shape::kMaxRank.
absl::Status CheckResultRank(int rank, const char* kind) {
  if (rank > Shape::kMaxRank) {
    return util::InvalidArgumentErrorBuilder() << kind << " result would have rank " << rank
                                               << "; at most " << Shape::kMaxRank
                                               << " is supported";
  }
  return absl::OkStatus();
}

// Reads the constant indices and checks each against [0, extent), so that
// no copy reads or writes a neighbouring slice.
absl::StatusOr<std::vector<int32_t>> ReadIndices(const Value* indices, int64_t count,
                                                 int64_t extent, const char* kind) {
  // The callers take `count` from the shape of the indices; the buffer must hold that many int32
  // values from byte 0.
  std::vector<int32_t> values(count);
  RETURN_IF_ERROR(
      indices->buffer()->ReadData(0, values.data(), sizeof(int32_t) * values.size()));
  // The whole list is checked before it is returned, so a bad index is found before its command
  // has issued any copy. For extent 3, the values 0 to 2 pass while -1 and 3 fail. Order is free
  // and duplicates are allowed.
  for (int32_t index : values) {
    if (index < 0 || index >= extent) {
      return util::OutOfRangeErrorBuilder() << kind << " index " << index
                                            << " is out of range for extent " << extent;
    }
  }
  return values;
}

// The buffers of every input but the constant indices, which are read on
// the host and are no resource of the queue, and of every output.
absl::Status AddResourcesButConstantIndices(const Command& command, ResourceSet* resources) {
  for (int32_t i = 0; i < command.inputs().size(); ++i) {
    Value* input = command.input(i);
    // Slot 1 is where both gather and scatter-update keep their indices. Indices that are not
    // constant are added like any other input.
    if (i == 1 && input->is_constant()) continue;
    if (input->buffer() != nullptr) resources->Add(input->buffer());
  }
  for (int32_t i = 0; i < command.outputs().size(); ++i) {
    if (command.output(i)->buffer() != nullptr) resources->Add(command.output(i)->buffer());
  }
  return absl::OkStatus();
}

absl::Status NotYetImplemented() {
  return util::UnimplementedErrorBuilder() << "Not yet implemented";
}

}  // namespace

// The axis is an argument and not a value of the block, so it is written after the inputs that the
// base class lists.
void AxisCommand::AppendDebugStringInputs(TOLVAx_strings::OStringStream* out) const {
  Command::AppendDebugStringInputs(out);
  *out << ", " << axis_;
}

// Ends with a comma because the caller writes more fields after these.
void AxisCommand::SerializeDebugJsonFields(TOLVAx_strings::OStringStream* out) const {
  Command::SerializeDebugJsonFields(out);
  *out << "\"axis\": " << axis_ << ", ";
}

// Replaces one axis of params with all the dimensions of indices: params [5, 4] gathered along
// axis 1 with indices [2, 2] gives [5, 2, 2].
absl::StatusOr<GatherCommand*> GatherCommand::Append(Block* block, Value* params,
                                                     Value* indices, int axis) {
  const Shape& params_shape = params->attr().shape;
  const Shape& indices_shape = indices->attr().shape;
  if (indices_shape.element_count() < 1) {
    return util::InvalidArgumentErrorBuilder() << "Input indices are invalid";
  }
  // A negative axis counts from the end: -1 of rank 2 becomes 1. One that is still negative, such
  // as -3 becoming -1, fails the next check, as does every axis of a scalar.
  if (axis < 0) axis += params_shape.rank();
  if (axis < 0 || axis >= params_shape.rank()) {
    return util::InvalidArgumentErrorBuilder()
           << "Axis " << axis << " invalid; must be between 0 and " << params_shape.rank();
  }
  RETURN_IF_ERROR(CheckIndexType(indices, "Gather"));
  // The gathered axis goes and the dimensions of the indices come in: 2 - 1 + 2 = 3 for the shapes
  // above.
  RETURN_IF_ERROR(CheckResultRank(params_shape.rank() - 1 + indices_shape.rank(), "Gather"));
  Shape shape;
  for (int i = 0; i < axis; ++i) shape.push_back(params_shape[i]);
  for (int d : indices_shape) shape.push_back(d);
  for (int i = axis + 1; i < params_shape.rank(); ++i) shape.push_back(params_shape[i]);
  // Copied from params so that the data type and the other attributes carry over; only the shape
  // is replaced.
  TensorAttr attr = params->attr();
  attr.shape = shape;
  // The output is allocated before the command is appended, so a failed allocation does not leave
  // a command without its output in the block.
  ASSIGN_OR_RETURN(Value * output, block->value_allocator()->Allocate(attr));
  ASSIGN_OR_RETURN(GatherCommand * command, block->AppendCommand<GatherCommand>(2, 1));
  command->set_input(0, params);
  command->set_input(1, indices);
  command->set_output(0, output);
  command->axis_ = axis;
  return command;
}

absl::Status GatherCommand::AddUsedResources(ResourceSet* resources) const {
  return AddResourcesButConstantIndices(*this, resources);
}

absl::Status GatherCommand::Evaluate(DeviceQueue* queue) const {
  // The offsets of the copies are computed on the host while they are issued, so the indices must
  // be known now and not only after the queue has run.
  if (!input(1)->is_constant()) {
    return util::UnimplementedErrorBuilder() << "Dynamic gather not yet implemented";
  }
  return EvaluateConstant(queue);
}

// Issues one copy per outer pass and index. For float32 params [2, 3, 4], axis 1 and indices [2,
// 0], extent is 3, count 2, outer 2 and row 4 * 4 = 16 bytes. The copy for i = 1, j = 0 reads at
// 16 * (3 * 1 + 2) = 80 and writes at 16 * (1 * 2 + 0) = 32.
absl::Status GatherCommand::EvaluateConstant(DeviceQueue* queue) const {
  const TensorAttr& params = input(0)->attr();
  const int64_t extent = params.shape[axis_];
  const int64_t count = input(1)->attr().shape.element_count();
  const int64_t outer = OuterCount(params.shape, axis_);
  const uint64_t row = InnerCount(params.shape, axis_) * DataTypeSize(params.data_type);
  // Read before the first copy, so an index out of range leaves the output untouched.
  ASSIGN_OR_RETURN(std::vector<int32_t> indices, ReadIndices(input(1), count, extent, "Gather"));
  ASSIGN_OR_RETURN(Buffer * source, EvaluationBuffer(input(0)));
  ASSIGN_OR_RETURN(Buffer * target, EvaluationBuffer(output(0)));
  for (int64_t i = 0; i < outer; ++i) {
    for (int64_t j = 0; j < count; ++j) {
      RETURN_IF_ERROR(queue->CopyBuffer(source, row * (extent * i + indices[j]), target,
                                        row * (i * count + j), row));
    }
  }
  return absl::OkStatus();
}

// The output is the input with some rows replaced: row k of updates goes to row indices[k], where
// a row is everything under one position of axis 0.
absl::StatusOr<ScatterUpdateCommand*> ScatterUpdateCommand::Append(Block* block, Value* input,
                                                                   Value* indices,
                                                                   Value* updates) {
  // With one dimension, each index names one whole row, and evaluation can take shape[0] as the
  // number of indices.
  if (indices->attr().shape.rank() != 1) {
    return util::UnimplementedErrorBuilder()
           << "ScatterUpdate currently only supports 1-D indices";
  }
  RETURN_IF_ERROR(CheckTensorCompatibility(input->attr(), updates->attr()));
  if (input->attr().shape.rank() != updates->attr().shape.rank()) {
    return util::InvalidArgumentErrorBuilder()
           << "Input inner shape and update element shape mismatch; input: "
           << input->DebugStringShort() << ", updates: " << updates->DebugStringShort();
  }
  RETURN_IF_ERROR(CheckIndexType(indices, "ScatterUpdate"));
  // A scalar has no axis 0, so there would be no row to index and no shape[0] to check the indices
  // against.
  if (input->attr().shape.rank() == 0) {
    return util::InvalidArgumentErrorBuilder() << "ScatterUpdate input must not be a scalar";
  }
  ASSIGN_OR_RETURN(Value * output, block->value_allocator()->Allocate(input->attr()));
  ASSIGN_OR_RETURN(ScatterUpdateCommand * command,
                   block->AppendCommand<ScatterUpdateCommand>(3, 1));
  command->set_input(0, input);
  command->set_input(1, indices);
  command->set_input(2, updates);
  command->set_output(0, output);
  return command;
}

absl::Status ScatterUpdateCommand::AddUsedResources(ResourceSet* resources) const {
  return AddResourcesButConstantIndices(*this, resources);
}

absl::Status ScatterUpdateCommand::Evaluate(DeviceQueue* queue) const {
  if (!input(1)->is_constant()) {
    return util::UnimplementedErrorBuilder() << "Dynamic ScatterUpdate not yet implemented";
  }
  return EvaluateConstant(queue);
}

absl::Status ScatterUpdateCommand::EvaluateConstant(DeviceQueue* queue) const {
  const TensorAttr& attr = input(0)->attr();
  const int64_t count = input(1)->attr().shape[0];
  // For a float32 input [4, 2] a row is 2 * 4 = 8 bytes. With indices [3, 0], the first update row
  // is written at byte 24 and the second at byte 0, while rows 1 and 2 keep the input's data.
  const uint64_t row = InnerCount(attr.shape, 0) * DataTypeSize(attr.data_type);
  ASSIGN_OR_RETURN(std::vector<int32_t> indices,
                   ReadIndices(input(1), count, attr.shape[0], "ScatterUpdate"));
  ASSIGN_OR_RETURN(Buffer * source, EvaluationBuffer(input(0)));
  ASSIGN_OR_RETURN(Buffer * updates, EvaluationBuffer(input(2)));
  ASSIGN_OR_RETURN(Buffer * target, EvaluationBuffer(output(0)));
  // Rows no index names come from the input, also when the output has
  // storage of its own.
  if (!Value::AreBuffersIdentical(source, target)) {
    // Must be issued before the row copies, or it would overwrite the updates. When source and
    // target are the same storage it is skipped, and the updates then change the input's own
    // buffer.
    RETURN_IF_ERROR(queue->CopyBuffer(source, 0, target, 0, source->byte_length()));
  }
  // A repeated index is not merged: its row is written once per mention, in the order of the list.
  for (int64_t k = 0; k < count; ++k) {
    RETURN_IF_ERROR(queue->CopyBuffer(updates, k * row, target, row * indices[k], row));
  }
  return absl::OkStatus();
}

// Joins the inputs along one existing axis, whose extents add up: [2, 3] and [2, 5] along axis 1
// give [2, 8]. The other attributes of the output come from the first input.
absl::StatusOr<ConcatCommand*> ConcatCommand::Append(Block* block,
                                                     absl::Span<Value* const> inputs, int axis) {
  if (inputs.empty()) {
    return util::InvalidArgumentErrorBuilder() << "Concat needs at least one input";
  }
  const TensorAttr& first = inputs[0]->attr();
  if (first.shape.rank() == 0) {
    return util::InvalidArgumentErrorBuilder() << "Cannot concatenate scalars (use Stack instead)";
  }
  // The resolved axis replaces the argument, since the loops below compare it with dimension
  // numbers and evaluation uses it as it is stored.
  ASSIGN_OR_RETURN(axis, first.shape.ResolveAxis(axis));
  Shape shape = first.shape;
  for (size_t i = 1; i < inputs.size(); ++i) {
    const TensorAttr& attr = inputs[i]->attr();
    absl::Status compatible = CheckTensorCompatibility(first, attr);
    if (!compatible.ok()) {
      // Builds on the failed status, so the caller sees the actual difference together with the
      // command it arose in.
      return util::StatusBuilder(std::move(compatible))
             << "Quantization param mismatch in call to ConcatCommand";
    }
    // Checked before the dimensions are compared, because that loop indexes both shapes up to the
    // rank of the first.
    if (attr.shape.rank() != first.shape.rank()) {
      return util::InvalidArgumentErrorBuilder()
             << "Concat input[0] has shape " << first.shape.DebugString() << " but input[" << i
             << "] does not match in rank: " << attr.shape.DebugString();
    }
    for (int d = 0; d < first.shape.rank(); ++d) {
      if (d != axis && attr.shape[d] != first.shape[d]) {
        return util::InvalidArgumentErrorBuilder()
               << "Concat axis=" << axis << " input[" << i << "] " << attr.shape.DebugString()
               << " differs along dimension " << d << " from input[0] "
               << first.shape.DebugString();
      }
    }
    // The sum starts with the extent of input 0, which is why the loop starts at 1: 3 + 5 = 8 in
    // the example above.
    shape[axis] += attr.shape[axis];
  }
  TensorAttr output_attr = first;
  output_attr.shape = shape;
  ASSIGN_OR_RETURN(Value * output, block->value_allocator()->Allocate(output_attr));
  ASSIGN_OR_RETURN(ConcatCommand * command,
                   block->AppendCommand<ConcatCommand>(static_cast<int32_t>(inputs.size()), 1));
  for (size_t i = 0; i < inputs.size(); ++i) command->set_input(i, inputs[i]);
  command->set_output(0, output);
  command->axis_ = axis;
  return command;
}

absl::Status ConcatCommand::Evaluate(DeviceQueue* queue) const {
  const Shape& shape = output(0)->attr().shape;
  const int64_t outer = OuterCount(shape, axis_);
  // A zero dimension before the axis leaves nothing to copy, so this returns before any buffer is
  // asked for.
  if (outer == 0) return absl::OkStatus();
  const int64_t inner = InnerCount(shape, axis_);
  ASSIGN_OR_RETURN(Buffer * target, EvaluationBuffer(output(0)));
  // Runs on over all inputs and passes, so the target is filled from front to back without gaps.
  // For float32 [2, 3] and [2, 5] along axis 1 the lengths are 12 and 20 bytes, and the four
  // copies write at 0, 12, 32 and 44, ending at 64.
  uint64_t offset = 0;
  for (int64_t i = 0; i < outer; ++i) {
    for (int32_t j = 0; j < inputs().size(); ++j) {
      const TensorAttr& attr = input(j)->attr();
      // Computed for each input because the extents along the axis may differ. The source offset i
      // * length steps through that input alone, while `offset` counts the bytes of all of them.
      const uint64_t length = inner * attr.shape[axis_] * DataTypeSize(attr.data_type);
      ASSIGN_OR_RETURN(Buffer * source, EvaluationBuffer(input(j)));
      RETURN_IF_ERROR(queue->CopyBuffer(source, i * length, target, offset, length));
      offset += length;
    }
  }
  return absl::OkStatus();
}

// Works on a plain shape and sizes, so it can run before a command or an output exists.
absl::Status SplitCommand::Validate(const Shape& shape, const std::vector<int>& split_sizes,
                                    int axis) {
  if (axis != 0) {
    return util::UnimplementedErrorBuilder() << "Split currently only supports axis 0";
  }
  if (shape.rank() == 0) {
    return util::InvalidArgumentErrorBuilder() << "Cannot split a scalar";
  }
  // Each size is checked by itself because the sum can hide a negative one: [-2, 6] sums to 4.
  for (int size : split_sizes) {
    if (size < 0) {
      return util::InvalidArgumentErrorBuilder()
             << "Split sizes must not be negative: [" << absl::StrJoin(split_sizes, ",") << "]";
    }
  }
  // The int64_t start value makes the addition run in 64 bits. A sum of zero, which an empty list
  // also gives, must be refused before the sum is used as a divisor.
  const int64_t sum = std::accumulate(split_sizes.begin(), split_sizes.end(), int64_t{0});
  if (sum == 0) return util::InvalidArgumentErrorBuilder() << "Split size sums to zero";
  if (shape[0] % sum != 0) {
    return util::InvalidArgumentErrorBuilder()
           << "Split of [" << absl::StrJoin(split_sizes, ",") << "] does not evenly divide axis "
           << axis << " of " << shape.DebugString();
  }
  return absl::OkStatus();
}

// Creates one output per size, each with the input's attributes and its own first dimension: [6,
// 2] split by [2, 4] gives [2, 2] and [4, 2]. A size of zero gives an output without elements.
absl::StatusOr<SplitCommand*> SplitCommand::Append(Block* block, Value* input,
                                                   std::vector<int> split_sizes, int axis) {
  RETURN_IF_ERROR(Validate(input->attr().shape, split_sizes, axis));
  const int32_t count = static_cast<int32_t>(split_sizes.size());
  ASSIGN_OR_RETURN(SplitCommand * command, block->AppendCommand<SplitCommand>(1, count));
  command->set_input(0, input);
  for (int32_t i = 0; i < count; ++i) {
    TensorAttr attr = input->attr();
    attr.shape[0] = split_sizes[i];
    ASSIGN_OR_RETURN(Value * output, block->value_allocator()->Allocate(attr));
    command->set_output(i, output);
  }
  // Moved only now, since the loop above still reads the sizes.
  command->split_sizes_ = std::move(split_sizes);
  command->axis_ = axis;
  return command;
}

void SplitCommand::AppendDebugStringInputs(TOLVAx_strings::OStringStream* out) const {
  Command::AppendDebugStringInputs(out);
  *out << ", [" << absl::StrJoin(split_sizes_, ",") << "], " << axis_;
}

void SplitCommand::SerializeDebugJsonFields(TOLVAx_strings::OStringStream* out) const {
  Command::SerializeDebugJsonFields(out);
  *out << "\"splitSize\": [" << absl::StrJoin(split_sizes_, ",") << "], \"axis\": " << axis_
       << ", ";
}

absl::Status SplitCommand::Evaluate(DeviceQueue* queue) const {
  // The copies below take each output as one contiguous range of the input, which holds only for
  // slices along axis 0.
  if (axis_ != 0) {
    return util::UnimplementedErrorBuilder() << "Split currently only supports axis 0";
  }
  ASSIGN_OR_RETURN(Buffer * source, EvaluationBuffer(input(0)));
  // Advances by the length of each output. For float32 [6, 2] split by [2, 4], output 0 takes 16
  // bytes from offset 0 and output 1 takes 32 bytes from offset 16.
  uint64_t offset = 0;
  for (int32_t i = 0; i < outputs().size(); ++i) {
    ASSIGN_OR_RETURN(Buffer * target, EvaluationBuffer(output(i)));
    // The length comes from the bound buffer and not from the shape, so each output buffer must be
    // exactly as long as its value; a longer one would shift every output after it.
    RETURN_IF_ERROR(queue->CopyBuffer(source, offset, target, 0, target->byte_length()));
    offset += target->byte_length();
  }
  return absl::OkStatus();
}

// Joins inputs of one shape along a new leading dimension that counts them: two inputs of [3, 4]
// give [2, 3, 4]. Scalars are accepted and give a vector.
absl::StatusOr<StackCommand*> StackCommand::Append(Block* block, absl::Span<Value* const> inputs,
                                                   int axis) {
  if (inputs.empty()) {
    return util::InvalidArgumentErrorBuilder() << "Stack needs at least one input";
  }
  if (axis != 0) {
    return util::UnimplementedErrorBuilder() << "Stack currently only supports axis 0";
  }
  const Shape& first = inputs[0]->attr().shape;
  for (Value* input : inputs) {
    if (input->attr().shape != first) {
      return util::InvalidArgumentErrorBuilder()
             << "Stack inputs do not have the same shape (" << input->attr().shape.DebugString()
             << " != " << first.DebugString() << ")";
    }
  }
  // The result has one dimension more than the inputs, so inputs already at the maximum rank are
  // refused before the insert below.
  RETURN_IF_ERROR(CheckResultRank(first.rank() + 1, "Stack"));
  // A copy, so the insert does not change the shape of the first input.
  TensorAttr attr = inputs[0]->attr();
  attr.shape.insert(attr.shape.begin(), static_cast<int>(inputs.size()));
  ASSIGN_OR_RETURN(Value * output, block->value_allocator()->Allocate(attr));
  ASSIGN_OR_RETURN(StackCommand * command,
                   block->AppendCommand<StackCommand>(static_cast<int32_t>(inputs.size()), 1));
  for (size_t i = 0; i < inputs.size(); ++i) command->set_input(i, inputs[i]);
  command->set_output(0, output);
  command->axis_ = axis;
  return command;
}

absl::Status StackCommand::Evaluate(DeviceQueue* queue) const { return NotYetImplemented(); }

// Undoes a leading dimension: [3, 4] gives three outputs of [4], and a vector gives scalars. The
// number of outputs follows from the shape, and a leading dimension of zero gives a command
// without outputs.
absl::StatusOr<UnstackCommand*> UnstackCommand::Append(Block* block, Value* input, int axis) {
  if (axis != 0) {
    return util::UnimplementedErrorBuilder() << "Unstack currently only supports axis 0";
  }
  const Shape& shape = input->attr().shape;
  if (shape.rank() == 0) {
    return util::InvalidArgumentErrorBuilder() << "Cannot unstack a scalar";
  }
  const int32_t count = shape[0];
  ASSIGN_OR_RETURN(UnstackCommand * command, block->AppendCommand<UnstackCommand>(1, count));
  command->set_input(0, input);
  for (int32_t i = 0; i < count; ++i) {
    TensorAttr attr = input->attr();
    // Removes the dimension instead of setting it to 1, so each output has one rank less than the
    // input.
    attr.shape.erase(attr.shape.begin());
    ASSIGN_OR_RETURN(Value * output, block->value_allocator()->Allocate(attr));
    command->set_output(i, output);
  }
  command->axis_ = axis;
  return command;
}

absl::Status UnstackCommand::Evaluate(DeviceQueue* queue) const { return NotYetImplemented(); }

}  // namespace inference
}  // namespace device
}  // namespace vantor
