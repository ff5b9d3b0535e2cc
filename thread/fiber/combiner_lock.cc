/*
 * Runs short functions one at a time under a lock whose held bit and list of pending requests
 * share one atomic word. A caller that finds the word free becomes the holder; otherwise it links
 * a request from its own stack frame into the word and spins until a holder has run it or it gets
 * the lock itself. The holder runs the listed requests and publishes their results through `done`.
 * The stack further down is a ring of atomic places, with a height counter that tells a push or
 * pop which place to use.
 */
#include "thread/fiber/combiner_lock.h"

#include <time.h>

#include <cerrno>

#include "absl/base/internal/cycleclock.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/internal/spinlock_wait.h"
#include "base/profiling/profiling_hooks.h"

namespace thread {
namespace internal {
namespace {

// A requester spins this often on its own flag before it backs off.
constexpr int kSpinsBeforeBackOff = 10000;
// A holder takes the pushed requests a second time only when it has served
// at most this many, which bounds its time spent for others.
constexpr int kMaxRunBeforeSecondTake = 15;

int64_t Now() { return absl::base_internal::CycleClock::Now(); }

}  // namespace

CombinerLock::~CombinerLock() {
  ABSL_RAW_CHECK(queue_.load(std::memory_order_relaxed) == 0, "queue not empty");
}

void CombinerLock::ReportWait(int64_t wait_cycles) {
  base::SubmitMutexProfileData(wait_cycles);
  base::SubmitMutexLockProfileData(this, wait_cycles);
}

uintptr_t CombinerLock::ExecuteLocked(uintptr_t (*fn)(void*), void* arg) {
  Request own;
  bool pushed = false;
  int spins = 0;
  uintptr_t taken;
  while (true) {
    uintptr_t word = queue_.load(std::memory_order_relaxed);
    if ((word & 1) == 0) {
      // The word may still carry requests the last holder left behind. Swapping it for 1 takes the
      // lock and detaches that list in one step; if our own request was pushed and has not run
      // yet, it is in that list.
      if (queue_.compare_exchange_weak(word, 1, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
        taken = word;
        break;
      }
      continue;
    }
    if (!pushed) {
      own.fn = fn;
      own.arg = arg;
      own.done.store(0, std::memory_order_relaxed);
      own.enqueue_time = Now();
      own.next = reinterpret_cast<Request*>(word & ~uintptr_t{1});
      // Release publishes the fields filled above to the holder that takes the list. After a
      // failed swap the loop reads the word again, since `next` may be stale or the lock may have
      // become free.
      if (queue_.compare_exchange_weak(word, reinterpret_cast<uintptr_t>(&own) | 1,
                                       std::memory_order_release, std::memory_order_relaxed)) {
        pushed = true;
      }
      continue;
    }
    if (spins > kSpinsBeforeBackOff) Wait(&own.done);
    ++spins;
    if (own.done.load(std::memory_order_acquire) == 1) {
      ReportWait(Now() - own.enqueue_time);
      return own.result;
    }
  }

  const int64_t wait = pushed ? Now() - own.enqueue_time : 0;
  // A holder that took our request finished it before it released the lock
  // we now hold.
  bool own_ran = pushed && own.done.load(std::memory_order_acquire) == 1;
  int ran = 0;
  int ran_for_others = 0;
  int64_t enqueue_sum = 0;
  int64_t earliest = 0;
  bool second_take = false;
  Request* r = reinterpret_cast<Request*>(taken);
  while (true) {
    while (r != nullptr) {
      // Read before `done` is set, because after that the request's stack frame may be gone.
      Request* next = r->next;
      r->result = r->fn(r->arg);
      ++ran;
      if (r == &own) {
        own_ran = true;
        r->done.store(1, std::memory_order_release);
      } else {
        ++ran_for_others;
        enqueue_sum += r->enqueue_time;
        if (earliest == 0 || r->enqueue_time < earliest) earliest = r->enqueue_time;
        // The owner may return at once: `r` is not touched again.
        r->done.store(1, std::memory_order_release);
      }
      r = next;
    }
    if (second_take || ran > kMaxRunBeforeSecondTake) break;
    second_take = true;
    if (queue_.load(std::memory_order_relaxed) == 1) break;
    r = reinterpret_cast<Request*>(queue_.exchange(1, std::memory_order_acq_rel) & ~uintptr_t{1});
  }
  // A caller that got the lock without pushing has no entry in a list, so its call runs here,
  // after the others.
  if (!own_ran) {
    own.result = fn(arg);
    ++ran;
  }

  uintptr_t word = queue_.load(std::memory_order_relaxed);
  // Clears just the held bit. A failed swap reloads `word` with newly pushed requests; after
  // success it holds the value that was replaced, which shows whether requests are left.
  while (!queue_.compare_exchange_weak(word, word & ~uintptr_t{1}, std::memory_order_release,
                                       std::memory_order_relaxed)) {
  }
  const bool left_requests = (word & ~uintptr_t{1}) != 0;
  if (left_requests || ran >= 2) {
    if (WakeWaiters()) absl::base_internal::SpinLockWake(&waiters_, true);
    if (ran_for_others > 0) {
      const int64_t now = Now();
      // The total wait needs no stored list: for requests queued at 100 and 160 with now = 200 it
      // is 2 * 200 - 260 = 140, that is 100 + 40, and the longest wait is 200 - 100 = 100.
      base::SubmitMutexUnlockProfileData(this, ran_for_others * now - enqueue_sum, now - earliest,
                                         ran_for_others);
    }
  }
  if (wait != 0) ReportWait(wait);
  return own.result;
}

bool CombinerLock::WakeWaiters() {
  uint32_t old = waiters_.load(std::memory_order_relaxed);
  // The mask clears bit 0 and the 2 steps the count above it: 5 becomes 6 and gives true, then 6
  // becomes 8 and gives false.
  while (!waiters_.compare_exchange_weak(old, (old & ~uint32_t{1}) + 2,
                                         std::memory_order_acq_rel, std::memory_order_relaxed)) {
  }
  return (old & 1) != 0;
}

void CombinerLock::Wait(const std::atomic<uint32_t>* done) {
  uint32_t w = waiters_.load(std::memory_order_relaxed);
  if ((w & 1) == 0 &&
      !waiters_.compare_exchange_strong(w, w | 1, std::memory_order_acq_rel,
                                        std::memory_order_relaxed)) {
    return;
  }
  if (done->load(std::memory_order_acquire) == 1) return;
  const int saved_errno = errno;
  const int ns = absl::base_internal::SpinLockSuggestedDelayNS(1);
  struct timespec delay = {0, ns};
  nanosleep(&delay, nullptr);
  errno = saved_errno;
}

FixedSlotStack::FixedSlotStack(int capacity)
    : capacity_(capacity),
      places_(capacity <= kInlinePlaces ? inline_places_ : new std::atomic<uintptr_t>[capacity]()) {}

FixedSlotStack::~FixedSlotStack() {
  ABSL_RAW_CHECK(height_.load(std::memory_order_relaxed) == 0, "stack not empty");
  if (places_ != inline_places_) delete[] places_;
}

void FixedSlotStack::Push(base::scheduling::Slot slot) {
  // Push takes the height before its increment and Pop the height after its decrement, so a
  // matching pair shares a place. With capacity 4, a Pop at height 0 gets -1 and waits at (4 - 1)
  // % 4 = 3; the next Push also sees -1 and fills place 3.
  const int32_t h = height_.fetch_add(1, std::memory_order_acq_rel);
  auto& place = places_[static_cast<uint32_t>(capacity_ + h) % static_cast<uint32_t>(capacity_)];
  const uintptr_t value = reinterpret_cast<uintptr_t>(slot.get());
  while (true) {
    uintptr_t empty = 0;
    // Zero marks a free place, so the pointer must not be null. The swap fails while an older
    // value is still waiting to be taken out by its Pop.
    if (place.compare_exchange_weak(empty, value, std::memory_order_release,
                                    std::memory_order_relaxed)) {
      return;
    }
  }
}

base::scheduling::Slot FixedSlotStack::Pop() {
  const int32_t h = height_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  auto& place = places_[static_cast<uint32_t>(capacity_ + h) % static_cast<uint32_t>(capacity_)];
  while (true) {
    const uintptr_t value = place.exchange(0, std::memory_order_acq_rel);
    if (value != 0) {
      return base::scheduling::Slot(reinterpret_cast<base::scheduling::Schedulable*>(value));
    }
  }
}

}  // namespace internal
}  // namespace thread
