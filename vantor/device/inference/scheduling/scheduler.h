// Scheduler: executes recorded inference work. Submitted command encoders
// are merged into one pending command buffer, which a flush evaluates on the
// devices of the scheduler's device manager; a fence signals completion and
// callers wait on it through the handle Submit returns.
//
//   const std::string device_types[] = {"tflite"};
//   ASSIGN_OR_RETURN(std::shared_ptr<Scheduler> scheduler,
//                    Scheduler::CreateForDeviceTypes(device_types));
//   auto encoder = std::make_unique<CommandEncoder>();
//   RETURN_IF_ERROR(session->EncodeRun(encoder.get()));
//   RETURN_IF_ERROR(scheduler->Execute(std::move(encoder)));   // done when it returns
//
// Work that repeats unchanged is prepared once and executed again:
//
//   ASSIGN_OR_RETURN(std::unique_ptr<PreparedCommands> step, scheduler->Prepare(std::move(e)));
//   RETURN_IF_ERROR(scheduler->Execute(*step));
//
// Thread-safe. Lock order: the scheduler's mutex may be held while callbacks
// are added to a new fence; the fence's callbacks then take the scheduler's
// mutex inside the fence's.
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_SCHEDULING_SCHEDULER_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_SCHEDULING_SCHEDULER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/time/time.h"
#include "absl/types/span.h"
#include "vantor/device/base/wait_handle.h"
#include "vantor/device/inference/ir/command_encoder.h"
#include "vantor/device/inference/scheduling/command_buffer.h"
#include "vantor/device/inference/driver/device_manager.h"
#include "vantor/device/inference/types/target.h"

namespace vantor {
namespace device {
namespace inference {

// Every value other than kImmediate behaves as kDeferred.
enum class ScheduleMode : int32_t {
  kImmediate = 0,  // flush before Submit returns
  kDeferred = 1,   // pending until the next flush, or until a waiter needs it
};

class Scheduler {
 public:
  // With a device manager of its own, no device registered.
  Scheduler();
  explicit Scheduler(std::shared_ptr<DeviceManager> device_manager);
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;
  // Waits until nothing flushed is unresolved; unflushed work is dropped,
  // and a later wait on its handle fails with Cancelled.
  ~Scheduler();

  // A driver from the process's registry for each device type, in order,
  // duplicates kept.
  static absl::StatusOr<std::shared_ptr<Scheduler>> CreateForDeviceTypes(
      absl::Span<const std::string> device_types);
  static absl::StatusOr<std::shared_ptr<Scheduler>> CreateForTargets(
      absl::Span<const Target> targets);

  const std::shared_ptr<DeviceManager>& device_manager() const;

  // Submits with kImmediate and waits for the work; an encoder that
  // recorded nothing is OK at once.
  absl::Status Execute(std::unique_ptr<CommandEncoder> encoder);
  // The encoder's block optimised for this scheduler's devices, to be
  // executed any number of times, unless it signals a caller's own event:
  // that event is signalled once, so once an execution has signalled it
  // every later Execute fails with FailedPrecondition before running
  // anything (the plan's own sync points between queues are fresh at every
  // execution). InvalidArgument for a null encoder.
  absl::StatusOr<std::unique_ptr<PreparedCommands>> Prepare(
      std::unique_ptr<CommandEncoder> encoder);
  // Flushes what is pending, then evaluates the prepared commands and waits
  // for them. One execution of a prepared plan at a time.
  absl::Status Execute(const PreparedCommands& prepared);
  // The handle is signalled when the work has completed. With kImmediate an
  // evaluation failure is returned here. Keep the handle until it has been
  // waited on: a fence freed notified but never waited on stops the
  // process, so dropping the handle of a kDeferred submission aborts at the
  // next Flush, whichever thread flushes, unless a handle of another
  // submission merged into the same command buffer is waited on.
  absl::StatusOr<WaitHandle> Submit(ScheduleMode mode, std::unique_ptr<CommandEncoder> encoder);
  // Evaluates the pending command buffer now; nothing pending is OK. A
  // failed evaluation is returned and leaves nothing in flight.
  absl::Status Flush();
  // Waits until every flushed command buffer's fence has been resolved by a
  // waiter; DeadlineExceeded "Deadline expired waiting for idle" past the
  // deadline. Pending work is neither counted nor flushed.
  absl::Status WaitIdle(absl::Time deadline);

 private:
  // What the fences' callbacks reach; it may outlive the scheduler only as
  // long as a callback runs.
  struct Core;

  std::shared_ptr<Core> core_;
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_SCHEDULING_SCHEDULER_H_
