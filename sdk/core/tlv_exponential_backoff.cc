/*
 * Turns a mutex-guarded pair, the backoff in seconds and a round counter, into random retry
 * delays. A dispatch takes one snapshot of the pair, draws a delay from it and hands the block to
 * the overload with an explicit delay, which a subclass can override. The caller keeps the
 * returned round and gives it back on failure, so a stale one is recognised.
 */
#include "sdk/core/tlv_exponential_backoff.h"

#include <stdlib.h>

#include <algorithm>
#include <utility>

#include "absl/time/time.h"

TLVExponentialBackoff::TLVExponentialBackoff() : TLVExponentialBackoff([] { return arc4random(); }) {}

TLVExponentialBackoff::TLVExponentialBackoff(std::function<uint32_t()> random_source)
    : random_source_(std::move(random_source)) {}

double TLVExponentialBackoff::currentBackoff() const {
  absl::MutexLock lock(&mu_);
  return backoff_;
}

void TLVExponentialBackoff::increase() {
  absl::MutexLock lock(&mu_);
  // The lower bound gets the sequence off zero: 0 * 2 becomes 1, while 32 * 2 = 64 becomes 60.
  backoff_ = std::clamp(backoff_ * 2, kMinimumBackoff, kMaximumBackoff);
  ++round_;
}

void TLVExponentialBackoff::reset() {
  absl::MutexLock lock(&mu_);
  backoff_ = 0;
  // Advancing the round here makes a late failure from before the success compare as stale.
  ++round_;
}

uint64_t TLVExponentialBackoff::round() const {
  absl::MutexLock lock(&mu_);
  return round_;
}

bool TLVExponentialBackoff::increaseOnceForRound(uint64_t round) {
  absl::MutexLock lock(&mu_);
  // The comparison and the growth share one lock, so of several threads reporting the same round
  // just one passes.
  if (round != round_) return false;
  backoff_ = std::clamp(backoff_ * 2, kMinimumBackoff, kMaximumBackoff);
  ++round_;
  return true;
}

double TLVExponentialBackoff::randomFactor() {
  // The divisor is the largest 32-bit value, so the highest draw gives exactly 1.
  return static_cast<double>(random_source_()) / 4294967295.0;
}

TLVExponentialBackoff::Delay TLVExponentialBackoff::nextDelay() {
  Delay delay;
  double backoff;
  {
    absl::MutexLock lock(&mu_);
    backoff = backoff_;
    delay.round = round_;
  }
  // Without a failure there is no delay to spread: no draw (each costs a
  // system call).
  delay.seconds = backoff > 0 ? randomFactor() * backoff : 0;
  return delay;
}

uint64_t TLVExponentialBackoff::dispatchBlock(
    platform::dispatch::Work block, const std::shared_ptr<platform::dispatch::Queue>& queue) {
  const Delay delay = nextDelay();
  dispatchBlock(std::move(block), queue, delay.seconds);
  return delay.round;
}

void TLVExponentialBackoff::dispatchBlock(platform::dispatch::Work block,
                                          const std::shared_ptr<platform::dispatch::Queue>& queue,
                                          double delay) {
  if (delay <= 0) {
    queue->Async(std::move(block));
    return;
  }
  // The cast drops fractions of a nanosecond: 0.01 seconds becomes 10,000,000.
  queue->AsyncAfter(absl::Nanoseconds(static_cast<int64_t>(delay * 1e9)), std::move(block));
}
