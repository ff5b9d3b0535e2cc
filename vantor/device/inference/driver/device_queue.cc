/*
 * Holds the precondition checks for queue operations, each returning a status and leaving the
 * queue unchanged. The transfer and dispatch checks are built from the small helpers for
 * capabilities, memory type, access, usage and range, and stop at the first failure, so the order
 * of the checks decides which error a caller sees. The queue contributes its capabilities, its
 * driver and the virtual CanUseBuffer and CanWaitEvent answers; the buffers, fences and events
 * answer for their own state.
 */
#include "vantor/device/inference/driver/device_queue.h"

#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "util/status/status.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/base/bitfield.h"
#include "vantor/device/inference/types/data_type.h"
#include "vantor/device/inference/driver/device_executable.h"

namespace vantor {
namespace device {
namespace inference {

std::string DeviceQueueCapsString(DeviceQueueCaps caps) {
  // These values must match the DeviceQueueCaps bits; a bit without an entry here is printed as a
  // hex number instead of a name.
  static constexpr BitfieldName kNames[] = {{1, "kTransfer"}, {2, "kDispatch"}};
  return FormatBitfieldValue(static_cast<uint32_t>(caps), kNames);
}

absl::Status DeviceQueue::ValidateCaps(DeviceQueueCaps required) const {
  // Every required bit must be present: a queue with only kTransfer (1) asked for kDispatch (2)
  // gives 1 & 2 = 0, which is not 2, and is refused.
  if (!AllBitsSet(caps_, required)) {
    return util::FailedPreconditionErrorBuilder()
           << "Operation requires caps " << DeviceQueueCapsString(required)
           << " but queue only supports " << DeviceQueueCapsString(caps_);
  }
  return absl::OkStatus();
}

// The buffer alone decides here, as it does in ValidateAccess; nothing about the queue enters the
// answer.
absl::Status DeviceQueue::ValidateCompatibleMemoryType(Buffer* buffer, MemoryType required) const {
  return buffer->ValidateCompatibleMemoryType(required);
}

absl::Status DeviceQueue::ValidateAccess(Buffer* buffer, MemoryAccess required) const {
  return buffer->ValidateAccess(required);
}

absl::Status DeviceQueue::ValidateUsage(Buffer* buffer, BufferUsage required) const {
  // Usage needs two approvals: first this queue must be able to use the buffer that way, then the
  // buffer itself must allow it. Asking the queue first gives an error that names both sides.
  if (!CanUseBuffer(buffer, required)) {
    return util::PermissionDeniedErrorBuilder()
           << "Requested usage of " << buffer->DebugString()
           << " is not supported for the buffer on this queue; buffer allows "
           << BufferUsageString(buffer->usage()) << ", queue requires "
           << BufferUsageString(required);
  }
  return buffer->ValidateUsage(required);
}

absl::Status DeviceQueue::ValidateRange(Buffer* buffer, uint64_t offset, uint64_t length) const {
  const uint64_t byte_length = buffer->byte_length();
  // An offset equal to byte_length passes, so an empty range at the very end is valid. Refusing
  // larger offsets first also keeps the subtraction below from wrapping.
  if (offset > byte_length) {
    return util::OutOfRangeErrorBuilder()
           << "Attempted to access an address off the end of the valid buffer range (offset="
           << offset << ", length=" << length << ", buffer byte_length=" << byte_length << ")";
  }
  // Compared against the room left so that offset + length cannot wrap.
  if (length > 0 && length > byte_length - offset) {
    return util::OutOfRangeErrorBuilder()
           << "Attempted to access an address outside of the valid buffer range (offset="
           << offset << ", length=" << length << ", end(inc)=" << offset + length - 1
           << ", buffer byte_length=" << byte_length << ")";
  }
  return absl::OkStatus();
}

// Synchronizing has no precondition, so this only logs and succeeds.
absl::Status DeviceQueue::ValidateSynchronize(const char* reason) const {
  VLOG(3) << "DeviceQueue::Synchronize()";
  return absl::OkStatus();
}

absl::Status DeviceQueue::ValidateNotifyFence(Fence* fence) const {
  VLOG(3) << "DeviceQueue::NotifyFence('" << fence->DebugString() << "')";
  // A bound fence already has a notification issued for it, so a second one is refused. The check
  // does not bind the fence; it only reads its state.
  if (fence->is_bound()) {
    return util::FailedPreconditionErrorBuilder()
           << "Attempting to notify a fence already issued for notification";
  }
  return absl::OkStatus();
}

absl::Status DeviceQueue::ValidateSignalEvent(Event* event) const {
  VLOG(3) << "DeviceQueue::SignalEvent('" << event->DebugString() << "')";
  return absl::OkStatus();
}

absl::Status DeviceQueue::ValidateWaitEvent(Event* event, absl::Time deadline) const {
  VLOG(3) << "DeviceQueue::WaitEvent('" << event->DebugString() << "')";
  // Whether this queue can wait on the event at all is settled before the event's state, so an
  // incompatible event is reported as an invalid argument even when it is not live.
  if (!CanWaitEvent(event)) {
    return util::InvalidArgumentErrorBuilder()
           << "Attempting to wait on an event that the queue cannot wait on";
  }
  // An event that is not live has no signal queued, so a wait would have nothing to wait for. The
  // deadline plays no part in these checks.
  if (!event->is_live()) {
    return util::FailedPreconditionErrorBuilder()
           << "Attempting to wait on an event that has not been queued for signaling";
  }
  return absl::OkStatus();
}

absl::Status DeviceQueue::ValidateFillBuffer(Buffer* target, uint64_t target_offset,
                                             uint64_t length, const ScalarValue& value) const {
  VLOG(3) << "DeviceQueue::FillBuffer(" << target->DebugString() << ", " << target_offset << ", "
          << length << ", ??, " << value.DebugString() << ")";
  RETURN_IF_ERROR(ValidateCaps(DeviceQueueCaps::kTransfer));
  RETURN_IF_ERROR(ValidateCompatibleMemoryType(target, MemoryType::kDeviceVisible));
  RETURN_IF_ERROR(ValidateAccess(target, MemoryAccess::kWrite));
  RETURN_IF_ERROR(ValidateUsage(target, BufferUsage::kTransfer));
  RETURN_IF_ERROR(ValidateRange(target, target_offset, length));
  // A value of no known type has no size: refused like a wrong size rather
  // than asked for one.
  const size_t value_length = IsSupportedDataType(value.type) ? DataTypeSize(value.type) : 0;
  // Only 1, 2 and 4 byte values can be used as a fill pattern; an 8 byte type is refused. This
  // must stay ahead of the modulo below, where a value_length of 0 would divide by zero.
  if (value_length != 1 && value_length != 2 && value_length != 4) {
    return util::InvalidArgumentErrorBuilder()
           << "Fill value length is not one of the supported values (value_length="
           << value_length << ")";
  }
  // Both ends must fall on whole values: for a 4 byte value, offset 8 with length 12 passes, but
  // length 10 leaves a remainder of 2 and is refused. A length of 0 passes.
  if (target_offset % value_length != 0 || length % value_length != 0) {
    return util::InvalidArgumentErrorBuilder()
           << "Fill offset and/or length do not match the natural alignment of the fill value "
              "(target_offset="
           << target_offset << ", length=" << length << ", value_length=" << value_length << ")";
  }
  return absl::OkStatus();
}

absl::Status DeviceQueue::ValidateDiscardBuffer(Buffer* buffer) const {
  VLOG(3) << "DeviceQueue::DiscardBuffer(" << buffer->DebugString() << ")";
  RETURN_IF_ERROR(ValidateCaps(DeviceQueueCaps::kTransfer));
  RETURN_IF_ERROR(ValidateCompatibleMemoryType(buffer, MemoryType::kDeviceVisible));
  // Zero names no particular usage, so a discard asks for no transfer usage. It also checks
  // neither access nor a range, since it takes the buffer as a whole.
  RETURN_IF_ERROR(ValidateUsage(buffer, BufferUsage(0)));
  return absl::OkStatus();
}

// Only the device side is checked. The host target is a bare pointer with no size, so the caller
// must ensure it has room for length bytes from target_offset.
absl::Status DeviceQueue::ValidateReadBuffer(Buffer* source, uint64_t source_offset,
                                             const void* target, uint64_t target_offset,
                                             uint64_t length) const {
  VLOG(3) << "DeviceQueue::ReadBuffer(" << source->DebugString() << ", " << source_offset << ", "
          << target << ", " << target_offset << ", " << length << ")";
  RETURN_IF_ERROR(ValidateCaps(DeviceQueueCaps::kTransfer));
  RETURN_IF_ERROR(ValidateCompatibleMemoryType(source, MemoryType::kDeviceVisible));
  RETURN_IF_ERROR(ValidateAccess(source, MemoryAccess::kRead));
  RETURN_IF_ERROR(ValidateUsage(source, BufferUsage::kTransfer));
  RETURN_IF_ERROR(ValidateRange(source, source_offset, length));
  return absl::OkStatus();
}

// Mirror of ValidateReadBuffer: the buffer is now the target and needs write access, and the
// caller answers for the host source range.
absl::Status DeviceQueue::ValidateWriteBuffer(const void* source, uint64_t source_offset,
                                              Buffer* target, uint64_t target_offset,
                                              uint64_t length) const {
  VLOG(3) << "DeviceQueue::WriteBuffer(" << source << ", " << source_offset << ", "
          << target->DebugString() << ", " << target_offset << ", " << length << ")";
  RETURN_IF_ERROR(ValidateCaps(DeviceQueueCaps::kTransfer));
  RETURN_IF_ERROR(ValidateCompatibleMemoryType(target, MemoryType::kDeviceVisible));
  RETURN_IF_ERROR(ValidateAccess(target, MemoryAccess::kWrite));
  RETURN_IF_ERROR(ValidateUsage(target, BufferUsage::kTransfer));
  RETURN_IF_ERROR(ValidateRange(target, target_offset, length));
  return absl::OkStatus();
}

absl::Status DeviceQueue::ValidateCopyBuffer(Buffer* source, uint64_t source_offset,
                                             Buffer* target, uint64_t target_offset,
                                             uint64_t length) const {
  VLOG(3) << "DeviceQueue::CopyBuffer(" << source->DebugString() << ", " << source_offset << ", "
          << target->DebugString() << ", " << target_offset << ", " << length << ")";
  RETURN_IF_ERROR(ValidateCaps(DeviceQueueCaps::kTransfer));
  // One device-visible side is enough for a copy, unlike the other transfers, so this tests both
  // memory types together instead of calling ValidateCompatibleMemoryType on each.
  if (!AnyBitSet(source->memory_type(), MemoryType::kDeviceVisible) &&
      !AnyBitSet(target->memory_type(), MemoryType::kDeviceVisible)) {
    return util::PermissionDeniedErrorBuilder()
           << "At least one buffer must be device-visible for a copy; source_buffer="
           << MemoryTypeString(source->memory_type())
           << ", target_buffer=" << MemoryTypeString(target->memory_type());
  }
  RETURN_IF_ERROR(ValidateAccess(source, MemoryAccess::kRead));
  RETURN_IF_ERROR(ValidateAccess(target, MemoryAccess::kWrite));
  RETURN_IF_ERROR(ValidateUsage(source, BufferUsage::kTransfer));
  RETURN_IF_ERROR(ValidateUsage(target, BufferUsage::kTransfer));
  RETURN_IF_ERROR(ValidateRange(source, source_offset, length));
  RETURN_IF_ERROR(ValidateRange(target, target_offset, length));
  // Runs after both ranges are known to fit. Copying 16 bytes from offset 0 to offset 8 of the
  // same buffer shares bytes 8 to 15 and is refused.
  if (Buffer::TestOverlap(source, source_offset, length, target, target_offset, length) != 0) {
    return util::InvalidArgumentErrorBuilder()
           << "Source and target ranges overlap within the same buffer";
  }
  return absl::OkStatus();
}

// The binding's buffer must not be null, since it is used at once. The role only labels a memory
// type failure, telling the caller which binding was at fault; access and usage errors are passed
// on unchanged.
absl::Status DeviceQueue::ValidateBinding(const BufferBinding& binding, MemoryAccess access,
                                          const char* role) const {
  Buffer* buffer = binding.buffer;
  absl::Status status = ValidateCompatibleMemoryType(buffer, MemoryType::kDeviceVisible);
  if (!status.ok()) {
    return util::Annotate(status, absl::StrCat(role, binding.attr.DebugStringShort(), " ",
                                               buffer->DebugStringShort()));
  }
  RETURN_IF_ERROR(ValidateAccess(buffer, access));
  RETURN_IF_ERROR(ValidateUsage(buffer, BufferUsage::kDispatch));
  return absl::OkStatus();
}

absl::Status DeviceQueue::ValidateDispatch(const DispatchRequest& request) const {
  VLOG(3) << "DeviceQueue::Dispatch(?)";
  RETURN_IF_ERROR(ValidateCaps(DeviceQueueCaps::kDispatch));
  // Drivers are compared by pointer, so an executable from another driver instance is refused even
  // if both have the same name.
  if (request.executable->driver() != driver_) {
    return util::InvalidArgumentErrorBuilder()
           << "Using a device executable on a driver different than the one it was registered on";
  }
  // Predication is optional: a null buffer means there is none, and it is the only binding allowed
  // to be null.
  if (request.predication_buffer.buffer != nullptr) {
    RETURN_IF_ERROR(
        ValidateBinding(request.predication_buffer, MemoryAccess::kRead, "predication buffer: "));
  }
  for (const BufferBinding& input : request.input_buffers) {
    RETURN_IF_ERROR(ValidateBinding(input, MemoryAccess::kRead, "input buffer: "));
  }
  for (const BufferBinding& output : request.output_buffers) {
    RETURN_IF_ERROR(ValidateBinding(output, MemoryAccess::kWrite, "output buffer: "));
  }
  // Each output is tested against each input, so 2 outputs and 3 inputs take 6 tests. Bindings
  // carry no offsets, so whole buffers are compared, and using one buffer as both input and output
  // is refused. Outputs are not compared with each other, nor with the predication buffer.
  for (const BufferBinding& output : request.output_buffers) {
    for (const BufferBinding& input : request.input_buffers) {
      if (Buffer::TestOverlap(output.buffer, 0, kWholeBuffer, input.buffer, 0, kWholeBuffer) != 0) {
        return util::InvalidArgumentErrorBuilder()
               << "Input and output buffer ranges overlap; I/O buffers must not overlap";
      }
    }
  }
  return absl::OkStatus();
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
