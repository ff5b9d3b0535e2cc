/*
 * Keeps the rings of select cases waiting on a channel and decides which of them may complete.
 * Channel state is guarded by mu_, taken before any selector's lock; two selectors are locked in
 * address order. A selector whose `picked` is -1 is still undecided, and that is checked under its
 * lock, so a select waiting on several channels completes just one case. The typed read and write
 * paths find a partner here, move the value while the locks are held, then release both sides.
 */
#include "thread/fiber/channel.h"

#include <functional>

#include "base/context/context.h"

namespace thread {
namespace internal {

ChannelWaiterState::ChannelWaiterState(size_t capacity) : capacity_(capacity) {
  // The buffer is allocated with capacity_ + 1 slots, which would wrap to 0 at the largest size_t.
  CHECK(capacity_ < std::numeric_limits<size_t>::max());
}

bool StartTransfer(CaseState* a, CaseState* b) {
  // One select can't trade with itself, and locking its mutex twice would deadlock.
  if (a->sel == b->sel) return false;
  Selector* first = a->sel < b->sel ? a->sel : b->sel;
  Selector* second = a->sel < b->sel ? b->sel : a->sel;
  first->mu.Lock();
  second->mu.Lock();
  if (a->sel->picked == -1 && b->sel->picked == -1) return true;
  second->mu.Unlock();
  first->mu.Unlock();
  return false;
}

void Notify(CaseState** ring_head, CaseState* state) {
  CHECK(state->sel->picked == -1) << "Double-notifying selector";
  // The state may never have joined the ring, as a case that completes at once also comes through
  // here.
  RingRemove(ring_head, state);
  DecideLocked(state);
}

namespace {

// The first waiter of `ring` that can trade with `state`, both selectors
// locked; `state_reads` tells which side `state` is.
bool FindMatch(CaseState* ring, CaseState* state, bool state_reads, CaseState** match) {
  // The ring is circular, so the walk ends on returning to its start. Decided selects and cases of
  // the same select are passed over, not removed.
  CaseState* other = ring;
  if (other == nullptr) return false;
  do {
    if (state_reads ? StartTransfer(state, other) : StartTransfer(other, state)) {
      *match = other;
      return true;
    }
    other = other->next;
  } while (other != ring);
  return false;
}

}  // namespace

bool ChannelWaiterState::GetMatchingReader(CaseState* writer, CaseState** reader) {
  return FindMatch(waiting_readers_, writer, false, reader);
}

bool ChannelWaiterState::GetMatchingWriter(CaseState* reader, CaseState** writer) {
  return FindMatch(waiting_writers_, reader, true, writer);
}

// No same-select test is needed: the buffered read decides and unlocks its own select first, so a
// write case of that select is skipped as already decided.
bool ChannelWaiterState::GetWaitingWriter(CaseState** writer) {
  CaseState* w = waiting_writers_;
  if (w == nullptr) return false;
  do {
    w->sel->mu.Lock();
    if (w->sel->picked == -1) {
      *writer = w;
      return true;
    }
    w->sel->mu.Unlock();
    w = w->next;
  } while (w != waiting_writers_);
  return false;
}

void ChannelWaiterState::UnlockAndReleaseReader(CaseState* state) {
  Notify(&waiting_readers_, state);
  // Unlocking comes last, since the waiting select may go on as soon as it can see the decision.
  state->sel->mu.Unlock();
}

void ChannelWaiterState::UnlockAndReleaseWriter(CaseState* state) {
  Notify(&waiting_writers_, state);
  state->sel->mu.Unlock();
}

void ChannelWaiterState::CloseAndReleaseReaders() {
  // Released readers leave the ring; decided ones stay until their select
  // unregisters them. Each step reads the link before a release can change it.
  size_t count = 0;
  if (CaseState* r = waiting_readers_) {
    do {
      ++count;
      r = r->next;
    } while (r != waiting_readers_);
  }
  CaseState* r = waiting_readers_;
  for (size_t i = 0; i < count; ++i) {
    CaseState* next = r->next;
    r->sel->mu.Lock();
    if (r->sel->picked == -1) {
      *reinterpret_cast<bool*>(r->c->extra) = false;
      Notify(&waiting_readers_, r);
    }
    r->sel->mu.Unlock();
    r = next;
  }
}

void ChannelWaiterState::Close() {
  // One hold of mu_ covers it all: a reader is either in the ring and woken here, or comes later
  // and sees closed_. Buffered values stay readable.
  absl::MutexLock lock(&mu_);
  CHECK(!closed_) << "Calling Close() on closed channel";
  CHECK(waiting_writers_ == nullptr) << "Calling Close() on channel with blocked writers";
  closed_ = true;
  CloseAndReleaseReaders();
}

void ChannelWaiterState::UnregisterReader(CaseState* state) {
  // Takes mu_ itself, so the caller must not hold it; absl::Mutex is not recursive.
  absl::MutexLock lock(&mu_);
  RingRemove(&waiting_readers_, state);
}

void ChannelWaiterState::UnregisterWriter(CaseState* state) {
  absl::MutexLock lock(&mu_);
  RingRemove(&waiting_writers_, state);
}

absl::Time CurrentDeadline() { return base::CurrentContext().deadline(); }

}  // namespace internal

// The channel types this system uses.
template class internal::ChannelState<int>;
template class internal::ChannelState<bool>;
template class internal::ChannelState<std::function<void()>>;

}  // namespace thread
