// ThreadLocal<T>: a value of which every thread has its own copy, made on the
// thread's first access and destroyed when the thread ends or the variable is
// destroyed, whichever comes first. Unlike a language-level thread_local, a
// ThreadLocal is an ordinary object with a lifetime of its own: any number
// may exist, on the heap or in static storage.
//
//   ThreadLocal<bool> in_flush;     // false on every thread until set
//   in_flush.set(true);
//   if (in_flush.get()) ...
//
// An access after a thread's first costs a thread-local read, a bounds check
// and a load; only the first access per thread and variable takes a lock.
#ifndef TOLVA_THREAD_THREAD_LOCAL_H_
#define TOLVA_THREAD_THREAD_LOCAL_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "absl/base/optimization.h"
#include "absl/types/span.h"

namespace thread {
namespace local {
namespace internal {

class ThreadInfo;

struct ListNode {
  ListNode* next = nullptr;
  ListNode* prev = nullptr;
};

// One thread's copy of one variable (or a variable's prototype), counted.
class Instance : public ListNode {
 public:
  Instance() = default;
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // A new instance of a fresh value for another thread, counted once.
  virtual Instance* Clone() const = 0;
  virtual ~Instance();

  void* value() const { return value_; }

  void Ref() const { refs_.fetch_add(1, std::memory_order_relaxed); }
  // Deletes the instance when this was the last reference.
  void Unref() const;

 protected:
  void* value_ = nullptr;  // into the subclass's storage

 private:
  friend class Var;
  friend class ThreadInfo;

  ThreadInfo* owner_ = nullptr;  // the array holding it; none for a prototype
  mutable std::atomic<int32_t> refs_{1};
};

// The machinery under one ThreadLocal: its id in every thread's array.
class Var {
 public:
  // Takes over `prototype`.
  explicit Var(Instance* prototype);
  ~Var();
  Var(const Var&) = delete;
  Var& operator=(const Var&) = delete;

  void* Get() {
    absl::Span<Instance*>& span = per_thread_instances_;
    if (ABSL_PREDICT_TRUE(id_ < span.size())) {
      Instance* instance = span[id_];
      if (ABSL_PREDICT_TRUE(instance != nullptr)) return instance->value();
    }
    return SlowGet(&span);
  }

  // Makes the calling thread's copy; `per_thread` is its span, updated when
  // its array grows.
  void* SlowGet(absl::Span<Instance*>* per_thread);

  // Appends every thread's current copy, each with a reference taken that
  // the caller drops with Unref().
  void CopyInstances(std::vector<const Instance*>* out) const;

  size_t id() const { return id_; }

  // The calling thread's array: the fast path of every access.
  static thread_local constinit absl::Span<Instance*> per_thread_instances_;

 private:
  size_t id_;
  Instance* prototype_;
  ListNode* instances_ = nullptr;  // sentinel of every thread's copy
};

// The prototype of a default-constructed ThreadLocal and the copies it
// makes: value-initialised T.
template <typename T>
class DefaultObject : public Instance {
 public:
  DefaultObject() : object_() { value_ = &object_; }
  Instance* Clone() const override { return new DefaultObject; }

 private:
  T object_;
};

template <typename T>
class DefaultObjectCreator : public Instance {
 public:
  Instance* Clone() const override { return new DefaultObject<T>; }
};

}  // namespace internal
}  // namespace local
}  // namespace thread

template <typename T>
class ThreadLocal {
 public:
  ThreadLocal() : var_(new thread::local::internal::DefaultObjectCreator<T>) {}
  ThreadLocal(const ThreadLocal&) = delete;
  ThreadLocal& operator=(const ThreadLocal&) = delete;

  // The calling thread's copy.
  T* pointer() { return static_cast<T*>(var_.Get()); }
  T& get() { return *pointer(); }
  void set(const T& value) { *pointer() = value; }

  thread::local::internal::Var& var() { return var_; }

 private:
  thread::local::internal::Var var_;
};

#endif  // TOLVA_THREAD_THREAD_LOCAL_H_
