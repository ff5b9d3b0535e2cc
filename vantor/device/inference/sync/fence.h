// Fence: the completion of one evaluated command buffer. It keeps the
// buffer's resources alive until a waiter resolves it, runs the pre-wait
// callbacks of whoever must flush work before a wait, and the post-notify
// callbacks once, when it is resolved.
//
//   ref_ptr<Fence> fence = make_ref<Fence>();
//   fence->AttachResourceSet(std::move(resources));
//   fence->Notify();                      // or Fail(status), from the queue
//   WaitHandle handle = fence->OnNotify();
//   WaitHandle* handles[] = {&handle};
//   WaitHandle::WaitAll(handles, absl::InfiniteFuture());   // releases the resources
//
// A fence that was notified must be waited on before it is freed; freeing
// it unresolved stops the process.
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_SYNC_FENCE_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_SYNC_FENCE_H_

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "absl/base/thread_annotations.h"
#include "absl/container/inlined_vector.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "vantor/device/base/intrusive_list.h"
#include "vantor/device/base/wait_handle.h"
#include "vantor/device/inference/sync/resource_set.h"

namespace vantor {
namespace device {
namespace inference {

class Fence : public WaitableObject {
 public:
  using Callback = std::function<absl::Status(const absl::Status&)>;

  explicit Fence(std::string debug_name = "");
  ~Fence() override;

  // The fence owns the set until it is resolved (or destroyed).
  absl::Status AttachResourceSet(std::unique_ptr<ResourceSet> resources);
  // Run by every waiter before it waits, with the fence's mutex released,
  // until the fence is resolved; they may notify this fence. Dropped once
  // the fence is resolved.
  absl::Status AddPreWaitCallback(Callback callback);
  // Run once, in order, when a waiter resolves the fence; on a resolved
  // fence at once, returning the callback's result. They run under the
  // fence's mutex and must not bind, attach to or wait on this fence.
  absl::Status AddPostNotifyCallback(Callback callback);

  absl::Status Notify() { return BindNotifyFd(FdType::kNone, kSignaledFd, absl::OkStatus()); }
  absl::Status Fail(absl::Status status) {
    return BindNotifyFd(FdType::kNone, kSignaledFd, std::move(status));
  }
  // Binds once: FailedPrecondition when already bound or resolved.
  absl::Status BindNotifyFd(FdType type, int fd, absl::Status status);

  bool is_bound() const;
  absl::Status status() const;

  WaitHandle OnNotify() { return WaitHandle(add_ref<WaitableObject>(this)); }

  std::string DebugString() const override { return debug_name_; }
  absl::StatusOr<std::pair<FdType, int>> AcquireFdForWait(absl::Time deadline) override;
  absl::StatusOr<bool> TryResolveWakeOnFd(int fd) override;

 private:
  absl::Status OnPostNotify() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  bool IsBound() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) { return fd_ != kUnboundFd; }

  const std::string debug_name_;
  mutable absl::Mutex mutex_;
  FdType fd_type_ ABSL_GUARDED_BY(mutex_) = FdType::kNone;
  int fd_ ABSL_GUARDED_BY(mutex_) = kUnboundFd;
  bool has_notified_ ABSL_GUARDED_BY(mutex_) = false;
  absl::Status status_ ABSL_GUARDED_BY(mutex_) = absl::UnavailableError("");
  IntrusiveList<std::unique_ptr<ResourceSet>> resource_sets_ ABSL_GUARDED_BY(mutex_);
  absl::InlinedVector<Callback, 2> pre_wait_callbacks_ ABSL_GUARDED_BY(mutex_);
  absl::InlinedVector<Callback, 2> post_notify_callbacks_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_SYNC_FENCE_H_
