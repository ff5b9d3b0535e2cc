/*
 * Turns each request for a tensor operation into one or more commands appended to a single block,
 * and wraps the values those commands define in light handles for use as inputs to later requests.
 * The recording methods reach the static Append of a command kind, often through a simpler
 * overload: index lists become int32 constants, named inputs become an ordered list, and an
 * unconditional dispatch becomes one predicated on a constant true. Errors travel back as
 * statuses, and commands recorded before a failing step stay in the block. The arena, the value
 * allocator and the block are shared by all of this, so handles are usable only while the
 * encoder's storage lives.
 */
#include "vantor/device/inference/ir/command_encoder.h"

#include <new>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/buffers/allocator.h"
#include "vantor/device/inference/types/flatbuffer_util.h"
#include "vantor/device/inference/ir/data_movement_commands.h"
#include "vantor/device/inference/ir/restructuring_commands.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

constexpr size_t kArenaBlockSize = 32768;

// Wraps the first output slot, so the command must define at least one output. Kinds with several
// outputs go through ValueTensorRefs instead, and stores, which hand back nothing, return just
// their status.
TensorRef Output0(Command* command) { return TensorRef(command->output(0)); }

// The attribute of the sub-tensor that `indices` address: the leading
// dimensions become 1.
TensorAttr SubTensorAttr(const TensorAttr& attr, size_t index_count) {
  // Works on a copy, so the tensor's own attribute keeps its shape. With shape [4, 8, 16] and two
  // indices the result is [1, 1, 16]. The loop also stops at the rank, so surplus indices never
  // write past the last dimension.
  TensorAttr sub = attr;
  for (size_t i = 0; i < index_count && static_cast<int>(i) < sub.shape.rank(); ++i) {
    sub.shape[static_cast<int>(i)] = 1;
  }
  return sub;
}

}  // namespace

// The value allocator is handed the arena's address, so the arena must stay declared before it in
// the class: members are built in declaration order and destroyed in the reverse one.
CommandEncoder::CommandEncoder()
    : arena_(kArenaBlockSize), value_allocator_(&arena_), block_(nullptr) {
  // The block lives inside the arena and is built with placement new, so no delete may ever be
  // called on it; the destructor has to end its lifetime by hand.
  void* memory = arena_.GetMemory(sizeof(Block), alignof(Block));
  block_ = new (memory) Block(&arena_, &value_allocator_, 0);
}

CommandEncoder::~CommandEncoder() {
  // The block's commands go first; the value allocator then reclaims every
  // value, and the arena goes last.
  block_->~Block();
  // The size must match the one asked for in the constructor. This has to follow the explicit
  // destructor call, since freeing the memory does not run it.
  arena_.Free(block_, sizeof(Block));
  block_ = nullptr;
}

// Views the handles in place as value pointers, without copying. This rests on TensorRef holding
// exactly one Value*, which the header's static_assert checks by size; adding a field to TensorRef
// would break it. The result points into the caller's storage and must not outlive it.
absl::Span<Value* const> CommandEncoder::TensorRefValues(absl::Span<const TensorRef> refs) {
  return absl::Span<Value* const>(reinterpret_cast<Value* const*>(refs.data()), refs.size());
}

// Keeps the order of the output slots, so result i is output i of the command. The handles own
// nothing; they point at values that belong to the encoder.
std::vector<TensorRef> CommandEncoder::ValueTensorRefs(const Command::OutputList& outputs) {
  std::vector<TensorRef> refs;
  refs.reserve(outputs.size());
  for (int32_t i = 0; i < outputs.size(); ++i) refs.emplace_back(outputs[i]);
  return refs;
}

// Uses offset 0, so a tensor is taken to begin at the start of its buffer.
absl::StatusOr<TensorRef> CommandEncoder::Load(const Tensor& tensor) {
  return Load(tensor.attributes(), tensor.buffer(), 0);
}

