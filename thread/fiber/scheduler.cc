/*
 * Implements schedulers that decide which runnable item a slot runs next: one by list order, the
 * other by the order in which items first arrived. Wake queues an item and may return a free slot
 * to start; ScheduleManaged gives a slot its next item, or null once the slot has been put back.
 * SlotAccount does the counting for both, and queue and counts change together under lock_.
 */
#include "thread/fiber/scheduler.h"

#include <utility>

#include "absl/base/internal/raw_logging.h"

namespace thread {

using base::scheduling::Schedulable;
using base::scheduling::Scheduler;
using base::scheduling::Slot;

namespace {

// The list link lives inside the item, so queuing allocates nothing, but an item can be in one
// such list at a time.
Schedulable*& QueueNext(Schedulable* s) {
  return *reinterpret_cast<Schedulable**>(&s->queue_link[0]);
}

}  // namespace

namespace internal {

void SlotAccount::Fill(Scheduler* scheduler) {
  for (int i = 0; i < scheduler->num_slots(); ++i) {
    free_slots_.push_back(scheduler->NewManagingSlot());
  }
}

// Reaches free slots alone, so a slot still active at this point would not be deleted.
void SlotAccount::DeleteFree(Scheduler* scheduler) {
  for (Slot slot : free_slots_) scheduler->DeleteManagingSlot(slot);
  free_slots_.clear();
}

// Needs a free slot; callers check active_slots_ against num_slots first.
Schedulable* SlotAccount::TakeFree() {
  ++active_slots_;
  Slot slot = free_slots_.back();
  free_slots_.pop_back();
  return slot.get();
}

// runnable_ counts queued and running items alike. A slot is started whenever one is free, even if
// a running slot might soon get to the item.
Schedulable* SlotAccount::Woken(int num_slots) {
  ++runnable_;
  return active_slots_ < num_slots ? TakeFree() : nullptr;
}

Schedulable* SlotAccount::Admitted(int num_slots) {
  const int old = runnable_++;
  // Stricter than Woken: with 1 item runnable before and 2 slots active, no slot is started, as an
  // active one is spare.
  return active_slots_ < num_slots && old >= active_slots_ ? TakeFree() : nullptr;
}

bool SlotAccount::Stopped(Slot slot) {
  const int old = runnable_--;
  // True lets the slot go on to another item. With 3 runnable and 2 active slots the first stop
  // keeps its slot; the next finds 2 and 2 and frees it.
  if (old > active_slots_) return true;
  free_slots_.push_back(slot);
  --active_slots_;
  return false;
}

}  // namespace internal

OrderedScheduler::OrderedScheduler(Ordering ordering, base::scheduling::Domain* domain)
    : Scheduler(domain), ordering_(ordering) {
  slots_.Fill(this);
}

OrderedScheduler::OrderedScheduler(Ordering ordering, Scheduler* parent, int slots)
    : Scheduler(parent, slots), ordering_(ordering) {
  slots_.Fill(this);
}

OrderedScheduler::~OrderedScheduler() { slots_.DeleteFree(this); }

void OrderedScheduler::PushHead(Schedulable* s) {
  QueueNext(s) = head_;
  head_ = s;
  if (tail_ == nullptr) tail_ = s;
}

void OrderedScheduler::PushTail(Schedulable* s) {
  QueueNext(s) = nullptr;
  if (tail_ == nullptr) {
    head_ = tail_ = s;
  } else {
    QueueNext(tail_) = s;
    tail_ = s;
  }
}

Schedulable* OrderedScheduler::PopHead() {
  Schedulable* s = head_;
  if (s == nullptr) return nullptr;
  head_ = QueueNext(s);
  // A stale tail would make the next PushTail append to an item no longer in the list.
  if (head_ == nullptr) tail_ = nullptr;
  QueueNext(s) = nullptr;
  return s;
}

Schedulable* OrderedScheduler::Wake(Schedulable* s) {
  return lock_.Execute([&]() -> Schedulable* {
    if (ordering_ == LIFO) {
      PushHead(s);
    } else {
      PushTail(s);
    }
    return slots_.Woken(num_slots());
  });
}

Schedulable* OrderedScheduler::ScheduleManaged(Slot slot, Schedulable* s, bool requeue) {
  return lock_.Execute([&]() -> Schedulable* {
    if (s != nullptr && requeue) {
      // With nothing else queued the item simply keeps its slot. In the requeue paths the counts
      // stay as they are, because the item is still runnable and the slot still active.
      if (head_ == nullptr) return s;
      Schedulable* next = PopHead();
      // Behind everything queued, in both orderings.
      PushTail(s);
      return next;
    }
    // A null item means the slot has nothing to account for, so it goes straight to the queue.
    if (s != nullptr && !slots_.Stopped(slot)) return nullptr;
    return PopHead();
  });
}

bool OrderedScheduler::StopRunning(Slot slot, Schedulable* s, bool requeue) {
  return lock_.Execute([&]() -> bool {
    if (requeue) {
      // The tail is used for LIFO too, so an item that yields doesn't come straight back ahead of
      // the others.
      PushTail(s);
      return true;
    }
    return slots_.Stopped(slot);
  });
}

// A managed schedulable with its arrival bookkeeping.
struct ArrivalOrderScheduler::Entry : Schedulable {
  explicit Entry(int32_t type) : Schedulable(type) {}
  uint64_t arrival = 0;
  Entry* next_in_group = nullptr;
};

ArrivalOrderScheduler::ArrivalOrderScheduler(base::scheduling::Domain* domain,
                                             const ArrivalOrderSchedulerOptions& options)
    : Scheduler(domain),
      has_admission_limit_(options.admission_limit() != -1),
      admission_remaining_(options.admission_limit()) {
  slots_.Fill(this);
}

ArrivalOrderScheduler::ArrivalOrderScheduler(Scheduler* parent, int slots,
                                             const ArrivalOrderSchedulerOptions& options)
    : Scheduler(parent, slots),
      has_admission_limit_(options.admission_limit() != -1),
      admission_remaining_(options.admission_limit()) {
  slots_.Fill(this);
}

ArrivalOrderScheduler::~ArrivalOrderScheduler() {
  if (slots_.active_slots() != 0) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "active_slots_ == 0", "scheduler not idle");
  }
  // Held items are not counted as runnable, so the check on active slots would not notice them.
  ABSL_RAW_CHECK(held_.empty(), "remaining held elements");
  slots_.DeleteFree(this);
}

