/*
 * Keeps the state of a buffer that gets its memory later. parent_buffer_ is the mark: null means
 * unbound, otherwise it owns a reference to the bound allocation. GrowByteLength works while
 * unbound, BindAllocation attaches a large enough range, and ResetAllocation detaches it; in
 * between, ResolveAllocation supplies the target for data operations.
 */
#include "vantor/device/inference/buffers/deferred_buffer.h"

#include <utility>

#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/buffers/allocator.h"

namespace vantor {
namespace device {
namespace inference {

DeferredBuffer::DeferredBuffer(Allocator* allocator, MemoryType memory_type, MemoryAccess access,
                               BufferUsage usage, uint64_t min_allocation_size)
    : ForwardingBuffer(allocator, memory_type, access, usage, /*allocation_size=*/0,
                       /*byte_offset=*/0, min_allocation_size) {}

absl::Status DeferredBuffer::GrowByteLength(uint64_t byte_length) {
  if (parent_buffer_ != nullptr) {
    return util::FailedPreconditionErrorBuilder()
           << "Attempting to set min allocation size while bound to an allocation";
  }
  // kWholeBuffer means no size is known yet, so the first real size is accepted and not treated as
  // shrinking. Repeating the current size is also fine.
  if (byte_length_ != kWholeBuffer && byte_length < byte_length_) {
    return util::InvalidArgumentErrorBuilder()
           << "Attempting to shrink a buffer to " << byte_length
           << " when it has a minimum size of " << byte_length_;
  }
  byte_length_ = byte_length;
  return absl::OkStatus();
}

absl::Status DeferredBuffer::BindAllocation(std::shared_ptr<Buffer> allocation, uint64_t offset,
                                            uint64_t length) {
  if (allocation == nullptr || allocator() == nullptr ||
      !allocator()->CanUseBuffer(allocation.get(), usage())) {
    return util::InvalidArgumentErrorBuilder()
           << "Allocation is not compatible with the allocator specified for the deferred buffer";
  }
  // Offsets are kept within the root allocation, as the operations use
  // them; for an allocation itself the base is 0.
  uint64_t start, resolved;
  RETURN_IF_ERROR(CalculateRange(allocation->byte_offset(), allocation->byte_length(), offset,
                                 length, &start, &resolved));
  // byte_length_ keeps the minimum even if the range is longer: offset 40 to the end of 64 bytes
  // resolves to 24, while a 16 byte buffer stays at 16.
  if (resolved < byte_length_) {
    return util::OutOfRangeErrorBuilder()
           << "Allocation range is too small; min_allocation_size=" << byte_length_
           << " but the range of " << start << "-" << start + resolved - 1 << " (" << resolved
           << "b) is too small";
  }
  // Members change only after every check has passed. The raw pointer is taken before the move
  // empties `allocation`.
  allocated_buffer_ = allocation.get();
  parent_buffer_ = std::move(allocation);
  byte_offset_ = start;
  return absl::OkStatus();
}

// The minimum size survives, so a later binding must satisfy it again.
void DeferredBuffer::ResetAllocation() {
  allocated_buffer_ = this;
  parent_buffer_.reset();
  byte_offset_ = 0;
}

// The returned pointer is borrowed; the binding keeps it alive.
absl::StatusOr<Buffer*> DeferredBuffer::ResolveAllocation() const {
  if (parent_buffer_ == nullptr) {
    return util::FailedPreconditionErrorBuilder()
           << "Attempting to use a transient buffer prior to allocation: " << DebugString();
  }
  return parent_buffer_.get();
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
