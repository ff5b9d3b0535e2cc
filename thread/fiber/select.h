// Waiting for the first of several cases: channel reads and writes,
// permanent events (one-shot latches), or the two fixed cases that never or
// always fire, until a deadline on a clock.
//
//   thread::PermanentEvent done;
//   int fired = thread::SelectUntil(nullptr, absl::Now() + absl::Seconds(1),
//                                   {done.OnEvent(), channel.ReadCase(&v, &ok)});
//   // 0: done was notified; 1: a value (or the close) was read; -1: timed out
//
// Among cases ready at once the choice is random, so none starves another.
#ifndef TOLVA_THREAD_FIBER_SELECT_H_
#define TOLVA_THREAD_FIBER_SELECT_H_

#include <atomic>
#include <cstdint>

#include "absl/base/internal/spinlock.h"
#include "absl/container/inlined_vector.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "util/time/clock.h"

namespace thread {
namespace internal {
class Selectable;
}  // namespace internal

// What a select waits for: the selectable, its argument, and a word whose
// meaning belongs to the selectable (channels: the `ok` flag of a read or
// the transfer function of a write; events: 0).
struct Case {
  internal::Selectable* selectable;
  void* arg;
  uintptr_t extra;
};

using CaseList = absl::InlinedVector<Case, 4>;

namespace internal {

// One per select call, on the caller's stack.
struct Selector {
  Selector() = default;
  // A notifier may still be unlocking `mu`.
  ~Selector() { absl::MutexLock lock(&mu); }
  Selector(const Selector&) = delete;
  Selector& operator=(const Selector&) = delete;

  absl::Mutex mu;
  int picked = -1;  // guarded by mu: -1 undecided, else the case, or n on timeout
  absl::CondVar cv;
};

// One per case during a select; `next`/`prev` put it in a selectable's
// ring of waiters (`next` null while in none).
struct CaseState {
  const Case* c = nullptr;
  int index = 0;
  Selector* sel = nullptr;
  CaseState* next = nullptr;
  CaseState* prev = nullptr;
};

// Ring helpers: append at the end, or unlink (moving the head on).
void RingAppend(CaseState** head, CaseState* state);
void RingRemove(CaseState** head, CaseState* state);

// Decides the select of `state` for it, with its selector locked by the
// caller. False when it was already decided.
bool DecideLocked(CaseState* state);

class Selectable {
 public:
  virtual ~Selectable();
  // Tries the case: true when the select is decided; when not ready and
  // `register_waiter`, the state joins the waiters.
  virtual bool Handle(CaseState* state, bool register_waiter) = 0;
  virtual void Unregister(CaseState* state) = 0;
};

}  // namespace internal

// Index of the case that fired, or -1 when `deadline` passed first. A null
// clock is the real clock; absl::InfinitePast() polls without registering.
int SelectUntil(util::Clock* clock, absl::Time deadline, const CaseList& cases);
// Waits without a deadline; at least one case.
int Select(const CaseList& cases);

// A one-shot latch that selects can wait on.
class PermanentEvent : public internal::Selectable {
 public:
  PermanentEvent() = default;
  // No waiter may remain.
  ~PermanentEvent() override;

  void Notify();
  bool HasBeenNotified() const { return notified_.load(std::memory_order_acquire); }
  Case OnEvent() { return Case{this, nullptr, 0}; }

  bool Handle(internal::CaseState* state, bool register_waiter) override;
  void Unregister(internal::CaseState* state) override;

 private:
  absl::base_internal::SpinLock lock_{absl::base_internal::SCHEDULE_COOPERATIVE_AND_KERNEL};
  std::atomic<bool> notified_{false};
  internal::CaseState* waiters_ = nullptr;  // guarded by lock_
};

Case NonSelectableCase();
Case AlwaysSelectableCase();

}  // namespace thread

#endif  // TOLVA_THREAD_FIBER_SELECT_H_
