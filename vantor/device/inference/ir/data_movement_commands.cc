/*
 * Implements the commands that move or reinterpret tensor data: load, store, discard, constant,
 * identity, reshape, bitcast and cast. Append functions validate their arguments and create output
 * values first, and only then add a command to the block and fill its slots, so a refused request
 * leaves no half-built command behind. Load, store and discard hold a buffer directly, while the
 * other commands reach storage through their values. Evaluation looks up the buffers bound to
 * those values and issues copies, fills or discards on the queue, except for cast, which converts
 * the data itself.
 */
#include "vantor/device/inference/ir/data_movement_commands.h"

#include <utility>

#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/buffers/tensor_util.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

// The element count is widened before the multiplication, so the product is formed in 64 bits. A
// scalar has one element, so its size is that of its type.
uint64_t ByteSize(const TensorAttr& attr) {
  return DataTypeSize(attr.data_type) * static_cast<uint64_t>(attr.shape.element_count());
}

// Identity, reshape and bitcast copy unless both sides share one range.
bool OutputBufferDiffers(const Command& command) {
  // The answer reflects the buffers bound at the time of the call, so it can change once storage
  // is assigned to the values.
  return !Value::AreBuffersIdentical(command.input(0), command.output(0));
}

// The "buffer" member that load, store and discard add after the base's.
void SerializeBufferField(Buffer* buffer, TOLVAx_strings::OStringStream* out) {
  *out << "\"buffer\": ";
  // The separator follows the buffer because the common members, starting with the id, are still
  // to be written after it.
  buffer->SerializeDebugJson(out);
  *out << ", ";
}

// The length is that of the source buffer, so the target must be at least as long. Identity,
// reshape and bitcast keep the byte size from input to output, which is why they can share this
// copy.
absl::Status CopyInputToOutput(const Command& command, DeviceQueue* queue) {
  ASSIGN_OR_RETURN(Buffer * source, EvaluationBuffer(command.input(0)));
  ASSIGN_OR_RETURN(Buffer * target, EvaluationBuffer(command.output(0)));
  return queue->CopyBuffer(source, 0, target, 0, source->byte_length());
}

}  // namespace

// The source is narrowed to exactly the bytes of attr, and a range that does not fit fails before
// a value or command exists. For a {1,8} float row at offset 64 the range is 32 bytes.
absl::StatusOr<LoadCommand*> LoadCommand::Append(Block* block, TensorAttr attr,
                                                 std::shared_ptr<Buffer> source,
                                                 uint64_t byte_offset) {
  ASSIGN_OR_RETURN(std::shared_ptr<Buffer> range,
                   Buffer::Subspan(std::move(source), byte_offset, ByteSize(attr)));
  ASSIGN_OR_RETURN(Value * output, block->value_allocator()->Allocate(attr));
  // The arguments are the numbers of input and output slots. A load has no input value, because
  // its source is a buffer range and not a value.
  ASSIGN_OR_RETURN(LoadCommand * command, block->AppendCommand<LoadCommand>(0, 1));
  command->set_output(0, output);
  command->source_ = std::move(range);
  return command;
}

// When the output was given the very range being loaded, the data is already in place and the copy
// has no effect.
bool LoadCommand::HasSideEffects() const {
  return !Value::AreBuffersIdentical(source_.get(), output(0)->buffer().get());
}

void LoadCommand::AppendDebugStringInputs(TOLVAx_strings::OStringStream* out) const {
  *out << source_->DebugStringShort();
}

void LoadCommand::AppendDebugStringDetails(TOLVAx_strings::OStringStream* out) const {
  *out << "  source: " << source_->DebugString() << "\n";
  Command::AppendDebugStringDetails(out);
}

void LoadCommand::SerializeDebugJsonFields(TOLVAx_strings::OStringStream* out) const {
  Command::SerializeDebugJsonFields(out);
  SerializeBufferField(source_.get(), out);
}

absl::Status LoadCommand::AddUsedResources(ResourceSet* resources) const {
  RETURN_IF_ERROR(Command::AddUsedResources(resources));
  // The source is not an input value, so it has to be reported here in addition to what the base
  // class adds.
  if (source_ != nullptr) resources->Add(source_);
  return absl::OkStatus();
}

absl::Status LoadCommand::Evaluate(DeviceQueue* queue) const {
  ASSIGN_OR_RETURN(Buffer * target, EvaluationBuffer(output(0)));
  // Both offsets are zero because the load's byte offset is already part of the source range.
  return queue->CopyBuffer(source_.get(), 0, target, 0, source_->byte_length());
}

