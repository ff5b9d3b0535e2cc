// HostLocalAllocator: the allocator of drivers whose device works on
// ordinary host memory. Its buffers are device-visible host memory, usable
// for transfers and mapping.
//
//   HostLocalAllocator allocator;
//   allocator.Allocate(MemoryType::kDeviceLocal, BufferUsage::kDispatch, 64);
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_HOST_LOCAL_ALLOCATOR_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_HOST_LOCAL_ALLOCATOR_H_

#include <cstddef>
#include <memory>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "vantor/device/inference/buffers/allocator.h"

namespace vantor {
namespace device {
namespace inference {

class HostLocalAllocator : public Allocator {
 public:
  // Device-visible memory, host-visible for mapping, and dispatch only when
  // the buffer allows it; the source allocator does not matter.
  bool CanUseBufferLike(Allocator* source_allocator, MemoryType memory_type,
                        BufferUsage allowed_usage, BufferUsage intended_usage) const override;
  // Only kDeviceVisible memory.
  bool CanAllocate(MemoryType memory_type, BufferUsage usage, size_t size) const override;
  // Adds kHostVisible, kTransfer and kMapping.
  absl::Status MakeCompatible(MemoryType* memory_type, BufferUsage* usage) const override;
  absl::StatusOr<std::shared_ptr<Buffer>> Allocate(MemoryType memory_type, BufferUsage usage,
                                                   size_t size) override;
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_HOST_LOCAL_ALLOCATOR_H_
