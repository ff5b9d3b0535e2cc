/*
 * Carries waits, wake-ups and blocking calls of threads to the scheduler tree and acts on the
 * answer. A post raises a schedulable's runnable_count and climbs through Wake(); when it reaches
 * a root-level slot, ScheduleNext() walks down from there to an executable. The caller then
 * resumes, swaps to or blocks for what came back. Thread-local state holds the attached
 * schedulable, the count that disables rescheduling, and the flags that defer work while the
 * thread is inside a scheduler. Semaphore posts and waits take this path for attached threads and
 * use the kernel waiter for others.
 */
#include "base/scheduling/downcalls.h"

#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "absl/base/const_init.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/internal/spinlock.h"
#include "absl/synchronization/internal/waiter.h"
#include "base/sync/fiber_name.h"
#include "base/sync/per_thread.h"

namespace base {
namespace scheduling {
namespace {

using absl::synchronization_internal::KernelTimeout;

// Scheduler flags of a thread.
constexpr uint32_t kInScheduleNext = 0x1;
constexpr uint32_t kDrainingDeferred = 0x2;
constexpr uint32_t kDeferredQueued = 0x4;
// Set when a nested call picked this thread's own schedulable, so that the outer
// FinishScheduling() returns it.
constexpr uint32_t kOwnPickedWhileDraining = 0x8;

// Counts far below zero while a thread is blocked in the operating system;
// a block and its wake-up net one post.
constexpr int32_t kSynchronizeBlockDelta = -0x7FFFFFFE;
// The net 1 pays back what ScheduleNext() takes when the blocked schedulable leaves its slot: a
// count of 0 goes to -2147483646, then to -2147483647, and the wake-up brings it back to 0, which
// is runnable.
constexpr int32_t kSynchronizeWakeupDelta = 0x7FFFFFFF;
// The halfway mark leaves room for about a billion posts during a block while the count is still
// recognised as blocked.
constexpr int32_t kSynchronizeBlockMinCount = -0x40000000;

// The scheduling state of one thread. Plain thread-local storage: it is
// reachable from anywhere on the thread without allocating.
struct ThreadState {
  std::atomic<Schedulable*> current;
  std::atomic<bool> lock;  // guards writes of `current`, and posts through it
  int disable_count;
  int pbr_depth;
  uint32_t flags;
  int static_guard_depth;
  absl::base_internal::ThreadIdentity* registered_identity;  // in the table below