// The attribute alone decides the shape and type of the loaded value; it need not describe the
// whole buffer. The other Load overloads end here.
absl::StatusOr<TensorRef> CommandEncoder::Load(TensorAttr attr, std::shared_ptr<Buffer> buffer,
                                               uint64_t byte_offset) {
  ASSIGN_OR_RETURN(LoadCommand * load,
                   LoadCommand::Append(block_, attr, std::move(buffer), byte_offset));
  return Output0(load);
}

// The indices do two jobs: they give the byte offset where the load starts, and their count
// decides how many leading dimensions shrink to 1. Indices the attribute refuses end the call
// before anything is recorded.
absl::StatusOr<TensorRef> CommandEncoder::Load(const Tensor& tensor,
                                               absl::Span<const int32_t> indices) {
  ASSIGN_OR_RETURN(uint64_t byte_offset, tensor.attributes().CalculateOffset(indices));
  return Load(SubTensorAttr(tensor.attributes(), indices.size()), tensor.buffer(), byte_offset);
}

absl::Status CommandEncoder::Store(const TensorRef& value, const Tensor& tensor) {
  return StoreCommand::Append(block_, value.value(), tensor).status();
}

// The tensor supplies just the buffer and the starting offset; how much is written follows from
// the value's own shape. A rank-0 value therefore fills from that offset to the end of the buffer,
// not a single element.
absl::Status CommandEncoder::Store(const TensorRef& value, const Tensor& tensor,
                                   absl::Span<const int32_t> indices) {
  ASSIGN_OR_RETURN(uint64_t byte_offset, tensor.attributes().CalculateOffset(indices));
  return Store(value, tensor.buffer(), byte_offset);
}

// Works out the byte length the store command needs. The length must be computed before the buffer
// is moved into Append, and for a rank-0 value the buffer must not be null, as its size is read
// here.
absl::Status CommandEncoder::Store(const TensorRef& value, std::shared_ptr<Buffer> buffer,
                                   uint64_t byte_offset) {
  const TensorAttr& attr = value.attr();
  uint64_t byte_length;
  if (attr.shape.rank() != 0) {
    // A float32 value of shape [4, 8] gives 32 * 4 = 128 bytes. For a scalar in a 256-byte buffer,
    // offset 64 gives 192 bytes, while offset 300 gives 256, which keeps the unsigned subtraction
    // from wrapping and still describes a range beyond the end.
    byte_length = static_cast<uint64_t>(attr.shape.element_count()) * DataTypeSize(attr.data_type);
  } else {
    // A scalar fills the rest of the buffer; an offset past its end is
    // refused by the store's range check.
    byte_length = byte_offset <= buffer->byte_length() ? buffer->byte_length() - byte_offset
                                                       : buffer->byte_length();
  }
  return StoreCommand::Append(block_, value.value(), std::move(buffer), byte_offset, byte_length)
      .status();
}

// Records a rank-0 zero in the tensor's own type and quantization, so the constant holds one
// element however large the tensor is, and leaves the spreading to the store.
absl::Status CommandEncoder::StoreZeros(const Tensor& tensor) {
  const TensorAttr& attr = tensor.attributes();
  TensorAttr scalar(attr.data_type, Shape(), attr.quantization);
  ASSIGN_OR_RETURN(TensorRef zero,
                   Constant(scalar, ScalarValue(attr.data_type, attr.quantization, 0.0f)));
  return Store(zero, tensor);
}

// Takes the length from the caller and appends the store directly, because the Store overload for
// buffers would make a scalar run to the end of the buffer.
absl::Status CommandEncoder::StoreConstant(ScalarValue value, std::shared_ptr<Buffer> buffer,
                                           uint64_t byte_offset, uint64_t byte_length) {
  ASSIGN_OR_RETURN(TensorRef constant, Constant(TensorAttr(value.type, Shape()), value));
  return StoreCommand::Append(block_, constant.value(), std::move(buffer), byte_offset,
                              byte_length)
      .status();
}

