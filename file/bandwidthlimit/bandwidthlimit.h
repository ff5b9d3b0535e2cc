// Pacing of a byte stream: a copier calls Throttle with the bytes it moves
// and sleeps long enough to stay at or under a byte rate.
//
//   file::bandwidthlimit::RateLimit limit(1 << 20, file::bandwidthlimit::RateLimit::kSinceLast,
//                                         /*record_events=*/false);
//   while (...) { Copy(chunk); limit.Throttle(chunk.size()); }
//
// The flag copy_bwlimit caps every limit process-wide.
#ifndef TOLVA_FILE_BANDWIDTHLIMIT_BANDWIDTHLIMIT_H_
#define TOLVA_FILE_BANDWIDTHLIMIT_BANDWIDTHLIMIT_H_

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/flags/declare.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"

// Ceiling in units of 1024 bytes per second; 0 or less: none.
ABSL_DECLARE_FLAG(int64_t, copy_bwlimit);

struct BandwidthLimitEvent {
  enum EventContext : int32_t { COPY = 1 };
  enum EventType : int32_t { START = 0, READ = 1, READ_ERROR = 2, WRITE = 3, WRITE_ERROR = 4 };

  static std::string GetEventContextName(EventContext context);
  static std::string GetEventTypeName(EventType type);
  // "Context: copy; Type: read; Bytes: 5; Duration: 0.250000"
  std::string DebugString() const;

  EventContext context = COPY;
  EventType type = START;
  int64_t bytes = 0;
  absl::Duration duration;
};

class BandwidthLimit {
 public:
  using EventQueue = std::deque<std::unique_ptr<BandwidthLimitEvent>>;
  static constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();

  BandwidthLimit() : BandwidthLimit(false) {}
  explicit BandwidthLimit(bool record_events);
  virtual ~BandwidthLimit() = default;
  BandwidthLimit(const BandwidthLimit&) = delete;
  BandwidthLimit& operator=(const BandwidthLimit&) = delete;

  // Seconds slept. The base has no rate: both are fatal.
  virtual double Throttle(int64_t bytes);
  virtual double ComputeDelay(int64_t bytes);
  // The stream has ended.
  virtual void Done() {}
  // Bytes per second; kNoLimit when unlimited.
  virtual int64_t bandwidth() const = 0;

  // Recorded only when the limit records events; a START event has a zero
  // duration, others the time since the previous event.
  virtual void AddEvent(BandwidthLimitEvent::EventContext context,
                        BandwidthLimitEvent::EventType type, int64_t bytes);
  // The oldest event, handed over; null when there is none.
  virtual std::unique_ptr<BandwidthLimitEvent> GetEvent();
  // The smaller of `rate` and the copy_bwlimit ceiling, either being
  // kNoLimit when below 1.
  virtual int64_t CleanUpRate(int64_t rate) const;

 private:
  const bool record_events_;
  absl::Mutex mutex_;
  std::unique_ptr<EventQueue> events_ ABSL_GUARDED_BY(mutex_);
  absl::Time last_event_ ABSL_GUARDED_BY(mutex_);
};

namespace file::bandwidthlimit {

class RateLimit : public BandwidthLimit {
 public:
  enum Policy : int32_t {
    kSinceStart = 0,  // pace the whole stream from its first byte
    kSinceLast = 1,   // pace each call from the previous Throttle
  };

  // `rate` in bytes per second; 0 or less: only copy_bwlimit limits.
  RateLimit(int64_t rate, Policy policy, bool record_events)
      : BandwidthLimit(record_events), rate_(rate), policy_(policy) {}

  double Throttle(int64_t bytes) override;
  double ComputeDelay(int64_t bytes) override;
  // Back to unstarted; the smoothed sleep error stays.
  void Done() override;
  int64_t bandwidth() const override { return CleanUpRate(rate_); }

 private:
  const int64_t rate_;
  const Policy policy_;
  double accumulated_sleep_error_ms_ = 0;
  int64_t bytes_ = 0;
  absl::Time start_ = absl::UnixEpoch();
  absl::Time last_ = absl::UnixEpoch();
};

}  // namespace file::bandwidthlimit

#endif  // TOLVA_FILE_BANDWIDTHLIMIT_BANDWIDTHLIMIT_H_
