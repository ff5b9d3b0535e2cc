/*
 * Turns profiling timer ticks into calls of registered callbacks. Instance builds the one handler,
 * with settings from the environment and the signal ignored; the first RegisterCallback installs
 * SignalHandler and starts the timer, and the last UnregisterCallback stops both. control_lock_
 * orders registrations and is taken before signal_lock_, which guards the callback list against a
 * running tick. The signal side just tries signal_lock_ and drops the tick when it is busy, since
 * waiting could deadlock with the very thread it interrupted.
 */
#include "base/profiling/profile_handler.h"

#include <signal.h>
#include <sys/time.h>
#include <ucontext.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "absl/base/call_once.h"
#include "absl/base/internal/raw_logging.h"
#include "base/logging/signal_handler_settings.h"
#include "base/system/sysinfo.h"

namespace base {
namespace {

constexpr int32_t kDefaultFrequency = 100;
constexpr int32_t kMaxFrequency = 4000;
// Added to the normal period for a delayed tick: at 100 ticks a second, 10000 + 130000 = 140000
// microseconds.
constexpr int64_t kDelayMicros = 130000;
// Repeats of one program counter before the next tick is delayed.
constexpr int32_t kStuckRepeats = 4;

struct ThreadProfilingState {
  bool has_per_thread_timer = false;
  std::atomic<bool> timer_registered{false};
  int32_t itimer_ticks_with_thread_timer = 0;
  bool signal_delayed = false;
  int32_t pending_signals = 0;
  int32_t same_pc_repeats = 0;
  uintptr_t last_pc = 0;
};

thread_local ThreadProfilingState tls_profiling;

// Whether the global timer runs the delayed interval, and which thread was
// sampled last (by its state's address).
bool global_timer_delayed = false;
// Compared but not dereferenced, so an exited thread does no harm. Like the flag above it needs no
// atomic, because the signal handler holds signal_lock_ while these are used.
const void* last_sampled_thread = nullptr;

absl::once_flag init_once;

// setitimer rejects a microsecond field of 1000000 or more, hence the split: 1130000 becomes 1 s
// and 130000 us. The first expiry equals the period, as a zero there would disarm the timer.
itimerval IntervalOf(int64_t micros) {
  itimerval value;
  value.it_interval.tv_sec = micros / 1000000;
  value.it_interval.tv_usec = micros % 1000000;
  value.it_value = value.it_interval;
  return value;
}

// Microseconds become nanoseconds: 10000 us gives 10000000 ns.
posix_timer_internal::ITimerSpecImpl SpecOf(const itimerval& value) {
  posix_timer_internal::ITimerSpecImpl spec;
  spec.interval = {value.it_interval.tv_sec, value.it_interval.tv_usec * 1000};
  spec.value = {value.it_value.tv_sec, value.it_value.tv_usec * 1000};
  return spec;
}

uintptr_t ProgramCounter(void* ucontext) {
  if (ucontext == nullptr) return 0;
  const auto* context = static_cast<const ucontext_t*>(ucontext);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(context->uc_mcontext.pc);
#else
  (void)context;
  return 0;
#endif
}

}  // namespace

ProfileHandler* ProfileHandler::instance_ = nullptr;

namespace profile_handler_internal {

// Works out the timer, signal and intervals from the environment. CPUPROFILE_REALTIME counts by
// its presence, whatever its value, and CPUPROFILE_FREQUENCY wins over FREQUENCY. With no handler
// to install, the intervals keep their defaults.
TimerSettings ReadTimerSettings(bool may_install_handler) {
  TimerSettings settings;
  if (getenv("CPUPROFILE_REALTIME") != nullptr) {
    settings.timer_type = ITIMER_REAL;
    settings.signal_number = SIGALRM;
  }
  settings.install_handler = may_install_handler;
  const char* text = getenv("CPUPROFILE_FREQUENCY");
  if (text == nullptr) text = getenv("FREQUENCY");
  settings.frequency = kDefaultFrequency;
  if (text != nullptr) {
    unsigned value = 0;
    char trailing = 0;
    // The extra %c detects trailing text: "250" converts 1 item and is accepted, while "250x"
    // converts 2 and "abc" none, so both keep the default of 100. A value of 9000 is cut to 4000.
    const int converted = sscanf(text, "%u%c", &value, &trailing);
    // Zero turns profiling off. Returning here also keeps the division below from ever seeing a
    // frequency of 0 or -1.
    if (converted == 1 && value == 0) {
      settings.install_handler = false;
      settings.frequency = -1;
      return settings;
    }
    if (converted == 1) {
      settings.frequency = static_cast<int32_t>(std::min<unsigned>(value, kMaxFrequency));
    }
  }
  if (settings.install_handler) {
    const int64_t period_micros = 1000000 / settings.frequency;
    settings.interval = IntervalOf(period_micros);
    settings.delayed_interval = IntervalOf(period_micros + kDelayMicros);
    // The delay counted in normal periods: 130000 / 10000 = 13 at the default frequency.
    settings.delay_weight = static_cast<double>(kDelayMicros) / static_cast<double>(period_micros);
  }
  return settings;
}

bool GetThisThreadPerThreadTimer(posix_timer_internal::PosixTimer* out) {
  ProfileHandler* instance = ProfileHandler::instance_;
  if (instance == nullptr) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "instance != nullptr",
                 "ProfileHandler is not initialized");
    return false;
  }
  // Does not wait, so false means either no timer or a busy lock.
  if (!instance->signal_lock_.TryLock()) return false;
  const bool has_timer = tls_profiling.has_per_thread_timer;
  instance->signal_lock_.Unlock();
  (void)out;
  return has_timer;
}