// Drops to the buffer, so the discard is not limited to the part the tensor's shape covers.
absl::Status CommandEncoder::Discard(const Tensor& tensor) { return Discard(tensor.buffer()); }

absl::Status CommandEncoder::Discard(std::shared_ptr<Buffer> buffer) {
  return DiscardCommand::Append(block_, std::move(buffer)).status();
}

// The extent comes from the source alone: a source of shape [4, 8, 16] with one index copies a [1,
// 8, 16] piece, 128 elements, to wherever the target indices point. If the store is refused, the
// load is already in the block and stays there.
absl::Status CommandEncoder::Copy(const Tensor& source, absl::Span<const int32_t> source_indices,
                                  const Tensor& target, absl::Span<const int32_t> target_indices) {
  ASSIGN_OR_RETURN(TensorRef loaded, Load(source, source_indices));
  return Store(loaded, target, target_indices);
}

absl::StatusOr<TensorRef> CommandEncoder::Constant(TensorAttr attr, ScalarValue value) {
  ASSIGN_OR_RETURN(ConstantCommand * constant, ConstantCommand::Append(block_, attr, value));
  return Output0(constant);
}

absl::StatusOr<TensorRef> CommandEncoder::Constant(TensorAttr attr, const ArrayValue& values) {
  ASSIGN_OR_RETURN(ConstantCommand * constant, ConstantCommand::Append(block_, attr, values));
  return Output0(constant);
}

// Either way the result is the output of a load, not of a constant command. The copy is made while
// recording, so writes to the source buffer after this call do not show in the recorded constant.
// The tensor must have a buffer, as its usage is read first.
absl::StatusOr<TensorRef> CommandEncoder::Constant(const Tensor& tensor) {
  if (AnyBitSet(tensor.buffer()->usage(), BufferUsage::kConstant)) return Load(tensor);
  VLOG(1) << "Non-constant buffer provided to a Constant command; copying! "
          << tensor.DebugStringShort();
  absl::StatusOr<std::shared_ptr<Buffer>> copy = Allocator::host_local()->AllocateCopy(
      MemoryType::kHostLocal,
      BufferUsage::kConstant | BufferUsage::kTransfer | BufferUsage::kMapping |
          BufferUsage::kDispatch,
      MemoryAccess::kRead, tensor.buffer().get());
  if (!copy.ok()) {
    return util::StatusBuilder(copy.status()) << "Unable to allocate constant copy of source tensor";
  }
  return Load(tensor.attributes(), *std::move(copy), 0);
}

// A scalar becomes one element; other shapes become a full byte array, which the vector's
// constructor fills with zeros. A float32 tensor of shape [2, 3] takes 4 * 6 = 24 bytes, so a
// large shape costs that much host memory during recording.
absl::StatusOr<TensorRef> CommandEncoder::Zeros(TensorAttr attr) {
  // A float 0.0 is the zero bit pattern of every data type.
  if (attr.shape.rank() == 0) {
    return Constant(attr, ScalarValue(DataType::kFloat32, QuantizationParams(), 0.0f));
  }
  // Every element's bytes: the copying commands move the value's whole
  // length and do not broadcast a single element.
  std::vector<uint8_t> zeros(DataTypeSize(attr.data_type) * attr.shape.element_count());
  return Constant(attr, absl::Span<const uint8_t>(zeros));
}

absl::StatusOr<TensorRef> CommandEncoder::ZerosLike(const TensorRef& value) {
  return Zeros(value.attr());
}

absl::StatusOr<TensorRef> CommandEncoder::Identity(const TensorRef& value) {
  ASSIGN_OR_RETURN(IdentityCommand * identity, IdentityCommand::Append(block_, value.value()));
  return Output0(identity);
}

// Asks for default quantization parameters; those of the value are not carried over. Use the other
// overload to keep or set them.
absl::StatusOr<TensorRef> CommandEncoder::Bitcast(const TensorRef& value, DataType type) {
  return Bitcast(value, type, QuantizationParams());
}