// Shapes must match exactly, except that a scalar may go to a target of any shape. The range is
// sized from the target and not the value, which is what turns a scalar store into a broadcast:
// one float into {2,3} covers 24 bytes.
absl::StatusOr<StoreCommand*> StoreCommand::Append(Block* block, Value* value,
                                                   const Tensor& target) {
  const TensorAttr& target_attr = target.attributes();
  RETURN_IF_ERROR(CheckTensorCompatibility(value->attr(), target_attr));
  const Shape& shape = value->attr().shape;
  if (shape.rank() != 0 && shape != target_attr.shape) {
    return util::InvalidArgumentErrorBuilder()
           << "Source tensor " << shape.DebugString() << " does not match store target "
           << target_attr.shape.DebugString();
  }
  return Append(block, value, target.buffer(), 0, ByteSize(target_attr));
}

// The range given here decides how the store behaves later. A scalar with a range longer than one
// element is treated as a broadcast, and a range of one element is a plain store.
absl::StatusOr<StoreCommand*> StoreCommand::Append(Block* block, Value* value,
                                                   std::shared_ptr<Buffer> target,
                                                   uint64_t byte_offset, uint64_t byte_length) {
  ASSIGN_OR_RETURN(std::shared_ptr<Buffer> range,
                   Buffer::Subspan(std::move(target), byte_offset, byte_length));
  ASSIGN_OR_RETURN(StoreCommand * command, block->AppendCommand<StoreCommand>(1, 0));
  command->set_input(0, value);
  command->target_ = std::move(range);
  return command;
}

// A store whose value already lives in the target range has nothing to write.
bool StoreCommand::HasSideEffects() const {
  return !Value::AreBuffersIdentical(input(0)->buffer().get(), target_.get());
}

void StoreCommand::AppendDebugStringAttribs(TOLVAx_strings::OStringStream* out) const {
  const TensorAttr& attr = input(0)->attr();
  // A float scalar with a 24-byte target is marked as a broadcast; with a 4-byte target it is not.
  if (attr.shape.rank() == 0 && target_->byte_length() > DataTypeSize(attr.data_type)) {
    *out << "_broadcast";
  }
}

void StoreCommand::AppendDebugStringInputs(TOLVAx_strings::OStringStream* out) const {
  Command::AppendDebugStringInputs(out);
  *out << ", " << target_->DebugStringShort();
}

void StoreCommand::AppendDebugStringDetails(TOLVAx_strings::OStringStream* out) const {
  Command::AppendDebugStringDetails(out);
  *out << "  target: " << target_->DebugString() << "\n";
}

void StoreCommand::SerializeDebugJsonFields(TOLVAx_strings::OStringStream* out) const {
  Command::SerializeDebugJsonFields(out);
  SerializeBufferField(target_.get(), out);
}

absl::Status StoreCommand::AddUsedResources(ResourceSet* resources) const {
  RETURN_IF_ERROR(Command::AddUsedResources(resources));
  if (target_ != nullptr) resources->Add(target_);
  return absl::OkStatus();
}

absl::Status StoreCommand::Evaluate(DeviceQueue* queue) const {
  Value* value = input(0);
  const TensorAttr& attr = value->attr();
  // A one-element constant is repeated over the whole range, so a float fills 24 bytes six times
  // and no source buffer is needed. The test counts elements and not rank, so shapes such as {1}
  // and {1,1} take this path too.
  if (attr.shape.element_count() == 1 && value->is_constant()) {
    ASSIGN_OR_RETURN(ScalarValue scalar, value->AsScalarValue());
    return queue->FillBuffer(target_.get(), 0, target_->byte_length(), scalar);
  }
  // A scalar computed at run time has no known fill pattern, so it can be stored only where the
  // target holds a single element. This must come before the copy, which would write just the
  // first element of a longer target.
  if (attr.shape.rank() == 0 && DataTypeSize(attr.data_type) < target_->byte_length()) {
    return util::UnimplementedErrorBuilder()
           << "StoreCommand does not yet support broadcasting non-constant scalars";
  }
  ASSIGN_OR_RETURN(Buffer * source, EvaluationBuffer(value));
  return queue->CopyBuffer(source, 0, target_.get(), 0, source->byte_length());
}

// A discard has no input or output values; the buffer is its only operand and is therefore
// printed, serialised and reported separately.
absl::StatusOr<DiscardCommand*> DiscardCommand::Append(Block* block,
                                                       std::shared_ptr<Buffer> buffer) {
  ASSIGN_OR_RETURN(DiscardCommand * command, block->AppendCommand<DiscardCommand>(0, 0));
  command->buffer_ = std::move(buffer);
  return command;
}

