/*
 * Converts absl::Time to double seconds since the Unix epoch and back, handling the infinite times
 * before any arithmetic on whole seconds.
 */
#include "base/walltime.h"

#include <cstdint>
#include <limits>

namespace base {

double ToWallTime(absl::Time t) {
  if (t == absl::InfiniteFuture()) return std::numeric_limits<double>::infinity();
  if (t == absl::InfinitePast()) return -std::numeric_limits<double>::infinity();
  const absl::Duration since_epoch = t - absl::UnixEpoch();
  // Flooring keeps the remainder non-negative: -0.25 s becomes -1 s plus 3,000,000,000 quarter
  // nanoseconds, or 0.75 s.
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
