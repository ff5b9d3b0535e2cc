// Wall time as a double: seconds since the Unix epoch, the form deadlines
// and timers of the runtime carry; and the cycle clock's rate, to turn
// cycle-clock differences into seconds.
//
//   double now = base::ToWallTime(absl::Now());
//   absl::Time t = base::FromWallTime(now + 1.5);
//   double seconds = cycles * WallTime_SPC();
#ifndef BASE_WALLTIME_H_
#define BASE_WALLTIME_H_

#include <cstdint>
#include <utility>

#include "absl/time/time.h"

namespace base {

// Whole seconds since the epoch plus the sub-second part; the infinite
// future and past give +inf and -inf.
double ToWallTime(absl::Time t);

// The epoch plus `seconds`; infinities and values out of range give
// infinite times.
absl::Time FromWallTime(double seconds);

}  // namespace base

// Cycles per second of the cycle clock and its inverse, as CycleTimerRoot
// calibrates them (once per process).
double WallTime_CPS();
double WallTime_SPC();

class WallTimeConverter {
 public:
  // The wall time now and the cycle-clock reading now, taken together.
  static std::pair<double, int64_t> Now();
};

#endif  // BASE_WALLTIME_H_
