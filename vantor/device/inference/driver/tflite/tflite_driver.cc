/*
 * Puts the "tflite" driver into the process's driver registry, loads pipeline executables through
 * TfliteExecutable::Create, and runs them from the driver's queue. A dispatch passes validation,
 * then the predication check, then TfliteExecutable::Run, all on the calling thread. The op
 * resolver and thread count given at registration are captured by the factory, so each driver it
 * makes shares that one resolver.
 */
#include "vantor/device/inference/driver/tflite/tflite_driver.h"

#include <utility>

#include "util/status/status_macros.h"
#include "vantor/device/inference/driver/device_driver_registry.h"
#include "vantor/device/inference/driver/tflite/tflite_executable.h"

namespace vantor {
namespace device {
namespace inference {

absl::Status RegisterTfliteDriver(std::shared_ptr<::tflite::OpResolver> op_resolver,
                                  int num_threads) {
  return DeviceDriverRegistry::Get()->Register(
      "tflite", [op_resolver, num_threads]() -> absl::StatusOr<std::unique_ptr<DeviceDriver>> {
        return std::make_unique<driver::tflite::TfliteDriver>(op_resolver, num_threads);
      });
}

namespace driver {
namespace tflite {

TfliteDriver::TfliteDriver(std::shared_ptr<::tflite::OpResolver> op_resolver, int num_threads)
    : DeviceDriver("tflite"),
      op_resolver_(std::move(op_resolver)),
      num_threads_(num_threads),
      queue_(this, "tfl0", DeviceQueueCaps::kTransfer | DeviceQueueCaps::kDispatch) {}

absl::StatusOr<std::unique_ptr<DeviceExecutable>> TfliteDriver::LoadExecutable(
    FlatBufferFile<ExecutableDef>::Ptr file, absl::Span<const DevicePlacement> placements) {
  ASSIGN_OR_RETURN(std::unique_ptr<TfliteExecutable> executable,
                   TfliteExecutable::Create(this, std::move(file), *op_resolver_, num_threads_));
  return std::unique_ptr<DeviceExecutable>(std::move(executable));
}

absl::Status TfliteDriver::TfliteQueue::Dispatch(const DispatchRequest& request) {
  RETURN_IF_ERROR(ValidateDispatch(request));
  // A dispatch that predication turns off returns OK and leaves the output buffers as they were,
  // so success alone does not mean the graph ran. The check follows validation, so a malformed
  // request fails whatever its predicate says.
  ASSIGN_OR_RETURN(bool run, CheckPredicationResult(request.predication_buffer));
  if (!run) return absl::OkStatus();
  // Validation made sure this driver loaded the executable.
  return static_cast<TfliteExecutable*>(request.executable)->Run(request, &profiler_);
}

}  // namespace tflite
}  // namespace driver
}  // namespace inference
}  // namespace device
}  // namespace vantor
