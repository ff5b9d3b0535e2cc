/*
 * Workers take closures from one queue guarded by mu_, and sleep in a ring of idle nodes while it
 * is empty. Schedule calls wrap the callable as a Closure and pass through one of the put methods
 * to InternalPut, which appends it and wakes the newest idle worker; DequeueWork hands it to
 * RunWorker, which runs it outside the lock. Delayed work waits in add_after_ and joins the same
 * queue when due. Construct builds the threads but leaves them unstarted, so setters can still
 * alter them until StartWorkers. Null closures queued by the destructor end the worker loops.
 */
#include "thread/thread_pool.h"

#include <climits>
#include <memory>
#include <utility>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "base/context/to_callback.h"
#include "thread/add_after_helper.h"
#include "thread/closure_thread.h"
#include "thread/live_thread.h"
#include "thread/thread_control.h"
#include "thread/wait_state.h"
#include "thread/watchdog.h"

namespace {

constexpr uint64_t kUnbounded = INT_MAX;
constexpr size_t kPoolStackSize = 0x1E8000;  // 1998848: not 2 MiB

// A one-shot closure running `f` inside the scheduling thread's context.
Closure* ToClosure(absl::AnyInvocable<void() &&> f) {
  // The check fires in the scheduling thread, before anything is queued.
  CHECK(f != nullptr) << "Scheduled an empty callable";
  return ToCallback([f = std::move(f)]() mutable { std::move(f)(); });
}

}  // namespace

ThreadPool::ThreadPool(int num_threads) {
  Construct(thread::Options().set_stack_size(kPoolStackSize), "", num_threads, INT_MAX);
}

ThreadPool::ThreadPool(absl::string_view name_prefix, int num_threads) {
  Construct(thread::Options().set_stack_size(kPoolStackSize), name_prefix, num_threads, INT_MAX);
}

ThreadPool::ThreadPool(const thread::Options& options, absl::string_view name_prefix,
                       int num_threads) {
  Construct(options, name_prefix, num_threads, INT_MAX);
}

ThreadPool::ThreadPool(int queue_capacity, int num_threads, int normal_threads,
                       int normal_delay_msec) {
  // Zero counts as unset. For example, (10, 2, 3, 50) logs both warnings and still builds 2
  // workers with a capacity of 10.
  if (normal_threads != 0 && normal_threads != num_threads) {
    LOG(WARNING) << "Obsolete ThreadPool constructor usage: "
                 << "num_threads=" << num_threads << " and normal_threads=" << normal_threads
                 << " do not match";
  }
  if (normal_delay_msec != 0) {
    LOG(WARNING) << "Obsolete ThreadPool constructor usage: "
                 << "normal_delay_msec=" << normal_delay_msec << " must be zero";
  }
  Construct(thread::Options(), "", num_threads, queue_capacity);
}

void ThreadPool::Construct(const thread::Options& options, absl::string_view name_prefix,
                           int num_threads, int queue_capacity) {
  // Only zero is replaced by one; a negative count goes on to the fatal check below.
  if (num_threads == 0) {
    LOG(WARNING) << "Attempted to create ThreadPool (name: " << name_prefix
                 << ") with num_threads=0, "
                 << "falling back to num_threads=1.";
    num_threads = 1;
  }
  CHECK_GT(num_threads, 0);
  CHECK_GT(queue_capacity, 0);
  {
    absl::MutexLock lock(&mu_);
    queue_capacity_ = static_cast<uint64_t>(queue_capacity);
    // A ring holding only the sentinel means no worker is idle. Because it is circular, linking
    // and unlinking need no case for the ends.
    idle_.prev = idle_.next = &idle_;
  }
  num_threads_ = num_threads;
  thread_name_prefix_ = std::string(name_prefix);
  subcontainer_ = thread::CpuSubContainer::Create(options, thread_name_prefix_);
  // Due work enters through ForcePut, so handing it over never waits for room in a full bounded
  // queue.
  add_after_ = new thread::AddAfterHelper(nullptr, [this](absl::AnyInvocable<void() &&> task) {
    ForcePut(ToClosure(std::move(task)));
  });
  thread_options_ = options;
  // The destructor joins each started worker, so whatever the caller passed is overridden.
  thread_options_.set_joinable(true);
  thread_options_.set_stack_size(
      thread::StackSizeForInterpreter(thread_options_.stack_size(), "ThreadPool"));
  workers_.reserve(num_threads);
  for (int i = 0; i < num_threads; ++i) {
    auto* worker = new ClosureThread(thread_options_, thread_name_prefix_, [this] { RunWorker(); });
    worker->SetInitialCpuSubContainer(subcontainer_);
    workers_.push_back(worker);
  }
}

