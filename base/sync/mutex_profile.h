// Mutex-contention profiling. Not available on this platform: the query
// always answers false.
#ifndef BASE_MUTEX_PROFILE_H_
#define BASE_MUTEX_PROFILE_H_

#include <cstdint>

#include "absl/time/time.h"

namespace base {

// Would give the cycles spent waiting on mutexes and the profiled
// duration; returns false and sets nothing.
bool GetMutexProfile(int64_t* cycles_out, absl::Duration* duration_out);

}  // namespace base

#endif  // BASE_MUTEX_PROFILE_H_
