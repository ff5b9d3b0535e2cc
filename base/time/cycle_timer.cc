/*
 * Calibrates the cycle counter once per process and builds scope timing on it. The static rates
 * start at zero and are filled by the calibration, so a conversion made before
 * CycleTimerRoot::Init() yields zero. ElapsedTimer calls Init() itself and then works on counter
 * readings, while ScopedWallTime reads absl::Now() and needs no calibration.
 */
#include "base/time/cycle_timer.h"

#include <atomic>
#include <utility>

#include "absl/base/internal/cycleclock.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/time/clock.h"
#include "base/sync/call_once.h"

double CycleTimerRoot::cycles_per_second_ = 0;
double CycleTimerRoot::seconds_per_cycle_ = 0;
double CycleTimerRoot::cycles_per_ms_ = 0;
double CycleTimerRoot::ms_per_cycle_ = 0;
double CycleTimerRoot::cycles_per_usec_ = 0;
double CycleTimerRoot::usec_per_cycle_ = 0;

namespace {
std::atomic<uint32_t> calibration_once{0};
}  // namespace

void CycleTimerRoot::Init() {
  // The acquire load lets a thread that sees kOnceDone also see the rates written by
  // ProtectedInit(), without entering the once call.
  if (calibration_once.load(std::memory_order_acquire) == base::kOnceDone) {
    return;
  }
  // Kernel-only scheduling: the calibration may run before cooperative
  // threads exist.
  OstrandOnceInternalInit(&calibration_once, &CycleTimerRoot::ProtectedInit,
                          nullptr, nullptr,
                          absl::base_internal::SCHEDULE_KERNEL_ONLY);
}

int64_t CycleTimerRoot::Now() { return absl::base_internal::CycleClock::Now(); }

void CycleTimerRoot::ProtectedInit() {
  const double cps = absl::base_internal::CycleClock::Frequency();
  // Must come before the divisions below: a zero frequency would make the inverse rates infinite.
  CHECK(cps > 0.0);
  cycles_per_second_ = cps;
  seconds_per_cycle_ = 1.0 / cps;
  cycles_per_ms_ = cps / 1000.0;
  ms_per_cycle_ = 1000.0 / cps;
  cycles_per_usec_ = cps / 1000000.0;
  usec_per_cycle_ = 1000000.0 / cps;
}

ScopedWallTime::ScopedWallTime(double* accumulator)
    : accumulator_(accumulator), start_(absl::Now()) {}

ScopedWallTime::~ScopedWallTime() {
  *accumulator_ += absl::ToDoubleSeconds(absl::Now() - start_);
}

ElapsedTimer::ElapsedTimer(std::string name, double threshold_seconds)
    : name_(std::move(name)), threshold_(threshold_seconds) {
  CycleTimerRoot::Init();
  Start();
}

ElapsedTimer::~ElapsedTimer() {
  if (!running()) return;
  const double elapsed = ElapsedSeconds();
  if (elapsed > threshold_) {
    LOG(INFO) << name_ << ": " << elapsed * 1000.0 << " ms (elapsed)";
  }
}

// The sign doubles as the running flag, and negating turns the later subtraction into an addition:
// started at 1000 and stopped at 1500, start_ goes from -1000 to 500.
void ElapsedTimer::Start() { start_ = -CycleTimerRoot::Now(); }

void ElapsedTimer::Stop() {
  // The guard keeps a second Stop() from adding the current reading to a finished duration.
  if (running()) start_ = CycleTimerRoot::Now() + start_;
}

double ElapsedTimer::ElapsedSeconds() const {
  const int64_t cycles = running() ? CycleTimerRoot::Now() + start_ : start_;
  return static_cast<double>(cycles) * CycleTimerRoot::seconds_per_cycle();
}