void DiscardCommand::AppendDebugStringInputs(TOLVAx_strings::OStringStream* out) const {
  *out << buffer_->DebugStringShort();
}

void DiscardCommand::AppendDebugStringDetails(TOLVAx_strings::OStringStream* out) const {
  *out << "  buffer: " << buffer_->DebugString() << "\n";
  Command::AppendDebugStringDetails(out);
}

void DiscardCommand::SerializeDebugJsonFields(TOLVAx_strings::OStringStream* out) const {
  Command::SerializeDebugJsonFields(out);
  SerializeBufferField(buffer_.get(), out);
}

absl::Status DiscardCommand::AddUsedResources(ResourceSet* resources) const {
  RETURN_IF_ERROR(Command::AddUsedResources(resources));
  if (buffer_ != nullptr) resources->Add(buffer_);
  return absl::OkStatus();
}

absl::Status DiscardCommand::Evaluate(DeviceQueue* queue) const {
  return queue->DiscardBuffer(buffer_.get());
}

// The value is allocated first and then handed to the overload that takes a value, so both ways of
// building a constant share its check for an existing definition.
absl::StatusOr<ConstantCommand*> ConstantCommand::Append(Block* block, TensorAttr attr,
                                                         ScalarValue value) {
  ASSIGN_OR_RETURN(Value * constant, block->value_allocator()->AllocateConstant(attr, value));
  return Append(block, constant);
}

absl::StatusOr<ConstantCommand*> ConstantCommand::Append(Block* block, TensorAttr attr,
                                                         const ArrayValue& values) {
  ASSIGN_OR_RETURN(Value * constant, block->value_allocator()->AllocateConstant(attr, values));
  return Append(block, constant);
}

absl::StatusOr<ConstantCommand*> ConstantCommand::Append(Block* block, Value* value) {
  // A constant is defined once, always by a constant command.
  if (value->definition() != nullptr &&
      value->definition()->type() == Command::Type::kConstant) {
    // The type was checked just above, so the cast is valid. The block argument is not used on
    // this path: the caller gets the command that already defines the value, and appending a
    // constant twice leaves one command.
    return static_cast<ConstantCommand*>(value->definition());
  }
  ASSIGN_OR_RETURN(ConstantCommand * command, block->AppendCommand<ConstantCommand>(0, 1));
  command->set_output(0, value);
  return command;
}

void ConstantCommand::AppendDebugStringInputs(TOLVAx_strings::OStringStream* out) const {
  const TensorAttr& attr = output(0)->attr();
  *out << SummarizeBuffer(attr.data_type, attr.shape, output(0)->buffer().get(), 32);
}

// The output is a new value with the input's attribute, so the two checks in the overload it calls
// are met by construction.
absl::StatusOr<IdentityCommand*> IdentityCommand::Append(Block* block, Value* input) {
  ASSIGN_OR_RETURN(Value * output, block->value_allocator()->Allocate(input->attr()));
  return Append(block, input, output);
}

absl::StatusOr<IdentityCommand*> IdentityCommand::Append(Block* block, Value* input,
                                                         Value* output) {
  // One value cannot be both sides, since the command would then define the value it reads.
  if (input == output) {
    return util::InvalidArgumentErrorBuilder()
           << "Cannot have a command with the same input and output";
  }
  if (!TensorAttr::Equal(input->attr(), output->attr())) {
    return util::InvalidArgumentErrorBuilder()
           << "Input and output values for identity must match attributes exactly: "
           << input->DebugString() << " != " << output->DebugString();
  }
  ASSIGN_OR_RETURN(IdentityCommand * command, block->AppendCommand<IdentityCommand>(1, 1));
  command->set_input(0, input);
  command->set_output(0, output);
  return command;
}

bool IdentityCommand::HasSideEffects() const { return OutputBufferDiffers(*this); }

absl::Status IdentityCommand::Evaluate(DeviceQueue* queue) const {
  return CopyInputToOutput(*this, queue);
}

absl::StatusOr<ReshapeCommand*> ReshapeCommand::Append(Block* block, Value* input, Shape shape) {
  // AsReshape fails if the shape does not suit the input, and otherwise yields the full attribute
  // for the new output value.
  ASSIGN_OR_RETURN(TensorAttr attr, input->attr().AsReshape(shape));
  ASSIGN_OR_RETURN(Value * output, block->value_allocator()->Allocate(attr));
  ASSIGN_OR_RETURN(ReshapeCommand * command, block->AppendCommand<ReshapeCommand>(1, 1));
  command->set_input(0, input);
  command->set_output(0, output);
  return command;
}