// The new attribute is derived first, so a type the value's shape cannot be reinterpreted as fails
// before anything is recorded.
absl::StatusOr<TensorRef> CommandEncoder::Bitcast(const TensorRef& value, DataType type,
                                                  QuantizationParams params) {
  ASSIGN_OR_RETURN(TensorAttr attr, value.attr().AsBitcast(type, params));
  // The comparison is on whole attributes, not just on the type. An equal one still goes through
  // Identity rather than handing `value` back.
  if (TensorAttr::Equal(attr, value.attr())) return Identity(value);
  ASSIGN_OR_RETURN(BitcastCommand * bitcast, BitcastCommand::Append(block_, value.value(), attr));
  return Output0(bitcast);
}

// Like the short Bitcast, this passes default quantization parameters and not the value's own.
absl::StatusOr<TensorRef> CommandEncoder::Cast(const TensorRef& value, DataType type) {
  return Cast(value, type, QuantizationParams());
}

absl::StatusOr<TensorRef> CommandEncoder::Cast(const TensorRef& value, DataType type,
                                               QuantizationParams params) {
  ASSIGN_OR_RETURN(CastCommand * cast, CastCommand::Append(block_, value.value(), type, params));
  return Output0(cast);
}

absl::StatusOr<TensorRef> CommandEncoder::Reshape(const TensorRef& value, Shape shape) {
  ASSIGN_OR_RETURN(ReshapeCommand * reshape, ReshapeCommand::Append(block_, value.value(), shape));
  return Output0(reshape);
}

// Adding a dimension of 1 leaves the element count unchanged, so a reshape is enough. The axis is
// resolved against the shape as it stands before the insertion.
absl::StatusOr<TensorRef> CommandEncoder::ExpandDims(const TensorRef& value, int32_t axis) {
  Shape shape = value.attr().shape;
  absl::StatusOr<int> resolved = shape.ResolveAxis(axis);
  if (!resolved.ok()) {
    return util::StatusBuilder(resolved.status())
           << "ExpandDims axis=" << axis << " is out of bounds";
  }
  // Shape [4, 8] with a resolved axis of 1 becomes [4, 1, 8]. The shape is a local copy, so the
  // input value's attribute is untouched.
  shape.insert(shape.begin() + *resolved, 1);
  return Reshape(value, shape);
}

// Makes a rank-1 constant with one element per index: {5, 2} gets shape [2], and an empty list
// gets shape [0].
absl::StatusOr<TensorRef> CommandEncoder::Int32Indices(absl::Span<const int32_t> indices) {
  return Constant(TensorAttr(DataType::kInt32, Shape({static_cast<int>(indices.size())})),
                  ArrayValue(indices));
}

absl::StatusOr<TensorRef> CommandEncoder::Gather(const TensorRef& params,
                                                 const TensorRef& indices, int32_t axis) {
  ASSIGN_OR_RETURN(GatherCommand * gather,
                   GatherCommand::Append(block_, params.value(), indices.value(), axis));
  return Output0(gather);
}

// Records the indices as a constant first and then uses the overload that reads them from a value,
// so both forms yield the same kind of command.
absl::StatusOr<TensorRef> CommandEncoder::Gather(const TensorRef& params,
                                                 absl::Span<const int32_t> indices,
                                                 int32_t axis) {
  ASSIGN_OR_RETURN(TensorRef constant, Int32Indices(indices));
  return Gather(params, constant, axis);
}

absl::StatusOr<TensorRef> CommandEncoder::ScatterUpdate(const TensorRef& target,
                                                        const TensorRef& indices,
                                                        const TensorRef& updates) {
  ASSIGN_OR_RETURN(ScatterUpdateCommand * scatter,
                   ScatterUpdateCommand::Append(block_, target.value(), indices.value(),
                                                updates.value()));
  return Output0(scatter);
}

