// The time source of time-dependent code: reading the time, sleeping, and
// waiting on a mutex condition with a deadline. The same code runs on real
// time (Clock::RealClock()), on a clock that never goes backward
// (util/time/monotonic_clock.h) or on simulated time that a test moves by
// hand (util/time/simulated_clock.h).
//
//   util::Clock* clock = util::Clock::RealClock();
//   absl::MutexLock lock(&mu);
//   if (!clock->AwaitWithDeadline(&mu, absl::Condition(&ready), clock->TimeNow() + timeout)) ...
#ifndef TOLVA_UTIL_TIME_CLOCK_H_
#define TOLVA_UTIL_TIME_CLOCK_H_

#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"

namespace util {

class Clock {
 public:
  // The process-wide real clock; never destroyed (destroying it is fatal).
  static Clock* RealClock();

  virtual ~Clock();
  virtual absl::Time TimeNow() = 0;
  virtual void Sleep(absl::Duration d) = 0;
  // Returns at once when `wakeup_time` has passed.
  virtual void SleepUntil(absl::Time wakeup_time) = 0;
  // Called with `mu` held; returns with it held, answering `cond`'s value
  // once it holds or the deadline has passed.
  virtual bool AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                                 absl::Time deadline) = 0;
};

}  // namespace util

#endif  // TOLVA_UTIL_TIME_CLOCK_H_