absl::StatusOr<ReshapeCommand*> ReshapeCommand::AppendWithOutput(Block* block, Value* input,
                                                                 Value* output) {
  // Only the status is used here, because the output value already exists and keeps its own
  // attribute.
  RETURN_IF_ERROR(input->attr().AsReshape(output->attr().shape).status());
  ASSIGN_OR_RETURN(ReshapeCommand * command, block->AppendCommand<ReshapeCommand>(1, 1));
  command->set_input(0, input);
  command->set_output(0, output);
  return command;
}

bool ReshapeCommand::HasSideEffects() const { return OutputBufferDiffers(*this); }

absl::Status ReshapeCommand::Evaluate(DeviceQueue* queue) const {
  return CopyInputToOutput(*this, queue);
}

absl::StatusOr<BitcastCommand*> BitcastCommand::Append(Block* block, Value* input,
                                                       TensorAttr attr) {
  // Equal attributes are an error here and not a silent no-op, so a caller that cannot rule them
  // out must choose an identity command itself.
  if (TensorAttr::Equal(input->attr(), attr)) {
    return util::InvalidArgumentErrorBuilder()
           << "BitcastCommand cannot be used as an identity; use IdentityCommand instead: "
           << input->attr().DebugStringShort();
  }
  // Only total bytes have to agree, not element counts: {4} of int32 and {8} of int16 are both 16
  // bytes and pass.
  if (ByteSize(input->attr()) != ByteSize(attr)) {
    return util::InvalidArgumentErrorBuilder()
           << "BitcastCommand sizes don't match: input=" << input->attr().DebugStringShort()
           << ", output=" << attr.DebugStringShort();
  }
  ASSIGN_OR_RETURN(Value * output, block->value_allocator()->Allocate(attr));
  ASSIGN_OR_RETURN(BitcastCommand * command, block->AppendCommand<BitcastCommand>(1, 1));
  command->set_input(0, input);
  command->set_output(0, output);
  return command;
}

bool BitcastCommand::HasSideEffects() const { return OutputBufferDiffers(*this); }

absl::Status BitcastCommand::Evaluate(DeviceQueue* queue) const {
  return CopyInputToOutput(*this, queue);
}

// The quantisation parameters describe the output; those of the input come from its own attribute.
// A cast to the type the input already has is not refused here.
absl::StatusOr<CastCommand*> CastCommand::Append(Block* block, Value* input, DataType dtype,
                                                 QuantizationParams params) {
  ASSIGN_OR_RETURN(TensorAttr attr, input->attr().AsCast(dtype, params));
  ASSIGN_OR_RETURN(Value * output, block->value_allocator()->Allocate(attr));
  ASSIGN_OR_RETURN(CastCommand * command, block->AppendCommand<CastCommand>(1, 1));
  command->set_input(0, input);
  command->set_output(0, output);
  return command;
}

bool CastCommand::HasSideEffects() const {
  const TensorAttr& from = input(0)->attr();
  const TensorAttr& to = output(0)->attr();
  // Sharing a buffer is not enough to make a cast a no-op. With another type or other quantisation
  // the same number is stored as different bytes, so the data must still be converted in place.
  return from.data_type != to.data_type ||
         !QuantizationParams::Equal(from.quantization, to.quantization) ||
         OutputBufferDiffers(*this);
}

absl::Status CastCommand::Evaluate(DeviceQueue* queue) const {
  // The conversion below works on the buffers directly and not through a queue operation, so
  // earlier work on the queue that may still be writing the input has to finish first.
  RETURN_IF_ERROR(queue->Synchronize("CastCommand"));
  ASSIGN_OR_RETURN(Buffer * source, EvaluationBuffer(input(0)));
  ASSIGN_OR_RETURN(Buffer * target, EvaluationBuffer(output(0)));
  return ConvertBuffer(input(0)->attr(), source, output(0)->attr(), target);
}

// The type is checked before each downcast. The returned buffer pointer is borrowed from the
// command, which must keep holding that buffer while the result is in use.
RangeAccess RangeAccessOf(const Command& command) {
  switch (command.type()) {
    case Command::Type::kLoad:
      return {static_cast<const LoadCommand&>(command).source_buffer().get(),
              RangeAccessKind::kRead};
    case Command::Type::kStore:
      return {static_cast<const StoreCommand&>(command).target_buffer().get(),
              RangeAccessKind::kWrite};
    case Command::Type::kDiscard:
      return {static_cast<const DiscardCommand&>(command).buffer().get(),
              RangeAccessKind::kDiscard};
    // Other commands have no buffer range of their own, so callers must expect a default
    // RangeAccess for them.
    default:
      return {};
  }
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
