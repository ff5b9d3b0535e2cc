/*
 * Implements the real-time clock as a thin layer over Abseil's time functions, built on first
 * request and shared by the whole process.
 */
#include "util/time/clock.h"

#include <atomic>
#include <cstdint>

#include "absl/log/log.h"
#include "absl/time/clock.h"
#include "base/sync/call_once.h"

namespace util {
namespace {

class RealTimeClock : public Clock {
 public:
  ~RealTimeClock() override { LOG(FATAL) << "RealTimeClock should never be destroyed"; }

  absl::Time TimeNow() override { return absl::Now(); }
  void Sleep(absl::Duration d) override { absl::SleepFor(d); }
  void SleepUntil(absl::Time wakeup_time) override {
    // A wake-up time of now or earlier gives a difference of zero or less, and then nothing
    // sleeps.
    const absl::Duration d = wakeup_time - absl::Now();
    if (d > absl::ZeroDuration()) absl::SleepFor(d);
  }
  bool AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                         absl::Time deadline) override {
    return mu->AwaitWithDeadline(cond, deadline);
  }
};

std::atomic<uint32_t> rtclock_once{0};
RealTimeClock* rtclock = nullptr;

void InitClock() { rtclock = new RealTimeClock; }

}  // namespace

Clock::~Clock() = default;

Clock* Clock::RealClock() {
  // CallOnce makes concurrent first callers wait for one allocation, so they all return the same
  // pointer.
  base::CallOnce(&rtclock_once, InitClock);
  return rtclock;
}

}  // namespace util
