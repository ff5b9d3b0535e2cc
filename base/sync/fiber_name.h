// The name of the fiber running on the calling thread, kept by the
// scheduler while it switches fibers and shown in thread names and stack
// dumps (thread::DebugName, thread stacks).
//
//   const absl::string_view saved = base::InternalGetCurrentFiberName();
//   RunOtherFiber();
//   base::InternalSetCurrentFiberName(saved);
#ifndef TOLVA_BASE_SYNC_FIBER_NAME_H_
#define TOLVA_BASE_SYNC_FIBER_NAME_H_

#include "absl/strings/string_view.h"

namespace base {

// Only the view is kept: the caller keeps the text alive. An unset name
// reads as empty.
void InternalSetCurrentFiberName(absl::string_view name);
absl::string_view InternalGetCurrentFiberName();

}  // namespace base

#endif  // TOLVA_BASE_SYNC_FIBER_NAME_H_