// The cast is valid just for items made by NewManagedSchedulable of this class; a held item yields
// 0.
uint64_t ArrivalOrderScheduler::ArrivalOf(const Schedulable* s) {
  return static_cast<const Entry*>(s)->arrival;
}

Schedulable* ArrivalOrderScheduler::NewManagedSchedulable(Schedulable::Type type) {
  // Balanced by the Unref in DeleteManagedSchedulable, so the scheduler outlives its items.
  Ref();
  auto* e = new Entry(type);
  e->scheduler = this;
  return e;
}

// Min-heap on arrival. Larger parents move down into the hole and the item is written once; on a
// tie it stays below.
void ArrivalOrderScheduler::HeapPush(Entry* e) {
  size_t i = heap_.size();
  heap_.push_back(e);
  while (i > 0) {
    const size_t parent = (i - 1) / 2;
    if (heap_[parent]->arrival <= e->arrival) break;
    heap_[i] = heap_[parent];
    i = parent;
  }
  heap_[i] = e;
}

ArrivalOrderScheduler::Entry* ArrivalOrderScheduler::HeapPop() {
  if (heap_.empty()) return nullptr;
  Entry* top = heap_[0];
  Entry* last = heap_.back();
  heap_.pop_back();
  if (heap_.empty()) return top;
  // The hole goes down to a leaf along the smaller child, then the last
  // element fills it and sifts up.
  size_t hole = 0;
  const size_t n = heap_.size();
  while (2 * hole + 1 < n) {
    size_t child = 2 * hole + 1;
    if (child + 1 < n && heap_[child + 1]->arrival < heap_[child]->arrival) ++child;
    heap_[hole] = heap_[child];
    hole = child;
  }
  // Popping from arrivals 1, 3, 2 moves 3 into the root, leaving the hole at index 1; the last
  // element, 2, then rises past 3 and the heap is 2, 3.
  while (hole > 0) {
    const size_t parent = (hole - 1) / 2;
    if (heap_[parent]->arrival <= last->arrival) break;
    heap_[hole] = heap_[parent];
    hole = parent;
  }
  heap_[hole] = last;
  return top;
}