// The environment variable forces a yes, even under seccomp; without it the answer is yes when
// seccomp is off.
bool IsSigprofProfilingImprovementsExperimentActive() {
  if (getenv("CPUPROFILE_USE_PER_THREAD_TIMERS") != nullptr) return true;
  return !internal::IsSeccompEnabled();
}

}  // namespace profile_handler_internal

ProfileHandler* ProfileHandler::Instance() {
  // Concurrent first callers wait here until Init has finished, so none of them sees a null
  // instance_.
  absl::call_once(init_once, &ProfileHandler::Init);
  return instance_;
}

void ProfileHandler::Init() {
  auto* handler = new ProfileHandler;
  absl::base_internal::SpinLockHolder control(&handler->control_lock_);
  const profile_handler_internal::TimerSettings settings =
      profile_handler_internal::ReadTimerSettings(
          ShouldInstallDefaultSignalHandler("profiling", SIGPROF));
  handler->timer_type_ = settings.timer_type;
  handler->signal_number_ = settings.signal_number;
  handler->install_handler_ = settings.install_handler;
  handler->frequency_ = settings.frequency;
  // PosixTimer::IsSupported is fixed at false on this platform, so this flag and the next come out
  // false and the process-wide timer does the work.
  handler->per_thread_timers_ =
      posix_timer_internal::PosixTimer::IsSupported() && settings.signal_number == SIGPROF &&
      profile_handler_internal::IsSigprofProfilingImprovementsExperimentActive();
  handler->reset_stuck_per_thread_timers_ =
      handler->per_thread_timers_ &&
      getenv("CPUPROFILE_DISABLE_AUTOMATIC_RESET_STUCK_TIMERS") == nullptr;
  if (handler->install_handler_) {
    handler->interval_ = settings.interval;
    handler->delayed_interval_ = settings.delayed_interval;
    handler->thread_interval_ = SpecOf(settings.interval);
    handler->thread_delayed_interval_ = SpecOf(settings.delayed_interval);
    handler->delay_weight_ = settings.delay_weight;
  }
  // Published after the settings are filled in, because the signal handler reads instance_ without
  // taking control_lock_.
  instance_ = handler;
  // Ignores the signal until someone registers; its default action would end the process on a
  // stray tick.
  handler->DisableHandler();
}

ProfileHandler::CallbackNode* ProfileHandler::RegisterCallback(Callback callback, void* arg) {
  // Allocated before either spin lock is taken, which keeps the locked sections short.
  auto* node = new CallbackNode{callback, arg, nullptr};
  absl::base_internal::SpinLockHolder control(&control_lock_);
  {
    absl::base_internal::SpinLockHolder signal(&signal_lock_);
    // Added at the tail, so callbacks run in the order of registration.
    CallbackNode** tail = &callbacks_;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = node;
  }
  // The handler goes in before the timer starts, so the first tick already finds it.
  if (++callback_count_ == 1 && install_handler_) {
    EnableHandler();
    SetGlobalTimerInterval(interval_);
  }
  return node;
}

void ProfileHandler::UnregisterCallback(CallbackNode* token) {
  absl::base_internal::SpinLockHolder control(&control_lock_);
  bool found = false;
  {
    absl::base_internal::SpinLockHolder signal(&signal_lock_);
    for (CallbackNode** at = &callbacks_; *at != nullptr; at = &(*at)->next) {
      if (*at == token) {
        *at = token->next;
        found = true;
        break;
      }
    }
  }
  // An unknown or already removed token stops the process here, before it could be deleted.
  ABSL_RAW_CHECK(found, "Callback not found");
  // The node was unlinked under signal_lock_, so no tick is walking over it and later ones cannot
  // reach it.
  delete token;
  if (--callback_count_ == 0 && install_handler_) {
    // An all-zero interval disarms the timer. The signal is ignored afterwards, so a late tick
    // does nothing.
    SetGlobalTimerInterval(itimerval{});
    DisableHandler();
  }
}

