/*
 * Hands the outcome of one asynchronous operation to waiting threads and settles who deletes the
 * watcher. Finish takes the lock twice and runs HandleFinish in between without it: first it
 * stores the result and sets finished_, then it sets handled_. Abandon and Detach set detached_
 * and read handled_ under one hold of the lock, while Finish sets handled_ and reads detached_, so
 * exactly one side sees the other's flag and deletes.
 */
#include "file/base/streams/async_io.h"

#include <cmath>

#include "base/time/cycle_timer.h"

AsyncIOWatcher::~AsyncIOWatcher() {
  absl::MutexLock lock(&mu_);
  delete abandon_callback_;
}

void AsyncIOWatcher::Wait() {
  absl::MutexLock lock(&mu_);
  while (!finished_) cv_.Wait(&mu_);
}

bool AsyncIOWatcher::WaitWithTimeout(absl::Duration timeout) {
  CycleTimerRoot::Init();
  // Read before locking, so time spent waiting for the mutex counts towards the timeout.
  const int64_t start = CycleTimerRoot::Now();
  const double seconds = absl::ToDoubleSeconds(timeout);
  absl::MutexLock lock(&mu_);
  if (finished_) return true;
  const int64_t deadline =
      start + static_cast<int64_t>(seconds * CycleTimerRoot::cycles_per_second());
  while (true) {
    const int64_t now = CycleTimerRoot::Now();
    if (now >= deadline) break;
    const int64_t remaining_us =
        std::llround((deadline - now) * CycleTimerRoot::usec_per_cycle());
    // With 2500 us left, one pass waits 2 ms and the next stops at about 500 us, which would
    // divide down to a zero wait.
    if (remaining_us < 1000) break;
    cv_.WaitWithTimeout(&mu_, absl::Milliseconds(remaining_us / 1000));
    if (finished_) break;
  }
  return finished_;
}

bool AsyncIOWatcher::IsFinished() {
  absl::MutexLock lock(&mu_);
  return finished_;
}

void AsyncIOWatcher::Finish(int error, int64_t bytes) {
  bool abandoned;
  {
    absl::MutexLock lock(&mu_);
    error_ = error;
    bytes_ = bytes;
    finished_ = true;
    abandoned = abandoned_;
    // Once finished it can no longer be abandoned.
    delete abandon_callback_;
    abandon_callback_ = nullptr;
    cv_.SignalAll();
  }
  if (!abandoned) HandleFinish();
  bool detached;
  {
    absl::MutexLock lock(&mu_);
    handled_ = true;
    detached = detached_;
    cv_.SignalAll();
  }
  if (detached) delete this;
}

void AsyncIOWatcher::Abandon() {
  bool handled;
  {
    absl::MutexLock lock(&mu_);
    while (finished_ && !handled_) cv_.Wait(&mu_);
    handled = handled_;
    abandoned_ = true;
    detached_ = true;
    if (abandon_callback_ != nullptr) {
      Callback1<bool>* callback = abandon_callback_;
      // Cleared before the run, so that neither Finish nor the destructor deletes a callback that
      // has already run.
      abandon_callback_ = nullptr;
      callback->Run(false);
    }
  }
  if (handled) delete this;
}

void AsyncIOWatcher::Detach() {
  bool handled;
  {
    absl::MutexLock lock(&mu_);
    detached_ = true;
    handled = handled_;
  }
  if (handled) delete this;
}

void AsyncIOWatcher::SetAbandonCallback(Callback1<bool>* callback) {
  absl::MutexLock lock(&mu_);
  delete abandon_callback_;
  abandon_callback_ = callback;
}
