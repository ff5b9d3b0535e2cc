// A retry delay that grows with failures: the backoff doubles with each
// reported failure (1, 2, 4, ... up to 60 seconds) and returns to 0 on
// success; work dispatched through it waits a random time between 0 and the
// current backoff.
//
//   backoff.dispatchBlock([] { StartLoad(); }, queue);
//   ... on failure: backoff.increase();   on success: backoff.reset();
//
// Work dispatched between two changes of the backoff forms one round; when
// several of its attempts fail, increaseOnceForRound() grows the backoff
// once for all of them:
//
//   uint64_t round = backoff.dispatchBlock([] { StartLoad(); }, queue);
//   ... on failure: backoff.increaseOnceForRound(round);
#ifndef TOLVA_SDK_CORE_TLV_EXPONENTIAL_BACKOFF_H_
#define TOLVA_SDK_CORE_TLV_EXPONENTIAL_BACKOFF_H_

#include <cstdint>
#include <functional>
#include <memory>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "platform/dispatch/queue.h"

class TLVExponentialBackoff {
 public:
  static constexpr double kMinimumBackoff = 1;
  static constexpr double kMaximumBackoff = 60;

  // Draws from the system's random source.
  TLVExponentialBackoff();
  // Draws from `random_source` (uniform 32-bit values).
  explicit TLVExponentialBackoff(std::function<uint32_t()> random_source);
  virtual ~TLVExponentialBackoff() = default;

  // Seconds: 0, or between 1 and 60.
  double currentBackoff() const;
  // Doubles the backoff, at least to 1 and at most to 60.
  void increase();
  void reset();
  // The round of work dispatched now; each increase or reset begins a new
  // one.
  uint64_t round() const;
  // Increases the backoff when it has not changed since `round` began;
  // otherwise an attempt of the same round already grew it (or a success
  // reset it), and nothing changes. Returns whether it grew.
  bool increaseOnceForRound(uint64_t round);

  // Uniform in [0, 1], both ends included.
  double randomFactor();

  // What work dispatched now waits: randomFactor() times the current
  // backoff, in seconds, and the round it belongs to.
  struct Delay {
    double seconds = 0;
    uint64_t round = 0;
  };
  Delay nextDelay();

  // Runs `block` on `queue` after randomFactor() times the current backoff;
  // returns the round whose backoff it waits.
  uint64_t dispatchBlock(platform::dispatch::Work block,
                         const std::shared_ptr<platform::dispatch::Queue>& queue);
  // Runs `block` on `queue` once `delay` seconds have passed; at once (as
  // soon as the queue allows) for 0.
  virtual void dispatchBlock(platform::dispatch::Work block,
                             const std::shared_ptr<platform::dispatch::Queue>& queue,
                             double delay);

 private:
  const std::function<uint32_t()> random_source_;
  mutable absl::Mutex mu_;
  double backoff_ ABSL_GUARDED_BY(mu_) = 0;
  uint64_t round_ ABSL_GUARDED_BY(mu_) = 0;
};

#endif  // TOLVA_SDK_CORE_TLV_EXPONENTIAL_BACKOFF_H_
