/*
 * Turns a placement into a driver's queue by walking the registered drivers in the order they were
 * added. A named placement is handed to the matching driver, while the default placement takes a
 * driver's first dispatch queue whatever its queue number says. Registration and lookups share one
 * list under one mutex, which stays held while drivers are queried, so a driver must not call back
 * into the resolver from those calls.
 */
#include "vantor/device/inference/driver/device_placement_resolver.h"

#include <algorithm>

#include "absl/log/log.h"
#include "absl/strings/str_join.h"
#include "util/status/status_builder.h"
#include "vantor/device/inference/types/flatbuffer_util.h"

namespace vantor {
namespace device {
namespace inference {

void DevicePlacementResolver::Register(DeviceDriver* driver) {
  absl::MutexLock lock(&mutex_);
  // Identity is the pointer, not the name: two drivers with equal names are both kept, and
  // ResolveNamed picks the earlier one.
  if (std::find(drivers_.begin(), drivers_.end(), driver) != drivers_.end()) {
    VLOG(1) << "Device driver " << driver->name() << " already registered";
    return;
  }
  drivers_.push_back(driver);
}

absl::StatusOr<DeviceQueue*> DevicePlacementResolver::FirstDispatchQueue(
    DeviceDriver* driver) const {
  std::vector<DeviceQueue*> queues = driver->dispatch_queues();
  if (queues.empty()) {
    return util::FailedPreconditionErrorBuilder()
           << "Default driver " << driver->name() << " has no dispatch queues";
  }
  return queues.front();
}

absl::StatusOr<DeviceQueue*> DevicePlacementResolver::ResolveNamed(
    const DevicePlacement& placement) {
  for (DeviceDriver* driver : drivers_) {
    // The first match wins, so a "nop" driver registered ahead of "tflite" also takes "tflite:3".
    if (driver->name() == placement.device_type || driver->name() == "nop") {
      return driver->ResolvePlacement(placement);
    }
  }
  return util::NotFoundErrorBuilder() << "Unable to resolve placement as driver '"
                                      << placement.device_type << "' was not found; "
                                      << placement.DebugString();
}

absl::StatusOr<DeviceQueue*> DevicePlacementResolver::Resolve(const DevicePlacement& placement) {
  absl::MutexLock lock(&mutex_);
  if (drivers_.empty()) {
    return util::FailedPreconditionErrorBuilder()
           << "No drivers have been registered; unable to resolve placement";
  }
  if (placement.device_type.empty()) return FirstDispatchQueue(drivers_.front());
  return ResolveNamed(placement);
}

absl::StatusOr<DeviceQueue*> DevicePlacementResolver::ResolveForTargets(
    const DevicePlacement& placement, absl::Span<const Target> targets) {
  absl::MutexLock lock(&mutex_);
  if (drivers_.empty()) {
    return util::FailedPreconditionErrorBuilder()
           << "No drivers have been registered; unable to resolve placement";
  }
  if (!placement.device_type.empty()) return ResolveNamed(placement);
  // Driver order outranks target order: with targets [A, B], a first driver that loads only B
  // beats a second that loads A. Empty targets end in the not-found error.
  for (DeviceDriver* driver : drivers_) {
    for (const Target& target : targets) {
      // A matching driver without dispatch queues ends the search with its error; later drivers
      // are not tried.
      if (driver->CanLoadExecutableWithTarget(target)) return FirstDispatchQueue(driver);
    }
  }
  return util::NotFoundErrorBuilder()
         << "Unable to resolve default placement as no driver was not found that can load the "
            "available targets ["
         << absl::StrJoin(targets, ", ", TargetFormatter()) << "]";
}

absl::StatusOr<DeviceDriver*> DevicePlacementResolver::ResolveForAllocator(Allocator* allocator) {
  absl::MutexLock lock(&mutex_);
  for (DeviceDriver* driver : drivers_) {
    if (driver->allocator() == allocator) return driver;
  }
  return util::NotFoundErrorBuilder()
         << "Unable to find a device driver that provides the specified allocator";
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