  // The inner loop only reads, so waiting threads do not keep pulling the cache line away from the
  // holder.
  void Lock() {
    while (lock.exchange(true, std::memory_order_acquire)) {
      while (lock.load(std::memory_order_relaxed)) {
      }
    }
  }
  void Unlock() { lock.store(false, std::memory_order_release); }
};

thread_local constinit ThreadState state = {};

// Whether the thread has scheduling state: it lives with the
// synchronisation library's identity of the thread.
bool HasState() { return absl::base_internal::CurrentThreadIdentityIfPresent() != nullptr; }

// The states of threads that were ever attached, by identity, so that a
// semaphore post to a thread can find its schedulable.
ABSL_CONST_INIT absl::base_internal::SpinLock states_lock(
    absl::kConstInit, absl::base_internal::SCHEDULE_KERNEL_ONLY);
std::vector<ThreadState*>* attached_states ABSL_GUARDED_BY(states_lock) = nullptr;
std::atomic<int> attached_state_key{0};

// Finds the entry by address. Left in the table, it would have FindState() follow a pointer into
// the storage of a finished thread.
void ForgetState(void* thread_state) {
  absl::base_internal::SpinLockHolder holder(&states_lock);
  auto& states = *attached_states;
  for (auto it = states.begin(); it != states.end(); ++it) {
    if (*it == thread_state) {
      states.erase(it);
      break;
    }
  }
}

// Registers the thread once; later attaches return at the first test. A thread without an identity
// stays unregistered and tries again at its next attach.
void RememberState() {
  if (state.registered_identity != nullptr) return;
  state.registered_identity = absl::base_internal::CurrentThreadIdentityIfPresent();
  if (state.registered_identity == nullptr) return;
  {
    absl::base_internal::SpinLockHolder holder(&states_lock);
    if (attached_states == nullptr) attached_states = new std::vector<ThreadState*>;
    attached_states->push_back(&state);
  }
  *PerThread::Slot(&attached_state_key, ForgetState) = &state;
}

// The result may be used only while states_lock is held, because ForgetState() removes entries
// under the same lock.
ThreadState* FindState(absl::base_internal::ThreadIdentity* identity)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(states_lock) {
  if (attached_states == nullptr) return nullptr;
  for (ThreadState* s : *attached_states) {
    if (s->registered_identity == identity) return s;
  }
  return nullptr;
}

void DisableRescheduling() { ++state.disable_count; }
void EnableRescheduling() { --state.disable_count; }

struct SchedulingGuard {
  // Disables rescheduling on a thread with scheduling state; false on one
  // without.
  static bool DisableRescheduling() {
    if (!HasState()) return false;
    ++state.disable_count;
    return true;
  }
};

// Functions to run once the thread has left the scheduler, last first.
std::atomic<int> deferred_key{0};

void DeleteDeferred(void* list) {
  delete static_cast<std::vector<std::pair<void (*)(void*), void*>>*>(list);
}

std::vector<std::pair<void (*)(void*), void*>>& DeferredFunctions() {
  void** slot = PerThread::Slot(&deferred_key, DeleteDeferred);
  if (*slot == nullptr) *slot = new std::vector<std::pair<void (*)(void*), void*>>;
  return *static_cast<std::vector<std::pair<void (*)(void*), void*>>*>(*slot);
}

// 0: no donation region; 1: a region without candidate; else the candidate.
std::atomic<int> donation_key{0};

uintptr_t& DonationCandidate() {
  return *reinterpret_cast<uintptr_t*>(PerThread::Slot(&donation_key, nullptr));
}

void Resume(Schedulable* s) { DomainOf(s)->ResumeAdditionalSchedulable(s); }

// The end of ScheduleNext, also of a post that scheduled nothing itself.
Schedulable* FinishScheduling(Schedulable* result) {
  if (state.flags == kInScheduleNext) {
    state.flags = 0;
    return result;
  }
  if (state.flags & kDrainingDeferred) {
    // A nested call while deferred functions run.
    if (result != nullptr && result == state.current.load(std::memory_order_relaxed)) {
      // The thread is busy here and cannot be resumed from elsewhere, so its own schedulable is
      // left for the outer call. Any other result goes back to the nested caller, which has to
      // place it.
      state.flags |= kOwnPickedWhileDraining;
      return nullptr;
    }
    return result;
  }
  if (!(state.flags & kDeferredQueued)) {
    state.flags &= ~kInScheduleNext;
    return result;
  }
  state.flags |= kDrainingDeferred;
  auto& deferred = DeferredFunctions();
  // kInScheduleNext stays set during the loop, so a function that defers another adds to this same
  // list. The entry is copied and popped before the call because the list can change under it.
  while (!deferred.empty()) {
    const auto [function, arg] = deferred.back();
    deferred.pop_back();
    function(arg);
  }
  if (state.flags & kOwnPickedWhileDraining) {
    // The thread can go on with only one schedulable: it keeps its own, and the earlier pick goes
    // to another thread.
    if (result != nullptr) Resume(result);
    result = state.current.load(std::memory_order_relaxed);
  }
  state.flags &= ~(kInScheduleNext | kDrainingDeferred | kDeferredQueued | kOwnPickedWhileDraining);
  return result;
}

// Potentially blocking regions entered from guards and conditional scopes.
void EnterRegion() {
  Schedulable* current = state.current.load(std::memory_order_relaxed);
  if (current == nullptr) return;
  // Only the outermost region acts. Without a schedulable the depth is not raised, and
  // LeaveRegion() then stops at its zero test.
  if (state.pbr_depth++ != 0) return;
  if (state.disable_count == 0) {
    DomainOf(current)->DomainStartPotentiallyBlockingRegion(current);
  } else {
    ++state.disable_count;
  }
}

void LeaveRegion() {
  if (state.pbr_depth == 0) return;
  if (--state.pbr_depth != 0) return;
  // The count tells which branch EnterRegion() took. From 0, the domain's start call raised it to
  // 1, so the domain must be told of the end. From 1, EnterRegion() itself raised it to 2, and
  // only that step is undone. Code inside a region must therefore leave disable_count balanced.
  if (state.disable_count < 2) {
    // Scheduling may overwrite the errno of the blocking call that the region wraps.
    const int saved_errno = errno;
    Schedulable* current = state.current.load(std::memory_order_relaxed);
    DomainOf(current)->DomainFinishPotentiallyBlockingRegion(current);
    errno = saved_errno;
  } else {
    --state.disable_count;
  }
}

}  // namespace

void Domain::SetCurrentThreadSchedulable(Schedulable* s) {
  // Registration comes before the store, so that a poster can find a thread with an identity as
  // soon as `current` is set.
  if (s != nullptr) RememberState();
  // Waits for a semaphore post that is still using the old `current`.
  state.Lock();
  state.current.store(s, std::memory_order_release);
  state.Unlock();
}

void Domain::DomainStartPotentiallyBlockingRegion(Schedulable* current) {
  // The count stays raised when this returns; DomainFinishPotentiallyBlockingRegion() lowers it.
  ABSL_RAW_CHECK(SchedulingGuard::DisableRescheduling(),
                 "Unexpected DomainStartPBR call: no thread identity.");
  // This thread is about to block, so another one has to run whatever took over the slot.
  if (Schedulable* successor = Downcalls::DomainObservedBlocking(current)) Resume(successor);
}

void Domain::DomainFinishPotentiallyBlockingRegion(Schedulable* current) {
  Schedulable* next = Downcalls::DomainObservedWakeup(current);
  // Null means that no slot was free, so the thread waits until it is given one. A different
  // schedulable means that the slot went to that one, and this thread hands over to it. If
  // `current` itself was picked, it simply goes on.
  if (next == nullptr) {
    BlockCurrent(current, KernelTimeout::Never());
  } else if (next != current) {
    SwapCurrent(current, next, KernelTimeout::Never());
  }
  EnableRescheduling();
}

void Downcalls::Post(Schedulable* s) {
  DisableRescheduling();
  Schedulable* elsewhere = HierarchicalPostAndSchedule(s, 1);
  EnableRescheduling();
  // The calling thread keeps running its own schedulable, so whatever the post put into a slot
  // needs another thread.
  if (elsewhere != nullptr) Resume(elsewhere);
}

Schedulable* Downcalls::HierarchicalPostAndSchedule(Schedulable* s, int delta) {
  state.flags |= kInScheduleNext;
  while (true) {
    const int32_t old = s->runnable_count.fetch_add(delta, std::memory_order_acq_rel);
    // Only the step from below zero to zero or more makes `s` runnable. A count of -1 with delta 1
    // reaches 0 and goes on; a count of 0 just records the post; a blocked -2147483647 stays
    // negative until its wake-up.
    if (old >= 0 || static_cast<int64_t>(old) + delta < 0) break;
    // `s` became runnable.
    if (s->scheduler == nullptr) return ScheduleNext(s, false);
    Schedulable* parent_slot = s->scheduler->Wake(s);
    if (parent_slot == nullptr) break;
    s = parent_slot;
    // The caller's delta belongs to the first level only; a parent slot gets an ordinary post.
    delta = 1;
  }
  // Even with nothing picked, this has to clear kInScheduleNext and run what Wake() may have
  // deferred.
  return FinishScheduling(nullptr);
}

Schedulable* Downcalls::DomainObservedBlocking(Schedulable* s) {
  DisableRescheduling();
  s->runnable_count.fetch_add(kSynchronizeBlockDelta, std::memory_order_acq_rel);
  // With the count this low, `s` is not requeued, and posts that arrive meanwhile are kept without
  // making it runnable.
  Schedulable* next = ScheduleNext(s, false);
  EnableRescheduling();
  return next;
}

Schedulable* Downcalls::DomainObservedWakeup(Schedulable* woken) {
  DisableRescheduling();
  ABSL_RAW_CHECK(woken->runnable_count.load(std::memory_order_relaxed) < kSynchronizeBlockMinCount,
                 "unmatched DomainObservedWakeup()");
  Schedulable* next = HierarchicalPostAndSchedule(woken, kSynchronizeWakeupDelta);
  EnableRescheduling();
  return next;
}

Schedulable* Downcalls::DomainObservedTimeout(Schedulable* s) {
  DisableRescheduling();
  // The wait took 1 from the count and the timeout gives it back: -1 becomes 0, and the
  // schedulable competes for a slot again.
  Schedulable* next = HierarchicalPostAndSchedule(s, 1);
  EnableRescheduling();
  return next;
}

// Takes `s` out of its slot and climbs, asking each scheduler through StopRunning() whether the
// slot stays in use. Returns the slot where the climb ended, at the top or at a scheduler no
// deeper than `depth`, or null when the topmost slot fell idle.
Slot Downcalls::HierarchicalStopRunning(Schedulable* s, bool keep_runnable, int depth) {
  Schedulable* slot = s->managing_slot.get();
  s->managing_slot = Slot::NullSlot();
  bool requeue = keep_runnable;
  // With one post in hand, 1 drops to 0 and `s` is requeued; without one, 0 drops to -1 and it is
  // not.
  if (!keep_runnable) requeue = s->runnable_count.fetch_sub(1, std::memory_order_acq_rel) > 0;
  Schedulable* stopping = s;
  while (slot != nullptr) {
    Schedulable* parent = slot->managing_slot.get();
    slot->managing_slot = Slot::NullSlot();
    // Taken as if the slot stopped too, and given back below when its scheduler still has a use
    // for it.
    slot->runnable_count.fetch_sub(1, std::memory_order_acq_rel);
    const bool in_use = slot->managed_scheduler->StopRunning(Slot(slot), stopping, requeue);
    if (!in_use) {
      if (parent == nullptr) return Slot::NullSlot();
      stopping = slot;
      slot = parent;
      requeue = false;
      continue;
    }
    slot->runnable_count.fetch_add(1, std::memory_order_acq_rel);
    if (parent == nullptr || slot->managed_scheduler->depth() <= depth) {
      slot->managing_slot = Slot(parent);
      return Slot(slot);
    }
    stopping = slot;
    slot = parent;
    requeue = true;
  }
  return Slot::NullSlot();
}

Schedulable* Downcalls::ScheduleNext(Schedulable* s, bool keep_runnable) {
  state.flags |= kInScheduleNext;
  Schedulable* slot;
  Schedulable* previous;
  // A managing slot comes here to be filled; an executable comes to leave the slot it runs in.
  if (s->type == Schedulable::kManagingSlot) {
    slot = s;
    previous = nullptr;
  } else {
    slot = s->managing_slot.get();
    previous = s;
  }
  if (slot == nullptr) return FinishScheduling(nullptr);

  Domain* domain = slot->managed_scheduler->domain();
  // The token is used up even when the slot already runs the root scheduler, since the pick below
  // then starts from the root anyway.
  if (domain->TakeRootScheduleToken() && slot->managed_scheduler != domain->root_scheduler()) {
    // Give up the slots up to the root, then pick again from there.
    const Slot stopped =
        HierarchicalStopRunning(previous != nullptr ? previous : slot, keep_runnable, 0);
    Schedulable* r = stopped.get();
    if (r == nullptr) return FinishScheduling(nullptr);
    if (r->managing_slot.get() != nullptr) {
      // The slot still has a parent, so it is handed to the parent's scheduler as something that
      // stopped but remains runnable.
      previous = r;
      slot = r->managing_slot.get();
      keep_runnable = true;
      r->managing_slot = Slot::NullSlot();
    } else {
      slot = r;
      previous = nullptr;
      keep_runnable = false;
    }
  } else if (previous != nullptr) {
    previous->managing_slot = Slot::NullSlot();
  }

  Schedulable* result = nullptr;
  while (true) {
    Scheduler* scheduler = slot->managed_scheduler;
    // A previous schedulable not already known to stay runnable pays 1 here. Posts left over from
    // its run make the old value positive and get it requeued.
    if (previous != nullptr && !keep_runnable) {
      keep_runnable = previous->runnable_count.fetch_sub(1, std::memory_order_acq_rel) > 0;
    }
    Schedulable* next = scheduler->ScheduleManaged(Slot(slot), previous, keep_runnable);
    // The caller's answer held for the first schedulable only; one met while climbing is judged by
    // its own count.
    keep_runnable = false;
    if (next != nullptr) {
      next->managing_slot = Slot(slot);
      if (next->type == Schedulable::kExecutable) {
        result = next;
        break;
      }
      // A slot of a child scheduler: fill it.
      slot = next;
      previous = nullptr;
      continue;
    }
    if (slot->scheduler != nullptr) {
      // Nothing for this slot: climb to the slot that runs its scheduler.
      previous = slot;
      slot = slot->managing_slot.get();
      previous->managing_slot = Slot::NullSlot();
      if (slot == nullptr) break;
      continue;
    }
    // A root-level slot runs again while it has posts left.
    if (slot->runnable_count.fetch_sub(1, std::memory_order_acq_rel) >= 1) {
      previous = nullptr;
      continue;
    }
    break;
  }
  return FinishScheduling(result);
}

void Downcalls::RunWhenSchedulingAllowed(void (*f)(void*), void* arg) {
  // Inside a scheduler the function waits for FinishScheduling(); run now, it could delete the
  // very scheduler whose method is on the stack.
  if (state.flags & kInScheduleNext) {
    DeferredFunctions().emplace_back(f, arg);
    state.flags |= kDeferredQueued;
    return;
  }
  DisableRescheduling();
  f(arg);
  EnableRescheduling();
}

bool Downcalls::UserSchedule(bool keep_runnable, KernelTimeout timeout) {
  // A pending donation target has not been posted yet. If this thread went to sleep still holding
  // it, nothing would make it runnable.
  DomainThreadDonator::AbortPendingDonations();
  DisableRescheduling();
  Schedulable* const prev = state.current.load(std::memory_order_relaxed);
  ABSL_RAW_CHECK(prev != nullptr, "Attempt to reschedule without a schedulable.");
  ABSL_RAW_CHECK(prev->managing_slot != Slot::NullSlot(),
                 "Attempt to reschedule without a slot (inside PBR?).");
  Schedulable* const current = prev;
  Domain* domain = DomainOf(current);
  domain->EnteringScheduler(current);
  // When a post came before the wait, the count is still positive here, so `current` is requeued
  // and may be picked again at once, without blocking.
  Schedulable* next = ScheduleNext(current, keep_runnable);
  bool result;
  if (next == nullptr) {
    result = domain->BlockCurrent(current, timeout);
  } else if (next == current) {
    result = true;
  } else {
    result = domain->SwapCurrent(current, next, timeout);
  }
  EnableRescheduling();
  return result;
}

void DomainThreadDonator::StartRegion() {
  uintptr_t& candidate = DonationCandidate();
  // Regions do not nest: a thread must finish one before it starts the next.
  ABSL_RAW_CHECK(candidate == 0, "donation_candidate.get() == nullptr");
  candidate = 1;
}

bool DomainThreadDonator::ConsiderDonatingTo(Schedulable* target) {
  uintptr_t& candidate = DonationCandidate();
  Schedulable* current = state.current.load(std::memory_order_relaxed);
  // A region takes one candidate, from the caller's own domain. On false nothing is remembered,
  // and the caller still has to post the target.
  if (candidate != 1 || current == nullptr || DomainOf(current) != DomainOf(target)) return false;
  candidate = reinterpret_cast<uintptr_t>(target);
  return true;
}

bool DomainThreadDonator::HaveCandidate() {
  void** slot = PerThread::PeekSlot(&donation_key);
  return slot != nullptr && reinterpret_cast<uintptr_t>(*slot) > 1;
}

void DomainThreadDonator::FinishRegion() {
  uintptr_t& candidate = DonationCandidate();
  // The region is closed before the donation, because the target may run on this thread and start
  // a region of its own.
  const uintptr_t value = std::exchange(candidate, 0);
  if (value > 1) AttemptDonation(reinterpret_cast<Schedulable*>(value));
}

void DomainThreadDonator::AbortPendingDonations() {
  void** slot = PerThread::PeekSlot(&donation_key);
  if (slot == nullptr) return;
  uintptr_t& candidate = *reinterpret_cast<uintptr_t*>(slot);
  if (candidate <= 1) return;
  auto* target = reinterpret_cast<Schedulable*>(candidate);
  // Back to 1 and not 0: the region stays open and can take another candidate.
  candidate = 1;
  Downcalls::Post(target);
}

// Posts `target`, gives up the current slot as if the thread blocked, and runs the target here if
// it got a slot and the domain agrees. Needs an attached thread, which ConsiderDonatingTo() has
// checked. `collected` holds schedulables that have a slot but no thread yet.
bool DomainThreadDonator::AttemptDonation(Schedulable* target) {
  DisableRescheduling();
  Schedulable* const current = state.current.load(std::memory_order_relaxed);
  Schedulable* const posted = Downcalls::HierarchicalPostAndSchedule(target, 1);
  Schedulable* const successor = Downcalls::DomainObservedBlocking(current);
  std::vector<Schedulable*> collected;
  if (successor == target) {
    collected.push_back(target);
    if (posted != nullptr) collected.push_back(posted);
  } else {
    if (posted != nullptr) collected.push_back(posted);
    if (successor != nullptr) collected.push_back(successor);
  }

  bool donated = false;
  if (posted == target || successor == target) {
    DomainFunctor functor;
    if (DomainOf(target)->DonateHostingThread(current, target, &functor)) {
      donated = true;
      // Two slots may have been filled; this thread can run only the target, so the other one goes
      // elsewhere.
      if (posted != nullptr && successor != nullptr) Resume(posted == target ? successor : posted);
      Domain::SetCurrentThreadSchedulable(target);
      const absl::string_view fiber_name = base::InternalGetCurrentFiberName();
      // The target runs with rescheduling as the caller had it, so it can wait and block like any
      // other.
      EnableRescheduling();
      functor.Run();
      DisableRescheduling();
      base::InternalSetCurrentFiberName(fiber_name);
      Domain::SetCurrentThreadSchedulable(current);
      // The target is finished: its slot passes on before it is deleted, while its scheduler can
      // still be reached through it.
      Schedulable* after = Downcalls::DomainObservedBlocking(target);
      DeleteSchedulable(target);
      // The earlier entries are settled, since the target has run and the other was resumed;
      // resuming them again would run them twice.
      collected.clear();
      if (after != nullptr) collected.push_back(after);
    }
  }

  if (Schedulable* woken = Downcalls::DomainObservedWakeup(current)) collected.push_back(woken);
  // All but the last go to other threads. This thread deals with the last itself: it goes on if
  // that is `current`, and otherwise swaps to it.
  for (size_t i = 0; i + 1 < collected.size(); ++i) Resume(collected[i]);
  Domain* domain = DomainOf(current);
  if (collected.empty()) {
    domain->BlockCurrent(current, KernelTimeout::Never());
  } else if (collected.back() != current) {
    domain->SwapCurrent(current, collected.back(), KernelTimeout::Never());
  }
  EnableRescheduling();
  return donated;
}

ConditionalPotentiallyBlockingRegion::ConditionalPotentiallyBlockingRegion(bool condition)
    : entered_(condition) {
  if (entered_) EnterRegion();
}

ConditionalPotentiallyBlockingRegion::~ConditionalPotentiallyBlockingRegion() {
  if (entered_) LeaveRegion();
}

ThreadBinding CurrentThreadBinding() {
  return {state.current.load(std::memory_order_acquire), state.disable_count};
}

namespace internal {

int CurrentStaticGuardDepth() { return state.static_guard_depth; }

}  // namespace internal
}  // namespace scheduling
}  // namespace base

