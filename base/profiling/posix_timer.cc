/*
 * Refuses timer requests without a system call: create and delete return a status, while setting a
 * time reports through errno, as the POSIX call does.
 */
#include "base/profiling/posix_timer.h"

#include <cerrno>

namespace base {
namespace posix_timer_internal {

absl::Status PosixTimer::TimerCreate(clockid_t, sigevent*, PosixTimer*) {
  return absl::UnimplementedError("timer_create not available on this platform");
}

absl::Status PosixTimer::TimerDelete(const PosixTimer&) {
  return absl::UnimplementedError("timer_delete not available on this platform");
}

// The old-value output stays unwritten.
int PosixTimer::TimerSetTime(const PosixTimer&, const ITimerSpecImpl&, ITimerSpecImpl*) {
  errno = ENOSYS;
  return -1;
}

}  // namespace posix_timer_internal
}  // namespace base
