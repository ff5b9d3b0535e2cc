// HostTestDriver: a device driver for tests of the inference runtime, over
// host memory. Its dispatch queues validate a dispatch, honour the
// predication byte, count the dispatches that ran and, for variants whose
// blob has the format kHostMixFormat, compute the outputs (below); every
// queue records what it ran in its log. It loads any executable whose target
// names it (or every one, for the name "nop"). Queues may be used from
// several threads at once.
//
//   auto driver = std::make_unique<tolva_testing::HostTestDriver>("cpu", 2);
//   driver->ResolvePlacement(DevicePlacement::FromString("cpu:1"));   // queue "cpu1"
//
//   // Queues named and limited per case: "A" dispatches only, "T" transfers.
//   HostTestDriver gpu("gpu", {{"A", DeviceQueueCaps::kDispatch}}, HostTestQueueSpec{"T"});
//   gpu.queue(0)->log();   // {"dispatch step.0", "signal e0", ...}
#ifndef TESTING_HOST_TEST_DRIVER_H_
#define TESTING_HOST_TEST_DRIVER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "vantor/device/inference/driver/device_driver.h"
#include "vantor/device/inference/driver/device_executable.h"
#include "vantor/device/inference/driver/host_local_allocator.h"
#include "vantor/device/inference/driver/host_local_device_queue.h"

namespace tolva_testing {

// A variant whose blob has this format computes its outputs, so that tests
// can tell whether batching dispatches kept their results. Along the stride
// axis a dispatch has rows (the extent of its first strided output, else of
// its first strided input, else 1). Row r has a digest of row r of every
// strided input, of every state input advanced r steps (each byte b becomes
// 5b + 1) and of every other input whole; it never depends on r otherwise.
// Row r of a strided output holds bytes mixed from row r's digest, the
// output's index and the byte's place within the row; a state output holds
// its state input advanced as many steps as there are rows; any other output
// holds bytes mixed from the digests of all rows. A dispatch of n rows thus
// equals n dispatches of one row chained through their state.
inline constexpr char kHostMixFormat[] = "host_mix";

// One entry per operation that passed validation: "dispatch <executable
// name>.<variant>", "copy <bytes>", "fill <bytes>", "read <bytes>",
// "write <bytes>", "discard", "signal <event>", "wait <event>",
// "sync <reason>", "notify".
class HostTestQueue : public vantor::device::inference::HostLocalDeviceQueue {
 public:
  using HostLocalDeviceQueue::HostLocalDeviceQueue;
  absl::Status Dispatch(const DispatchRequest& request) override;
  absl::Status Synchronize(const char* reason) override;
  absl::Status NotifyFence(vantor::device::inference::Fence* fence) override;
  absl::Status SignalEvent(vantor::device::inference::Event* event) override;
  absl::Status WaitEvent(vantor::device::inference::Event* event, absl::Time deadline) override;
  absl::Status FillBuffer(vantor::device::inference::Buffer* target, uint64_t target_offset,
                          uint64_t length, vantor::device::inference::ScalarValue value) override;
  absl::Status DiscardBuffer(vantor::device::inference::Buffer* buffer) override;
  absl::Status ReadBuffer(vantor::device::inference::Buffer* source, uint64_t source_offset,
                          void* target, uint64_t target_offset, uint64_t length) override;
  absl::Status WriteBuffer(const void* source, uint64_t source_offset,
                           vantor::device::inference::Buffer* target, uint64_t target_offset,
                           uint64_t length) override;
  absl::Status CopyBuffer(vantor::device::inference::Buffer* source, uint64_t source_offset,
                          vantor::device::inference::Buffer* target, uint64_t target_offset,
                          uint64_t length) override;

  int dispatches() const;
  // A copy: other threads may go on appending.
  std::vector<std::string> log() const;
  void clear_log();

 private:
  // Appends `entry` when `status` is OK and passes the status on.
  absl::Status Record(absl::Status status, std::string entry);

  mutable absl::Mutex mutex_;
  int dispatches_ ABSL_GUARDED_BY(mutex_) = 0;
  std::vector<std::string> log_ ABSL_GUARDED_BY(mutex_);
};

// Transfers and dispatches.
inline constexpr vantor::device::inference::DeviceQueueCaps kAllQueueCaps =
    vantor::device::inference::DeviceQueueCaps::kTransfer |
    vantor::device::inference::DeviceQueueCaps::kDispatch;

struct HostTestQueueSpec {
  std::string name;
  vantor::device::inference::DeviceQueueCaps caps =
      vantor::device::inference::DeviceQueueCaps::kTransfer;
};

// The host allocator, optionally refusing buffers that another allocator
// made, as a device with memory of its own would.
class HostTestAllocator : public vantor::device::inference::HostLocalAllocator {
 public:
  bool CanUseBufferLike(vantor::device::inference::Allocator* source_allocator,
                        vantor::device::inference::MemoryType memory_type,
                        vantor::device::inference::BufferUsage allowed_usage,
                        vantor::device::inference::BufferUsage intended_usage) const override;
  void set_own_buffers_only(bool value) { own_buffers_only_ = value; }

 private:
  bool own_buffers_only_ = false;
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
  // Dispatch queues and the transfer queue named and limited as given.
  HostTestDriver(std::string name, const std::vector<HostTestQueueSpec>& dispatch_queues,
                 std::optional<HostTestQueueSpec> transfer_queue = std::nullopt);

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
  HostTestQueue* transfer() { return transfer_.get(); }
  HostTestAllocator* test_allocator() { return &allocator_; }
  // The placements of every load, in order.
  const std::vector<std::vector<vantor::device::inference::DevicePlacement>>& loads() const {
    return loads_;
  }

 private:
  HostTestAllocator allocator_;
  std::vector<std::unique_ptr<HostTestQueue>> queues_;
  std::unique_ptr<HostTestQueue> transfer_;
  std::vector<std::vector<vantor::device::inference::DevicePlacement>> loads_;
};

}  // namespace tolva_testing

#endif  // TESTING_HOST_TEST_DRIVER_H_
