#include "testing/host_test_driver.h"

#include <utility>

#include "absl/strings/str_cat.h"
#include "util/status/status_macros.h"

namespace tolva_testing {

using vantor::device::FlatBufferFile;
using vantor::device::inference::DeviceExecutable;
using vantor::device::inference::DevicePlacement;
using vantor::device::inference::DeviceQueue;
using vantor::device::inference::DeviceQueueCaps;
using vantor::device::inference::ExecutableDef;

absl::Status HostTestQueue::Dispatch(const DispatchRequest& request) {
  RETURN_IF_ERROR(ValidateDispatch(request));
  ASSIGN_OR_RETURN(bool run, CheckPredicationResult(request.predication_buffer));
  if (run) ++dispatches_;
  return absl::OkStatus();
}

absl::StatusOr<std::unique_ptr<HostTestExecutable>> HostTestExecutable::Create(
    vantor::device::inference::DeviceDriver* driver, FlatBufferFile<ExecutableDef>::Ptr file) {
  std::unique_ptr<HostTestExecutable> executable(new HostTestExecutable(driver, std::move(file)));
  RETURN_IF_ERROR(executable->Initialize());
  return executable;
}

HostTestDriver::HostTestDriver(std::string name, int dispatch_queues, bool transfer_queue)
    : DeviceDriver(name) {
  for (int i = 0; i < dispatch_queues; ++i) {
    queues_.push_back(std::make_unique<HostTestQueue>(
        this, absl::StrCat(name, i), DeviceQueueCaps::kTransfer | DeviceQueueCaps::kDispatch));
  }
  if (transfer_queue) {
    transfer_ = std::make_unique<HostTestQueue>(this, absl::StrCat(name, "t"),
                                                DeviceQueueCaps::kTransfer);
  }
}

std::vector<DeviceQueue*> HostTestDriver::dispatch_queues() {
  std::vector<DeviceQueue*> queues;
  for (auto& queue : queues_) queues.push_back(queue.get());
  return queues;
}

absl::StatusOr<DeviceQueue*> HostTestDriver::ResolvePlacement(const DevicePlacement& placement) {
  if (name() != "nop") return DeviceDriver::ResolvePlacement(placement);
  return DeviceDriver::ResolvePlacement(DevicePlacement(name(), placement.queue));
}

bool HostTestDriver::CanLoadExecutableWithTarget(
    const vantor::device::inference::Target& target) const {
  return name() == "nop" || DeviceDriver::CanLoadExecutableWithTarget(target);
}

absl::StatusOr<std::unique_ptr<DeviceExecutable>> HostTestDriver::LoadExecutable(
    FlatBufferFile<ExecutableDef>::Ptr file, absl::Span<const DevicePlacement> placements) {
  loads_.emplace_back(placements.begin(), placements.end());
  ASSIGN_OR_RETURN(std::unique_ptr<HostTestExecutable> executable,
                   HostTestExecutable::Create(this, std::move(file)));
  return std::unique_ptr<DeviceExecutable>(std::move(executable));
}

}  // namespace tolva_testing
