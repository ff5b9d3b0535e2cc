// A fixed set of worker threads fed from one first-in-first-out queue: the
// executor for the engine's parallel work.
//
//   ThreadPool pool("translate", 4);   // workers "translate/<tid>"
//   pool.StartWorkers();
//   absl::BlockingCounter done(batches.size());
//   for (Batch& batch : batches) {
//     pool.Schedule([&batch, &done] {
//       Decode(batch);
//       done.DecrementCount();
//     });
//   }
//   done.Wait();
//
// Work scheduled before StartWorkers waits in the queue. Each piece of work
// runs inside the execution context of the thread that scheduled it.
// Destroying a started pool first runs everything queued so far and every
// pending delayed piece of work, then joins the workers; work queued after
// that, or never taken by a worker, is destroyed unrun. Setters are allowed
// only before StartWorkers, which runs once; scheduling an empty callable is
// fatal.
#ifndef TOLVA_THREAD_THREAD_POOL_H_
#define TOLVA_THREAD_THREAD_POOL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/functional/any_invocable.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "base/context/callback.h"
#include "thread/abstract_thread_pool.h"
#include "thread/thread.h"
#include "util/qtl/chunked_queue.h"

namespace thread {
class AddAfterHelper;
class CpuSubContainer;
}  // namespace thread

class ThreadPool : public AbstractThreadPool {
 public:
  // Unnamed ("unnamed/<tid>" workers).
  explicit ThreadPool(int num_threads);
  ThreadPool(absl::string_view name_prefix, int num_threads);
  ThreadPool(const thread::Options& options, absl::string_view name_prefix, int num_threads);
  // Obsolete: `normal_threads` and `normal_delay_msec` are only checked.
  ThreadPool(int queue_capacity, int num_threads, int normal_threads, int normal_delay_msec);
  ~ThreadPool() override;
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // thread::Executor.
  void Schedule(absl::AnyInvocable<void() &&> f) override;
  bool TrySchedule(absl::AnyInvocable<void() &&> f) override;
  bool ScheduleIfReadyToRun(absl::AnyInvocable<void() &&> f) override;
  void ScheduleAfterForMigration(absl::Duration delay, absl::AnyInvocable<void() &&> f) override;
  // Times before one second after the Unix epoch count as that instant.
  void ScheduleAt(absl::Time when, absl::AnyInvocable<void() &&> f) override;

  // AbstractThreadPool.
  void StartWorkers() override;
  void SetWatchdogTimeout(long seconds) override;
  void SetWatchdogCallback(Callback1<WatchDog*>* callback) override;
  void SetWatchdogCallback(Closure* callback) override;
  long watchdog_timeout() const override { return watchdog_timeout_; }
  const thread::Options& thread_options() const override { return thread_options_; }
  int queue_count() const override;
  int queue_capacity() const override;
  std::string thread_name_prefix() const override { return thread_name_prefix_; }
  void SetStackSize(size_t size) override;
  void SetFIFOScheduling() override;
  void SetNiceLevel(int level) override;
  void SetThreadNamePrefix(absl::string_view prefix) override;

  // At least 1; 2147483647 means unbounded.
  void SetQueueCapacity(int queue_capacity);
  int num_threads() const { return num_threads_; }
  Thread* thread(int i) const { return workers_[i]; }

  // Closure-level puts; `closure` must not be null. Put waits while a
  // bounded queue is full; TryPut answers false instead; PutIfReadyToRun
  // takes the closure only when an idle worker will run it at once;
  // ForcePut ignores the capacity. A refused closure stays the caller's.
  void Put(Closure* closure);
  bool TryPut(Closure* closure);
  bool PutIfReadyToRun(Closure* closure);
  void ForcePut(Closure* closure);

  // Waits until at least `n` workers wait for work.
  void WaitForIdleWorkersForTesting(int n);

 private:
  // A worker blocked in DequeueWork, on its own stack.
  struct IdleWorker {
    IdleWorker* prev;
    IdleWorker* next;
    absl::CondVar wake;
  };

  void Construct(const thread::Options& options, absl::string_view name_prefix, int num_threads,
                 int queue_capacity);
  void InternalPut(Closure* closure) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_);
  // The next closure, waiting for one; null tells the worker to stop.
  Closure* DequeueWork();
  void RunWorker();
  bool Unbounded() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_);

  mutable absl::Mutex mu_;
  uint64_t queue_capacity_ ABSL_GUARDED_BY(mu_) = 0;
  IdleWorker idle_ ABSL_GUARDED_BY(mu_);  // sentinel; newest first
  int num_idle_ ABSL_GUARDED_BY(mu_) = 0;
  absl::CondVar not_full_;
  qtl::chunked_queue<Closure*> queue_ ABSL_GUARDED_BY(mu_);
  std::vector<Thread*> workers_;
  int num_threads_ = 0;
  bool started_ = false;
  thread::Options thread_options_;
  long watchdog_timeout_ = 0;
  Callback1<WatchDog*>* watchdog_callback_ = nullptr;
  std::string thread_name_prefix_;
  thread::CpuSubContainer* subcontainer_ = nullptr;
  thread::AddAfterHelper* add_after_ = nullptr;
};

#endif  // TOLVA_THREAD_THREAD_POOL_H_
