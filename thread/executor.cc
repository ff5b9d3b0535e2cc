/*
 * Implements delayed running, inline execution and cancellation for executors. Delay() and
 * DelayUntil() wrap a callable with the caller's context and give it to TimedCall; InlineExecutor
 * builds its delayed calls on them and otherwise runs work inside Schedule(). AddCancellable()
 * puts a closure in a CancelWrapper, registers that in a shard and stores a handle, from which
 * Cancel() finds the wrapper again. The wrapper's slot, changed under the shard's mutex, settles
 * whether running or cancelling came first.
 */
#include "thread/executor.h"

#include <memory>
#include <utility>

#include "absl/base/call_once.h"
#include "absl/container/flat_hash_map.h"
#include "absl/log/check.h"
#include "absl/time/clock.h"
#include "base/context/context.h"
#include "base/time/walltime.h"
#include "thread/timed_call.h"
#include "util/time/clock.h"

namespace util {
namespace functional {
namespace internal {

// A callable that runs inside the execution context captured when it was
// made.
template <typename F>
class WithContextFunctorImpl {
 public:
  WithContextFunctorImpl(base::Context::ThreadInitType, F f)
      : context_(base::Context::kThread), f_(std::move(f)) {}

  void operator()() && {
    base::WithContext scope(std::move(context_));
    std::move(f_)();
  }

 private:
  base::Context context_;
  F f_;
};

}  // namespace internal
}  // namespace functional
}  // namespace util

namespace thread {
namespace {

thread_local Executor* cur_executor = nullptr;

void CheckNotEmpty(const absl::AnyInvocable<void() &&>& f) {
  CHECK(f != nullptr) << "Scheduled an empty callable";
}

void DelayUntilWallTime(double deadline, absl::AnyInvocable<void() &&> f) {
  // Checked before wrapping: the wrapper itself is never empty, so a missing callable would
  // otherwise surface only when the timer fires.
  CheckNotEmpty(f);
  TimedCall::RunAt(
      deadline, util::functional::internal::WithContextFunctorImpl<absl::AnyInvocable<void() &&>>(
                    base::Context::kThread, std::move(f)));
}

// The cancellation registry: 256 shards, each mapping keys to the wrappers
// of pending and running closures.
class CancelWrapper;

struct Shard {
  absl::Mutex mu;
  absl::flat_hash_map<uint64_t, CancelWrapper*> wrappers ABSL_GUARDED_BY(mu);
  // Starting at 1 keeps issued handles at 256 or above, which leaves the smaller values to mean no
  // closure.
  uint64_t next_key ABSL_GUARDED_BY(mu) = 1;
};

constexpr int kNumShards = 256;
Shard* shards = nullptr;
absl::once_flag shards_once;

void InitShards() { shards = new Shard[kNumShards]; }

// Never a closure's address.
Closure* const kRunningMarker = reinterpret_cast<Closure*>(uintptr_t{1});

// Wraps a registered closure: the slot holds the closure while pending, the
// running marker once started, and null once cancelled.
class CancelWrapper final : public Closure {
 public:
  CancelWrapper(Shard* shard, Closure* closure) : shard_(shard), closure_(closure) {}

  ~CancelWrapper() override {
    Closure* unrun = nullptr;
    {
      absl::MutexLock lock(&shard_->mu);
      // Erasing the key is what wakes a Cancel waiting for the run to end.
      shard_->wrappers.erase(key_);
      // A closure still in the slot never started. It is deleted after the lock is released, so
      // its destructor may itself call Cancel().
      if (closure_ != nullptr && closure_ != kRunningMarker) unrun = closure_;
    }
    if (unrun != nullptr && !unrun->IsRepeatable()) delete unrun;
  }

  void Run() override {
    // Keeps the wrapper, and so its key, until the closure has returned; Cancel() relies on that
    // to see a run in progress.
    std::unique_ptr<CancelWrapper> self(this);
    Closure* closure;
    {
      absl::MutexLock lock(&shard_->mu);
      closure = closure_;
      // From here on Cancel() can no longer take the closure; a null slot means it already did,
      // and nothing runs.
      if (closure != nullptr) closure_ = kRunningMarker;
    }
    if (closure != nullptr) closure->Run();
  }

