/*
 * Implements waiting for the first of several cases, and the one-shot event that such waits can
 * use. SelectUntil puts one state per case in random order, offers each to its selectable, sleeps
 * on the selector if none was ready, and finally withdraws the states that did not win. Whoever
 * fires a case writes its index to the selector's `picked` under the selector's mutex; the first
 * write wins and later ones are refused. Locks are taken in one order, the selectable's own and
 * then the selector's, so the selector's mutex must not be held while calling Handle or
 * Unregister.
 */
#include "thread/fiber/select.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>

#include "absl/base/internal/endian.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/log/check.h"
#include "base/sync/call_once.h"
#include "perftools/tracing/trace_event_listener.h"

namespace thread {
namespace internal {

Selectable::~Selectable() = default;

void RingAppend(CaseState** head, CaseState* state) {
  if (*head == nullptr) {
    state->next = state->prev = state;
    *head = state;
    return;
  }
  CaseState* last = (*head)->prev;
  state->next = *head;
  state->prev = last;
  last->next = state;
  (*head)->prev = state;
}

void RingRemove(CaseState** head, CaseState* state) {
  // A null `next` marks a state that is in no ring, so removing it twice or before it was appended
  // does nothing.
  if (state->next == nullptr) return;
  if (state->next == state) {
    *head = nullptr;
  } else {
    state->prev->next = state->next;
    state->next->prev = state->prev;
    if (*head == state) *head = state->next;
  }
  state->next = state->prev = nullptr;
}

bool DecideLocked(CaseState* state) {
  // The first decision stands: a case or a timeout that already won makes this return false, and
  // the caller must then not treat its case as fired.
  if (state->sel->picked != -1) return false;
  state->sel->picked = state->index;
  state->sel->cv.Signal();
  return true;
}

namespace {

class NonSelectable : public Selectable {
 public:
  bool Handle(CaseState*, bool) override { return false; }
  void Unregister(CaseState*) override {}
};

class AlwaysSelectable : public Selectable {
 public:
  bool Handle(CaseState* state, bool) override {
    absl::MutexLock lock(&state->sel->mu);
    return DecideLocked(state);
  }
  void Unregister(CaseState*) override {}
};

// The shuffle's random word. Concurrent selects may draw the same value,
// which only affects fairness; the word itself is atomic.
std::atomic<uint32_t> rand_state{0};
std::atomic<uint32_t> rand_once{0};

void InitRand32() {
  uint32_t seed = std::random_device()();
  // The shift register would stay at 0.
  if (seed == 0) seed = 1;
  rand_state.store(seed, std::memory_order_relaxed);
}

uint32_t NextRand() {
  ::OstrandOnceInternalInitSchedCoopAndKernel(&rand_once, InitRand32);
  uint32_t r = rand_state.load(std::memory_order_relaxed);
  // Shifts left by one bit and mixes in the constant when a bit falls off the top: 1 becomes 2,
  // and 0x80000000 becomes 0x400007 and not 0.
  r = (r & 0x80000000u) ? (r << 1) ^ 0x400007u : (r << 1);
  rand_state.store(r, std::memory_order_relaxed);
  return r;
}

uint64_t TraceId(const void* p) {
  // Signals and waits derive the id from the selectable's address in the same way, so a trace can
  // match them.
  return absl::gbswap_64(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)));
}

}  // namespace
}  // namespace internal

