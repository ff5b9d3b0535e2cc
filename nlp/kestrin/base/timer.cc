/*
 * Turns two clocks into intervals by subtraction. Restarting the timer makes the start and last
 * readings equal, so elapsed time begins again near 0. Cycle marks are elapsed readings relative
 * to that start, so marks taken before a timer restart do not fit readings taken after it.
 */
#include "nlp/kestrin/base/timer.h"

#include <time.h>

#include <cstdint>

#include "absl/log/check.h"
#include "absl/time/time.h"
#include "base/system/sysinfo.h"

namespace kestrin_base {

int64_t Timer::ThreadCPUNow() { return absl::ToInt64Nanoseconds(base::ThreadCPUUsage()); }

int64_t Timer::MonotonicNow() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Seconds are widened before the multiplication, which would overflow 32 bits: 3 s and 5 ns give
  // 3000000005.
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void Timer::Restart() {
  is_running_ = true;
  wall_start_ = wall_last_ = MonotonicNow();
  cpu_start_ = cpu_last_ = ThreadCPUNow();
}

int64_t Timer::CPUInNsec() {
  if (is_running_) cpu_last_ = ThreadCPUNow();
  return cpu_last_ - cpu_start_;
}

int64_t Timer::WallInNsec() {
  if (is_running_) wall_last_ = MonotonicNow();
  return wall_last_ - wall_start_;
}

void Timer::Restart(Cycle* cycle) {
  CHECK(IsRunning());
  cycle->cpu_mark = CPUInNsec();
  cycle->wall_mark = WallInNsec();
}

void Timer::Get(Cycle* cycle) {
  CHECK(is_running_);
  cycle->cpu = CPUInNsec() - cycle->cpu_mark;
  cycle->wall = WallInNsec() - cycle->wall_mark;
}

}  // namespace kestrin_base
