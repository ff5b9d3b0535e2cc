// ReferenceTracker: which holders have a reference on a counted object,
// with the stack each took it on, for finding leaked references.
//
//   tracker.Ref(this);     // records the caller's stack
//   ...
//   tracker.Unref(this);
#ifndef TOLVA_BASE_CONTEXT_REFERENCE_TRACKER_H_
#define TOLVA_BASE_CONTEXT_REFERENCE_TRACKER_H_

#include <vector>

#include "absl/base/internal/spinlock.h"
#include "absl/container/flat_hash_map.h"

namespace base {

class ReferenceTracker {
 public:
  // A holder that already has a reference is fatal.
  void Ref(const void* holder);
  // A holder without a reference is fatal.
  void Unref(const void* holder);
  // Appends the stack (up to 30 return addresses) of every reference.
  void GetReferenceTraces(std::vector<std::vector<const void*>>* out) const;

 private:
  mutable absl::base_internal::SpinLock lock_;
  absl::flat_hash_map<const void*, std::vector<const void*>> stacks_;
};

}  // namespace base

#endif  // TOLVA_BASE_CONTEXT_REFERENCE_TRACKER_H_