extern "C" void __ostrand_cxa_guard_acquire_begin() {
  // The depth stays raised until __ostrand_cxa_guard_release_end(), while the blocking region
  // covers only the acquire step.
  ++base::scheduling::state.static_guard_depth;
  base::scheduling::EnterRegion();
}

extern "C" void __ostrand_cxa_guard_acquire_end() { base::scheduling::LeaveRegion(); }

extern "C" void __ostrand_cxa_guard_release_end() { --base::scheduling::state.static_guard_depth; }

extern "C" int __ostrand_disable_rescheduling() {
  if (!base::scheduling::HasState()) return 0;
  ++base::scheduling::state.disable_count;
  // The caller passes this answer to __ostrand_enable_rescheduling(), so a thread that gains an
  // identity in between does not lower a count it never raised.
  return 1;
}

extern "C" void __ostrand_enable_rescheduling(int disabled) {
  if (disabled) --base::scheduling::state.disable_count;
}

void TOLVAx_AbslInternalSleepFor(absl::Duration duration) {
  absl::base_internal::ThreadIdentity* identity =
      absl::base_internal::CurrentThreadIdentityIfPresent();
  std::atomic<int>* blocked = identity != nullptr ? identity->blocked_count_ptr : nullptr;
  if (blocked != nullptr) blocked->fetch_add(1, std::memory_order_relaxed);
  // Decided once, before the loop uses up `duration`, so that entering and leaving match. Shorter
  // sleeps keep their slot.
  const bool potentially_blocking = duration >= absl::Microseconds(5);
  if (potentially_blocking) base::scheduling::EnterRegion();
  // Caps one step to what a 64-bit seconds field holds. An infinite duration stays infinite after
  // the subtraction, so the loop does not end.
  const absl::Duration max_sleep = absl::Seconds(std::numeric_limits<int64_t>::max());
  while (duration > absl::ZeroDuration()) {
    const absl::Duration to_sleep = std::min(duration, max_sleep);
    timespec sleep_time = absl::ToTimespec(to_sleep);
    // nanosleep() writes the remaining time back, so a sleep cut short by a signal continues and
    // does not start over.
    while (nanosleep(&sleep_time, &sleep_time) != 0 && errno == EINTR) {
    }
    duration -= to_sleep;
  }
  if (potentially_blocking) base::scheduling::LeaveRegion();
  if (blocked != nullptr) blocked->fetch_sub(1, std::memory_order_relaxed);
}

