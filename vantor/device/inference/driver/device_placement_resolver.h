// DevicePlacementResolver: maps placements to the queues of known drivers.
// The first registered driver is the default one; a driver named "nop" is
// offered every named placement.
//
//   resolver.Register(driver);
//   ASSIGN_OR_RETURN(DeviceQueue* queue, resolver.Resolve(DevicePlacement{}));
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_PLACEMENT_RESOLVER_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_PLACEMENT_RESOLVER_H_

#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/statusor.h"
#include "absl/synchronization/mutex.h"
#include "absl/types/span.h"
#include "vantor/device/inference/driver/device_driver.h"

namespace vantor {
namespace device {
namespace inference {

class DevicePlacementResolver {
 public:
  // Adds `driver` (not owned) unless it is known.
  void Register(DeviceDriver* driver);
  absl::StatusOr<DeviceQueue*> Resolve(const DevicePlacement& placement);
  // Resolve, except that the default placement goes to the first driver
  // that can load one of `targets`.
  absl::StatusOr<DeviceQueue*> ResolveForTargets(const DevicePlacement& placement,
                                                 absl::Span<const Target> targets);
  absl::StatusOr<DeviceDriver*> ResolveForAllocator(Allocator* allocator);

 private:
  absl::StatusOr<DeviceQueue*> FirstDispatchQueue(DeviceDriver* driver) const;
  absl::StatusOr<DeviceQueue*> ResolveNamed(const DevicePlacement& placement)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  absl::Mutex mutex_;
  std::vector<DeviceDriver*> drivers_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_PLACEMENT_RESOLVER_H_
