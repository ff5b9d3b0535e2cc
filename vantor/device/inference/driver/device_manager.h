// DeviceManager: the process's inference devices. It owns the drivers it
// created or adopted, resolves placements to their queues, finds an
// allocator every queue of a set of placements can use, and loads pipeline
// files onto the drivers as executable sets.
//
//   auto manager = std::make_shared<DeviceManager>();
//   RETURN_IF_ERROR(manager->RegisterDeviceType("tflite"));
//   ASSIGN_OR_RETURN(std::shared_ptr<DeviceExecutableSet> set,
//                    manager->LoadPipeline(std::move(file), {DevicePlacement{}}, nullptr));
//
// Every executable set must be released before the manager that loaded it.
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_MANAGER_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_MANAGER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "absl/types/span.h"
#include "vantor/device/inference/driver/device_driver.h"
#include "vantor/device/inference/driver/device_executable_set.h"
#include "vantor/device/inference/driver/device_placement_resolver.h"
#include "vantor/device/inference/types/flatbuffer_util.h"

namespace vantor {
namespace device {
namespace inference {

class DeviceManager {
 public:
  // May reorder or remove the candidate executables of a pipeline.
  using ExecutableFilter = std::function<void(std::vector<const ExecutableDef*>*)>;

  DeviceManager() = default;
  DeviceManager(const DeviceManager&) = delete;
  DeviceManager& operator=(const DeviceManager&) = delete;
  ~DeviceManager();

  // Creates a driver for `device_type` through the driver registry unless
  // one already resolves.
  absl::Status RegisterDeviceType(absl::string_view device_type);
  absl::Status RegisterDevice(std::unique_ptr<DeviceDriver> driver);

  absl::StatusOr<DeviceQueue*> ResolvePlacement(const DevicePlacement& placement);
  // The resolver over the manager's drivers, for command buffers.
  DevicePlacementResolver* placement_resolver() { return &resolver_; }
  // The first placement's allocator, when the allocators of all placements
  // accept each other's buffers.
  absl::StatusOr<Allocator*> FindCompatibleAllocator(MemoryType memory_type, BufferUsage usage,
                                                     absl::Span<const DevicePlacement> placements);

  // Host-visible memory the placements' devices can see.
  absl::StatusOr<std::shared_ptr<Buffer>> AllocateDeviceVisibleBuffer(
      MemoryType memory_type, BufferUsage usage, uint64_t size,
      absl::Span<const DevicePlacement> placements);
  // Like AllocateDeviceVisibleBuffer, but falls back to host-local memory
  // when no allocator serves every placement.
  absl::StatusOr<std::shared_ptr<Buffer>> TryAllocateDeviceVisibleBuffer(
      MemoryType memory_type, BufferUsage usage, uint64_t size,
      absl::Span<const DevicePlacement> placements);
  absl::StatusOr<std::shared_ptr<Buffer>> AllocateDeviceLocalBuffer(
      MemoryType memory_type, BufferUsage usage, uint64_t size,
      absl::Span<const DevicePlacement> placements);

  // One executable per driver the placements resolve to, chosen among the
  // pipeline's executables for that driver (after `executable_filter`, which
  // may be empty).
  absl::StatusOr<std::shared_ptr<DeviceExecutableSet>> LoadPipeline(
      FlatBufferFile<PipelineDef>::Ptr file, absl::Span<const DevicePlacement> placements,
      const ExecutableFilter& executable_filter);
  // The one executable on every driver the placements resolve to.
  absl::StatusOr<std::shared_ptr<DeviceExecutableSet>> LoadExecutable(
      FlatBufferFile<ExecutableDef>::Ptr file, absl::Span<const DevicePlacement> placements);

 private:
  using PlacementGroups = std::vector<std::pair<DeviceDriver*, std::vector<DevicePlacement>>>;

  absl::StatusOr<PlacementGroups> GroupPlacementsByDriver(
      absl::Span<const DevicePlacement> placements, absl::Span<const Target> targets);

  absl::Mutex mutex_;
  // Destroyed after the resolver, which points at them.
  std::vector<std::unique_ptr<DeviceDriver>> drivers_ ABSL_GUARDED_BY(mutex_);
  DevicePlacementResolver resolver_;
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_MANAGER_H_
