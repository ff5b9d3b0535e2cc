// Event: ordering between device queues. One queue signals it (or fails
// it) once, other queues and callers wait on it through OnSignal().
//
//   ref_ptr<Event> event = make_ref<Event>("copy done");
//   event->set_live();                 // queued for signalling
//   event->Signal();                   // a second Signal() fails
//   WaitHandle handle = event->OnSignal();
//   handle.TryWait();                  // true; a failed event gives its status
//
// A plan evaluated many times marks its own sync points kPerEvaluation:
// each evaluation signals and waits on a fresh event in the mark's place
// (EvaluationContext::EventFor), and the mark itself never binds.
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_SYNC_EVENT_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_SYNC_EVENT_H_

#include <cstdint>
#include <string>
#include <utility>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "strings/numbers/ostringstream.h"
#include "vantor/device/base/wait_handle.h"

namespace vantor {
namespace device {
namespace inference {

class Event : public WaitableObject {
 public:
  enum class Scope {
    kShared,         // this object is what queues signal and callers wait on
    kPerEvaluation,  // stands for a fresh event in each evaluation of a plan
  };

  explicit Event(std::string debug_name, Scope scope = Scope::kShared);

  absl::Status Signal() { return BindSignalFd(FdType::kNone, kSignaledFd, absl::OkStatus()); }
  absl::Status Fail(absl::Status status) {
    return BindSignalFd(FdType::kNone, kSignaledFd, std::move(status));
  }
  // Binds once: FailedPrecondition when already bound or resolved, and
  // for a kPerEvaluation mark, which is never signalled itself.
  absl::Status BindSignalFd(FdType type, int fd, absl::Status status);

  // Live: queued for signalling; a queue waits only on a live event.
  bool is_live() const;
  void set_live();
  absl::Status status() const;
  uint32_t id() const { return id_; }
  Scope scope() const { return scope_; }

  WaitHandle OnSignal() { return WaitHandle(add_ref<WaitableObject>(this)); }

  // {"id": "<id>", "debugName": "<name>" }, the name not escaped.
  void SerializeDebugJson(TOLVAx_strings::OStringStream* out) const;
  std::string DebugString() const override { return debug_name_; }
  absl::StatusOr<std::pair<FdType, int>> AcquireFdForWait(absl::Time deadline) override;
  absl::StatusOr<bool> TryResolveWakeOnFd(int fd) override;

 private:
  const uint32_t id_;
  const Scope scope_;
  bool IsBound() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) { return fd_ != kUnboundFd; }

  const std::string debug_name_;
  mutable absl::Mutex mutex_;
  bool live_ ABSL_GUARDED_BY(mutex_) = false;
  bool resolved_ ABSL_GUARDED_BY(mutex_) = false;
  FdType fd_type_ ABSL_GUARDED_BY(mutex_) = FdType::kNone;
  int fd_ ABSL_GUARDED_BY(mutex_) = kUnboundFd;
  absl::Status status_ ABSL_GUARDED_BY(mutex_) = absl::UnavailableError("");
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_SYNC_EVENT_H_