int SelectUntil(util::Clock* clock, absl::Time deadline, const CaseList& cases) {
  using internal::CaseState;
  const int n = static_cast<int>(cases.size());
  // Read once, so that the wait and the continue events go to the same listener.
  perftools::tracing::TraceEventListener* listener =
      perftools::tracing::internal::per_thread.listener;
  if (listener != nullptr) {
    listener->OnTraceWait(n == 1 ? internal::TraceId(cases[0].selectable) : 0,
                          perftools::tracing::StringImpl<true>());
  }

  internal::Selector sel;
  CaseState inline_states[4];
  std::unique_ptr<CaseState[]> heap_states;
  CaseState* states = inline_states;
  if (n > 4) {
    heap_states.reset(new CaseState[n]);
    states = heap_states.get();
  }
  // Inside-out shuffle of the case indices.
  if (n > 0) states[0].index = 0;
  // Each step places index k + 1 at a random position up to k + 1 and moves the old occupant to
  // the end. With n = 3 and draws 0 then 2, the order goes 0, then 1 0, then 1 0 2.
  for (int k = 0; k + 2 <= n; ++k) {
    const uint32_t j = internal::NextRand() % static_cast<uint32_t>(k + 2);
    states[k + 1].index = states[j].index;
    states[j].index = k + 1;
  }
  // All states are complete before the first offer, because once one is registered another thread
  // may use it.
  for (int i = 0; i < n; ++i) {
    states[i].c = &cases[states[i].index];
    states[i].sel = &sel;
  }

  const bool poll = deadline == absl::InfinitePast();
  int offered = 0;
  bool decided = false;
  for (; offered < n; ++offered) {
    // On a break `offered` excludes the case that decided, which joined no ring. Those before it
    // may be registered and need the cleanup below.
    if (states[offered].c->selectable->Handle(&states[offered], !poll)) {
      decided = true;
      break;
    }
  }
  int picked;
  if (poll) {
    absl::MutexLock lock(&sel.mu);
    picked = decided ? sel.picked : -1;
  } else {
    if (!decided) {
      absl::MutexLock lock(&sel.mu);
      // An infinite deadline needs no clock, so even a simulated one can use the plain condition
      // variable.
      if (clock == nullptr || clock == util::Clock::RealClock() ||
          deadline == absl::InfiniteFuture()) {
        while (sel.picked == -1) {
          // A notification can arrive together with the timeout, so `picked` is checked again
          // before n is stored. Once n is there, late notifiers are refused.
          if (sel.cv.WaitWithDeadline(&sel.mu, deadline) && sel.picked == -1) {
            sel.picked = n;
          }
        }
      } else {
        auto is_picked = [&sel] { return sel.picked != -1; };
        if (!clock->AwaitWithDeadline(&sel.mu, absl::Condition(&is_picked), deadline)) {
          sel.picked = n;
        }
      }
    }
    int mine;
    {
      absl::MutexLock lock(&sel.mu);
      mine = sel.picked;
    }
    // The winner is skipped because its notifier has already unlinked it. On a timeout `mine` is
    // n, which matches no index, so all are withdrawn.
    for (int i = 0; i < offered; ++i) {
      if (states[i].index != mine) states[i].c->selectable->Unregister(&states[i]);
    }
    picked = mine < n ? mine : -1;
  }
  if (listener != nullptr) {
    listener->OnTraceContinue(picked >= 0 ? internal::TraceId(cases[picked].selectable) : 0);
  }
  return picked;
}

int Select(const CaseList& cases) {
  CHECK(cases.size() > 0U) << "No cases provided";
  return SelectUntil(nullptr, absl::InfiniteFuture(), cases);
}

PermanentEvent::~PermanentEvent() {
  // Taken for good: a late waiter would spin instead of touching freed state.
  lock_.Lock();
}

void PermanentEvent::Notify() {
  if (auto* listener = perftools::tracing::internal::per_thread.listener) {
    listener->OnTraceSignal(internal::TraceId(this));
  }
  absl::base_internal::SpinLockHolder hold(&lock_);
  notified_.store(true, std::memory_order_release);
  while (waiters_ != nullptr) {
    internal::CaseState* state = waiters_;
    absl::MutexLock lock(&state->sel->mu);
    internal::DecideLocked(state);
    // Unlinked before the selector's mutex is released: the winning select does not unregister
    // this state and may return, ending the state's life, as soon as it gets the mutex.
    internal::RingRemove(&waiters_, state);
  }
}

bool PermanentEvent::Handle(internal::CaseState* state, bool register_waiter) {
  absl::base_internal::SpinLockHolder hold(&lock_);
  if (notified_.load(std::memory_order_relaxed)) {
    absl::MutexLock lock(&state->sel->mu);
    return internal::DecideLocked(state);
  }
  if (register_waiter) internal::RingAppend(&waiters_, state);
  return false;
}

void PermanentEvent::Unregister(internal::CaseState* state) {
  absl::base_internal::SpinLockHolder hold(&lock_);
  // After a notification the ring belongs to Notify, which empties it under the same lock, so
  // nothing is left to unlink.
  if (!notified_.load(std::memory_order_relaxed)) internal::RingRemove(&waiters_, state);
}

Case NonSelectableCase() {
  // Allocated once and not deleted, so cases made from it stay valid even during static
  // destruction.
  static auto* never = new internal::NonSelectable;
  return Case{never, nullptr, 0};
}

Case AlwaysSelectableCase() {
  static auto* always = new internal::AlwaysSelectable;
  return Case{always, nullptr, 0};
}

}  // namespace thread
