/*
 * Checks the conversions in both directions, then the cycle rate and the paired clock reading.
 * Values that a double holds exactly are compared with EXPECT_EQ, the others with a tolerance.
 */
#include "base/time/walltime.h"

#include <cmath>

#include "absl/time/clock.h"
#include "base/time/cycle_timer.h"
#include "gtest/gtest.h"

namespace base {
namespace {

TEST(WallTimeTest, ToWallTime) {
  EXPECT_EQ(ToWallTime(absl::InfiniteFuture()), INFINITY);
  EXPECT_EQ(ToWallTime(absl::InfinitePast()), -INFINITY);
  EXPECT_EQ(ToWallTime(absl::UnixEpoch() + absl::Milliseconds(1500)), 1.5);
  // A time before the epoch with a fraction, where rounding the whole seconds the wrong way would
  // show.
  EXPECT_EQ(ToWallTime(absl::UnixEpoch() - absl::Milliseconds(1500)), -1.5);
  EXPECT_EQ(ToWallTime(absl::UnixEpoch() + absl::Nanoseconds(1) / 4), 2.5e-10);
  const absl::Time t = absl::FromUnixSeconds(1700000000) + absl::Microseconds(250);
  EXPECT_DOUBLE_EQ(ToWallTime(t), 1700000000.00025);
}

TEST(WallTimeTest, FromWallTime) {
  EXPECT_EQ(FromWallTime(1.5), absl::UnixEpoch() + absl::Milliseconds(1500));
  EXPECT_EQ(FromWallTime(INFINITY), absl::InfiniteFuture());
  // Finite, but far beyond what absl::Duration can hold, so it saturates to the infinite past.
  EXPECT_EQ(FromWallTime(-1e300), absl::InfinitePast());
  const absl::Time now = absl::Now();
  // Near 1.7e9 seconds, neighbouring doubles are about 0.24 microseconds apart, so a round trip
  // loses less than a microsecond but is not exact.
  EXPECT_LT(absl::AbsDuration(FromWallTime(ToWallTime(now)) - now),
            absl::Microseconds(1));
}

TEST(WallTimeTest, CycleClockRateAndConverter) {
  const double cps = WallTime_CPS();
  EXPECT_GT(cps, 0);
  // Exact equality holds because both calls return the same stored rate.
  EXPECT_EQ(cps, CycleTimerRoot::cycles_per_second());
  EXPECT_DOUBLE_EQ(WallTime_SPC() * cps, 1.0);

  const double wall_before = ToWallTime(absl::Now());
  const int64_t cycles_before = CycleTimerRoot::Now();
  // Readings of both clocks before and after bracket the pair; the cycle bounds below get no
  // slack, unlike the wall-clock ones.
  const auto [wall, cycles] = WallTimeConverter::Now();
  const int64_t cycles_after = CycleTimerRoot::Now();
  const double wall_after = ToWallTime(absl::Now());
  // Wall-clock readings are interpolated and may step back a little.
  EXPECT_LE(wall_before, wall + 1e-3);
  EXPECT_LE(wall, wall_after + 1e-3);
  EXPECT_LE(cycles_before, cycles);
  EXPECT_LE(cycles, cycles_after);
}

}  // namespace
}  // namespace base