void ProfileHandler::EnableHandler() {
  if (!install_handler_) return;
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_sigaction = &ProfileHandler::SignalHandler;
  // SA_SIGINFO passes the context that the program counter is read from; SA_RESTART lets many
  // interrupted system calls resume instead of failing with EINTR.
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  if (UseAlternateStackForSignal(signal_number_)) sa.sa_flags |= SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  // Holds back the run-in-thread signal while a tick is handled on this thread.
  sigaddset(&sa.sa_mask, RunInThreadSignalNumber());
  ABSL_RAW_CHECK(sigaction(signal_number_, &sa, nullptr) == 0, strerror(errno));
}

void ProfileHandler::DisableHandler() {
  if (!install_handler_) return;
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_handler = SIG_IGN;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  ABSL_RAW_CHECK(sigaction(signal_number_, &sa, nullptr) == 0, strerror(errno));
}

void ProfileHandler::SetGlobalTimerInterval(const itimerval& interval) {
  if (setitimer(timer_type_, &interval, nullptr) != 0) {
    ABSL_RAW_LOG(FATAL, "Unable to update timer, with errno: %d", errno);
  }
}

// Does nothing for a thread without its own timer. The stub TimerSetTime fails, so on this
// platform a thread marked as having one would end the process here.
void ProfileHandler::SetThreadTimerInterval(const posix_timer_internal::ITimerSpecImpl& interval) {
  if (!tls_profiling.has_per_thread_timer) return;
  if (posix_timer_internal::PosixTimer::TimerSetTime(posix_timer_internal::PosixTimer(), interval,
                                                     nullptr) != 0) {
    ABSL_RAW_LOG(FATAL, "Unable to start per-thread timer, with errno: %d", errno);
  }
}

// Lengthens the wait for one tick when a thread keeps being sampled at the same program counter.
// Runs under signal_lock_, before the callbacks.
void ProfileHandler::DelayNextSignalIfPcStuck(void* ucontext) {
  // The delay lasts for a single tick: whichever thread gets the next one restores the normal
  // period.
  if (global_timer_delayed) {
    global_timer_delayed = false;
    SetGlobalTimerInterval(interval_);
  }
  ThreadProfilingState& state = tls_profiling;
  // The tick after a delay ends this thread's delayed state and is not judged as a repeat.
  if (state.signal_delayed) {
    state.signal_delayed = false;
    SetThreadTimerInterval(thread_interval_);
    return;
  }
  const uintptr_t pc = ProgramCounter(ucontext);
  if (pc != state.last_pc) {
    state.last_pc = pc;
    state.same_pc_repeats = 0;
    return;
  }
  // Repeats count while the same thread keeps repeating; a repeat on another thread starts the
  // count again.
  if (last_sampled_thread != &state) {
    last_sampled_thread = &state;
    state.same_pc_repeats = 0;
    return;
  }
  // The old count is compared before it grows: repeats see 0, 1, 2, 3, 4 and then 5, so the sixth
  // counted repeat triggers the delay.
  if (state.same_pc_repeats++ > kStuckRepeats) {
    state.same_pc_repeats = 0;
    SetGlobalTimerInterval(delayed_interval_);
    global_timer_delayed = true;
    state.signal_delayed = true;
    ++delayed_signals_;
  }
}

void ProfileHandler::SignalHandler(int sig, siginfo_t* info, void* ucontext) {
  // The interrupted code may be about to read errno, so each return path that follows puts it
  // back.
  const int saved_errno = errno;
  ProfileHandler* handler = instance_;
  if (handler == nullptr) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "instance != nullptr",
                 "ProfileHandler is not initialized");
    errno = saved_errno;
    return;
  }
  if (!handler->signal_lock_.TryLock()) {
    ++handler->dropped_interrupts_;
    errno = saved_errno;
    return;
  }
  if (handler->stuck_pc_detection_.load(std::memory_order_relaxed)) {
    handler->DelayNextSignalIfPcStuck(ucontext);
  }
  ++handler->interrupts_;
  // Callbacks run with signal_lock_ held, so they must not register or unregister: that would spin
  // forever on a lock this thread already holds.
  for (CallbackNode* node = handler->callbacks_; node != nullptr; node = node->next) {
    node->callback(sig, info, ucontext, node->arg);
  }
  handler->signal_lock_.Unlock();
  errno = saved_errno;
}

}  // namespace base
