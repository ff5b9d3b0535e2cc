// The kernel threads fibers run on. In preemptive mode every fiber body
// runs on a thread of the process-wide preemptive pool: threads take one
// closure at a time over a channel, wait idle between fibers, and a reaper
// thread releases them when too many stay idle. Threads are pooled by
// stack-size class (4 KiB to 64 KiB), so threads of one class are
// interchangeable.
//
//   CommonFiberThreadPool* pool = thread::GetPreemptiveThreadPool();
//   CommonFiberThread* t = pool->TryGetIdleThread(internal::StackSizeToStackSizeClass(65536));
#ifndef TOLVA_THREAD_FIBER_FIBER_THREAD_POOL_H_
#define TOLVA_THREAD_FIBER_FIBER_THREAD_POOL_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/flags/declare.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "thread/fiber/channel.h"
#include "thread/fiber/combiner_lock.h"
#include "thread/thread.h"

ABSL_DECLARE_FLAG(int32_t, fibers_default_thread_stack_size);
ABSL_DECLARE_FLAG(int32_t, switchto_domain_min_idle_threads);
ABSL_DECLARE_FLAG(int64_t, switchto_domain_idle_thread_timeout_ms);
ABSL_DECLARE_FLAG(int64_t, switchto_domain_idle_thread_death_interval_ms);
ABSL_DECLARE_FLAG(int64_t, fiber_thread_reaper_cooldown_ms);

namespace thread {
namespace internal {

inline constexpr int kMinStackSizeLog2 = 12;
inline constexpr int kMaxStackSizeLog2 = 16;
inline constexpr int kNumStackSizeClasses = kMaxStackSizeLog2 - kMinStackSizeLog2 + 1;

inline constexpr size_t StackSizeClassToStackSize(int size_class) {
  return size_t{1} << (size_class + kMinStackSizeLog2);
}
// For sizes of 4096 to 65536 bytes.
int StackSizeToStackSizeClass(size_t size);
// A requested 0 is `default_size` (or 1998848 bytes when that is 0); the
// result is clamped to the class range.
int InternalRequestedStackSizeToStackSizeClass(size_t requested, size_t default_size);

}  // namespace internal

class CommonFiberThreadPool;

// A pool thread; its class comes from its stack-size option.
class CommonFiberThread : public Thread {
 public:
  CommonFiberThread(const thread::Options& options, absl::string_view name);
  ~CommonFiberThread() override;

  virtual void Exit() = 0;

  int stack_size_class() const { return stack_size_class_; }

 protected:
  void Run() override = 0;

 private:
  friend class CommonFiberThreadPool;

  // Its place in one of the pool's rings.
  CommonFiberThread* prev_ = nullptr;
  CommonFiberThread* next_ = nullptr;
  absl::Time idle_deadline_;
  int stack_size_class_;
};

class CommonFiberThreadPool {
 public:
  struct Stats {
    const CommonFiberThreadPool* pool;
    absl::string_view name;
    int num_active;
    int num_idle;
    int64_t release_passes;
  };

  explicit CommonFiberThreadPool(absl::string_view name);
  ~CommonFiberThreadPool();
  CommonFiberThreadPool(const CommonFiberThreadPool&) = delete;
  CommonFiberThreadPool& operator=(const CommonFiberThreadPool&) = delete;

  // The most recently idled thread of the class, made active; or null.
  CommonFiberThread* TryGetIdleThread(int stack_size_class);
  // False when the pool shuts down.
  bool TryAddIdleThread(CommonFiberThread* thread);
  void AddNewActiveThread(CommonFiberThread* thread);
  void RemoveActiveThread(CommonFiberThread* thread);
  // One reaper pass; the pause before the next.
  absl::Duration PeriodicReleaseIdleThreads();
  void MaybeSpawnPeriodicReleaseThread();
  // No thread becomes idle afterwards; idle ones are told to exit.
  void WaitForThreads();

  Stats GetPoolStats() const;
  static std::vector<Stats> GetStats();

  const std::string& name() const { return name_; }

 private:
  struct ThreadList {
    int num_active = 0;
    int num_idle = 0;
    // Ring heads (null: empty).
    CommonFiberThread* idle = nullptr;
    CommonFiberThread* active = nullptr;
  };

  static void RingPushFront(CommonFiberThread** head, CommonFiberThread* t);
  static void RingPushBack(CommonFiberThread** head, CommonFiberThread* t);
  static void RingUnlink(CommonFiberThread** head, CommonFiberThread* t);

  // With lock_ held.
  void UpdateThreadActiveLocked(CommonFiberThread* thread, bool active);
  void ReaperLoop();

  std::atomic<bool> reaper_running_{false};
  ThreadList thread_lists_[internal::kNumStackSizeClasses];
  internal::CombinerLock lock_;
  int num_active_ = 0;
  std::atomic<int> num_idle_{0};
  std::atomic<int64_t> release_passes_{0};
  bool shutting_down_ = false;
  std::string name_;
  absl::Mutex mu_;
  absl::CondVar cv_;
  std::atomic<bool> stop_reaper_{false};
  // Threads added and not yet fully out of RemoveActiveThread.
  std::atomic<int> attached_threads_{0};
};

// A pool thread that runs the closures posted to it, one at a time.
class CommonFiberNoncooperativeThread : public CommonFiberThread {
 public:
  CommonFiberNoncooperativeThread(const thread::Options& options, absl::string_view name,
                                  CommonFiberThreadPool* pool);
  ~CommonFiberNoncooperativeThread() override;

  // Blocks until the thread has taken the closure.
  void PostWork(std::function<void()> closure);
  void Exit() override;

 protected:
  void Run() override;

 private:
  CommonFiberThreadPool* pool_;
  Channel<std::function<void()>> work_{0};
  Writer<std::function<void()>> work_writer_{&work_};
  Channel<bool> exit_{0};
  Writer<bool> exit_writer_{&exit_};
};

// The process-wide pool of preemptive-mode fibers; never destroyed.
CommonFiberThreadPool* GetPreemptiveThreadPool();

}  // namespace thread

#endif  // TOLVA_THREAD_FIBER_FIBER_THREAD_POOL_H_
