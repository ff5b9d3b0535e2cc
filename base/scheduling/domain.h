// The base of cooperative scheduling: a Domain owns a tree of Schedulers; a
// scheduler hands out Schedulables (units that run code) into slots, and a
// slot of a parent scheduler can itself run a child scheduler. A thread that
// runs a schedulable of a domain is "attached" to it.
//
//   class FiberDomain : public base::scheduling::Domain { ... };  // the runtime's
//   FiberDomain domain("fibers", /*num_slots=*/4);
//   RoundRobin* root = new RoundRobin(&domain);     // a Scheduler subclass
//   base::scheduling::Downcalls::Post(fiber);       // fiber becomes runnable
//
// Threads that are not attached (every thread in this system's preemptive
// mode) never reach a scheduler: waits and sleeps behave as plain ones.
// Waits, wake-ups and blocking operations reach the tree through Downcalls
// (base/scheduling/downcalls.h).
#ifndef TOLVA_BASE_SCHEDULING_DOMAIN_H_
#define TOLVA_BASE_SCHEDULING_DOMAIN_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "absl/strings/string_view.h"
#include "absl/synchronization/internal/kernel_timeout.h"

namespace thread {
namespace internal {
class PerDomainCounters;
}  // namespace internal
}  // namespace thread

namespace base {
namespace scheduling {

class Scheduler;
struct Schedulable;

// A managing slot (a schedulable of type kManagingSlot) used as a value.
class Slot {
 public:
  constexpr Slot() = default;
  explicit Slot(Schedulable* slot) : slot_(slot) {}
  static constexpr Slot NullSlot() { return Slot(); }

  Schedulable* get() const { return slot_; }
  // The scheduler the slot runs.
  Scheduler* managed_scheduler() const;

  friend bool operator==(Slot a, Slot b) { return a.slot_ == b.slot_; }
  friend bool operator!=(Slot a, Slot b) { return a.slot_ != b.slot_; }

 private:
  Schedulable* slot_ = nullptr;
};

// One unit that runs: an executable, or a slot that runs a child scheduler.
struct alignas(64) Schedulable {
  enum Type : int32_t {
    kManagingSlot = 1,
    kExecutable = 2,
  };

  explicit Schedulable(int32_t schedulable_type) : type(schedulable_type) {}

  int32_t type;
  // Runnable while 0 or more; each post adds 1.
  std::atomic<int32_t> runnable_count{-1};
  // The scheduler that manages it; null for a slot of the root level.
  Scheduler* scheduler = nullptr;
  // The slot it runs in; null while it does not run.
  Slot managing_slot;
  union {
    Scheduler* managed_scheduler;  // a managing slot's
    void (*entry)(void*);          // an executable's
  };
  // For the managing scheduler's own queueing.
  void* queue_link[2] = {nullptr, nullptr};
  // Bits of the domains and fibers.
  std::atomic<uint32_t> flags{0};
  void* entry_arg = nullptr;  // an executable's
};
static_assert(sizeof(Schedulable) == 64, "one cache line");

inline Scheduler* Slot::managed_scheduler() const { return slot_->managed_scheduler; }

// Releases `s` through the scheduler that manages it (plain release for a
// root-level slot).
void DeleteSchedulable(Schedulable* s);

class Domain;

class Scheduler {
 public:
  // The root scheduler of `domain`, with its slot count.
  explicit Scheduler(Domain* domain);
  // A child of `parent` with at most the parent's slot count.
  Scheduler(Scheduler* parent, int num_slots);

  // A schedulable managed by this scheduler; holds a reference on it.
  virtual Schedulable* NewManagedSchedulable(Schedulable::Type type);
  virtual ~Scheduler();
  // `s` became runnable: answers a slot of the parent level that has now
  // become runnable too, or null.
  virtual Schedulable* Wake(Schedulable* s) = 0;
  // What `slot` runs next; `previous` is what it ran (null for none),
  // `requeue` whether that stays runnable.
  virtual Schedulable* ScheduleManaged(Slot slot, Schedulable* previous, bool requeue) = 0;
  // `s` stops running in `slot`; true when the slot stays in use.
  virtual bool StopRunning(Slot slot, Schedulable* s, bool requeue) = 0;
  virtual void DeleteManagedSchedulable(Schedulable* s);
  virtual void NotifyOrphaned() {}

  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // A slot that runs this scheduler, from the parent (or, for the root, a
  // root-level slot of its own).
  Slot NewManagingSlot();
  void DeleteManagingSlot(Slot slot);
  // Posts `slot`, which must manage this scheduler, once scheduling is
  // allowed.
  void ScheduleAdditionalSlot(Slot slot);

