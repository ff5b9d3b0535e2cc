/*
 * Manages the lifetime of the scheduler tree and the process-wide list of domains. A child
 * scheduler holds a reference on its parent and a managed schedulable holds one on its scheduler,
 * so a scheduler outlives what hangs from it. The last Unref() deletes through Downcalls, which
 * puts the deletion off while the thread is inside a scheduler. Root-schedule tokens are a plain
 * atomic counter, separate from the registry lock.
 */
#include "base/scheduling/domain.h"

#include <algorithm>
#include <vector>

#include "absl/base/const_init.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/synchronization/mutex.h"
#include "base/scheduling/downcalls.h"

namespace base {
namespace scheduling {
namespace {

ABSL_CONST_INIT absl::Mutex domains_mu(absl::kConstInit);
// Created by the first registration and not freed, so a domain destroyed late in the process can
// still take itself out.
std::vector<const Domain*>* domains ABSL_GUARDED_BY(domains_mu) = nullptr;

void DeleteScheduler(void* scheduler) { delete static_cast<Scheduler*>(scheduler); }
void UnrefScheduler(void* scheduler) { static_cast<Scheduler*>(scheduler)->Unref(); }
void PostSlot(void* slot) { Downcalls::Post(static_cast<Schedulable*>(slot)); }

}  // namespace

Domain* DomainOf(const Schedulable* s) {
  if (s->scheduler != nullptr) return s->scheduler->domain();
  // Without a scheduler, `s` must be a root-level slot: only then does the union hold
  // managed_scheduler and not an entry function.
  return s->managed_scheduler->domain();
}

void DeleteSchedulable(Schedulable* s) {
  if (s->scheduler != nullptr) {
    s->scheduler->DeleteManagedSchedulable(s);
  } else {
    delete s;
  }
}

Scheduler::Scheduler(Domain* domain)
    : domain_(domain), parent_(nullptr), depth_(0), num_slots_(domain->num_slots()) {
  domain->set_root_scheduler(this);
}

Scheduler::Scheduler(Scheduler* parent, int num_slots)
    : domain_(parent->domain()),
      parent_(parent),
      depth_(parent->depth() + 1),
      num_slots_(num_slots) {
  parent->Ref();
  ABSL_RAW_CHECK(parent->num_slots() >= num_slots_, "a child has more slots than its parent");
}

Scheduler::~Scheduler() {
  if (parent_ != nullptr) Downcalls::RunWhenSchedulingAllowed(UnrefScheduler, parent_);
}

Schedulable* Scheduler::NewManagedSchedulable(Schedulable::Type type) {
  Ref();
  auto* s = new Schedulable(type);
  s->scheduler = this;
  return s;
}

void Scheduler::DeleteManagedSchedulable(Schedulable* s) {
  // The schedulable goes first, because Unref() may delete this scheduler; nothing may touch a
  // member after it.
  delete s;
  Unref();
}

Slot Scheduler::NewManagingSlot() {
  Schedulable* slot = parent_ != nullptr
                          ? parent_->NewManagedSchedulable(Schedulable::kManagingSlot)
                          : new Schedulable(Schedulable::kManagingSlot);
  // The slot takes no reference on the scheduler it runs; the one it holds is on the parent.
  slot->managed_scheduler = this;
  return Slot(slot);
}

void Scheduler::DeleteManagingSlot(Slot slot) { DeleteSchedulable(slot.get()); }

void Scheduler::ScheduleAdditionalSlot(Slot slot) {
  ABSL_RAW_CHECK(slot.managed_scheduler() == this, "slot does not manage *this");
  Downcalls::RunWhenSchedulingAllowed(PostSlot, slot.get());
}

void Scheduler::Orphan() {
  // Set before the notification, so that an override already sees orphaned() as true. The
  // creator's reference goes last, since it may be the final one.
  orphaned_ = true;
  NotifyOrphaned();
  Unref();
}

void Scheduler::Release() { Unref(); }

void Scheduler::Ref() { refs_.fetch_add(1, std::memory_order_relaxed); }

void Scheduler::Unref() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    // Not while a thread is inside the scheduler.
    Downcalls::RunWhenSchedulingAllowed(DeleteScheduler, this);
  }
}

Domain::Domain(absl::string_view name, int num_slots) : name_(name), num_slots_(num_slots) {}

Domain::~Domain() {
  // A domain that never listed itself is not in the vector, and erasing end() would be undefined.
  if (!listed_) return;
  absl::MutexLock lock(&domains_mu);
  domains->erase(std::find(domains->begin(), domains->end(), this));
}

void Domain::MarkFullyConstructed() {
  absl::MutexLock lock(&domains_mu);
  if (domains == nullptr) domains = new std::vector<const Domain*>;
  domains->push_back(this);
  listed_ = true;
}

void Domain::Iterate(const std::function<void(const Domain*)>& visit) {
  absl::MutexLock lock(&domains_mu);
  if (domains == nullptr) return;
  // `visit` runs under domains_mu, which is not reentrant: listing or destroying a domain from it,
  // or iterating again, would deadlock.
  for (const Domain* domain : *domains) visit(domain);
}

void Domain::set_root_scheduler(Scheduler* root) {
  ABSL_RAW_CHECK(!root_scheduler_, "domain already has a root scheduler");
  root_scheduler_ = root;
}

void Domain::ScheduleNextFromRoot() {
  root_schedule_tokens_.fetch_add(1, std::memory_order_acq_rel);
}

bool Domain::TakeRootScheduleToken() {
  int tokens = root_schedule_tokens_.load(std::memory_order_acquire);
  // A failed exchange reloads `tokens`, so the count cannot drop below zero: of two takers of one
  // token, the loser reads 0 and gets false.
  while (tokens > 0) {
    if (root_schedule_tokens_.compare_exchange_weak(tokens, tokens - 1,
                                                    std::memory_order_acq_rel)) {
      return true;
    }
  }
  return false;
}

}  // namespace scheduling
}  // namespace base
