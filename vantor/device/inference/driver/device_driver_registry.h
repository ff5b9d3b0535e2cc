// DeviceDriverRegistry: the process's driver factories, by driver name.
//
//   RETURN_IF_ERROR(DeviceDriverRegistry::Get()->Register("tflite", [] { ... }));
//   ASSIGN_OR_RETURN(std::unique_ptr<DeviceDriver> driver,
//                    DeviceDriverRegistry::Get()->Create("tflite"));
//
// The process-wide registry is made on first use and by the module
// initialiser "vantor_device_inference"; it is never destroyed.
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_DRIVER_REGISTRY_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_DRIVER_REGISTRY_H_

#include <functional>
#include <memory>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "vantor/device/inference/driver/device_driver.h"

namespace vantor {
namespace device {
namespace inference {

class DeviceDriverRegistry {
 public:
  using Factory = std::function<absl::StatusOr<std::unique_ptr<DeviceDriver>>()>;

  static DeviceDriverRegistry* Get();

  DeviceDriverRegistry() = default;
  explicit DeviceDriverRegistry(std::string default_driver_name)
      : default_driver_name_(std::move(default_driver_name)) {}

  // AlreadyExists "Driver already registered: <name>" for a second factory.
  absl::Status Register(std::string name, Factory factory);
  // For "", whether any factory is registered.
  bool HasDriver(absl::string_view name) const;
  // Create(default driver name).
  absl::StatusOr<std::unique_ptr<DeviceDriver>> Create() const;
  // "" takes any factory. The factory runs outside the registry's lock, so
  // it may call the registry.
  absl::StatusOr<std::unique_ptr<DeviceDriver>> Create(absl::string_view name) const;

 private:
  const std::string default_driver_name_;
  mutable absl::Mutex mutex_;
  absl::flat_hash_map<std::string, Factory> factories_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_DRIVER_REGISTRY_H_
