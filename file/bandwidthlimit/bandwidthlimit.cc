/*
 * Turns a byte rate into sleeps and optionally queues timed events. Throttle asks ComputeDelay how
 * far the stream is ahead of its rate, sleeps for that time corrected by a smoothed sleep error,
 * and then updates the counters the next call depends on. A start time at the Unix epoch marks an
 * unstarted stream. The mutex covers the event queue only; the pacing state has no lock, so calls
 * on one RateLimit must not overlap.
 */
#include "file/bandwidthlimit/bandwidthlimit.h"

#include <algorithm>

#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_format.h"
#include "absl/time/clock.h"
#include "base/time/cycle_timer.h"

ABSL_FLAG(int64_t, copy_bwlimit, 0,
          "Ceiling of file copies in units of 1024 bytes per second; 0 or less: none.");

std::string BandwidthLimitEvent::GetEventContextName(EventContext context) {
  return context == COPY ? "copy" : "unknown";
}

std::string BandwidthLimitEvent::GetEventTypeName(EventType type) {
  switch (type) {
    case START:
      return "start";
    case READ:
      return "read";
    case READ_ERROR:
      return "read error";
    case WRITE:
      return "write";
    case WRITE_ERROR:
      return "write error";
  }
  return "unknown";
}

std::string BandwidthLimitEvent::DebugString() const {
  return absl::StrFormat("Context: %s; Type: %s; Bytes: %d; Duration: %f",
                         GetEventContextName(context), GetEventTypeName(type), bytes,
                         absl::ToDoubleSeconds(duration));
}

BandwidthLimit::BandwidthLimit(bool record_events)
    : record_events_(record_events),
      events_(record_events ? std::make_unique<EventQueue>() : nullptr),
      last_event_(absl::Now()) {}

// LOG(FATAL) does not return, so no value is needed.
double BandwidthLimit::Throttle(int64_t bytes) { LOG(FATAL) << "Throttle not implemented."; }

double BandwidthLimit::ComputeDelay(int64_t bytes) {
  LOG(FATAL) << "ComputeDelay not implemented.";
}

void BandwidthLimit::AddEvent(BandwidthLimitEvent::EventContext context,
                              BandwidthLimitEvent::EventType type, int64_t bytes) {
  // events_ is null unless recording is on, so this test must precede any use of it.
  if (!record_events_) return;
  auto event = std::make_unique<BandwidthLimitEvent>();
  event->context = context;
  event->type = type;
  event->bytes = bytes;
  const absl::Time now = absl::Now();
  absl::MutexLock lock(&mutex_);
  // The first event, unless a START, is timed from construction, where last_event_ was set.
  event->duration = type == BandwidthLimitEvent::START ? absl::ZeroDuration() : now - last_event_;
  last_event_ = now;
  events_->push_back(std::move(event));
}

std::unique_ptr<BandwidthLimitEvent> BandwidthLimit::GetEvent() {
  if (!record_events_) return nullptr;
  absl::MutexLock lock(&mutex_);
  if (events_->empty()) return nullptr;
  std::unique_ptr<BandwidthLimitEvent> event = std::move(events_->front());
  events_->pop_front();
  return event;
}

int64_t BandwidthLimit::CleanUpRate(int64_t rate) const {
  // Read on each call, so a changed flag affects streams already running.
  const int64_t flag = absl::GetFlag(FLAGS_copy_bwlimit);
  // Saturates: a flag beyond the range in bytes is no ceiling.
  const int64_t ceiling = flag < 1 || flag > kNoLimit / 1024 ? kNoLimit : flag * 1024;
  return std::min(ceiling, rate < 1 ? kNoLimit : rate);
}

namespace file::bandwidthlimit {

double RateLimit::ComputeDelay(int64_t bytes) {
  VLOG(5) << "ComputeDelay, delta: " << bytes;
  const int64_t bw = bandwidth();
  // Returns before the clock starts and before the check on `bytes`, so an unlimited stream stays
  // unstarted.
  if (bw == kNoLimit) return 0;
  CHECK_GE(bytes, 0) << "delta >= 0";
  const absl::Time now = absl::Now();
  if (start_ <= absl::UnixEpoch()) {
    bytes_ = bytes;
    start_ = last_ = now;
    return 0;
  }
  // kSinceLast weighs this amount alone against the time since the last Throttle; kSinceStart
  // weighs the running total. At 1000000 bytes per second, with 500000 counted and 500000 new, the
  // stream should have taken 1 s; 0.2 s elapsed leaves 0.8 s.
  const absl::Time reference = policy_ == kSinceLast ? last_ : start_;
  const int64_t total = policy_ == kSinceLast ? bytes : bytes_ + bytes;
  const double wanted = static_cast<double>(total) / static_cast<double>(bw);
  const double elapsed = absl::ToDoubleSeconds(now - reference);
  VLOG(5) << "wanted: " << wanted << ", elapsed: " << elapsed << ", delta: " << total
          << ", current_bandwidth: " << bw;
  return std::max(wanted - elapsed, 0.0);
}

double RateLimit::Throttle(int64_t bytes) {
  // The first amount only starts the clock and is counted once.
  const bool first = start_ <= absl::UnixEpoch();
  // This may set start_, which is why `first` is read beforehand.
  const double time_diff = ComputeDelay(bytes) * 1000;
  const double sleep_time = std::max(time_diff - accumulated_sleep_error_ms_, 0.0);
  // Rounds to the nearest millisecond: 0.4 becomes 0 and skips the sleep, 0.5 becomes 1.
  const int64_t ms = static_cast<int64_t>(sleep_time + 0.5);
  CycleTimerRoot::Init();
  double actual = 0;
  if (ms >= 1) {
    const int64_t before = CycleTimerRoot::Now();
    absl::SleepFor(absl::Milliseconds(ms));
    const int64_t after = CycleTimerRoot::Now();
    if (before != 0) actual = (after - before) * CycleTimerRoot::seconds_per_cycle() * 1000;
  }
  const double error = actual - sleep_time;
  VLOG(5) << " time_diff: " << time_diff << " sleep_time: " << sleep_time
          << " sleep_error: " << error
          << " accumulated_sleep_error_ms_: " << accumulated_sleep_error_ms_;
  // Moving average with a quarter weight on the newest error: from 0, oversleeping by 2 ms gives
  // 0.5 ms, taken off the next sleep. A skipped 0.4 ms gives -0.1 and lengthens it.
  accumulated_sleep_error_ms_ = (3 * accumulated_sleep_error_ms_ + error) / 4;
  // Taken after the sleep, so the next kSinceLast interval excludes it.
  last_ = absl::Now();
  if (!first) bytes_ += bytes;
  return sleep_time / 1000;
}

void RateLimit::Done() {
  bytes_ = 0;
  start_ = last_ = absl::UnixEpoch();
}

}  // namespace file::bandwidthlimit
