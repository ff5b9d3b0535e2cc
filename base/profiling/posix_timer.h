// The per-thread timer layer of the CPU-profile sampler. This platform has
// no per-thread profiling timers: every answer is the stub's, so ticks come
// from the one process-wide interval timer.
//
//   if (!base::posix_timer_internal::PosixTimer::IsSupported()) {
//     setitimer(ITIMER_PROF, &interval, nullptr);  // the process-wide timer
//   }
#ifndef TOLVA_BASE_PROFILING_POSIX_TIMER_H_
#define TOLVA_BASE_PROFILING_POSIX_TIMER_H_

#include <signal.h>
#include <time.h>

#include <cstdint>
#include <string>

#include "absl/status/status.h"

namespace base {
namespace posix_timer_internal {

// An interval and first expiry in seconds and nanoseconds.
struct ITimerSpecImpl {
  struct Spec {
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
  };
  Spec interval;
  Spec value;
};

class PosixTimer {
 public:
  static bool IsSupported() { return false; }

  // Whether a profiling signal came from the process-wide or a per-thread
  // timer: neither can be told here.
  static bool SignalFromSetItimer(const siginfo_t* info) { return false; }
  static bool SignalFromPosixTimer(const siginfo_t* info) { return false; }
  // Every signal counts once.
  static int GetSignalOccurrences(const siginfo_t* info) { return 1; }
  static void SetDeliverToTid(int tid) {}
  static void AddToSignalOccurrences(siginfo_t* info, int n) {}
  static void MultiplySignalOccurrences(siginfo_t* info, int n) {}

  // UNIMPLEMENTED.
  static absl::Status TimerCreate(clockid_t clock, sigevent* event, PosixTimer* out);
  static absl::Status TimerDelete(const PosixTimer& timer);
  // -1 with errno ENOSYS.
  static int TimerSetTime(const PosixTimer& timer, const ITimerSpecImpl& new_value,
                          ITimerSpecImpl* old_value);

  // The text a logged timer shows: "0".
  std::string DoStringify() const { return "0"; }
};

}  // namespace posix_timer_internal
}  // namespace base

#endif  // TOLVA_BASE_PROFILING_POSIX_TIMER_H_
