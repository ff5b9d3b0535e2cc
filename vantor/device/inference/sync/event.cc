/*
 * Takes an Event from unbound to bound to resolved, each change made under its mutex. Signal() and
 * Fail() both come down to BindSignalFd, which stores a descriptor and a status once.
 * AcquireFdForWait sleeps until that has happened, and TryResolveWakeOnFd then retires the
 * descriptor and gives the waiter the stored status.
 */
#include "vantor/device/inference/sync/event.h"

#include <atomic>
#include <utility>

#include "util/status/status_builder.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

// fetch_add returns the value before the increment, so the first event of the process gets id 0
// and the next one 1.
std::atomic<uint32_t> next_id{0};

}  // namespace

Event::Event(std::string debug_name, Scope scope)
    : id_(next_id.fetch_add(1)), scope_(scope), debug_name_(std::move(debug_name)) {}

absl::Status Event::BindSignalFd(FdType type, int fd, absl::Status status) {
  if (scope_ == Scope::kPerEvaluation) {
    return util::FailedPreconditionErrorBuilder()
           << "Event '" << debug_name_
           << "' stands for one per evaluation and is signalled only through an evaluation";
  }
  absl::MutexLock lock(&mutex_);
  if (resolved_ || fd_ != kUnboundFd) {
    return util::FailedPreconditionErrorBuilder()
           << "Event already bound to fd or already signaled";
  }
  // A bound event counts as live even if set_live() was not called.
  live_ = true;
  fd_type_ = type;
  fd_ = fd;
  status_ = std::move(status);
  return absl::OkStatus();
}

bool Event::is_live() const {
  absl::MutexLock lock(&mutex_);
  return live_;
}

void Event::set_live() {
  absl::MutexLock lock(&mutex_);
  live_ = true;
}

absl::Status Event::status() const {
  absl::MutexLock lock(&mutex_);
  return status_;
}

void Event::SerializeDebugJson(TOLVAx_strings::OStringStream* out) const {
  *out << "{\"id\": \"" << id_ << "\", \"debugName\": \"" << debug_name_ << "\" }";
}

absl::StatusOr<std::pair<WaitableObject::FdType, int>> Event::AcquireFdForWait(
    absl::Time deadline) {
  absl::MutexLock lock(&mutex_);
  // The mutex re-checks this condition when a holder unlocks it, so BindSignalFd wakes waiters
  // without a separate notification.
  if (!mutex_.AwaitWithDeadline(absl::Condition(this, &Event::IsBound), deadline)) {
    return util::DeadlineExceededErrorBuilder() << "Timeout expired waiting for sync handle";
  }
  return std::make_pair(fd_type_, fd_);
}

absl::StatusOr<bool> Event::TryResolveWakeOnFd(int fd) {
  absl::MutexLock lock(&mutex_);
  fd_type_ = FdType::kNone;
  fd_ = kInvalidFd;
  resolved_ = true;
  if (!status_.ok()) return status_;
  return true;
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
