/*
 * Turns a placement into one of the driver's queues, and decides by device type alone whether a
 * target's executables can be loaded.
 */
#include "vantor/device/inference/driver/device_driver.h"

#include "util/status/status_builder.h"

namespace vantor {
namespace device {
namespace inference {

absl::StatusOr<DeviceQueue*> DeviceDriver::ResolvePlacement(const DevicePlacement& placement) {
  // An empty device type in the placement matches any driver; otherwise the names have to be
  // equal.
  if (!placement.device_type.empty() && placement.device_type != name_) {
    return util::InvalidArgumentErrorBuilder()
           << "Driver '" << name_
           << "' unable to resolve placement meant for another driver: " << placement.DebugString();
  }
  std::vector<DeviceQueue*> queues = dispatch_queues();
  if (placement.queue == DevicePlacement::kTransferQueue) {
    DeviceQueue* transfer = transfer_queue();
    return transfer != nullptr ? transfer : queues.front();
  }
  // The two named values are dealt with before the range check, which refuses negative numbers.
  // With two queues, 0 and 1 pass that check and 2 is refused.
  if (placement.queue == DevicePlacement::kAnyQueue) return queues.front();
  if (placement.queue < 0 || placement.queue >= static_cast<int>(queues.size())) {
    return util::InvalidArgumentErrorBuilder()
           << "Placement queue out of bounds, only " << queues.size()
           << " queues are available; placement: " << placement.DebugString();
  }
  return queues[placement.queue];
}

bool DeviceDriver::CanLoadExecutableWithTarget(const Target& target) const {
  return target.device_type == name_;
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
