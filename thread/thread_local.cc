/*
 * Tracks each copy twice: in its thread's array, indexed by variable id, and in its variable's
 * circular list. Var::Get reads the array without a lock and on a miss falls into SlowGet, which
 * clones the prototype and enters the copy in both places. Whichever ends first, thread or
 * variable, takes the copy out of both under global_lock, then drops its reference after
 * unlocking.
 */
#include "thread/thread_local.h"

#include <algorithm>
#include <utility>

#include "absl/base/const_init.h"
#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "base/memory/ignore_leak.h"
#include "base/sync/per_thread.h"
#include "base/logging/stack_trace.h"

namespace thread {
namespace local {
namespace internal {
namespace {

ABSL_CONST_INIT absl::Mutex global_lock(absl::kConstInit);
bool inited ABSL_GUARDED_BY(global_lock) = false;
size_t next_id ABSL_GUARDED_BY(global_lock) = 0;
std::vector<size_t>* free_ids ABSL_GUARDED_BY(global_lock) = nullptr;

std::atomic<int> s_key_per_thread{0};

void Unlink(ListNode* node) {
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->next = node->prev = nullptr;
}

}  // namespace

// One thread's copies, indexed by variable id; null where the thread has
// none (or the variable was destroyed).
class ThreadInfo {
 public:
  explicit ThreadInfo(absl::Span<Instance*>* span) : span_(span) {}

  // Thread end: the thread's copies are unlinked and released.
  static void Destroy(void* info) { delete static_cast<ThreadInfo*>(info); }

  ~ThreadInfo() {
    std::vector<Instance*> released;
    {
      absl::MutexLock lock(&global_lock);
      *span_ = absl::Span<Instance*>();
      for (Instance*& instance : instances_) {
        if (instance == nullptr) continue;
        Unlink(instance);
        released.push_back(instance);
        instance = nullptr;
      }
    }
    // Outside the lock because a value's destructor may itself use or destroy a ThreadLocal, which
    // can take global_lock again.
    for (Instance* instance : released) instance->Unref();
  }

  // Stores `instance` at `id`, growing the array. Under global_lock.
  void Store(size_t id, Instance* instance) ABSL_EXCLUSIVE_LOCKS_REQUIRED(global_lock) {
    if (id >= instances_.size()) {
      // Doubling keeps regrowth rare: id 4 in an array of 4 gives max(5, 8) = 8 slots. The resize
      // can move the storage, so the span must be republished with it.
      instances_.resize(std::max(id + 1, instances_.size() * 2), nullptr);
      *span_ = absl::Span<Instance*>(instances_.data(), instances_.size());
    }
    instances_[id] = instance;
  }

  void Clear(size_t id) ABSL_EXCLUSIVE_LOCKS_REQUIRED(global_lock) { instances_[id] = nullptr; }

 private:
  absl::Span<Instance*>* const span_;  // the owning thread's fast path
  std::vector<Instance*> instances_;
};

// Starts empty on every thread, so the bounds check in Get sends a first access to SlowGet.
thread_local constinit absl::Span<Instance*> Var::per_thread_instances_;

Instance::~Instance() = default;

void Instance::Unref() const {
  // Acquire-release ordering lets the deleting thread see what the others wrote before dropping
  // their references.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

Var::Var(Instance* prototype) : prototype_(prototype) {
  absl::MutexLock lock(&global_lock);
  if (!inited) {
    free_ids = new std::vector<size_t>;
    inited = true;
  }
  if (!free_ids->empty()) {
    id_ = free_ids->back();
    free_ids->pop_back();
  } else {
    id_ = next_id++;
  }
}

void* Var::SlowGet(absl::Span<Instance*>* per_thread) {
  void** slot = PerThread::Slot(&s_key_per_thread, ThreadInfo::Destroy);
  if (*slot == nullptr) *slot = base::IgnoreLeak(new ThreadInfo(per_thread));
  auto* info = static_cast<ThreadInfo*>(*slot);
  // Cloned before locking, since T's constructor may reach another ThreadLocal and so global_lock.
  Instance* instance = prototype_->Clone();
  instance->owner_ = info;
  absl::MutexLock lock(&global_lock);
  info->Store(id_, instance);
  if (instances_ == nullptr) {
    instances_ = new ListNode;
    instances_->next = instances_->prev = instances_;
  }
  instance->prev = instances_->prev;
  instance->next = instances_;
  instances_->prev->next = instance;
  instances_->prev = instance;
  return instance->value();
}

void Var::CopyInstances(std::vector<const Instance*>* out) const {
  absl::ReaderMutexLock lock(&global_lock);
  if (instances_ == nullptr) return;
  for (ListNode* node = instances_->next; node != instances_; node = node->next) {
    const auto* instance = static_cast<const Instance*>(node);
    // The list still holds a reference and unlinking needs the lock exclusively, so the count
    // cannot reach zero before this one is taken.
    instance->Ref();
    out->push_back(instance);
  }
}

Var::~Var() {
  std::vector<Instance*> released;
  {
    absl::MutexLock lock(&global_lock);
    // Threads may still be using their copies while the process goes down.
    if (base::ProcessIsDying()) {
      base::IgnoreLeak(prototype_);
      // The id is not recycled either, so no later variable can meet the copies still stored under
      // it.
      return;
    }
    if (instances_ != nullptr) {
      while (instances_->next != instances_) {
        auto* instance = static_cast<Instance*>(instances_->next);
        Unlink(instance);
        // The array entries for this id must be null before the id is reused, or a new variable
        // would be handed an old copy.
        instance->owner_->Clear(id_);
        released.push_back(instance);
      }
      delete instances_;
      instances_ = nullptr;
    }
    free_ids->push_back(id_);
  }
  for (Instance* instance : released) instance->Unref();
  prototype_->Unref();
}

}  // namespace internal
}  // namespace local
}  // namespace thread
