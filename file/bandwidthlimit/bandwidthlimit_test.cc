/*
 * Tests the choice of the effective rate, the pacing under both policies and the event queue. The
 * timing tests use the real clock, so they bracket calls with their own readings or leave wide
 * margins instead of expecting exact delays. Tests that set copy_bwlimit hold a FlagSaver, which
 * restores the flag at the end of the scope and keeps the process-wide ceiling from reaching other
 * tests.
 */
#include "file/bandwidthlimit/bandwidthlimit.h"

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/time/clock.h"
#include "gtest/gtest.h"

namespace file::bandwidthlimit {
namespace {

TEST(RateLimitTest, BandwidthIsTheSmallerLimit) {
  absl::FlagSaver saver;
  EXPECT_EQ(RateLimit(0, RateLimit::kSinceStart, false).bandwidth(), BandwidthLimit::kNoLimit);
  EXPECT_EQ(RateLimit(500, RateLimit::kSinceStart, false).bandwidth(), 500);
  absl::SetFlag(&FLAGS_copy_bwlimit, 10);
  // The flag counts units of 1024 bytes: 10 gives 10240, which is below 1000000.
  EXPECT_EQ(RateLimit(1000000, RateLimit::kSinceStart, false).bandwidth(), 10240);
  EXPECT_EQ(RateLimit(-1, RateLimit::kSinceLast, false).bandwidth(), 10240);
  EXPECT_EQ(RateLimit(100, RateLimit::kSinceLast, false).bandwidth(), 100);
  // Multiplying this flag by 1024 would overflow, so it must count as no ceiling.
  absl::SetFlag(&FLAGS_copy_bwlimit, BandwidthLimit::kNoLimit);
  EXPECT_EQ(RateLimit(0, RateLimit::kSinceLast, false).bandwidth(), BandwidthLimit::kNoLimit);
}

TEST(RateLimitTest, WithoutLimitsNothingSleeps) {
  RateLimit limit(0, RateLimit::kSinceStart, false);
  for (int64_t bytes : {int64_t{0}, int64_t{1} << 40, int64_t{5}}) {
    EXPECT_EQ(limit.Throttle(bytes), 0);
  }
}

TEST(RateLimitTest, FirstCallOnlyStartsTheClock) {
  RateLimit limit(1000000, RateLimit::kSinceStart, false);
  EXPECT_EQ(limit.Throttle(500000), 0);
  // 500000 more bytes (the first amount counted once) want about a second
  // from the start.
  const double delay = limit.ComputeDelay(500000);
  // The wanted time is (500000 + 500000) / 1000000 = 1 s, less what has already passed; the lower
  // bound tolerates a stall of just under half a second.
  EXPECT_GT(delay, 0.5);
  EXPECT_LE(delay, 1.0);
  limit.Done();
  // After Done the same amount is a first call again and only starts the clock.
  EXPECT_EQ(limit.ComputeDelay(500000), 0);
}

TEST(RateLimitTest, SinceLastPacesEachCall) {
  RateLimit limit(1000, RateLimit::kSinceLast, false);
  // The limiter's own time stamp lies between before_first and after_first. The later reading
  // gives the upper bound on the sleep, the earlier one the lower bound.
  const absl::Time before_first = absl::Now();
  EXPECT_EQ(limit.Throttle(0), 0);
  const absl::Time after_first = absl::Now();
  absl::SleepFor(absl::Milliseconds(200));
  const absl::Time before = absl::Now();
  const double slept = limit.Throttle(500);
  const absl::Time after = absl::Now();
  // 500 bytes want half a second after the previous call; the delay is what
  // is left of it (about 0.3 s on an idle machine).
  EXPECT_LE(slept, 0.5 - absl::ToDoubleSeconds(before - after_first) + 1e-6);
  EXPECT_GE(slept, 0.5 - absl::ToDoubleSeconds(before - before_first) - 0.001 -
                       absl::ToDoubleSeconds(after - before));
  // The sleep is rounded to whole milliseconds, hence the 1 ms of slack.
  EXPECT_GE(after - before, absl::Seconds(slept) - absl::Milliseconds(1));
  // Under half a millisecond is not slept.
  RateLimit fast(1000000000, RateLimit::kSinceLast, false);
  fast.Throttle(0);
  // 100 bytes at this rate want 0.0001 ms, which rounds to no sleep.
  const double tiny = fast.Throttle(100);
  EXPECT_LT(tiny, 0.0005);
}

TEST(BandwidthLimitEventTest, QueueAndNames) {
  RateLimit quiet(0, RateLimit::kSinceStart, false);
  quiet.AddEvent(BandwidthLimitEvent::COPY, BandwidthLimitEvent::READ, 1);
  EXPECT_EQ(quiet.GetEvent(), nullptr);

  RateLimit recording(0, RateLimit::kSinceStart, true);
  EXPECT_EQ(recording.GetEvent(), nullptr);
  recording.AddEvent(BandwidthLimitEvent::COPY, BandwidthLimitEvent::START, 0);
  // Guarantees a measurable gap, since the second event's duration runs from the first.
  absl::SleepFor(absl::Milliseconds(2));
  recording.AddEvent(BandwidthLimitEvent::COPY, BandwidthLimitEvent::WRITE_ERROR, 7);
  auto start = recording.GetEvent();
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->duration, absl::ZeroDuration());
  EXPECT_EQ(start->DebugString(), "Context: copy; Type: start; Bytes: 0; Duration: 0.000000");
  auto error = recording.GetEvent();
  ASSERT_NE(error, nullptr);
  EXPECT_GE(error->duration, absl::Milliseconds(2));
  EXPECT_EQ(error->bytes, 7);
  EXPECT_EQ(BandwidthLimitEvent::GetEventTypeName(error->type), "write error");
  EXPECT_EQ(recording.GetEvent(), nullptr);
  // The enums have a fixed underlying type, so casting a value without an enumerator is well
  // defined and reaches the fallback name.
  EXPECT_EQ(BandwidthLimitEvent::GetEventContextName(
                static_cast<BandwidthLimitEvent::EventContext>(2)),
            "unknown");
  EXPECT_EQ(BandwidthLimitEvent::GetEventTypeName(static_cast<BandwidthLimitEvent::EventType>(9)),
            "unknown");
}

TEST(BandwidthLimitDeathTest, NegativeAmountIsFatal) {
  absl::FlagSaver saver;
  // Some limit must be set: with a rate of 0 and no ceiling, ComputeDelay would return 0 before
  // its check.
  absl::SetFlag(&FLAGS_copy_bwlimit, 1);
  RateLimit limit(0, RateLimit::kSinceStart, false);
  EXPECT_DEATH(limit.ComputeDelay(-1), "delta >= 0");
}

}  // namespace
}  // namespace file::bandwidthlimit