  void set_key(uint64_t key) { key_ = key; }
  // Guarded by the shard's mutex.
  Closure*& slot() { return closure_; }

 private:
  Shard* const shard_;
  uint64_t key_ = 0;
  Closure* closure_;
};

struct ShardCursor {
  uint32_t index = 0;
  uint64_t state = reinterpret_cast<uintptr_t>(this);
};
thread_local ShardCursor shard_cursor;

CancelWrapper* CreateCancelWrapper(Closure* c, ExecutorHandle* h) {
  absl::call_once(shards_once, InitShards);
  // A thread keeps its shard while it is uncontended and moves to a random
  // one when it is not.
  ShardCursor& cursor = shard_cursor;
  Shard* shard = &shards[cursor.index];
  if (!shard->mu.TryLock()) {
    cursor.state = cursor.state * 25214903917u + 11;
    cursor.index = static_cast<uint32_t>((cursor.state >> 32) & 0xff);
    shard = &shards[cursor.index];
    shard->mu.Lock();
  }
  auto* wrapper = new CancelWrapper(shard, c);
  // The handle joins key and shard: key 1 in shard 5 gives 1 * 256 + 5 = 261, which Cancel()
  // splits again into 261 & 0xff = 5 and 261 >> 8 = 1.
  const uint64_t key = shard->next_key++;
  wrapper->set_key(key);
  shard->wrappers[key] = wrapper;
  *h = (key << 8) | cursor.index;
  shard->mu.Unlock();
  return wrapper;
}

// The task handed to an executor: runs the wrapper, or destroys it (and
// the closure) when destroyed unrun.
absl::AnyInvocable<void() &&> CancellableTask(CancelWrapper* wrapper) {
  // Run() deletes the wrapper itself, so ownership is released first.
  return [owned = std::unique_ptr<CancelWrapper>(wrapper)]() mutable { owned.release()->Run(); };
}

}  // namespace

Executor::~Executor() = default;

void Executor::ScheduleMany(absl::Span<absl::AnyInvocable<void() &&>> fs) {
  for (absl::AnyInvocable<void() &&>& f : fs) Schedule(std::move(f));
}

void Executor::ScheduleAfterForMigration(absl::Duration delay, absl::AnyInvocable<void() &&> f) {
  ScheduleAt(clock()->TimeNow() + delay, std::move(f));
}

util::Clock* Executor::clock() { return util::Clock::RealClock(); }

Executor* Executor::CurrentExecutor() { return cur_executor; }

Executor** Executor::CurrentExecutorPointerInternal() { return &cur_executor; }

void Executor::Delay(absl::Duration d, absl::AnyInvocable<void() &&> f) {
  if (d < absl::ZeroDuration()) d = absl::ZeroDuration();
  DelayUntilWallTime(base::ToWallTime(absl::Now() + d), std::move(f));
}

void Executor::DelayUntil(absl::Time t, absl::AnyInvocable<void() &&> f) {
  DelayUntilWallTime(base::ToWallTime(t), std::move(f));
}

void InlineExecutor::Schedule(absl::AnyInvocable<void() &&> f) {
  CheckNotEmpty(f);
  Executor* const saved = cur_executor;
  cur_executor = this;
  if (synchronized_) {
    // mu_ is held for the whole run, so callables from different threads do not overlap. A
    // callable must not schedule on the same synchronized executor, as it would wait for itself.
    absl::MutexLock lock(&mu_);
    std::move(f)();
  } else {
    std::move(f)();
  }
  cur_executor = saved;
}

bool InlineExecutor::TrySchedule(absl::AnyInvocable<void() &&> f) {
  Schedule(std::move(f));
  return true;
}

bool InlineExecutor::ScheduleIfReadyToRun(absl::AnyInvocable<void() &&> f) {
  Schedule(std::move(f));
  return true;
}

void InlineExecutor::ScheduleAfterForMigration(absl::Duration delay,
                                               absl::AnyInvocable<void() &&> f) {
  CheckNotEmpty(f);
  // The lambda keeps a bare pointer to the executor, which must therefore live until the delayed
  // call has run.
  Delay(delay, [this, f = std::move(f)]() mutable { Schedule(std::move(f)); });
}

void InlineExecutor::ScheduleAt(absl::Time when, absl::AnyInvocable<void() &&> f) {
  CheckNotEmpty(f);
  DelayUntil(when, [this, f = std::move(f)]() mutable { Schedule(std::move(f)); });
}

InlineExecutor* NewInlineExecutor() { return new InlineExecutor(false); }

InlineExecutor* NewSynchronizedInlineExecutor() { return new InlineExecutor(true); }

InlineExecutor* SingletonInlineExecutor() {
  static InlineExecutor* const instance = new InlineExecutor(false);
  return instance;
}

bool InlineExecutorInternal::IsInlineExecutor(const Executor* e) {
  return dynamic_cast<const InlineExecutor*>(e) != nullptr;
}

void AddCancellable(Executor* e, absl::Duration delay, Closure* c, ExecutorHandle* h) {
  CHECK(c != nullptr) << "Scheduled a null closure";
  e->ScheduleAfterForMigration(delay, CancellableTask(CreateCancelWrapper(c, h)));
}

void AddCancellableAt(Executor* e, absl::Time when, Closure* c, ExecutorHandle* h) {
  CHECK(c != nullptr) << "Scheduled a null closure";
  e->ScheduleAt(when, CancellableTask(CreateCancelWrapper(c, h)));
}

// Returns true when the closure has finished or will not start any more, false when it is still
// running at the end of the timeout. A closure caught while pending goes to *out and is the
// caller's from then on; otherwise *out is null.
bool Cancel(ExecutorHandle h, absl::Duration timeout, Closure** out) {
  *out = nullptr;
  if (h < kNumShards) return true;
  absl::call_once(shards_once, InitShards);
  Shard* shard = &shards[h & 0xff];
  const uint64_t shard_key = h >> 8;
  absl::MutexLock lock(&shard->mu);
  // A key the shard has not issued yet is fatal, unlike one whose wrapper is already gone.
  CHECK_LT(shard_key, shard->next_key);
  auto it = shard->wrappers.find(shard_key);
  if (it == shard->wrappers.end()) return true;
  // The emptied wrapper stays with its executor and later runs nothing. A second Cancel() before
  // then finds null in the slot and returns true with *out null.
  if (it->second->slot() != kRunningMarker) {
    *out = std::exchange(it->second->slot(), nullptr);
    return true;
  }
  if (timeout <= absl::ZeroDuration()) return false;
  struct FinishedRunning {
    Shard* shard;
    uint64_t key;
    bool Eval() const ABSL_NO_THREAD_SAFETY_ANALYSIS { return !shard->wrappers.contains(key); }
  } finished{shard, shard_key};
  // The wait gives up the mutex, without which the wrapper could not erase its key. The map may
  // change meanwhile, so the old iterator is not used again.
  shard->mu.AwaitWithTimeout(absl::Condition(&finished, &FinishedRunning::Eval), timeout);
  it = shard->wrappers.find(shard_key);
  if (it == shard->wrappers.end()) return true;
  if (it->second->slot() != kRunningMarker) {
    *out = std::exchange(it->second->slot(), nullptr);
    return true;
  }
  return false;
}

namespace internal {

// True from registration until the wrapper is destroyed, so also during the run and for a
// cancelled closure whose task the executor still holds.
bool IsActiveExecutorHandle(ExecutorHandle h) {
  if (h < kNumShards) return false;
  absl::call_once(shards_once, InitShards);
  Shard* shard = &shards[h & 0xff];
  absl::MutexLock lock(&shard->mu);
  return shard->wrappers.contains(h >> 8);
}

}  // namespace internal
}  // namespace thread
