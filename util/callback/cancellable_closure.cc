/*
 * Moves a wrapped closure from pending to cancelled, or through running to done, with its state,
 * pointer and reference count under one mutex. Run() and WaitUntil() in caller mode share
 * RunInternal(), while Cancel() takes the pointer out, so whichever first finds the closure
 * pending decides what becomes of it. Run() and Unref() each end by giving up a reference, and the
 * last one deletes the object.
 */
#include "util/callback/cancellable_closure.h"

#include <utility>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/time/time.h"

namespace util {
namespace callback {

bool IsComplete(int* state) {
  return *state == CancellableClosure::kCancelled || *state == CancellableClosure::kDone;
}

CancellableClosure* CancellableClosure::New(Closure* closure) {
  return new CancellableClosure(closure);
}

CancellableClosure::~CancellableClosure() {
  // Both references dropped before any run: the closure is released unrun,
  // unless its holder owns it.
  if (closure_ != nullptr && !closure_->IsRepeatable()) delete closure_;
}

void CancellableClosure::CheckIsRepeatable() const {
  LOG(FATAL) << "A CancellableClosure is not repeatable";
}

void CancellableClosure::RunInternal() {
  if (state_ == kPending) {
    // Clearing closure_ before the unlock keeps Cancel() from handing the closure out during the
    // run and keeps the destructor from deleting one that has already been run.
    Closure* closure = std::exchange(closure_, nullptr);
    state_ = kRunning;
    mu_.Unlock();
    closure->Run();
    mu_.Lock();
  }
  state_ = kDone;
}

void CancellableClosure::Run() {
  mu_.Lock();
  RunInternal();
  UnrefAndUnlock();
}

int CancellableClosure::Cancel(Closure** out) {
  absl::MutexLock lock(&mu_);
  *out = nullptr;
  switch (state_) {
    case kPending:
      *out = std::exchange(closure_, nullptr);
      state_ = kCancelled;
      return 1;
    case kRunning:
      return 0;
    case kCancelled:
      return 2;
    default:
      return 3;
  }
}

bool CancellableClosure::WaitUntil(int64_t deadline_ms, int mode) {
  absl::MutexLock lock(&mu_);
  CHECK(this->refcount_ > 0) << "Call to CancellableClosure::WaitUntil with reference count==0";
  if ((mode & kRunInCaller) != 0 && state_ == kPending) {
    RunInternal();
    return true;
  }
  const absl::Condition complete(&IsComplete, &state_);
  if (deadline_ms == kForever) {
    mu_.Await(complete);
    return true;
  }
  return mu_.AwaitWithDeadline(complete, absl::FromUnixMillis(deadline_ms));
}

void CancellableClosure::Ref() {
  absl::MutexLock lock(&mu_);
  ++refcount_;
}

void CancellableClosure::Unref() {
  mu_.Lock();
  UnrefAndUnlock();
}

void CancellableClosure::UnrefAndUnlock() {
  const int32_t before = refcount_--;
  CHECK(this->refcount_ >= 0) << "reference count of " << before << " dropped below zero";
  // The answer is saved while mu_ is held, and the unlock comes before the delete because mu_ is a
  // member of the object being destroyed.
  const bool last = refcount_ == 0;
  mu_.Unlock();
  if (last) delete this;
}

}  // namespace callback
}  // namespace util