ThreadPool::~ThreadPool() {
  if (started_) {
    // Delayed work must reach the queue before the stop markers. Behind them it would find no
    // worker left to run it.
    add_after_->ShutdownAndRunPendingImmediately();
    {
      // One stop marker per worker, behind everything queued so far.
      absl::MutexLock lock(&mu_);
      // Each worker consumes exactly one null and exits, so the count must equal the number of
      // workers. InternalPut is used directly because Put rejects null and could wait for room.
      for (int i = 0; i < num_threads_; ++i) InternalPut(nullptr);
    }
    for (Thread* worker : workers_) worker->Join();
  }
  for (Thread* worker : workers_) delete worker;
  // A pool that never started hands its pending delayed work to the queue
  // here.
  delete add_after_;
  // Workers' watchdogs call through this pointer, so it may go only after the joins.
  delete watchdog_callback_;
  delete subcontainer_;
  // What is still queued never had a worker: destroyed unrun, except
  // repeatable closures, which their holders own.
  absl::MutexLock lock(&mu_);
  while (!queue_.empty()) {
    Closure* closure = queue_.front();
    queue_.pop_front();
    if (closure != nullptr && !closure->IsRepeatable()) delete closure;
  }
}

bool ThreadPool::Unbounded() const { return queue_capacity_ >= kUnbounded; }

void ThreadPool::Schedule(absl::AnyInvocable<void() &&> f) { Put(ToClosure(std::move(f))); }

bool ThreadPool::TrySchedule(absl::AnyInvocable<void() &&> f) {
  Closure* closure = ToClosure(std::move(f));
  if (TryPut(closure)) return true;
  // A refused closure is still owned here; deleting it destroys the callable and its captures
  // unrun.
  delete closure;
  return false;
}

bool ThreadPool::ScheduleIfReadyToRun(absl::AnyInvocable<void() &&> f) {
  Closure* closure = ToClosure(std::move(f));
  if (PutIfReadyToRun(closure)) return true;
  delete closure;
  return false;
}

void ThreadPool::ScheduleAfterForMigration(absl::Duration delay, absl::AnyInvocable<void() &&> f) {
  add_after_->ScheduleAddAfter(delay, ToClosure(std::move(f)));
}

void ThreadPool::ScheduleAt(absl::Time when, absl::AnyInvocable<void() &&> f) {
  CHECK(f != nullptr) << "Scheduled an empty callable";
  // Keeps the timer's deadline positive; earlier times are due at once.
  const absl::Time earliest = absl::UnixEpoch() + absl::Seconds(1);
  // Both absl::InfinitePast() and the epoch itself become epoch plus one second, while any later
  // time passes unchanged.
  add_after_->ScheduleAddAfterAt(when < earliest ? earliest : when, std::move(f));
}

void ThreadPool::StartWorkers() {
  CHECK(!started_);
  // This flag is not guarded by mu_, so callers must keep setters, StartWorkers and destruction
  // from overlapping.
  started_ = true;
  for (Thread* worker : workers_) worker->Start();
}

void ThreadPool::SetQueueCapacity(int queue_capacity) {
  CHECK(!started_);
  CHECK_GT(queue_capacity, 0);
  absl::MutexLock lock(&mu_);
  queue_capacity_ = static_cast<uint64_t>(queue_capacity);
}

void ThreadPool::SetStackSize(size_t size) {
  CHECK(!started_);
  thread_options_.set_stack_size(size);
  // The workers already exist, so the stored options and each thread are both updated to keep them
  // in agreement.
  for (Thread* worker : workers_) worker->SetStackSize(size);
}

void ThreadPool::SetFIFOScheduling() {
  CHECK(!started_);
  thread_options_.set_scheduling_policy(thread::Options::kFifoScheduling);
  for (Thread* worker : workers_) worker->SetFIFOScheduling();
}

void ThreadPool::SetNiceLevel(int level) {
  CHECK(!started_);
  thread_options_.set_nice_priority_level(level);
  for (Thread* worker : workers_) worker->set_nice_priority_level(level);
}

void ThreadPool::SetThreadNamePrefix(absl::string_view prefix) {
  CHECK(!started_);
  thread_name_prefix_ = std::string(prefix);
  for (Thread* worker : workers_) worker->SetNamePrefix(prefix);
}

void ThreadPool::SetWatchdogTimeout(long seconds) {
  CHECK(!started_);
  watchdog_timeout_ = seconds;
}

void ThreadPool::SetWatchdogCallback(Callback1<WatchDog*>* callback) {
  CHECK(!started_);
  CHECK(callback == nullptr || callback->IsRepeatable());
  // The pool owns the callback: replacing it deletes the previous one, and null just clears it.
  delete std::exchange(watchdog_callback_, callback);
}

void ThreadPool::SetWatchdogCallback(Closure* callback) {
  CHECK(!started_);
  CHECK(callback == nullptr || callback->IsRepeatable());
  if (callback == nullptr) {
    SetWatchdogCallback(static_cast<Callback1<WatchDog*>*>(nullptr));
    return;
  }
  // The lambda's shared pointer keeps the closure alive until the wrapper is deleted.
  std::shared_ptr<Closure> shared(callback);
  Callback1<WatchDog*>* wrapper = ToCallback([shared](WatchDog*) { shared->Run(); });
  SetWatchdogCallback(wrapper);
}

int ThreadPool::queue_count() const {
  absl::MutexLock lock(&mu_);
  return queue_.size() > kUnbounded ? INT_MAX : static_cast<int>(queue_.size());
}

