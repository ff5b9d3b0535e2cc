// Two small lock-free pieces of the fiber runtime.
//
// CombinerLock runs short critical sections by flat combining: a thread
// that finds the lock held pushes its request and the holder runs it on its
// behalf, so a burst of small updates is done by one thread with the data
// hot in its cache.
//
//   thread::internal::CombinerLock lock;
//   int n = 0;
//   lock.Execute([&] { ++n; });
//
// FixedSlotStack is a bounded concurrent stack of scheduler slots; a pop on
// an empty stack waits for the next push.
#ifndef TOLVA_THREAD_FIBER_COMBINER_LOCK_H_
#define TOLVA_THREAD_FIBER_COMBINER_LOCK_H_

#include <atomic>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/scheduling/domain.h"

namespace thread {
namespace internal {

class CombinerLock {
 public:
  CombinerLock() = default;
  // The lock must be free and idle.
  ~CombinerLock();
  CombinerLock(const CombinerLock&) = delete;
  CombinerLock& operator=(const CombinerLock&) = delete;

  // Runs fn(arg) with the lock held, on this thread or on the holder's, and
  // returns its result. `fn` must not block for long nor read the thread's
  // own state.
  uintptr_t ExecuteLocked(uintptr_t (*fn)(void*), void* arg);

  // Member function `fn` of `object` applied to `arg`.
  template <typename Arg, typename Class>
  uintptr_t InternalApply(Class* object, uintptr_t (Class::*fn)(Arg), Arg arg) {
    struct Call {
      Class* object;
      uintptr_t (Class::*fn)(Arg);
      Arg arg;
    } call{object, fn, std::forward<Arg>(arg)};
    return ExecuteLocked(
        [](void* p) -> uintptr_t {
          Call* c = static_cast<Call*>(p);
          return (c->object->*c->fn)(std::forward<Arg>(c->arg));
        },
        &call);
  }

  // Any callable, run under the lock; returns what it returns.
  template <typename Fn>
  auto Execute(Fn&& fn) {
    using F = std::remove_reference_t<Fn>;
    using Result = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<Result>) {
      ExecuteLocked(
          [](void* p) -> uintptr_t {
            (*static_cast<F*>(p))();
            return 0;
          },
          &fn);
    } else {
      // Filled by whichever thread runs the call, read after it is done.
      struct Call {
        F* fn;
        std::optional<Result> result;
      } call{&fn, std::nullopt};
      ExecuteLocked(
          [](void* p) -> uintptr_t {
            Call* c = static_cast<Call*>(p);
            c->result.emplace((*c->fn)());
            return 0;
          },
          &call);
      return std::move(*call.result);
    }
  }

  // One back-off step of a requester waiting for `done`.
  void Wait(const std::atomic<uint32_t>* done);
  // Counts a wake-up; true when some requester was backing off.
  bool WakeWaiters();

  // For tests: the raw lock word.
  uintptr_t queue_word() const { return queue_.load(std::memory_order_relaxed); }

 private:
  struct alignas(8) Request {
    Request* next;
    std::atomic<uint32_t> done;
    int64_t enqueue_time;
    uintptr_t (*fn)(void*);
    void* arg;
    uintptr_t result;
  };

  void ReportWait(int64_t wait_cycles);

  // Bit 0: held; the other bits: the most recently pushed request.
  std::atomic<uintptr_t> queue_{0};
  // Bit 0: a requester backs off; the rest counts wake-ups in steps of 2.
  std::atomic<uint32_t> waiters_{0};
};

class FixedSlotStack {
 public:
  explicit FixedSlotStack(int capacity);
  // The stack must be empty.
  ~FixedSlotStack();
  FixedSlotStack(const FixedSlotStack&) = delete;
  FixedSlotStack& operator=(const FixedSlotStack&) = delete;

  void Push(base::scheduling::Slot slot);
  // Waits until a slot is there.
  base::scheduling::Slot Pop();

  int capacity() const { return capacity_; }
  bool places_on_heap() const { return places_ != inline_places_; }

 private:
  static constexpr int kInlinePlaces = 32;

  std::atomic<int32_t> height_{0};
  std::atomic<uintptr_t> inline_places_[kInlinePlaces] = {};
  int capacity_;
  std::atomic<uintptr_t>* places_;
};

}  // namespace internal
}  // namespace thread

#endif  // TOLVA_THREAD_FIBER_COMBINER_LOCK_H_
