// TfliteDriver: the device driver "tflite", which runs pipeline executables
// whose models are TensorFlow Lite flat buffers on the CPU, synchronously on
// the thread that dispatches. One queue, "tfl0", serves transfers and
// dispatches over host memory.
//
//   auto resolver = std::make_shared<tflite::ops::builtin::BuiltinOpResolverWithXNNPACK>(false);
//   RETURN_IF_ERROR(vantor::device::inference::RegisterTfliteDriver(resolver, /*num_threads=*/1));
//   // The device manager now creates the driver for placements naming "tflite".
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_TFLITE_TFLITE_DRIVER_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_TFLITE_TFLITE_DRIVER_H_

#include <memory>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/types/span.h"
#include "tensorflow/lite/core/api/op_resolver.h"
#include "tensorflow/lite/profiling/noop_profiler.h"
#include "vantor/device/inference/driver/device_driver.h"
#include "vantor/device/inference/driver/host_local_allocator.h"
#include "vantor/device/inference/driver/host_local_device_queue.h"

namespace vantor {
namespace device {
namespace inference {

// Registers under "tflite" a factory of TfliteDriver(op_resolver,
// num_threads); AlreadyExists on a second registration.
absl::Status RegisterTfliteDriver(std::shared_ptr<::tflite::OpResolver> op_resolver,
                                  int num_threads);

namespace driver {
namespace tflite {

class TfliteDriver : public DeviceDriver {
 public:
  class TfliteQueue : public HostLocalDeviceQueue {
   public:
    using HostLocalDeviceQueue::HostLocalDeviceQueue;
    // Validates, honours the predication byte, then runs the executable.
    absl::Status Dispatch(const DispatchRequest& request) override;

   private:
    ::tflite::profiling::NoopProfiler profiler_;
  };

  TfliteDriver(std::shared_ptr<::tflite::OpResolver> op_resolver, int num_threads);

  Allocator* allocator() override { return &allocator_; }
  std::vector<DeviceQueue*> dispatch_queues() override { return {&queue_}; }
  DeviceQueue* transfer_queue() override { return &queue_; }
  // The placements are not used.
  absl::StatusOr<std::unique_ptr<DeviceExecutable>> LoadExecutable(
      FlatBufferFile<ExecutableDef>::Ptr file, absl::Span<const DevicePlacement> placements) override;

  int num_threads() const { return num_threads_; }

 private:
  const std::shared_ptr<::tflite::OpResolver> op_resolver_;
  const int num_threads_;
  HostLocalAllocator allocator_;
  TfliteQueue queue_;
};

}  // namespace tflite
}  // namespace driver
}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_TFLITE_TFLITE_DRIVER_H_
