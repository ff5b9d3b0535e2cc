/*
 * Implements a device driver over host memory whose queues keep a text log of the operations that
 * succeeded. Queue operations other than Dispatch run the host-local implementation and pass its
 * status through Record, while Dispatch does its own checks, counting and logging. The driver
 * creates its queues in the constructor and keeps ownership of them, handing out plain pointers.
 * Loading an executable first notes the requested placements, then creates and initializes the
 * executable for the caller to own.
 */
#include "testing/host_test_driver.h"

#include <utility>

#include "absl/strings/str_cat.h"
#include "util/status/status_macros.h"

namespace tolva_testing {

using vantor::device::FlatBufferFile;
using vantor::device::inference::Allocator;
using vantor::device::inference::Buffer;
using vantor::device::inference::BufferUsage;
using vantor::device::inference::DeviceExecutable;
using vantor::device::inference::Event;
using vantor::device::inference::Fence;
using vantor::device::inference::MemoryType;
using vantor::device::inference::ScalarValue;
using vantor::device::inference::DevicePlacement;
using vantor::device::inference::DeviceQueue;
using vantor::device::inference::DeviceQueueCaps;
using vantor::device::inference::ExecutableDef;

// The callers' host-local operation has already run by the time this is entered, since its status
// is an argument. A failed operation leaves no entry, and its status goes back unchanged.
absl::Status HostTestQueue::Record(absl::Status status, std::string entry) {
  if (status.ok()) log_.push_back(std::move(entry));
  return status;
}

// No kernel is started here: a dispatch is validated, checked against its predication buffer, then
// counted and logged. Invalid requests return before the predication buffer is looked at.
absl::Status HostTestQueue::Dispatch(const DispatchRequest& request) {
  RETURN_IF_ERROR(ValidateDispatch(request));
  ASSIGN_OR_RETURN(bool run, CheckPredicationResult(request.predication_buffer));
  // A dispatch that is predicated off counts as success, yet adds neither to dispatches() nor to
  // the log.
  if (!run) return absl::OkStatus();
  ++dispatches_;
  // The name is null when the flatbuffer field is absent. Variant 0 of an executable named "add"
  // is logged as "dispatch add.0", and one without a name as "dispatch .0".
  const auto* name = request.executable->executable_def()->name();
  log_.push_back(absl::StrCat("dispatch ", name == nullptr ? "" : name->str(), ".",
                              request.variant_index));
  return absl::OkStatus();
}

absl::Status HostTestQueue::Synchronize(const char* reason) {
  return Record(HostLocalDeviceQueue::Synchronize(reason), absl::StrCat("sync ", reason));
}

absl::Status HostTestQueue::NotifyFence(Fence* fence) {
  return Record(HostLocalDeviceQueue::NotifyFence(fence), "notify");
}

// The log text is built whether or not the signal succeeds, so event is dereferenced in both
// cases.
absl::Status HostTestQueue::SignalEvent(Event* event) {
  return Record(HostLocalDeviceQueue::SignalEvent(event),
                absl::StrCat("signal ", event->DebugString()));
}

absl::Status HostTestQueue::WaitEvent(Event* event, absl::Time deadline) {
  return Record(HostLocalDeviceQueue::WaitEvent(event, deadline),
                absl::StrCat("wait ", event->DebugString()));
}

// Only the length is logged, not the offset or the value: filling 64 bytes gives "fill 64". Reads,
// writes and copies are logged in the same form.
absl::Status HostTestQueue::FillBuffer(Buffer* target, uint64_t target_offset, uint64_t length,
                                       ScalarValue value) {
  return Record(HostLocalDeviceQueue::FillBuffer(target, target_offset, length, value),
                absl::StrCat("fill ", length));
}

absl::Status HostTestQueue::DiscardBuffer(Buffer* buffer) {
  return Record(HostLocalDeviceQueue::DiscardBuffer(buffer), "discard");
}

absl::Status HostTestQueue::ReadBuffer(Buffer* source, uint64_t source_offset, void* target,
                                       uint64_t target_offset, uint64_t length) {
  return Record(
      HostLocalDeviceQueue::ReadBuffer(source, source_offset, target, target_offset, length),
      absl::StrCat("read ", length));
}

absl::Status HostTestQueue::WriteBuffer(const void* source, uint64_t source_offset,
                                        Buffer* target, uint64_t target_offset,
                                        uint64_t length) {
  return Record(
      HostLocalDeviceQueue::WriteBuffer(source, source_offset, target, target_offset, length),
      absl::StrCat("write ", length));
}

absl::Status HostTestQueue::CopyBuffer(Buffer* source, uint64_t source_offset, Buffer* target,
                                       uint64_t target_offset, uint64_t length) {
  return Record(
      HostLocalDeviceQueue::CopyBuffer(source, source_offset, target, target_offset, length),
      absl::StrCat("copy ", length));
}

bool HostTestAllocator::CanUseBufferLike(Allocator* source_allocator, MemoryType memory_type,
                                         BufferUsage allowed_usage,
                                         BufferUsage intended_usage) const {
  // The flag can only narrow the answer: with it set, buffers of another allocator are refused at
  // once, while the allocator's own still have to pass the host-local rules.
  if (own_buffers_only_ && source_allocator != this) return false;
  return HostLocalAllocator::CanUseBufferLike(source_allocator, memory_type, allowed_usage,
                                              intended_usage);
}

absl::StatusOr<std::unique_ptr<HostTestExecutable>> HostTestExecutable::Create(
    vantor::device::inference::DeviceDriver* driver, FlatBufferFile<ExecutableDef>::Ptr file) {
  std::unique_ptr<HostTestExecutable> executable(new HostTestExecutable(driver, std::move(file)));
  // If initialization fails, the unique_ptr destroys the executable and the caller gets just the
  // error, so no half-initialized one gets out.
  RETURN_IF_ERROR(executable->Initialize());
  return executable;
}

// The name is copied into the base class, not moved, because the queue names are built from it
// below. With "cpu", 2 and true the queues are "cpu0", "cpu1" and "cput". Without a transfer
// queue, transfer_ stays null.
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

// Queue names and capabilities are taken from the specs as given; nothing is derived from the
// driver's name, so it can be moved.
HostTestDriver::HostTestDriver(std::string name, const std::vector<HostTestQueueSpec>& dispatch_queues,
                               std::optional<HostTestQueueSpec> transfer_queue)
    : DeviceDriver(std::move(name)) {
  for (const HostTestQueueSpec& spec : dispatch_queues) {
    queues_.push_back(std::make_unique<HostTestQueue>(this, spec.name, spec.caps));
  }
  if (transfer_queue.has_value()) {
    transfer_ = std::make_unique<HostTestQueue>(this, transfer_queue->name, transfer_queue->caps);
  }
}

// The pointers are borrowed from the driver and must not outlive it. Their order is that of
// construction, which is also the index order of queue().
std::vector<DeviceQueue*> HostTestDriver::dispatch_queues() {
  std::vector<DeviceQueue*> queues;
  for (auto& queue : queues_) queues.push_back(queue.get());
  return queues;
}

absl::StatusOr<DeviceQueue*> HostTestDriver::ResolvePlacement(const DevicePlacement& placement) {
  if (name() != "nop") return DeviceDriver::ResolvePlacement(placement);
  // The device type is replaced by the driver's own name and the queue number is kept, so a "nop"
  // driver resolves queue 1 of another device type as its own queue 1.
  return DeviceDriver::ResolvePlacement(DevicePlacement(name(), placement.queue));
}

bool HostTestDriver::CanLoadExecutableWithTarget(
    const vantor::device::inference::Target& target) const {
  return name() == "nop" || DeviceDriver::CanLoadExecutableWithTarget(target);
}

absl::StatusOr<std::unique_ptr<DeviceExecutable>> HostTestDriver::LoadExecutable(
    FlatBufferFile<ExecutableDef>::Ptr file, absl::Span<const DevicePlacement> placements) {
  // The placements are copied, because a span does not own them, and before the load is tried, so
  // loads() also lists loads that failed.
  loads_.emplace_back(placements.begin(), placements.end());
  ASSIGN_OR_RETURN(std::unique_ptr<HostTestExecutable> executable,
                   HostTestExecutable::Create(this, std::move(file)));
  return std::unique_ptr<DeviceExecutable>(std::move(executable));
}

}  // namespace tolva_testing
