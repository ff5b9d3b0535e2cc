/*
 * Checks both conversions at the infinities, on either side of the epoch and at the present time.
 */
#include "base/walltime.h"

#include <cmath>

#include "absl/time/clock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

TEST(WallTimeTest, ToWallTime) {
  EXPECT_EQ(ToWallTime(absl::InfiniteFuture()), INFINITY);
  EXPECT_EQ(ToWallTime(absl::InfinitePast()), -INFINITY);
  EXPECT_EQ(ToWallTime(absl::UnixEpoch() + absl::Milliseconds(1500)), 1.5);
  EXPECT_EQ(ToWallTime(absl::UnixEpoch() - absl::Milliseconds(1500)), -1.5);
  // One quarter nanosecond is the smallest step absl::Time holds, so this shows that no sub-second
  // precision is dropped near the epoch.
  EXPECT_EQ(ToWallTime(absl::UnixEpoch() + absl::Nanoseconds(1) / 4), 2.5e-10);
  const absl::Time t = absl::FromUnixSeconds(1700000000) + absl::Microseconds(250);
  EXPECT_DOUBLE_EQ(ToWallTime(t), 1700000000.00025);
}

TEST(WallTimeTest, FromWallTime) {
  EXPECT_EQ(FromWallTime(1.5), absl::UnixEpoch() + absl::Milliseconds(1500));
  EXPECT_EQ(FromWallTime(INFINITY), absl::InfiniteFuture());
  EXPECT_EQ(FromWallTime(-1e300), absl::InfinitePast());
  const absl::Time now = absl::Now();
  // A double cannot hold today's time to the nanosecond, hence the tolerance.
  EXPECT_LT(absl::AbsDuration(FromWallTime(ToWallTime(now)) - now),
            absl::Microseconds(1));
}

}  // namespace
}  // namespace base
