/*
 * Answers the contention query with false, leaving both outputs untouched.
 */
#include "base/sync/mutex_profile.h"

namespace base {

bool GetMutexProfile(int64_t*, absl::Duration*) { return false; }

}  // namespace base
