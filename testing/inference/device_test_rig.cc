/*
 * Hands drivers to the device manager and loads pipelines through it. A pipeline description is
 * retargeted, serialized to a string and read back as a flatbuffer file, so loading goes through
 * the serialized form rather than the writer's structs.
 */
#include "testing/inference/device_test_rig.h"

#include <utility>

#include "absl/log/check.h"
#include "util/status/status_macros.h"

namespace tolva_testing {

using vantor::device::FlatBufferFile;
using vantor::device::inference::DeviceExecutableSet;
using vantor::device::inference::DevicePlacement;
using vantor::device::inference::PipelineDef;

HostTestDriver* DeviceTestRig::AddDriver(std::unique_ptr<HostTestDriver> driver) {
  // Taken before the move empties `driver`; the pointer is good only while the manager keeps the
  // driver.
  HostTestDriver* raw = driver.get();
  CHECK_OK(manager_.RegisterDevice(std::move(driver)));
  return raw;
}

HostTestDriver* DeviceTestRig::AddDriver(const std::string& name,
                                         const std::vector<HostTestQueueSpec>& dispatch_queues,
                                         std::optional<HostTestQueueSpec> transfer_queue) {
  return AddDriver(std::make_unique<HostTestDriver>(name, dispatch_queues, transfer_queue));
}

absl::StatusOr<std::shared_ptr<DeviceExecutableSet>> DeviceTestRig::Load(
    PipelineFile file, const std::string& device_type, std::vector<DevicePlacement> placements) {
  // `file` is passed by value, so retargeting leaves the caller's description alone. An executable
  // without a target keeps none.
  if (file.executables.has_value()) {
    for (PipelineExecutable& executable : *file.executables) {
      if (executable.target.has_value()) executable.target->device_type = device_type;
    }
  }
  ASSIGN_OR_RETURN(FlatBufferFile<PipelineDef>::Ptr loaded,
                   FlatBufferFile<PipelineDef>::FromString("VIPE", WritePipelineFile(file)));
  return manager_.LoadPipeline(std::move(loaded), placements, nullptr);
}

}  // namespace tolva_testing
