// The fiber library's two scheduler policies. An OrderedScheduler is a
// first-in first-out or last-in first-out run queue (a domain's root is
// FIFO, each fiber tree gets a LIFO child); an ArrivalOrderScheduler runs
// work in order of first arrival and may limit how many schedulables it
// admits. All queue state of one scheduler changes under its CombinerLock.
//
//   base::scheduling::Scheduler* root = thread::NewRootFIFOScheduler(domain);
//   base::scheduling::Scheduler* tree = thread::NewChildLIFOScheduler(root, 1);
#ifndef TOLVA_THREAD_FIBER_SCHEDULER_H_
#define TOLVA_THREAD_FIBER_SCHEDULER_H_

#include <cstdint>
#include <deque>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/inlined_vector.h"
#include "base/scheduling/domain.h"
#include "thread/fiber/combiner_lock.h"

namespace thread {

enum Ordering : int32_t { FIFO = 0, LIFO = 1 };

namespace internal {

// A scheduler's slots: how many are handed out, how many schedulables want
// to run (queued or running), and the free ones. Used under the
// scheduler's lock.
class SlotAccount {
 public:
  void Fill(base::scheduling::Scheduler* scheduler);
  void DeleteFree(base::scheduling::Scheduler* scheduler);

  // One more wants to run: a free slot for the caller to start, when fewer
  // than `num_slots` are in use.
  base::scheduling::Schedulable* Woken(int num_slots);
  // Like Woken, but only when the slots in use were all busy before.
  base::scheduling::Schedulable* Admitted(int num_slots);
  // A schedulable in `slot` no longer wants to run: true when the slot
  // stays in use for another, else it is freed.
  bool Stopped(base::scheduling::Slot slot);

  int active_slots() const { return active_slots_; }

 private:
  base::scheduling::Schedulable* TakeFree();

  int active_slots_ = 0;
  int runnable_ = 0;
  absl::InlinedVector<base::scheduling::Slot, 1> free_slots_;
};

}  // namespace internal

class OrderedScheduler : public base::scheduling::Scheduler {
 public:
  OrderedScheduler(Ordering ordering, base::scheduling::Domain* domain);
  OrderedScheduler(Ordering ordering, base::scheduling::Scheduler* parent, int slots);
  ~OrderedScheduler() override;

  base::scheduling::Schedulable* Wake(base::scheduling::Schedulable* s) override;
  base::scheduling::Schedulable* ScheduleManaged(base::scheduling::Slot slot,
                                                 base::scheduling::Schedulable* s,
                                                 bool requeue) override;
  bool StopRunning(base::scheduling::Slot slot, base::scheduling::Schedulable* s,
                   bool requeue) override;

  Ordering ordering() const { return ordering_; }

 private:
  // Queue helpers; with lock_ held.
  void PushHead(base::scheduling::Schedulable* s);
  void PushTail(base::scheduling::Schedulable* s);
  base::scheduling::Schedulable* PopHead();

  internal::CombinerLock lock_;
  Ordering ordering_;
  internal::SlotAccount slots_;
  base::scheduling::Schedulable* head_ = nullptr;
  base::scheduling::Schedulable* tail_ = nullptr;
};

class ArrivalOrderSchedulerOptions {
 public:
  int admission_limit() const { return admission_limit_; }
  ArrivalOrderSchedulerOptions& set_admission_limit(int limit) {
    admission_limit_ = limit;
    return *this;
  }

 private:
  int admission_limit_ = -1;  // no limit
};

class ArrivalOrderScheduler : public base::scheduling::Scheduler {
 public:
  ArrivalOrderScheduler(base::scheduling::Domain* domain,
                        const ArrivalOrderSchedulerOptions& options);
  ArrivalOrderScheduler(base::scheduling::Scheduler* parent, int slots,
                        const ArrivalOrderSchedulerOptions& options);
  // Fatal unless idle and nothing is held.
  ~ArrivalOrderScheduler() override;

  base::scheduling::Schedulable* NewManagedSchedulable(
      base::scheduling::Schedulable::Type type) override;
  base::scheduling::Schedulable* Wake(base::scheduling::Schedulable* s) override;
  base::scheduling::Schedulable* ScheduleManaged(base::scheduling::Slot slot,
                                                 base::scheduling::Schedulable* s,
                                                 bool requeue) override;
  bool StopRunning(base::scheduling::Slot slot, base::scheduling::Schedulable* s,
                   bool requeue) override;
  void DeleteManagedSchedulable(base::scheduling::Schedulable* s) override;

  // For tests: the arrival number of a managed schedulable (0: not admitted).
  static uint64_t ArrivalOf(const base::scheduling::Schedulable* s);

 private:
  struct Entry;

  void HeapPush(Entry* e);
  Entry* HeapPop();
  // With lock_ held: frees room for one more, collecting slots to start.
  void Admit(Entry* deleted, std::vector<base::scheduling::Slot>* to_start);

  internal::CombinerLock lock_;
  internal::SlotAccount slots_;
  bool has_admission_limit_;
  int admission_remaining_;
  uint64_t next_arrival_ = 1;
  std::vector<Entry*> heap_;
  std::deque<Entry*> held_;
  // Per child scheduler: its managing slots waiting here, sharing one
  // arrival number.
  absl::flat_hash_map<base::scheduling::Scheduler*, Entry*> groups_;
};

base::scheduling::Scheduler* NewRootFIFOScheduler(base::scheduling::Domain* domain);
base::scheduling::Scheduler* NewChildFIFOScheduler(base::scheduling::Scheduler* parent, int slots);
base::scheduling::Scheduler* NewChildLIFOScheduler(base::scheduling::Scheduler* parent, int slots);
base::scheduling::Scheduler* NewRootArrivalOrderScheduler(
    base::scheduling::Domain* domain, const ArrivalOrderSchedulerOptions& options);
base::scheduling::Scheduler* NewChildArrivalOrderScheduler(
    base::scheduling::Scheduler* parent, int slots, const ArrivalOrderSchedulerOptions& options);

}  // namespace thread

#endif  // TOLVA_THREAD_FIBER_SCHEDULER_H_