absl::StatusOr<TensorRef> CommandEncoder::ScatterUpdate(const TensorRef& target,
                                                        absl::Span<const int32_t> indices,
                                                        const TensorRef& updates) {
  ASSIGN_OR_RETURN(TensorRef constant, Int32Indices(indices));
  return ScatterUpdate(target, constant, updates);
}

absl::StatusOr<TensorRef> CommandEncoder::Concat(absl::Span<const TensorRef> values,
                                                 int32_t axis) {
  ASSIGN_OR_RETURN(ConcatCommand * concat,
                   ConcatCommand::Append(block_, TensorRefValues(values), axis));
  return Output0(concat);
}

// Even split: checks divisibility, then builds the explicit size list and leaves the recording to
// the other overload.
absl::StatusOr<std::vector<TensorRef>> CommandEncoder::Split(const TensorRef& value,
                                                             int32_t num_splits, int32_t axis) {
  const Shape& shape = value.attr().shape;
  ASSIGN_OR_RETURN(const int resolved, shape.ResolveAxis(axis));
  // A resolved axis equal to the rank has no dimension to read, so it counts as 1 and only
  // num_splits of 1 can pass the check below.
  const int dimension = resolved < shape.rank() ? shape[resolved] : 1;
  // The test for less than 1 must come first, since it keeps the remainder from dividing by zero.
  if (num_splits < 1 || dimension % num_splits != 0) {
    return util::InvalidArgumentErrorBuilder()
           << "Split num_splits must divide evenly into the split axis; input shape="
           << shape.DebugString() << " axis=" << resolved << ", shape[axis]=" << dimension;
  }
  // A dimension of 12 in 3 splits gives sizes {4, 4, 4}. The axis passed on is the resolved one,
  // so it names the same dimension the check looked at.
  return Split(value, std::vector<int32_t>(num_splits, dimension / num_splits), resolved);
}

absl::StatusOr<std::vector<TensorRef>> CommandEncoder::Split(const TensorRef& value,
                                                             std::vector<int32_t> sizes,
                                                             int32_t axis) {
  ASSIGN_OR_RETURN(SplitCommand * split,
                   SplitCommand::Append(block_, value.value(), std::move(sizes), axis));
  return ValueTensorRefs(split->outputs());
}

absl::StatusOr<TensorRef> CommandEncoder::Stack(absl::Span<const TensorRef> values,
                                                int32_t axis) {
  ASSIGN_OR_RETURN(StackCommand * stack,
                   StackCommand::Append(block_, TensorRefValues(values), axis));
  return Output0(stack);
}

absl::StatusOr<std::vector<TensorRef>> CommandEncoder::Unstack(const TensorRef& value,
                                                               int32_t axis) {
  ASSIGN_OR_RETURN(UnstackCommand * unstack, UnstackCommand::Append(block_, value.value(), axis));
  return ValueTensorRefs(unstack->outputs());
}

// A rank-0 bool, built from the float 1.0, that serves as the predicate of dispatches without a
// condition.
absl::StatusOr<TensorRef> CommandEncoder::ConstantTrue() {
  return Constant(TensorAttr(DataType::kBool, Shape()),
                  ScalarValue(DataType::kBool, QuantizationParams(), 1.0f));
}

// Both named forms and the plain Dispatch end here, so this is the one place where a dispatch
// command is appended. The inputs must already be in the order of the set's input edges.
absl::StatusOr<std::vector<TensorRef>> CommandEncoder::DispatchPredicated(
    std::shared_ptr<DeviceExecutableSet> executable_set, const TensorRef& predicate,
    absl::Span<const TensorRef> inputs, const DevicePlacement& placement) {
  ASSIGN_OR_RETURN(DispatchCommand * dispatch,
                   DispatchCommand::Append(block_, std::move(executable_set), predicate.value(),
                                           TensorRefValues(inputs), placement));
  return ValueTensorRefs(dispatch->outputs());
}

