// DeviceDriver: one compute device as the runtime sees it: an allocator,
// one or more dispatch queues, perhaps a transfer queue, placement
// resolution onto those queues, and loading of the executables whose
// target names the driver.
//
//   ASSIGN_OR_RETURN(DeviceQueue* queue,
//                    driver->ResolvePlacement(DevicePlacement::FromString("tflite:t")));
//   ASSIGN_OR_RETURN(std::unique_ptr<DeviceExecutable> executable,
//                    driver->LoadExecutable(std::move(file), placements));
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_DRIVER_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_DRIVER_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/types/span.h"
#include "vantor/device/inference/buffers/allocator.h"
#include "vantor/device/inference/driver/device_placement.h"
#include "vantor/device/inference/driver/device_queue.h"
#include "vantor/device/inference/types/flatbuffer_util.h"
#include "vantor/device/inference/types/pipeline_def_generated.h"
#include "vantor/device/inference/types/target.h"

namespace vantor {
namespace device {
namespace inference {

class DeviceExecutable;

class DeviceDriver {
 public:
  explicit DeviceDriver(std::string name) : name_(std::move(name)) {}
  DeviceDriver(const DeviceDriver&) = delete;
  DeviceDriver& operator=(const DeviceDriver&) = delete;
  virtual ~DeviceDriver() = default;

  // The device type the driver serves, such as "tflite".
  const std::string& name() const { return name_; }

  virtual Allocator* allocator() = 0;
  // At least one queue.
  virtual std::vector<DeviceQueue*> dispatch_queues() = 0;
  // May be null.
  virtual DeviceQueue* transfer_queue() = 0;

  // Queue -2 is the transfer queue (the first dispatch queue without one),
  // -1 the first dispatch queue, N the dispatch queue N. A placement for
  // another driver or a queue out of range is InvalidArgument.
  virtual absl::StatusOr<DeviceQueue*> ResolvePlacement(const DevicePlacement& placement);
  // Whether the target's device type is this driver's name.
  virtual bool CanLoadExecutableWithTarget(const Target& target) const;
  virtual absl::StatusOr<std::unique_ptr<DeviceExecutable>> LoadExecutable(
      FlatBufferFile<ExecutableDef>::Ptr file, absl::Span<const DevicePlacement> placements) = 0;

 private:
  const std::string name_;
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_DRIVER_H_
