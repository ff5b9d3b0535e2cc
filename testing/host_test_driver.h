// HostTestDriver: a device driver for tests of the inference runtime, over
// host memory. Its dispatch queues validate a dispatch, honour the
// predication byte and count the dispatches that ran; it loads any
// executable whose target names it (or every one, for the name "nop").
//
//   auto driver = std::make_unique<tolva_testing::HostTestDriver>("cpu", 2);
//   driver->ResolvePlacement(DevicePlacement::FromString("cpu:1"));   // queue "cpu1"
#ifndef TESTING_HOST_TEST_DRIVER_H_
#define TESTING_HOST_TEST_DRIVER_H_

#include <memory>
#include <string>
#include <vector>

#include "vantor/device/inference/device_driver.h"
#include "vantor/device/inference/device_executable.h"
#include "vantor/device/inference/host_local_allocator.h"
#include "vantor/device/inference/host_local_device_queue.h"

namespace tolva_testing {

class HostTestQueue : public vantor::device::inference::HostLocalDeviceQueue {
 public:
  using HostLocalDeviceQueue::HostLocalDeviceQueue;
  absl::Status Dispatch(const DispatchRequest& request) override;
  int dispatches() const { return dispatches_; }

 private:
  int dispatches_ = 0;
};

class HostTestExecutable : public vantor::device::inference::DeviceExecutable {
 public:
  static absl::StatusOr<std::unique_ptr<HostTestExecutable>> Create(
      vantor::device::inference::DeviceDriver* driver,
      vantor::device::FlatBufferFile<vantor::device::inference::ExecutableDef>::Ptr file);

 private:
  using DeviceExecutable::DeviceExecutable;
};

class HostTestDriver : public vantor::device::inference::DeviceDriver {
 public:
  // Dispatch queues "<name>0", "<name>1", ...; the transfer queue
  // "<name>t" only when asked for.
  explicit HostTestDriver(std::string name, int dispatch_queues = 1,
                          bool transfer_queue = false);

  vantor::device::inference::Allocator* allocator() override { return &allocator_; }
  std::vector<vantor::device::inference::DeviceQueue*> dispatch_queues() override;
  vantor::device::inference::DeviceQueue* transfer_queue() override { return transfer_.get(); }
  // "nop" takes placements of every device type.
  absl::StatusOr<vantor::device::inference::DeviceQueue*> ResolvePlacement(
      const vantor::device::inference::DevicePlacement& placement) override;
  bool CanLoadExecutableWithTarget(const vantor::device::inference::Target& target) const override;
  absl::StatusOr<std::unique_ptr<vantor::device::inference::DeviceExecutable>> LoadExecutable(
      vantor::device::FlatBufferFile<vantor::device::inference::ExecutableDef>::Ptr file,
      absl::Span<const vantor::device::inference::DevicePlacement> placements) override;

  HostTestQueue* queue(int index) { return queues_[index].get(); }
  // The placements of every load, in order.
  const std::vector<std::vector<vantor::device::inference::DevicePlacement>>& loads() const {
    return loads_;
  }

 private:
  vantor::device::inference::HostLocalAllocator allocator_;
  std::vector<std::unique_ptr<HostTestQueue>> queues_;
  std::unique_ptr<HostTestQueue> transfer_;
  std::vector<std::vector<vantor::device::inference::DevicePlacement>> loads_;
};

}  // namespace tolva_testing

#endif  // TESTING_HOST_TEST_DRIVER_H_
