// ProfileHandler: the process-wide owner of the CPU-profiling signal and
// interval timer, which calls every registered callback on each tick. The
// environment configures it once per process: "CPUPROFILE_REALTIME" picks
// the real-time timer and SIGALRM over the profiling timer and SIGPROF, and
// "CPUPROFILE_FREQUENCY" (or "FREQUENCY") the ticks per second (100, at most
// 4000; 0 turns the handler off).
//
//   base::ProfileHandler* handler = base::ProfileHandler::Instance();
//   auto* token = handler->RegisterCallback(&OnTick, &profile);
//   ...
//   handler->UnregisterCallback(token);
//
// The signal handler is installed only where the process base allows it
// (ShouldInstallDefaultSignalHandler), which this platform never does; the
// callbacks then run only when SignalHandler is called directly. Per-thread
// timers are not supported here (see base/profiling/posix_timer.h).
#ifndef TOLVA_BASE_PROFILING_PROFILE_HANDLER_H_
#define TOLVA_BASE_PROFILING_PROFILE_HANDLER_H_

#include <signal.h>
#include <sys/time.h>

#include <atomic>
#include <cstdint>

#include "absl/base/internal/spinlock.h"
#include "absl/base/thread_annotations.h"
#include "base/profiling/posix_timer.h"

namespace base {
namespace profile_handler_internal {
bool GetThisThreadPerThreadTimer(posix_timer_internal::PosixTimer* out);
}  // namespace profile_handler_internal

class ProfileHandler {
 public:
  using Callback = void (*)(int sig, siginfo_t* info, void* ucontext, void* arg);
  // A registered callback; the token for UnregisterCallback.
  struct CallbackNode {
    Callback callback;
    void* arg;
    CallbackNode* next;
  };

  // Made on first use from the environment, never freed.
  static ProfileHandler* Instance();

  // The first callback starts the ticks and the last one stops them.
  CallbackNode* RegisterCallback(Callback callback, void* arg);
  void UnregisterCallback(CallbackNode* token);

  // Only with the handler installable: installs / ignores the signal; a
  // failing sigaction is fatal.
  void EnableHandler();
  void DisableHandler();
  // Fatal when setitimer fails.
  void SetGlobalTimerInterval(const itimerval& interval);
  // Only for a thread with a per-thread timer, which none has here.
  void SetThreadTimerInterval(const posix_timer_internal::ITimerSpecImpl& interval);
  // After the same program counter is sampled six times in a row on one
  // thread, the next tick comes 130 ms later.
  void set_stuck_pc_detection(bool on) { stuck_pc_detection_.store(on); }

  static void SignalHandler(int sig, siginfo_t* info, void* ucontext);

  int32_t frequency() const { return frequency_; }
  int timer_type() const { return timer_type_; }
  int signal_number() const { return signal_number_; }
  bool install_handler() const { return install_handler_; }
  bool per_thread_timers() const { return per_thread_timers_; }
  const itimerval& interval() const { return interval_; }
  double delay_weight() const { return delay_weight_; }
  int64_t interrupts() const { return interrupts_; }
  int64_t dropped_interrupts() const { return dropped_interrupts_; }
  int64_t delayed_signals() const { return delayed_signals_; }

 private:
  friend bool profile_handler_internal::GetThisThreadPerThreadTimer(
      posix_timer_internal::PosixTimer* out);

  ProfileHandler() = default;
  static void Init();
  // Under the signal lock.
  void DelayNextSignalIfPcStuck(void* ucontext);

  static ProfileHandler* instance_;

  itimerval interval_ = {};
  itimerval delayed_interval_ = {};
  posix_timer_internal::ITimerSpecImpl thread_interval_;
  posix_timer_internal::ITimerSpecImpl thread_delayed_interval_;
  int32_t frequency_ = -1;
  int timer_type_ = ITIMER_PROF;
  int signal_number_ = SIGPROF;
  bool install_handler_ = false;
  bool per_thread_timers_ = false;
  bool reset_stuck_per_thread_timers_ = false;
  std::atomic<bool> stuck_pc_detection_{false};
  double delay_weight_ = 0;
  int64_t interrupts_ = 0;
  int64_t dropped_interrupts_ = 0;
  int64_t delayed_signals_ = 0;
  absl::base_internal::SpinLock control_lock_{absl::kConstInit,
                                              absl::base_internal::SCHEDULE_KERNEL_ONLY};
  absl::base_internal::SpinLock signal_lock_{absl::kConstInit,
                                             absl::base_internal::SCHEDULE_KERNEL_ONLY};
  CallbackNode* callbacks_ ABSL_GUARDED_BY(signal_lock_) = nullptr;
  int callback_count_ = 0;
};

namespace profile_handler_internal {

// What the environment asks of the timer, given whether the handler may be
// installed at all.
struct TimerSettings {
  int timer_type = ITIMER_PROF;
  int signal_number = SIGPROF;
  bool install_handler = false;
  int32_t frequency = -1;  // unset when the handler is turned off
  itimerval interval = {};
  itimerval delayed_interval = {};
  double delay_weight = 0;
};
TimerSettings ReadTimerSettings(bool may_install_handler);

// Whether the calling thread has a per-thread timer (never here); false
// also when the signal lock is busy. Fatal before the handler exists.
bool GetThisThreadPerThreadTimer(posix_timer_internal::PosixTimer* out);

// Whether per-thread timers may be tried where they are supported.
bool IsSigprofProfilingImprovementsExperimentActive();

}  // namespace profile_handler_internal
}  // namespace base

#endif  // TOLVA_BASE_PROFILING_PROFILE_HANDLER_H_