  // The creator gives up its reference: Orphan() tells the scheduler first.
  // The scheduler is deleted, once scheduling is allowed, when its last
  // reference goes.
  void Orphan();
  void Release();

  Domain* domain() const { return domain_; }
  Scheduler* parent() const { return parent_; }
  int depth() const { return depth_; }
  int num_slots() const { return num_slots_; }
  bool orphaned() const { return orphaned_; }

  void Ref();
  void Unref();

 private:
  Domain* domain_;
  Scheduler* parent_;
  int depth_;
  int num_slots_;
  std::atomic<int> refs_{1};
  bool orphaned_ = false;
  int reserved_ = 0;
};

// A function and argument that a domain fills in for a donating thread.
struct DomainFunctor {
  void (*function)(void*) = nullptr;
  void* arg = nullptr;
  void Run() const {
    if (function != nullptr) function(arg);
  }
};

class Domain {
 public:
  Domain(absl::string_view name, int num_slots);
  virtual ~Domain();
  Domain(const Domain&) = delete;
  Domain& operator=(const Domain&) = delete;

  virtual Schedulable* CreateExecutableSchedulable(Scheduler* scheduler, void (*entry)(void*),
                                                   void* argument) = 0;
  // Has some thread run `s`.
  virtual void ResumeAdditionalSchedulable(Schedulable* s) = 0;
  // The calling thread, attached to `current`, has nothing to run: wait.
  virtual bool BlockCurrent(Schedulable* current,
                            absl::synchronization_internal::KernelTimeout timeout) = 0;
  // The calling thread leaves `current` for `next`.
  virtual bool SwapCurrent(Schedulable* current, Schedulable* next,
                           absl::synchronization_internal::KernelTimeout timeout) = 0;
  // The thread is about to block in the operating system, and is back.
  virtual void DomainStartPotentiallyBlockingRegion(Schedulable* current);
  virtual void DomainFinishPotentiallyBlockingRegion(Schedulable* current);
  virtual void EnteringScheduler(Schedulable* current) {}
  virtual void DomainTestDisableRescheduling() {}
  // May the calling thread run `target` itself now? When it agrees, the
  // domain fills in what the thread runs.
  virtual bool DonateHostingThread(Schedulable* current, Schedulable* target,
                                   DomainFunctor* functor) = 0;

  // Every registered domain, in registration order, under the registry lock.
  static void Iterate(const std::function<void(const Domain*)>& visit);

  // A second root scheduler is fatal.
  void set_root_scheduler(Scheduler* root);
  Scheduler* root_scheduler() const { return root_scheduler_; }
  // Adds a root-schedule token: some thread reschedules from the root.
  void ScheduleNextFromRoot();
  // Takes a root-schedule token when there is one.
  bool TakeRootScheduleToken();

  std::shared_ptr<const thread::internal::PerDomainCounters> Counters() const { return counters_; }
  std::shared_ptr<thread::internal::PerDomainCounters> MutableCounters() { return counters_; }

  // Attaches the calling thread to `s` (null detaches).
  static void SetCurrentThreadSchedulable(Schedulable* s);

  const std::string& name() const { return name_; }
  int num_slots() const { return num_slots_; }

 protected:
  // The derived domain lists itself once it is ready.
  void MarkFullyConstructed();
  void set_counters(std::shared_ptr<thread::internal::PerDomainCounters> counters) {
    counters_ = std::move(counters);
  }

 private:
  std::shared_ptr<thread::internal::PerDomainCounters> counters_;
  std::string name_;
  int num_slots_;
  std::atomic<int> root_schedule_tokens_{0};
  Scheduler* root_scheduler_ = nullptr;
  bool listed_ = false;
};

// The domain of a schedulable's tree.
Domain* DomainOf(const Schedulable* s);

}  // namespace scheduling
}  // namespace base

#endif  // TOLVA_BASE_SCHEDULING_DOMAIN_H_
