// DeviceTestRig: a device manager over host test drivers, with pipelines
// written by the pipeline writer and loaded onto them: the devices that
// tests of the command IR, its passes and the command buffer run on.
//
//   DeviceTestRig rig;
//   HostTestDriver* gpu = rig.AddDriver("gpu", {{"A", DeviceQueueCaps::kDispatch}},
//                                       HostTestQueueSpec{"T"});
//   auto set = *rig.Load(AccumulatePipeline("step", {8, 16}), "gpu");
//   DevicePlacementPass pass(rig.resolver());
//
// Executable sets must be released before the rig.
#ifndef TESTING_DEVICE_TEST_RIG_H_
#define TESTING_DEVICE_TEST_RIG_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "testing/inference/host_test_driver.h"
#include "testing/inference/pipeline_file_writer.h"
#include "vantor/device/inference/driver/device_executable_set.h"
#include "vantor/device/inference/driver/device_manager.h"
#include "vantor/device/inference/driver/device_placement_resolver.h"

namespace tolva_testing {

class DeviceTestRig {
 public:
  DeviceTestRig() = default;
  DeviceTestRig(const DeviceTestRig&) = delete;
  DeviceTestRig& operator=(const DeviceTestRig&) = delete;

  // Registers the driver with the manager, which owns it; the first one
  // registered is the default device.
  HostTestDriver* AddDriver(std::unique_ptr<HostTestDriver> driver);
  HostTestDriver* AddDriver(const std::string& name,
                            const std::vector<HostTestQueueSpec>& dispatch_queues,
                            std::optional<HostTestQueueSpec> transfer_queue = std::nullopt);

  // Loads `file` with every executable's target naming `device_type`.
  absl::StatusOr<std::shared_ptr<vantor::device::inference::DeviceExecutableSet>> Load(
      PipelineFile file, const std::string& device_type,
      std::vector<vantor::device::inference::DevicePlacement> placements = {
          vantor::device::inference::DevicePlacement()});

  vantor::device::inference::DeviceManager* manager() { return &manager_; }
  vantor::device::inference::DevicePlacementResolver* resolver() {
    return manager_.placement_resolver();
  }

 private:
  vantor::device::inference::DeviceManager manager_;
};

}  // namespace tolva_testing

#endif  // TESTING_DEVICE_TEST_RIG_H_
