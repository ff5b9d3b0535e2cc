/*
 * Keeps driver factories in a map guarded by one mutex and runs them on request. The lookup copies
 * the factory out under the lock, and the copy is called once the lock is released.
 */
#include "vantor/device/inference/driver/device_driver_registry.h"

#include <utility>

#include "base/init/ostrand_initializer.h"
#include "util/status/status_builder.h"

namespace vantor {
namespace device {
namespace inference {

DeviceDriverRegistry* DeviceDriverRegistry::Get() {
  static DeviceDriverRegistry* const registry = new DeviceDriverRegistry();
  return registry;
}

absl::Status DeviceDriverRegistry::Register(std::string name, Factory factory) {
  absl::MutexLock lock(&mutex_);
  // emplace would keep the old factory and report nothing through the status, so the duplicate is
  // looked for first, under the same lock.
  if (factories_.contains(name)) {
    return util::AlreadyExistsErrorBuilder() << "Driver already registered: " << name;
  }
  factories_.emplace(std::move(name), std::move(factory));
  return absl::OkStatus();
}

bool DeviceDriverRegistry::HasDriver(absl::string_view name) const {
  absl::MutexLock lock(&mutex_);
  return name.empty() ? !factories_.empty() : factories_.contains(name);
}

absl::StatusOr<std::unique_ptr<DeviceDriver>> DeviceDriverRegistry::Create() const {
  // Without a default name this passes an empty one, which takes any factory.
  return Create(default_driver_name_);
}

absl::StatusOr<std::unique_ptr<DeviceDriver>> DeviceDriverRegistry::Create(
    absl::string_view name) const {
  Factory factory;
  {
    absl::MutexLock lock(&mutex_);
    if (name.empty()) {
      if (factories_.empty()) return util::NotFoundErrorBuilder() << "No drivers registered";
      // The hash map has no defined order, so with several factories registered the one taken is
      // arbitrary.
      factory = factories_.begin()->second;
    } else {
      auto it = factories_.find(name);
      if (it == factories_.end()) {
        return util::NotFoundErrorBuilder() << "Driver factory not registered: " << name;
      }
      factory = it->second;
    }
  }
  return factory();
}

}  // namespace inference
}  // namespace device
}  // namespace vantor

REGISTER_MODULE_INITIALIZER(vantor_device_inference,
                            { vantor::device::inference::DeviceDriverRegistry::Get(); });
