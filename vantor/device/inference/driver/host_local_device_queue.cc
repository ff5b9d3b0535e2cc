/*
 * Carries out queue operations directly on host memory. Each one first runs the matching Validate
 * call and returns its error before doing any work, then finishes the work before it returns.
 * Nothing is left pending, so Synchronize and DiscardBuffer only validate.
 */
#include "vantor/device/inference/driver/host_local_device_queue.h"

#include "util/status/status_macros.h"
#include "vantor/device/base/wait_handle.h"

namespace vantor {
namespace device {
namespace inference {

// A kHostLocal buffer can thus take part in a copy but cannot be bound for a dispatch.
bool HostLocalDeviceQueue::CanUseBuffer(Buffer* buffer, BufferUsage usage) const {
  return AnyBitSet(buffer->memory_type(), MemoryType::kDeviceVisible) ||
         AnyBitSet(usage, BufferUsage::kTransfer);
}

absl::Status HostLocalDeviceQueue::Synchronize(const char* reason) {
  return ValidateSynchronize(reason);
}

absl::Status HostLocalDeviceQueue::NotifyFence(Fence* fence) {
  // Validation has to come first, as it is what refuses a fence that was already notified.
  RETURN_IF_ERROR(ValidateNotifyFence(fence));
  return fence->Notify();
}

absl::Status HostLocalDeviceQueue::SignalEvent(Event* event) {
  RETURN_IF_ERROR(ValidateSignalEvent(event));
  return event->Signal();
}

absl::Status HostLocalDeviceQueue::WaitEvent(Event* event, absl::Time deadline) {
  RETURN_IF_ERROR(ValidateWaitEvent(event, deadline));
  WaitHandle handle = event->OnSignal();
  // The array only points at the local handle, which must stay alive until WaitAll returns. After
  // a SignalEvent on this queue the wait finds the event already signalled; otherwise the deadline
  // bounds it.
  WaitHandle* handles[] = {&handle};
  return WaitHandle::WaitAll(handles, deadline);
}

absl::Status HostLocalDeviceQueue::FillBuffer(Buffer* target, uint64_t target_offset,
                                              uint64_t length, ScalarValue value) {
  RETURN_IF_ERROR(ValidateFillBuffer(target, target_offset, length, value));
  return target->Fill(target_offset, length, value);
}

absl::Status HostLocalDeviceQueue::DiscardBuffer(Buffer* buffer) {
  return ValidateDiscardBuffer(buffer);
}

absl::Status HostLocalDeviceQueue::ReadBuffer(Buffer* source, uint64_t source_offset,
                                              void* target, uint64_t target_offset,
                                              uint64_t length) {
  RETURN_IF_ERROR(ValidateReadBuffer(source, source_offset, target, target_offset, length));
  // A raw pointer carries no length, so the caller must provide at least target_offset + length
  // bytes. With offset 4 and length 8, that is 12.
  return source->ReadData(source_offset, static_cast<uint8_t*>(target) + target_offset, length);
}

absl::Status HostLocalDeviceQueue::WriteBuffer(const void* source, uint64_t source_offset,
                                               Buffer* target, uint64_t target_offset,
                                               uint64_t length) {
  RETURN_IF_ERROR(ValidateWriteBuffer(source, source_offset, target, target_offset, length));
  return target->WriteData(target_offset, static_cast<const uint8_t*>(source) + source_offset,
                           length);
}

absl::Status HostLocalDeviceQueue::CopyBuffer(Buffer* source, uint64_t source_offset,
                                              Buffer* target, uint64_t target_offset,
                                              uint64_t length) {
  RETURN_IF_ERROR(ValidateCopyBuffer(source, source_offset, target, target_offset, length));
  return target->CopyData(target_offset, source, source_offset, length);
}

absl::StatusOr<bool> HostLocalDeviceQueue::CheckPredicationResult(
    const BufferBinding& binding) const {
  if (binding.buffer == nullptr) return true;
  uint8_t byte = 0;
  // A failed read is returned as an error and is not mistaken for a false predicate.
  RETURN_IF_ERROR(binding.buffer->ReadData(0, &byte, 1));
  return byte != 0;
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
