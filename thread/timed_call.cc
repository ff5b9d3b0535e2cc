/*
 * Keeps armed calls in a heap ordered by deadline, under one mutex, and runs due functions one
 * after another on a single timer thread. Set() starts that thread on first use, takes the call
 * out of the heap if it was armed, and pushes it again with its new deadline. Thread() takes the
 * top call when it is due, publishes it in `deadline_ptr` and drops the mutex while the function
 * runs. Remove() compares against that pointer to wait for a running function, and is woken
 * through `client`.
 */
#include "thread/timed_call.h"

#include <pthread.h>

#include <utility>

#include "absl/base/const_init.h"
#include "absl/log/check.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/time/walltime.h"
#include "thread/closure_thread.h"
#include "thread/wait_state.h"
#include "util/qtl/intrusive_heap.h"

struct TimedCallCompare {
  bool operator()(const TimedCall* a, const TimedCall* b) const {
    return a->deadline_ < b->deadline_;
  }
};

struct TimedCallLinkAccess {
  void Set(TimedCall* call, int64_t index) const { call->heap_index_ = index; }
  int64_t Get(const TimedCall* call) const { return call->heap_index_; }
};

namespace {

using TimedCallHeap = qtl::IntrusiveHeap<TimedCall, TimedCallCompare, TimedCallLinkAccess>;

// The timer's state: made lazily under `mu`, never freed.
ABSL_CONST_INIT absl::Mutex mu(absl::kConstInit);
TimedCallHeap* q ABSL_GUARDED_BY(mu) = nullptr;
// Callers wait on it for the timer thread to start or to finish a function.
absl::CondVar* client ABSL_GUARDED_BY(mu) = nullptr;
// Wakes the timer thread when a new earliest call is armed.
absl::CondVar* inserted ABSL_GUARDED_BY(mu) = nullptr;
Thread* timer_thread ABSL_GUARDED_BY(mu) = nullptr;
// Meaningful only once `got_thread_id` is true: pthread_t has no portable value for "no thread".
pthread_t timer_thread_id ABSL_GUARDED_BY(mu);
bool got_thread_id ABSL_GUARDED_BY(mu) = false;
// The call whose function runs now.
TimedCall* deadline_ptr ABSL_GUARDED_BY(mu) = nullptr;

// RunAt's call: runs the caller's function, then deletes itself.
struct OneShotTimedCall {
  TimedCall call;
  absl::AnyInvocable<void() &&> f;
};

}  // namespace

TimedCall::TimedCall() = default;

TimedCall::TimedCall(double deadline, absl::AnyInvocable<void() &&> f) {
  Set(deadline, std::move(f), 0);
}

TimedCall::~TimedCall() {
  // Firing does not clear `scheduled_` until the function has returned, so a destructor that
  // another thread calls meanwhile still takes the mutex and waits.
  if (scheduled_.load(std::memory_order_acquire)) {
    absl::MutexLock lock(&mu);
    Remove(0);
    // Destroyed from inside its own function: the timer must not touch it.
    if (deadline_ptr == this) deadline_ptr = nullptr;
  }
}

void TimedCall::InitTimedCall() {
  if (q != nullptr) return;
  q = new TimedCallHeap;
  client = new absl::CondVar;
  inserted = new absl::CondVar;
  timer_thread = new ClosureThread(thread::Options().set_stack_size(65536), "timedcall",
                                   [] { TimedCall::Thread(); });
  timer_thread->Start();
}

