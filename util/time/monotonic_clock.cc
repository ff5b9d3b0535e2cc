/*
 * Turns the readings of an underlying clock into a sequence that stands still while the raw time
 * is behind. Each reading locks the shared state, compares the raw time with the greatest time
 * handed out and with this clock's own last raw time, and returns the larger of raw and greatest.
 * Only a raw time below the clock's own last one counts as a jump and reaches the callback. Sleeps
 * and waits loop on these corrected readings. A clock either owns its state or borrows one, as the
 * synchronized clocks do.
 */
#include "util/time/monotonic_clock.h"

#include <atomic>
#include <cstdint>
#include <utility>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "base/sync/call_once.h"

namespace util {
namespace {

// The two differences part when the greatest time is ahead of this clock's last raw one: last raw
// 11, greatest 12 and raw 9 log 2s (raw) and 3s (monotonic).
void ReportCorrection(absl::Time raw_now, absl::Time last_raw, absl::Time monotonic_now) {
  LOG(WARNING) << "Time jumped backward: " << (last_raw - raw_now) << " (raw) "
               << (monotonic_now - raw_now) << " (monotonic)";
}

}  // namespace

namespace monotonic_clock_internal {
namespace {

std::atomic<uint32_t> sync_state_once{0};
// Atomic because the reset reads it without passing through the CallOnce: the acquire load pairs
// with this release store, so a non-null pointer leads to a fully built State.
std::atomic<State*> sync_state{nullptr};

void InitSyncState() { sync_state.store(new State(Clock::RealClock()), std::memory_order_release); }

}  // namespace

State* CreateMonotonicClockState(Clock* clock) { return new State(clock); }

void DeleteMonotonicClockState(State* state) { delete state; }

MonotonicClockImpl* CreateMonotonicClock(State* state) {
  auto* clock = new MonotonicClockImpl(state);
  // The constructor takes ownership, so it is given up at once; otherwise deleting one clock would
  // free a state that others still use.
  clock->ReleaseState();
  return clock;
}

void SynchronizedMonotonicClockReset() {
  State* state = sync_state.load(std::memory_order_acquire);
  if (state == nullptr) return;
  LOG(INFO) << "Resetting SynchronizedMonotonicClock";
  absl::MutexLock lock(&state->mu);
  state->max_time = absl::UnixEpoch();
}

}  // namespace monotonic_clock_internal

MonotonicClockImpl* MonotonicClock::CreateMonotonicClock(Clock* base) {
  return new MonotonicClockImpl(monotonic_clock_internal::CreateMonotonicClockState(base));
}

MonotonicClockImpl* MonotonicClock::CreateSynchronizedMonotonicClock() {
  base::CallOnce(&monotonic_clock_internal::sync_state_once,
                 monotonic_clock_internal::InitSyncState);
  return monotonic_clock_internal::CreateMonotonicClock(
      monotonic_clock_internal::sync_state.load(std::memory_order_acquire));
}

MonotonicClockImpl::MonotonicClockImpl(monotonic_clock_internal::State* state)
    : state_(state), callback_(ReportCorrection) {}

MonotonicClockImpl::~MonotonicClockImpl() {
  if (state_owned_) monotonic_clock_internal::DeleteMonotonicClockState(state_);
}

void MonotonicClockImpl::ReleaseState() {
  CHECK(state_owned_);
  state_owned_ = false;
}

absl::Time MonotonicClockImpl::TimeNow() {
  absl::Time result;
  bool corrected = false;
  absl::Time raw;
  absl::Time old_last_raw;
  {
    // The lock covers both the raw read and the update of the greatest time. Were they split, a
    // thread could store an older reading after a newer one and count a jump that never happened.
    absl::MutexLock lock(&state_->mu);
    CHECK(last_raw_time_ <= state_->max_time)
        << "non-monotonic behavior: last_raw_time_=" << last_raw_time_
        << ", max_time=" << state_->max_time;
    raw = state_->underlying->TimeNow();
    if (raw >= state_->max_time) {
      last_raw_time_ = raw;
      state_->max_time = raw;
      result = raw;
    } else if (raw >= last_raw_time_) {
      // Another clock on the state, or an earlier jump not caught up yet.
      last_raw_time_ = raw;
      // With greatest 12 and own last raw 7, a raw 8 lands here: 12 is returned and nothing is
      // counted.
      result = state_->max_time;
    } else {
      ++correction_count_;
      // Measured from the greatest time handed out, not from the last raw one: greatest 100, last
      // raw 90 and raw 80 give 20 seconds.
      const absl::Duration delta = state_->max_time - raw;
      CHECK(absl::ZeroDuration() < delta);
      if (delta > max_correction_) max_correction_ = delta;
      old_last_raw = last_raw_time_;
      last_raw_time_ = raw;
      result = state_->max_time;
      corrected = true;
    }
  }
  // Reported after the state's lock is released, so a slow callback does not hold up other clocks
  // on the state. callback_mu_ stays held during the call, so a callback must not replace itself
  // through set_correction_callback.
  if (corrected) {
    absl::MutexLock lock(&callback_mu_);
    if (callback_) callback_(raw, old_last_raw, result);
  }
  return result;
}

void MonotonicClockImpl::Sleep(absl::Duration d) { SleepUntil(TimeNow() + d); }

void MonotonicClockImpl::SleepUntil(absl::Time wakeup_time) {
  while (TimeNow() < wakeup_time) state_->underlying->SleepUntil(wakeup_time);
}

bool MonotonicClockImpl::AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                                           absl::Time deadline) {
  if (cond.Eval()) return true;
  // The underlying wait may end while this clock's reading is still short of the deadline, so the
  // reading is taken again and the wait repeated.
  while (TimeNow() < deadline) {
    state_->underlying->AwaitWithDeadline(mu, cond, deadline);
    if (cond.Eval()) break;
  }
  return cond.Eval();
}

void MonotonicClockImpl::set_correction_callback(CorrectionCallback callback) {
  absl::MutexLock lock(&callback_mu_);
  callback_ = std::move(callback);
}

void MonotonicClockImpl::set_default_correction_callback() {
  set_correction_callback(ReportCorrection);
}

void MonotonicClockImpl::GetCorrectionMetrics(int* count, double* max_correction_seconds) {
  absl::MutexLock lock(&state_->mu);
  if (count != nullptr) *count = correction_count_;
  if (max_correction_seconds != nullptr) {
    *max_correction_seconds = absl::ToDoubleSeconds(max_correction_);
  }
}

// Clears the metrics only: last_raw_time_ is kept, so the next backward jump is still noticed.
void MonotonicClockImpl::ResetCorrectionMetrics() {
  absl::MutexLock lock(&state_->mu);
  correction_count_ = 0;
  max_correction_ = absl::ZeroDuration();
}

}  // namespace util
