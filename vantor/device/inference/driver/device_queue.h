// DeviceQueue: where a driver runs work: transfers (fill, read, write, copy,
// discard), synchronisation through fences and events, and dispatches of
// executables. Every operation is checked against the queue's capabilities
// and the buffers' memory type, access, usage and range before it runs; the
// Validate* helpers hold those checks for the implementations to call first.
//
//   RETURN_IF_ERROR(queue->FillBuffer(buffer, 0, 64, ScalarValue(...)));
//   DeviceQueueCapsString(DeviceQueueCaps::kTransfer | DeviceQueueCaps::kDispatch);
//       // "kTransfer|kDispatch"
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_QUEUE_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_QUEUE_H_

#include <cstdint>
#include <string>

#include "absl/status/status.h"
#include "absl/time/time.h"
#include "absl/types/span.h"
#include "vantor/device/inference/buffers/buffer.h"
#include "vantor/device/inference/sync/event.h"
#include "vantor/device/inference/sync/fence.h"
#include "vantor/device/inference/types/scalar_value.h"
#include "vantor/device/inference/types/tensor_attr.h"

namespace vantor {
namespace device {
namespace inference {

class DeviceDriver;
class DeviceExecutable;

enum class DeviceQueueCaps : uint32_t {
  kTransfer = 1,  // fill, read, write, copy, discard
  kDispatch = 2,  // running executables
};
constexpr DeviceQueueCaps operator|(DeviceQueueCaps a, DeviceQueueCaps b) {
  return static_cast<DeviceQueueCaps>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool AllBitsSet(DeviceQueueCaps value, DeviceQueueCaps bits) {
  return (static_cast<uint32_t>(value) & static_cast<uint32_t>(bits)) ==
         static_cast<uint32_t>(bits);
}

// 3 is "kTransfer|kDispatch", 5 "kTransfer|4h", 0 "".
std::string DeviceQueueCapsString(DeviceQueueCaps caps);

// A buffer (not owned) and the attributes of the tensor it holds.
struct BufferBinding {
  Buffer* buffer = nullptr;
  TensorAttr attr;
};

class DeviceQueue {
 public:
  struct DispatchRequest {
    DeviceExecutable* executable = nullptr;
    // 0 <= variant_index < the executable's number of variants.
    int32_t variant_index = 0;
    // When set, one byte: the dispatch runs only when it is not 0.
    BufferBinding predication_buffer;
    absl::Span<const BufferBinding> input_buffers;
    absl::Span<const BufferBinding> output_buffers;
  };

  DeviceQueue(DeviceDriver* driver, std::string name, DeviceQueueCaps caps)
      : driver_(driver), name_(std::move(name)), caps_(caps) {}
  DeviceQueue(const DeviceQueue&) = delete;
  DeviceQueue& operator=(const DeviceQueue&) = delete;
  virtual ~DeviceQueue() = default;

  DeviceDriver* driver() const { return driver_; }
  const std::string& name() const { return name_; }
  DeviceQueueCaps caps() const { return caps_; }

  virtual bool CanUseBuffer(Buffer* buffer, BufferUsage usage) const = 0;
  virtual bool CanWaitEvent(Event* event) const = 0;
  virtual absl::Status Synchronize(const char* reason) = 0;
  virtual absl::Status NotifyFence(Fence* fence) = 0;
  virtual absl::Status SignalEvent(Event* event) = 0;
  virtual absl::Status WaitEvent(Event* event, absl::Time deadline) = 0;
  virtual absl::Status FillBuffer(Buffer* target, uint64_t target_offset, uint64_t length,
                                  ScalarValue value) = 0;
  virtual absl::Status DiscardBuffer(Buffer* buffer) = 0;
  virtual absl::Status ReadBuffer(Buffer* source, uint64_t source_offset, void* target,
                                  uint64_t target_offset, uint64_t length) = 0;
  virtual absl::Status WriteBuffer(const void* source, uint64_t source_offset, Buffer* target,
                                   uint64_t target_offset, uint64_t length) = 0;
  virtual absl::Status CopyBuffer(Buffer* source, uint64_t source_offset, Buffer* target,
                                  uint64_t target_offset, uint64_t length) = 0;
  virtual absl::Status Dispatch(const DispatchRequest& request) = 0;

 protected:
  absl::Status ValidateCaps(DeviceQueueCaps required) const;
  absl::Status ValidateCompatibleMemoryType(Buffer* buffer, MemoryType required) const;
  absl::Status ValidateAccess(Buffer* buffer, MemoryAccess required) const;
  absl::Status ValidateUsage(Buffer* buffer, BufferUsage required) const;
  absl::Status ValidateRange(Buffer* buffer, uint64_t offset, uint64_t length) const;

  absl::Status ValidateSynchronize(const char* reason) const;
  absl::Status ValidateNotifyFence(Fence* fence) const;
  absl::Status ValidateSignalEvent(Event* event) const;
  absl::Status ValidateWaitEvent(Event* event, absl::Time deadline) const;
  absl::Status ValidateFillBuffer(Buffer* target, uint64_t target_offset, uint64_t length,
                                  const ScalarValue& value) const;
  absl::Status ValidateDiscardBuffer(Buffer* buffer) const;
  absl::Status ValidateReadBuffer(Buffer* source, uint64_t source_offset, const void* target,
                                  uint64_t target_offset, uint64_t length) const;
  absl::Status ValidateWriteBuffer(const void* source, uint64_t source_offset, Buffer* target,
                                   uint64_t target_offset, uint64_t length) const;
  absl::Status ValidateCopyBuffer(Buffer* source, uint64_t source_offset, Buffer* target,
                                  uint64_t target_offset, uint64_t length) const;
  absl::Status ValidateDispatch(const DispatchRequest& request) const;

 private:
  // Memory type, access and usage of one binding of a dispatch.
  absl::Status ValidateBinding(const BufferBinding& binding, MemoryAccess access,
                               const char* role) const;

  DeviceDriver* const driver_;
  const std::string name_;
  const DeviceQueueCaps caps_;
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_QUEUE_H_
