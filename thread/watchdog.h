// Detects a thread that has stopped making progress. The watched thread
// calls Alive() regularly; a periodic check (WatchDog::CheckAlive) finds
// every watchdog whose last Alive() is older than its timeout plus a
// 4-second grace and runs its callback, or, without one, reports the
// thread's stack and ends the process.
//
//   WatchDog dog("decoder", absl::Seconds(30));
//   for (;;) {
//     dog.Alive();
//     DecodeOne();
//   }
//
// The periodic check runs on the liveness watcher thread, which starts only
// when --watch_thread_liveness is true (it is not, here): watchdogs are then
// registered and fed but never examined. Alive() reads a cached clock that
// each check refreshes, so it makes no system call.
#ifndef TOLVA_THREAD_WATCHDOG_H_
#define TOLVA_THREAD_WATCHDOG_H_

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "absl/strings/string_view.h"
#include "absl/time/time.h"
#include "base/context/callback.h"
#include "base/logging/stack_trace.h"

namespace util {
class Clock;
}  // namespace util

class WatchDog {
 public:
  // Name "?", timeout 300 seconds.
  WatchDog();
  // The timeout must be at least one second.
  WatchDog(const char* name, absl::Duration timeout);
  WatchDog(absl::string_view name, absl::Duration timeout);
  WatchDog(std::string name, absl::Duration timeout);
  WatchDog(std::string name, int timeout_seconds);
  // Waits for a callback of this watchdog running on another thread.
  ~WatchDog();
  WatchDog(const WatchDog&) = delete;
  WatchDog& operator=(const WatchDog&) = delete;

  // The watched thread is alive now. The first call makes the calling
  // thread the watched one, and every call clears the idle mark.
  void Alive();
  // Stamps the time without touching the idle mark or the thread.
  void RefreshAliveTimestamp();
  // While idle the watchdog cannot expire; set before a wait for work.
  void SetIdle() { idle_.store(true, std::memory_order_release); }

  // Null or repeatable; owned. Runs on expiry instead of ending the process.
  void SetCallback(Callback1<WatchDog*>* callback);
  // Must be positive; restarts the timing and returns the previous timeout.
  absl::Duration SetTimeoutDuration(absl::Duration timeout);
  absl::Duration timeout_duration() const { return absl::Nanoseconds(timeout_ns_); }

  const std::string& name() const { return name_; }
  int thread_id() const { return thread_id_.load(std::memory_order_relaxed); }
  // The expiry message, once one was made.
  const std::string& crash_reason() const { return crash_reason_; }

  // "Thread id ... last called Alive() ...s ago (...); timeout is ...s;
  // cached_time_diff=...ms\n"; returns its length.
  int PrintStatus(char* buf, int size);
  // The watched thread's stack, as far as it can be taken.
  void PrintStackTraceTo(base::DebugWriter* writer, void* arg);

  // One pass of the periodic check.
  static void CheckAlive();
  // Checks wait while paused; time spent paused never counts.
  static void PauseChecks();
  static void ResumeChecks();

  // No kernel stacks on this platform: false.
  static bool GetKernelStack(int tid, std::string* stack);
  void SetCrashReasonFromStuckThread() {}

  // The time source of the checks; null restores the real clock. For tests
  // that move time by hand.
  static void SetClockForTesting(util::Clock* clock);

 private:
  friend struct WatchDogRegistry;

  void Init(absl::Duration timeout);
  // Reports the expiry and ends the process.
  [[noreturn]] void TimedOutInternal();

  std::atomic<int64_t> last_alive_ns_{0};  // Unix nanoseconds
  bool thread_recorded_ = false;
  std::atomic<bool> idle_{false};
  std::atomic<int> thread_id_{0};
  std::atomic<pthread_t> pthread_id_{};
  std::shared_ptr<Callback1<WatchDog*>> callback_;  // guarded by the registry lock
  int callback_runner_ = 0;                         // guarded by the registry lock
  int generation_ = 0;
  int dogs_index_ = -1;
  std::string name_;
  int64_t timeout_ns_ = 0;
  std::string crash_reason_;
};

#endif  // TOLVA_THREAD_WATCHDOG_H_