// Has no command kind of its own: it is a predicated dispatch whose predicate is the constant
// true, which is recorded before the dispatch that reads it.
absl::StatusOr<std::vector<TensorRef>> CommandEncoder::Dispatch(
    std::shared_ptr<DeviceExecutableSet> executable_set, absl::Span<const TensorRef> inputs,
    const DevicePlacement& placement) {
  ASSIGN_OR_RETURN(TensorRef predicate, ConstantTrue());
  return DispatchPredicated(std::move(executable_set), predicate, inputs, placement);
}

// Translates between names and positions on both sides of the ordered overload. The set must not
// be null, since its edges are read before anything is recorded.
absl::StatusOr<CommandEncoder::TensorRefMap> CommandEncoder::DispatchPredicated(
    std::shared_ptr<DeviceExecutableSet> executable_set, const TensorRef& predicate,
    const TensorRefMap& inputs, const DevicePlacement& placement) {
  std::vector<TensorRef> ordered;
  ordered.reserve(executable_set->inputs().size());
  // Walks the set's edges and not the map, because the map has no fixed order. A missing name is
  // an error, while map entries that match no edge are silently ignored.
  for (const ExecutableEdge& edge : executable_set->inputs()) {
    const absl::string_view name = StringViewOf(edge.def->name());
    auto found = inputs.find(name);
    if (found == inputs.end()) {
      return util::InvalidArgumentErrorBuilder()
             << "Executable set " << executable_set->name() << " required input " << name
             << " not provided";
    }
    ordered.push_back(found->second);
  }
  // The move below empties executable_set, but the output names are still needed afterwards, so a
  // plain pointer is taken first. It owns nothing and relies on the set staying alive past the
  // dispatch call.
  const DeviceExecutableSet* set = executable_set.get();
  ASSIGN_OR_RETURN(std::vector<TensorRef> outputs,
                   DispatchPredicated(std::move(executable_set), predicate, ordered, placement));
  TensorRefMap result;
  for (size_t i = 0; i < outputs.size(); ++i) {
    // Output i is paired with the set's output edge i. With emplace, the first of several outputs
    // sharing a name is kept.
    result.emplace(std::string(StringViewOf(set->outputs()[i].def->name())), outputs[i]);
  }
  return result;
}

absl::StatusOr<CommandEncoder::TensorRefMap> CommandEncoder::Dispatch(
    std::shared_ptr<DeviceExecutableSet> executable_set, const TensorRefMap& inputs,
    const DevicePlacement& placement) {
  ASSIGN_OR_RETURN(TensorRef predicate, ConstantTrue());
  return DispatchPredicated(std::move(executable_set), predicate, inputs, placement);
}

// Hands back the print command's own output, so later commands can read that in place of the
// printed value.
absl::StatusOr<TensorRef> CommandEncoder::Print(PrintDisplayMode mode, std::string message,
                                                const TensorRef& value) {
  ASSIGN_OR_RETURN(PrintCommand * print,
                   PrintCommand::Append(block_, mode, std::move(message), value.value()));
  return Output0(print);
}

// Events define no value, so just a status comes back.
absl::Status CommandEncoder::SignalEvents(std::vector<ref_ptr<Event>> events,
                                          DeviceQueue* queue) {
  ASSIGN_OR_RETURN(SignalEventsCommand * signal,
                   SignalEventsCommand::Append(block_, std::move(events)));
  // Append takes no queue, so it is set once the command exists. The command keeps a bare pointer
  // and does not own the queue.
  signal->set_device_queue(queue);
  return absl::OkStatus();
}

// Mirrors SignalEvents, with the timeout stored through Append and the queue set afterwards.
absl::Status CommandEncoder::WaitEvents(std::vector<ref_ptr<Event>> events,
                                        absl::Duration timeout, DeviceQueue* queue) {
  ASSIGN_OR_RETURN(WaitEventsCommand * wait,
                   WaitEventsCommand::Append(block_, std::move(events), timeout));
  wait->set_device_queue(queue);
  return absl::OkStatus();
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
