// A clock whose time moves only when a test moves it. Sleepers and deadline
// waits on it wake when SetTime or AdvanceTime brings the time to their
// deadline (or when their condition holds, for AwaitWithDeadline).
//
//   util::SimulatedClock clock(absl::FromUnixSeconds(100));
//   std::thread sleeper([&] { clock.Sleep(absl::Seconds(5)); });
//   clock.WaitUntilThreadsAsleep(1);        // the sleeper is waiting
//   clock.AdvanceTime(absl::Seconds(5));    // 1: it wakes
//
// The clock must outlive its sleepers; destroying it wakes them all.
#ifndef TOLVA_UTIL_TIME_SIMULATED_CLOCK_H_
#define TOLVA_UTIL_TIME_SIMULATED_CLOCK_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "util/time/clock.h"

namespace util {

class SimulatedClock : public Clock {
 public:
  explicit SimulatedClock(absl::Time start = absl::UnixEpoch());
  ~SimulatedClock() override;

  absl::Time TimeNow() override;
  void Sleep(absl::Duration d) override;
  void SleepUntil(absl::Time wakeup_time) override;
  bool AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                         absl::Time deadline) override;

  // Move the time and wake the sleepers now due; return how many were woken.
  int64_t SetTime(absl::Time t);
  int64_t AdvanceTime(absl::Duration d);

  // Waits until `n` more AwaitWithDeadline calls (every sleep makes one) have
  // happened since the last wait or catch-up. When more than that have
  // already happened the wait can never be exact: it logs an ERROR and
  // returns.
  void WaitUntilThreadsAsleep(int n);
  // Counts every call so far as accounted for.
  void CatchUpThreadsAsleep();

  // The earliest deadline still in the wake-up table.
  std::optional<absl::Time> GetEarliestWakeupTime() const;

 private:
  class WakeUpInfo;
  using WakeUpTable = std::multimap<absl::Time, std::shared_ptr<WakeUpInfo>>;

  // Takes the entries due at `now` out of the table and wakes them.
  int64_t WakeDue(absl::Time now) ABSL_LOCKS_EXCLUDED(mu_);

  mutable absl::Mutex mu_;
  absl::Time now_ ABSL_GUARDED_BY(mu_);
  std::unique_ptr<WakeUpTable> wakeup_table_ ABSL_GUARDED_BY(mu_);
  int64_t num_await_calls_ ABSL_GUARDED_BY(mu_) = 0;
  int64_t accounted_await_calls_ ABSL_GUARDED_BY(mu_) = 0;
};

}  // namespace util

#endif  // TOLVA_UTIL_TIME_SIMULATED_CLOCK_H_
