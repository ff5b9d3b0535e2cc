// HostLocalDeviceQueue: a queue over host memory that runs every operation
// synchronously on the calling thread, so its fences are notified and its
// events signalled before the call returns. Drivers derive from it and add
// Dispatch.
//
//   class MyQueue : public HostLocalDeviceQueue {
//     absl::Status Dispatch(const DispatchRequest& request) override { ... }
//   };
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_HOST_LOCAL_DEVICE_QUEUE_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_HOST_LOCAL_DEVICE_QUEUE_H_

#include <cstdint>
#include <string>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/time/time.h"
#include "vantor/device/inference/driver/device_queue.h"

namespace vantor {
namespace device {
namespace inference {

class HostLocalDeviceQueue : public DeviceQueue {
 public:
  using DeviceQueue::DeviceQueue;

  // Device-visible memory, or any memory for transfers.
  bool CanUseBuffer(Buffer* buffer, BufferUsage usage) const override;
  bool CanWaitEvent(Event* event) const override { return true; }
  absl::Status Synchronize(const char* reason) override;
  absl::Status NotifyFence(Fence* fence) override;
  absl::Status SignalEvent(Event* event) override;
  absl::Status WaitEvent(Event* event, absl::Time deadline) override;
  absl::Status FillBuffer(Buffer* target, uint64_t target_offset, uint64_t length,
                          ScalarValue value) override;
  absl::Status DiscardBuffer(Buffer* buffer) override;
  absl::Status ReadBuffer(Buffer* source, uint64_t source_offset, void* target,
                          uint64_t target_offset, uint64_t length) override;
  absl::Status WriteBuffer(const void* source, uint64_t source_offset, Buffer* target,
                           uint64_t target_offset, uint64_t length) override;
  absl::Status CopyBuffer(Buffer* source, uint64_t source_offset, Buffer* target,
                          uint64_t target_offset, uint64_t length) override;

  // True without a buffer; otherwise whether its first byte is not 0.
  absl::StatusOr<bool> CheckPredicationResult(const BufferBinding& binding) const;
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_HOST_LOCAL_DEVICE_QUEUE_H_
