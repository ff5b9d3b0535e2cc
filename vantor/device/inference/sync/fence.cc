/*
 * Carries a Fence through binding, waiting and resolving. BindNotifyFd records one descriptor and
 * status, and AcquireFdForWait runs the pre-wait callbacks before it blocks for that binding.
 * TryResolveWakeOnFd then marks the fence resolved and has OnPostNotify free the resource sets and
 * run the post-notify callbacks. Note that has_notified_ means resolved by a waiter, not merely
 * notified by a queue.
 */
#include "vantor/device/inference/sync/fence.h"

#include <utility>

#include "absl/log/check.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace vantor {
namespace device {
namespace inference {

Fence::Fence(std::string debug_name) : debug_name_(std::move(debug_name)) {}

Fence::~Fence() {
  absl::MutexLock lock(&mutex_);
  // An unbound fence may go, and so may a resolved one; bound but unresolved is the state that
  // aborts.
  CHECK(fd_ == kUnboundFd || has_notified_)
      << "Fence freed without waiting; all fences must be waited upon after notification";
}

absl::Status Fence::AttachResourceSet(std::unique_ptr<ResourceSet> resources) {
  absl::MutexLock lock(&mutex_);
  resource_sets_.push_back(std::move(resources));
  return absl::OkStatus();
}

absl::Status Fence::AddPreWaitCallback(Callback callback) {
  absl::MutexLock lock(&mutex_);
  if (!has_notified_) pre_wait_callbacks_.push_back(std::move(callback));
  return absl::OkStatus();
}

absl::Status Fence::AddPostNotifyCallback(Callback callback) {
  absl::Status status;
  {
    absl::MutexLock lock(&mutex_);
    if (!has_notified_) {
      post_notify_callbacks_.push_back(std::move(callback));
      return absl::OkStatus();
    }
    // Copied out so that a late callback runs with the mutex released, unlike those run by
    // OnPostNotify.
    status = status_;
  }
  return callback(status);
}

absl::Status Fence::BindNotifyFd(FdType type, int fd, absl::Status status) {
  absl::MutexLock lock(&mutex_);
  if (has_notified_ || fd_ != kUnboundFd) {
    return util::FailedPreconditionErrorBuilder()
           << "Fence already bound to fd or already notified";
  }
  fd_type_ = type;
  fd_ = fd;
  status_ = std::move(status);
  return absl::OkStatus();
}

bool Fence::is_bound() const {
  absl::MutexLock lock(&mutex_);
  return fd_ != kUnboundFd;
}

absl::Status Fence::status() const {
  absl::MutexLock lock(&mutex_);
  return status_;
}

absl::StatusOr<std::pair<WaitableObject::FdType, int>> Fence::AcquireFdForWait(
    absl::Time deadline) {
  // The callbacks run on a copy, without the mutex: a callback that flushes
  // deferred work ends by notifying this fence, which takes the mutex.
  absl::InlinedVector<Callback, 2> callbacks;
  absl::Status status;
  {
    absl::MutexLock lock(&mutex_);
    callbacks = pre_wait_callbacks_;
    status = status_;
  }
  // The first failing callback ends the wait before a descriptor is handed out. The deadline does
  // not bound the time spent here, only the wait below.
  for (const Callback& callback : callbacks) RETURN_IF_ERROR(callback(status));

  absl::MutexLock lock(&mutex_);
  if (!mutex_.AwaitWithDeadline(absl::Condition(this, &Fence::IsBound), deadline)) {
    return util::DeadlineExceededErrorBuilder() << "Timeout expired waiting for sync handle";
  }
  return std::make_pair(fd_type_, fd_);
}

absl::StatusOr<bool> Fence::TryResolveWakeOnFd(int fd) {
  absl::MutexLock lock(&mutex_);
  fd_type_ = FdType::kNone;
  fd_ = kInvalidFd;
  // Set before OnPostNotify, so the fence is resolved even when a callback fails; that callback's
  // error is then returned in place of status_.
  has_notified_ = true;
  RETURN_IF_ERROR(OnPostNotify());
  if (!status_.ok()) return status_;
  return true;
}

absl::Status Fence::OnPostNotify() {
  resource_sets_.clear();
  pre_wait_callbacks_.clear();
  // Taken into a local first: when one callback fails, the rest are discarded with it and no later
  // wait runs them.
  absl::InlinedVector<Callback, 2> callbacks = std::move(post_notify_callbacks_);
  post_notify_callbacks_.clear();
  for (const Callback& callback : callbacks) RETURN_IF_ERROR(callback(status_));
  return absl::OkStatus();
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
