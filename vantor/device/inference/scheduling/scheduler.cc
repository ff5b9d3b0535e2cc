/*
 * Collects submitted encoders into one pending command buffer and evaluates them together when
 * flushed. Submit merges the encoder, makes sure a pending fence exists and hands out a handle on
 * that fence, so submissions between two flushes share both. A flush comes from an immediate
 * submission, an explicit call or the first wait on a handle, through the fence's pre-wait
 * callback. The post-notify callback then lowers the in-flight count that WaitIdle and the
 * destructor watch. Prepared commands run on a fence of their own, outside the pending buffer and
 * that count.
 */
#include "vantor/device/inference/scheduling/scheduler.h"

#include <utility>

#include "absl/base/thread_annotations.h"
#include "absl/log/check.h"
#include "absl/synchronization/mutex.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/base/ref_ptr.h"
#include "vantor/device/inference/scheduling/command_buffer.h"
#include "vantor/device/inference/driver/device_driver_registry.h"
#include "vantor/device/inference/sync/fence.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

// Fails a fence whose work could not be issued and resolves it at once, so
// that its post-notify callback runs although nobody will wait on it.
void FailAndResolve(Fence* fence, const absl::Status& status) {
  CHECK_OK(fence->Fail(status));
  fence->OnNotify().TryWait().IgnoreError();
}

absl::Status WaitForever(WaitHandle& handle) {
  WaitHandle* handles[] = {&handle};
  return WaitHandle::WaitAll(handles, absl::InfiniteFuture());
}

}  // namespace

// State shared between the scheduler and the callbacks of its fences. It is held by shared_ptr so
// that a callback can keep it alive while it runs, even if the scheduler goes away meanwhile.
struct Scheduler::Core {
  explicit Core(std::shared_ptr<DeviceManager> manager) : device_manager(std::move(manager)) {}

  // Takes the mutex itself, so the caller must not hold it.
  absl::Status Flush();
  // Makes sure a pending fence with both callbacks exists.
  absl::Status EnsureFenceReady(const std::shared_ptr<Core>& self)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex);
  // Looks at flushed work only: a command buffer still waiting for its flush does not make the
  // core busy.
  bool IsIdle() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex) { return in_flight_count == 0; }

  std::shared_ptr<DeviceManager> device_manager;
  absl::Mutex mutex;
  std::unique_ptr<CommandBuffer> pending_command_buffer ABSL_GUARDED_BY(mutex);
  ref_ptr<Fence> pending_fence ABSL_GUARDED_BY(mutex);
  // Flushed command buffers whose fence no waiter has resolved yet.
  int32_t in_flight_count ABSL_GUARDED_BY(mutex) = 0;
};

absl::Status Scheduler::Core::EnsureFenceReady(const std::shared_ptr<Core>& self) {
  // Later submissions reuse the fence until Flush moves it out; adding the callbacks again would
  // lower the count twice for one flush.
  if (pending_fence) return absl::OkStatus();
  ref_ptr<Fence> fence = make_ref<Fence>();
  // The fence holds the core weakly: a handle may outlive the scheduler.
  std::weak_ptr<Core> weak = self;
  // A shared_ptr captured here would close a cycle while the fence is pending (core, fence,
  // callback, core) and keep all of it alive. The callback lets a wait on a deferred submission
  // issue the work it waits for.
  RETURN_IF_ERROR(fence->AddPreWaitCallback([weak](const absl::Status&) -> absl::Status {
    std::shared_ptr<Core> core = weak.lock();
    if (core == nullptr) {
      return util::CancelledErrorBuilder()
             << "Scheduler destroyed before the submitted work was flushed";
    }
    // Runs under the fence's lock order, inverted against Submit's on a
    // fence nobody could wait on yet.
    core->mutex.ForgetDeadlockInfo();
    return core->Flush();
  }));
  RETURN_IF_ERROR(fence->AddPostNotifyCallback([weak](const absl::Status& status) {
    std::shared_ptr<Core> core = weak.lock();
    if (core == nullptr) return status;
    core->mutex.ForgetDeadlockInfo();
    absl::MutexLock lock(&core->mutex);
    // Matches the increment in Flush. It runs for failed work too, and the status passes through
    // unchanged.
    --core->in_flight_count;
    return status;
  }));
  pending_fence = std::move(fence);
  return absl::OkStatus();
}

absl::Status Scheduler::Core::Flush() {
  std::unique_ptr<CommandBuffer> command_buffer;
  ref_ptr<Fence> pending_fence;
  {
    // Buffer and fence leave together under the lock, so of two concurrent flushes one gets the
    // work and the other finds null and returns OK. The count rises in the same section, leaving
    // no gap in which WaitIdle could see idle. Evaluation happens after the lock is released,
    // because resolving a failed fence runs the post-notify callback, which locks this
    // non-reentrant mutex.
    absl::MutexLock lock(&mutex);
    command_buffer = std::move(this->pending_command_buffer);
    if (command_buffer != nullptr) {
      pending_fence = std::move(this->pending_fence);
      ++in_flight_count;
    }
  }
  if (command_buffer == nullptr) return absl::OkStatus();

  absl::Status status = command_buffer->Evaluate(pending_fence.get());
  // Its post-notify callback keeps the in-flight count balanced.
  if (!status.ok()) FailAndResolve(pending_fence.get(), status);
  return status;
}

