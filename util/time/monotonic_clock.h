// A clock that never goes backward, over another clock that may. When the
// underlying clock jumps back, readings stay at the greatest time handed out
// until the underlying clock catches up; each jump is counted and reported
// (by default a WARNING "Time jumped backward: ...").
//
//   std::unique_ptr<util::MonotonicClock> clock(
//       util::MonotonicClock::CreateMonotonicClock(util::Clock::RealClock()));
//   absl::Time t = clock->TimeNow();
//
// Clocks made by CreateSynchronizedMonotonicClock() share one process-wide
// state on the real clock, so together they hand out one non-decreasing
// sequence.
#ifndef TOLVA_UTIL_TIME_MONOTONIC_CLOCK_H_
#define TOLVA_UTIL_TIME_MONOTONIC_CLOCK_H_

#include <cstdint>

#include "absl/base/thread_annotations.h"
#include "absl/functional/any_invocable.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "util/time/clock.h"

namespace util {

class MonotonicClockImpl;

class MonotonicClock : public Clock {
 public:
  // (raw_now, last_raw, monotonic_now) of a backward jump.
  using CorrectionCallback = absl::AnyInvocable<void(absl::Time, absl::Time, absl::Time)>;

  // A clock over `base` (not owned) with a state of its own.
  static MonotonicClockImpl* CreateMonotonicClock(Clock* base);
  // A clock over the process-wide shared state on the real clock.
  static MonotonicClockImpl* CreateSynchronizedMonotonicClock();

  // An empty callback turns reporting off.
  virtual void set_correction_callback(CorrectionCallback callback) = 0;
  virtual void set_default_correction_callback() = 0;
  // The number of backward jumps and the largest one, in seconds; either
  // pointer may be null.
  virtual void GetCorrectionMetrics(int* count, double* max_correction_seconds) = 0;
  virtual void ResetCorrectionMetrics() = 0;
};

namespace monotonic_clock_internal {

// What clocks on one underlying clock share: the greatest time handed out.
struct State {
  explicit State(Clock* clock) : underlying(clock) {}

  Clock* const underlying;  // not owned
  absl::Mutex mu;
  absl::Time max_time ABSL_GUARDED_BY(mu) = absl::UnixEpoch();
};

State* CreateMonotonicClockState(Clock* clock);
void DeleteMonotonicClockState(State* state);  // null allowed
// A clock on `state`, which it does not own.
MonotonicClockImpl* CreateMonotonicClock(State* state);
// Sets the shared state's greatest time back to the epoch, when it exists.
void SynchronizedMonotonicClockReset();

}  // namespace monotonic_clock_internal

class MonotonicClockImpl : public MonotonicClock {
 public:
  // Owns `state` until ReleaseState().
  explicit MonotonicClockImpl(monotonic_clock_internal::State* state);
  ~MonotonicClockImpl() override;

  absl::Time TimeNow() override;
  void Sleep(absl::Duration d) override;
  void SleepUntil(absl::Time wakeup_time) override;
  bool AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                         absl::Time deadline) override;

  void set_correction_callback(CorrectionCallback callback) override;
  void set_default_correction_callback() override;
  void GetCorrectionMetrics(int* count, double* max_correction_seconds) override;
  void ResetCorrectionMetrics() override;

  // Gives up ownership of the state; fatal when the clock does not own it.
  void ReleaseState();

 private:
  monotonic_clock_internal::State* const state_;
  bool state_owned_ = true;
  absl::Time last_raw_time_ = absl::UnixEpoch();  // guarded by state_->mu
  int32_t correction_count_ = 0;                  // guarded by state_->mu
  absl::Duration max_correction_;                 // guarded by state_->mu
  absl::Mutex callback_mu_;
  CorrectionCallback callback_ ABSL_GUARDED_BY(callback_mu_);
};

}  // namespace util

#endif  // TOLVA_UTIL_TIME_MONOTONIC_CLOCK_H_