Schedulable* ArrivalOrderScheduler::Wake(Schedulable* s) {
  return lock_.Execute([&]() -> Schedulable* {
    Entry* e = static_cast<Entry*>(s);
    // Numbers are given once and kept over later wakes, so an item that blocked returns ahead of
    // those that arrived after it.
    if (e->arrival == 0) {
      bool numbered = false;
      if (e->type == Schedulable::kManagingSlot) {
        Entry*& group = groups_[e->managed_scheduler];
        Entry* member = group;
        e->next_in_group = group;
        group = e;
        if (member != nullptr) {
          e->arrival = member->arrival;
          // Held with its group: admitted together.
          if (member->arrival == 0) return nullptr;
          numbered = true;
        }
      }
      if (!numbered) {
        if (admission_remaining_ == 0) {
          // For a group this holds its first slot alone; later ones wait in the group list, and
          // the whole group uses up one admission. With a limit of 2, a third arrival waits until
          // an admitted one is deleted, not merely blocked.
          held_.push_back(e);
          return nullptr;
        }
        if (admission_remaining_ > 0) --admission_remaining_;
        e->arrival = next_arrival_++;
      }
    }
    HeapPush(e);
    return slots_.Woken(num_slots());
  });
}

Schedulable* ArrivalOrderScheduler::ScheduleManaged(Slot slot, Schedulable* s, bool requeue) {
  return lock_.Execute([&]() -> Schedulable* {
    if (s != nullptr && requeue) {
      // Pushing before popping lets the item compete: with arrival 3 it keeps the slot against 5
      // but yields it to 2.
      HeapPush(static_cast<Entry*>(s));
      return HeapPop();
    }
    if (s != nullptr && !slots_.Stopped(slot)) return nullptr;
    return HeapPop();
  });
}

bool ArrivalOrderScheduler::StopRunning(Slot slot, Schedulable* s, bool requeue) {
  return lock_.Execute([&]() -> bool {
    if (requeue) {
      HeapPush(static_cast<Entry*>(s));
      return true;
    }
    return slots_.Stopped(slot);
  });
}

// Runs under lock_ when an item is deleted and passes its admission on. Slots to start are
// collected for the caller rather than started here.
void ArrivalOrderScheduler::Admit(Entry* deleted, std::vector<Slot>* to_start) {
  if (deleted->type == Schedulable::kManagingSlot) {
    auto it = groups_.find(deleted->managed_scheduler);
    if (it != groups_.end()) {
      Entry** link = &it->second;
      while (*link != nullptr && *link != deleted) link = &(*link)->next_in_group;
      if (*link == deleted) *link = deleted->next_in_group;
      // The admission belongs to the group, so it is released with the last member.
      if (it->second != nullptr) return;
      groups_.erase(it);
    }
  }
  // An item without a number never took an admission and has none to give back.
  if (!has_admission_limit_ || deleted->arrival == 0) return;
  if (held_.empty()) {
    ++admission_remaining_;
    return;
  }
  Entry* first = held_.front();
  held_.pop_front();
  // The freed admission goes straight to the longest-held item, so admission_remaining_ stays
  // unchanged. The number is drawn now, which places the item behind everything admitted while it
  // was held.
  const uint64_t arrival = next_arrival_++;
  Entry* member = first;
  if (first->type == Schedulable::kManagingSlot) member = groups_[first->managed_scheduler];
  for (; member != nullptr;
       member = first->type == Schedulable::kManagingSlot ? member->next_in_group : nullptr) {
    member->arrival = arrival;
    HeapPush(member);
    if (Schedulable* slot = slots_.Admitted(num_slots())) to_start->push_back(Slot(slot));
  }
}

void ArrivalOrderScheduler::DeleteManagedSchedulable(Schedulable* s) {
  Entry* e = static_cast<Entry*>(s);
  std::vector<Slot> to_start;
  lock_.Execute([&] { Admit(e, &to_start); });
  // Done after lock_ is released, and before the Unref below, which may drop the last reference;
  // nothing may touch the scheduler after that.
  for (Slot slot : to_start) ScheduleAdditionalSlot(slot);
  delete e;
  Unref();
}

Scheduler* NewRootFIFOScheduler(base::scheduling::Domain* domain) {
  return new OrderedScheduler(FIFO, domain);
}

Scheduler* NewChildFIFOScheduler(Scheduler* parent, int slots) {
  return new OrderedScheduler(FIFO, parent, slots);
}

Scheduler* NewChildLIFOScheduler(Scheduler* parent, int slots) {
  return new OrderedScheduler(LIFO, parent, slots);
}

// The options are read during construction alone, so changing them later has no effect on the
// scheduler.
Scheduler* NewRootArrivalOrderScheduler(base::scheduling::Domain* domain,
                                        const ArrivalOrderSchedulerOptions& options) {
  return new ArrivalOrderScheduler(domain, options);
}

Scheduler* NewChildArrivalOrderScheduler(Scheduler* parent, int slots,
                                         const ArrivalOrderSchedulerOptions& options) {
  return new ArrivalOrderScheduler(parent, slots, options);
}

}  // namespace thread
