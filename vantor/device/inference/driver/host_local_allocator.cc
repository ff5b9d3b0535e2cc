/*
 * Decides which buffers suit a device that works on host memory, and allocates them. Allocate
 * tests the request as given, then widens its flags, and only then creates zeroed memory tagged
 * with this allocator. The class keeps no state between calls.
 */
#include "vantor/device/inference/driver/host_local_allocator.h"

#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/buffers/host_buffer.h"

namespace vantor {
namespace device {
namespace inference {

// Device visibility is required in each case; mapping and dispatch each add one condition. Plain
// kDeviceVisible memory therefore passes for kTransfer but fails for kMapping.
bool HostLocalAllocator::CanUseBufferLike(Allocator* source_allocator, MemoryType memory_type,
                                          BufferUsage allowed_usage,
                                          BufferUsage intended_usage) const {
  return AnyBitSet(memory_type, MemoryType::kDeviceVisible) &&
         (AnyBitSet(memory_type, MemoryType::kHostVisible) ||
          !AnyBitSet(intended_usage, BufferUsage::kMapping)) &&
         (!AnyBitSet(intended_usage, BufferUsage::kDispatch) ||
          AnyBitSet(allowed_usage, BufferUsage::kDispatch));
}

bool HostLocalAllocator::CanAllocate(MemoryType memory_type, BufferUsage usage,
                                     size_t size) const {
  // Usage and size play no part, so a size of 0 is accepted.
  return AnyBitSet(memory_type, MemoryType::kDeviceVisible);
}

absl::Status HostLocalAllocator::MakeCompatible(MemoryType* memory_type,
                                                BufferUsage* usage) const {
  *memory_type |= MemoryType::kHostVisible;
  *usage |= BufferUsage::kTransfer | BufferUsage::kMapping;
  return absl::OkStatus();
}

absl::StatusOr<std::shared_ptr<Buffer>> HostLocalAllocator::Allocate(MemoryType memory_type,
                                                                     BufferUsage usage,
                                                                     size_t size) {
  if (!CanAllocate(memory_type, usage, size)) {
    return util::FailedPreconditionErrorBuilder()
           << "Allocation not supported; memory_type=" << MemoryTypeString(memory_type)
           << ", buffer_usage=" << BufferUsageString(usage) << ", allocation_size=" << size;
  }
  // Must follow the check above, so that a refusal reports the caller's own flags. A kDispatch
  // request leaves here with kTransfer and kMapping added.
  RETURN_IF_ERROR(MakeCompatible(&memory_type, &usage));
  return HostBuffer::AllocateZeroed(this, memory_type, usage, size);
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