Scheduler::Scheduler() : Scheduler(std::make_shared<DeviceManager>()) {}

Scheduler::Scheduler(std::shared_ptr<DeviceManager> device_manager)
    : core_(std::make_shared<Core>(std::move(device_manager))) {}

Scheduler::~Scheduler() {
  CHECK_OK(WaitIdle(absl::InfiniteFuture()))
      << "Scheduler failed to shut down with in-flight submissions";
  // Declared outside the locked block so that the unflushed buffer and its fence are destroyed
  // after the mutex is released. That work is dropped, not run; once the core is gone, a wait that
  // reaches the pre-wait callback gets the cancelled error.
  ref_ptr<Fence> pending_fence;
  std::unique_ptr<CommandBuffer> pending_command_buffer;
  {
    absl::MutexLock lock(&core_->mutex);
    pending_fence = std::move(core_->pending_fence);
    pending_command_buffer = std::move(core_->pending_command_buffer);
  }
}

absl::StatusOr<std::shared_ptr<Scheduler>> Scheduler::CreateForDeviceTypes(
    absl::Span<const std::string> device_types) {
  auto scheduler = std::make_shared<Scheduler>();
  for (const std::string& device_type : device_types) {
    // The first type whose driver cannot be created or registered ends the loop, and the partly
    // filled scheduler is discarded.
    ASSIGN_OR_RETURN(std::unique_ptr<DeviceDriver> driver,
                     DeviceDriverRegistry::Get()->Create(device_type));
    RETURN_IF_ERROR(scheduler->device_manager()->RegisterDevice(std::move(driver)));
  }
  return scheduler;
}

absl::StatusOr<std::shared_ptr<Scheduler>> Scheduler::CreateForTargets(
    absl::Span<const Target> targets) {
  std::vector<std::string> device_types;
  device_types.reserve(targets.size());
  for (const Target& target : targets) device_types.push_back(target.device_type);
  return CreateForDeviceTypes(device_types);
}

const std::shared_ptr<DeviceManager>& Scheduler::device_manager() const {
  return core_->device_manager;
}

absl::Status Scheduler::Execute(std::unique_ptr<CommandEncoder> encoder) {
  // The encoder joins whatever is already pending, so earlier deferred submissions are issued by
  // this call as well.
  ASSIGN_OR_RETURN(WaitHandle handle, Submit(ScheduleMode::kImmediate, std::move(encoder)));
  return WaitForever(handle);
}

absl::StatusOr<std::unique_ptr<PreparedCommands>> Scheduler::Prepare(
    std::unique_ptr<CommandEncoder> encoder) {
  return PreparedCommands::Create(core_->device_manager->placement_resolver(),
                                  std::move(encoder));
}

absl::Status Scheduler::Execute(const PreparedCommands& prepared) {
  // Work submitted before runs first.
  RETURN_IF_ERROR(Flush());
  // This fence carries no scheduler callbacks, so the run never enters in_flight_count; the call
  // blocks until it finishes instead.
  ref_ptr<Fence> fence = make_ref<Fence>();
  WaitHandle handle = fence->OnNotify();
  absl::Status status = prepared.Evaluate(fence.get());
  if (!status.ok()) {
    FailAndResolve(fence.get(), status);
    return status;
  }
  return WaitForever(handle);
}

absl::StatusOr<WaitHandle> Scheduler::Submit(ScheduleMode mode,
                                             std::unique_ptr<CommandEncoder> encoder) {
  // With nothing to run, no buffer or fence is created and no flush takes place, whatever the
  // mode.
  if (encoder == nullptr || encoder->block() == nullptr ||
      encoder->block()->commands().empty()) {
    return WaitHandle::AlwaysSignaling();
  }
  WaitHandle handle;
  {
    // Merging and taking the handle share one critical section. Were the lock dropped in between,
    // another thread's flush could carry the commands off, and the handle would belong to a later
    // fence.
    absl::MutexLock lock(&core_->mutex);
    if (core_->pending_command_buffer == nullptr) {
      core_->pending_command_buffer =
          std::make_unique<CommandBuffer>(core_->device_manager->placement_resolver());
    }
    RETURN_IF_ERROR(core_->pending_command_buffer->Merge(std::move(encoder)));
    RETURN_IF_ERROR(core_->EnsureFenceReady(core_));
    handle = core_->pending_fence->OnNotify();
  }
  // Runs after the lock is released, since Flush locks again. If another thread has flushed in the
  // meantime this finds nothing to do, and the handle still refers to the right fence.
  if (mode == ScheduleMode::kImmediate) RETURN_IF_ERROR(Flush());
  return handle;
}

absl::Status Scheduler::Flush() { return core_->Flush(); }

absl::Status Scheduler::WaitIdle(absl::Time deadline) {
  absl::MutexLock lock(&core_->mutex);
  // The mutex is released while waiting, which lets the post-notify callbacks lower the count. The
  // result is whether the core is idle, not whether time ran out: a deadline already past still
  // gives OK when nothing is in flight.
  if (!core_->mutex.AwaitWithDeadline(absl::Condition(core_.get(), &Core::IsIdle), deadline)) {
    return util::DeadlineExceededErrorBuilder() << "Deadline expired waiting for idle";
  }
  return absl::OkStatus();
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