void TOLVAx_AbslInternalPerThreadSemInit(absl::base_internal::ThreadIdentity* identity) {
  // Built in place, in the storage the identity provides, without allocating.
  new (absl::synchronization_internal::Waiter::GetWaiter(identity))
      absl::synchronization_internal::Waiter();
}

void TOLVAx_AbslInternalPerThreadSemPoke(absl::base_internal::ThreadIdentity* identity) {
  absl::synchronization_internal::Waiter::GetWaiter(identity)->Poke();
}

void TOLVAx_AbslInternalPerThreadSemPost(absl::base_internal::ThreadIdentity* identity) {
  {
    // Held across the post, so the thread's state cannot leave the table meanwhile. An attached
    // thread waits in its scheduler and not on its Waiter, so the post must go to the schedulable.
    absl::base_internal::SpinLockHolder holder(&base::scheduling::states_lock);
    if (base::scheduling::ThreadState* target = base::scheduling::FindState(identity)) {
      target->Lock();
      base::scheduling::Schedulable* s = target->current.load(std::memory_order_acquire);
      if (s != nullptr) {
        base::scheduling::Downcalls::Post(s);
        target->Unlock();
        return;
      }
      target->Unlock();
    }
  }
  absl::synchronization_internal::Waiter::GetWaiter(identity)->Post();
}