void TimedCall::Set(double deadline, absl::AnyInvocable<void() &&> f, int no_wait) {
  // Declared before the lock, so the replaced function is destroyed after the mutex is released;
  // destructors of its captures may then use a TimedCall themselves.
  absl::AnyInvocable<void() &&> old;
  absl::MutexLock lock(&mu);
  InitTimedCall();
  Remove(no_wait);
  // A deadline of 0 is not stored: a call disarmed by Remove() keeps -2 and a fired one -1, while
  // a call set to 0 from its own function keeps the 0 that Thread() turns into -1.
  if (deadline > 0) deadline_ = deadline;
  old = std::exchange(f_, std::move(f));
  if (deadline_ > 0) {
    scheduled_.store(true, std::memory_order_release);
    q->Push(this);
    // Index 0 is the top of the heap: with calls due at 50 and 60, a new one at 40 wakes the
    // thread, one at 55 does not.
    if (heap_index_ == 0) inserted->Signal();
  }
}

void TimedCall::Remove(int no_wait) {
  if (deadline_ < 0) return;
  while (!got_thread_id) client->Wait(&mu);
  // The timer thread must not wait here, as it would wait for the very function it is running.
  if (!pthread_equal(pthread_self(), timer_thread_id) && no_wait == 0) {
    while (deadline_ptr == this) client->Wait(&mu);
  }
  if (deadline_ > 0) {
    q->Remove(this);
    deadline_ = -2;
    scheduled_.store(false, std::memory_order_release);
  }
}

double TimedCall::deadline() const {
  absl::MutexLock lock(&mu);
  return deadline_;
}

absl::AnyInvocable<void() &&> TimedCall::f() {
  absl::MutexLock lock(&mu);
  return std::exchange(f_, nullptr);
}

void TimedCall::Initialize() {
  deadline_ = -2;
  f_ = nullptr;
  scheduled_.store(false, std::memory_order_relaxed);
}

size_t TimedCall::NumScheduled() {
  absl::ReaderMutexLock lock(&mu);
  return q == nullptr ? 0 : q->size();
}

void TimedCall::RunAt(double deadline, absl::AnyInvocable<void() &&> f) {
  timed_call_internal::TimedCallRunAt(deadline, std::move(f));
}

void TimedCall::DoRunAt(double deadline, absl::AnyInvocable<void() &&> f) {
  // Set() would not arm such a call, so the function would never run and `once` would never be
  // deleted.
  CHECK(deadline > 0);
  auto* once = new OneShotTimedCall;
  once->f = std::move(f);
  once->call.Set(
      deadline,
      [once] {
        std::move(once->f)();
        delete once;
      },
      0);
}

void TimedCall::Thread() {
  absl::MutexLock lock(&mu);
  timer_thread_id = pthread_self();
  got_thread_id = true;
  client->SignalAll();
  for (;;) {
    absl::Time now = absl::Now();
    absl::Time limit = now + absl::Seconds(10);
    while (!q->empty()) {
      TimedCall* top = q->top();
      const absl::Time due = base::FromWallTime(top->deadline_);
      if (now < due) {
        limit = due;
        break;
      }
      deadline_ptr = top;
      top->deadline_ = 0;
      // Moved to a local first, so the function may re-arm or delete its own TimedCall without
      // destroying the closure being executed.
      absl::AnyInvocable<void()&&> f = std::exchange(top->f_, nullptr);
      q->Remove(top);
      mu.Unlock();
      if (f != nullptr) std::move(f)();
      f = nullptr;
      mu.Lock();
      // A function that re-armed its own call stored a new deadline.
      if (deadline_ptr != nullptr && deadline_ptr->deadline_ == 0) {
        deadline_ptr->deadline_ = -1;
        deadline_ptr->scheduled_.store(false, std::memory_order_release);
      }
      deadline_ptr = nullptr;
      client->SignalAll();
      now = absl::Now();
      limit = now + absl::Seconds(10);
    }
    thread::WaitStateScope waiting(thread::WaitState::kWaitingForWork);
    inserted->WaitWithDeadline(&mu, limit);
  }
}

namespace timed_call_internal {

void TimedCallRunAt(double deadline, absl::AnyInvocable<void() &&> f) {
  TimedCall::DoRunAt(deadline, std::move(f));
}

}  // namespace timed_call_internal