int ThreadPool::queue_capacity() const {
  absl::MutexLock lock(&mu_);
  return queue_capacity_ > kUnbounded ? INT_MAX : static_cast<int>(queue_capacity_);
}

void ThreadPool::InternalPut(Closure* closure) {
  // The signalled worker stays linked until it reacquires mu_, so two quick puts may both signal
  // worker A. A then takes the first closure, sees the second and signals B from DequeueWork.
  queue_.push_back(closure);
  // The worker that became idle most recently takes it.
  if (idle_.next != &idle_) idle_.next->wake.Signal();
}

void ThreadPool::Put(Closure* closure) {
  CHECK(closure != nullptr) << "Scheduled a null closure";
  absl::MutexLock lock(&mu_);
  // The size is tested again after each wake-up, since another thread may have filled the slot or
  // ForcePut may have pushed the queue past its capacity.
  if (!Unbounded()) {
    while (queue_.size() >= queue_capacity_) not_full_.Wait(&mu_);
  }
  InternalPut(closure);
}

bool ThreadPool::TryPut(Closure* closure) {
  CHECK(closure != nullptr) << "Scheduled a null closure";
  absl::MutexLock lock(&mu_);
  if (queue_.size() >= queue_capacity_) return false;
  InternalPut(closure);
  return true;
}

bool ThreadPool::PutIfReadyToRun(Closure* closure) {
  CHECK(closure != nullptr) << "Scheduled a null closure";
  absl::MutexLock lock(&mu_);
  if (num_idle_ == 0) return false;
  // Idle workers include those signalled but not yet awake, and each queued closure will claim
  // one. Two idle with one queued accepts; one idle with one queued refuses.
  if (static_cast<size_t>(num_idle_) <= queue_.size() || queue_.size() >= queue_capacity_) {
    return false;
  }
  InternalPut(closure);
  return true;
}

void ThreadPool::ForcePut(Closure* closure) {
  CHECK(closure != nullptr) << "Scheduled a null closure";
  absl::MutexLock lock(&mu_);
  InternalPut(closure);
}

void ThreadPool::WaitForIdleWorkersForTesting(int n) {
  absl::MutexLock lock(&mu_);
  struct EnoughIdle {
    const ThreadPool* pool;
    int n;
    bool Eval() const ABSL_NO_THREAD_SAFETY_ANALYSIS { return pool->num_idle_ >= n; }
  } enough{this, n};
  // The condition is evaluated with mu_ held. An `n` above the number of workers would wait
  // forever.
  mu_.Await(absl::Condition(&enough, &EnoughIdle::Eval));
}

Closure* ThreadPool::DequeueWork() {
  absl::MutexLock lock(&mu_);
  if (queue_.empty()) {
    // The node lives on this stack frame, so it must be unlinked before returning. It goes in
    // right behind the sentinel, which keeps the newest worker first.
    IdleWorker me;
    me.prev = &idle_;
    me.next = idle_.next;
    idle_.next->prev = &me;
    idle_.next = &me;
    ++num_idle_;
    while (queue_.empty()) me.wake.Wait(&mu_);
    // A worker unlinks itself only once it finds work, as a busy worker may have taken the closure
    // it was woken for.
    me.prev->next = me.next;
    me.next->prev = me.prev;
    --num_idle_;
  }
  Closure* closure = queue_.front();
  queue_.pop_front();
  if (!Unbounded()) not_full_.Signal();
  // Wake-ups pass along the idle workers one by one.
  if (idle_.next != &idle_ && !queue_.empty()) idle_.next->wake.Signal();
  return closure;
}

void ThreadPool::RunWorker() {
  *thread::Executor::CurrentExecutorPointerInternal() = this;
  std::unique_ptr<WatchDog> watchdog;
  if (watchdog_timeout_ >= 1) {
    const LiveThread* me = Thread_GetMyLiveThread();
    watchdog = std::make_unique<WatchDog>(
        absl::StrCat("ThreadPool worker ", me != nullptr ? LiveThread_Name(me) : "undefined"),
        absl::Seconds(watchdog_timeout_));
    // Each watchdog gets its own forwarding callback, so all workers can share the one the pool
    // owns.
    if (Callback1<WatchDog*>* pool_callback = watchdog_callback_) {
      watchdog->SetCallback(static_cast<Callback1<WatchDog*>*>(
          ToCallback([pool_callback](WatchDog* dog) { pool_callback->Run(dog); })));
    }
  }
  for (;;) {
    // A worker waiting for work cannot expire.
    if (watchdog != nullptr) watchdog->SetIdle();
    Closure* closure;
    {
      // Thread-stack dumps can leave out threads in this state, so the scope covers the wait and
      // not the closure's run.
      thread::WaitStateScope idle(thread::WaitState::kWaitingForWork);
      closure = DequeueWork();
    }
    if (closure == nullptr) break;
    if (watchdog != nullptr) watchdog->Alive();
    // This is the loop's last use of the pointer; it deletes nothing itself.
    closure->Run();
  }
}