bool TOLVAx_AbslInternalPerThreadSemWait(absl::synchronization_internal::KernelTimeout timeout) {
  absl::base_internal::ThreadIdentity* identity =
      absl::synchronization_internal::GetOrCreateCurrentThreadIdentity();
  const int ticker = identity->ticker.load(std::memory_order_relaxed);
  // Zero stands for "not waiting", as stored at the end, so a ticker of 0 is recorded as 1.
  identity->wait_start.store(ticker != 0 ? ticker : 1, std::memory_order_relaxed);
  identity->is_idle.store(false, std::memory_order_relaxed);
  if (identity->blocked_count_ptr != nullptr) {
    identity->blocked_count_ptr->fetch_add(1, std::memory_order_relaxed);
  }
  // The choice mirrors the one in the semaphore post: an attached thread gives up its slot and is
  // woken through its schedulable, any other sleeps on its Waiter.
  const bool woken =
      base::scheduling::state.current.load(std::memory_order_relaxed) != nullptr
          ? base::scheduling::Downcalls::UserSchedule(false, timeout)
          : absl::synchronization_internal::Waiter::GetWaiter(identity)->Wait(timeout);
  if (identity->blocked_count_ptr != nullptr) {
    identity->blocked_count_ptr->fetch_sub(1, std::memory_order_relaxed);
  }
  identity->is_idle.store(false, std::memory_order_relaxed);
  identity->wait_start.store(0, std::memory_order_relaxed);
  return woken;
}
