// Wall time as a double: seconds since the Unix epoch, the form deadlines
// and timers of the runtime carry.
//
//   double now = base::ToWallTime(absl::Now());
//   absl::Time t = base::FromWallTime(now + 1.5);
#ifndef BASE_WALLTIME_H_
#define BASE_WALLTIME_H_

#include "absl/time/time.h"

namespace base {

// Whole seconds since the epoch plus the sub-second part; the infinite
// future and past give +inf and -inf.
double ToWallTime(absl::Time t);

// The epoch plus `seconds`; infinities and values out of range give
// infinite times.
absl::Time FromWallTime(double seconds);

}  // namespace base

#endif  // BASE_WALLTIME_H_
