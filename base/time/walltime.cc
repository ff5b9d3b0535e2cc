/*
 * Converts between absl::Time and double seconds, and exposes the cycle clock's rates. The two
 * rate functions run the calibration first, so callers need no set-up; WallTimeConverter::Now()
 * returns a raw count and does without it.
 */
#include "base/time/walltime.h"

#include <cstdint>
#include <limits>

#include "absl/time/clock.h"
#include "base/time/cycle_timer.h"

namespace base {

double ToWallTime(absl::Time t) {
  if (t == absl::InfiniteFuture()) return std::numeric_limits<double>::infinity();
  if (t == absl::InfinitePast()) return -std::numeric_limits<double>::infinity();
  const absl::Duration since_epoch = t - absl::UnixEpoch();
  // Floor rounds towards the past, so the remainder is never negative: -1.5 s splits into -2 s and
  // 2,000,000,000 quarter nanoseconds, which add up to -1.5.
  const absl::Duration whole = absl::Floor(since_epoch, absl::Seconds(1));
  // absl::Time keeps the sub-second part in quarter nanoseconds.
  absl::Duration unused;
  const int64_t quarter_ns = absl::IDivDuration(
      since_epoch - whole, absl::Nanoseconds(1) / 4, &unused);
  return static_cast<double>(absl::ToInt64Seconds(whole)) +
         static_cast<double>(quarter_ns) * 2.5e-10;
}

absl::Time FromWallTime(double seconds) {
  return absl::UnixEpoch() + absl::Seconds(seconds);
}

}  // namespace base

double WallTime_CPS() {
  CycleTimerRoot::Init();
  return CycleTimerRoot::cycles_per_second();
}

double WallTime_SPC() {
  CycleTimerRoot::Init();
  return CycleTimerRoot::seconds_per_cycle();
}

std::pair<double, int64_t> WallTimeConverter::Now() {
  const int64_t cycles = CycleTimerRoot::Now();
  return {base::ToWallTime(absl::Now()), cycles};
}
