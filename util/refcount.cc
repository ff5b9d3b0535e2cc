/*
 * Keeps an atomic reference count and, for tracked objects, a mutex-guarded record of owners
 * beside it. The count alone decides when the object dies; plain Ref and Unref bypass the record,
 * so the two can differ. UnrefFor updates the record before it drops the reference, because that
 * drop may delete the object together with its tracker.
 */
#include "util/refcount.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/attributes.h"
#include "absl/strings/str_format.h"
#include "absl/synchronization/mutex.h"
#include "base/logging/stack_trace.h"

namespace util {

// Kept out of line so that Add has a frame of its own for skip=1 to leave out.
ABSL_ATTRIBUTE_NOINLINE ABSL_ATTRIBUTE_NO_TAIL_CALL void RefTracker::Add(const void* owner) {
  // The stack is taken before the lock, so that other owners do not wait
  // for it. It starts at Add's caller.
  base::SavedStackTrace trace;
  trace.CreateCurrent(/*skip=*/1);
  StackTrace record;
  record.count = 1;
  record.depth = std::min(trace.depth, kMaxFrames);
  std::copy_n(trace.stack, record.depth, record.frames);
  absl::MutexLock lock(&mutex_);
  // emplace leaves an existing entry untouched, so a repeat owner keeps its first stack.
  auto [it, inserted] = owners_.emplace(owner, record);
  if (inserted) return;
  it->second.ambiguous = true;
  ++it->second.count;
}

void RefTracker::Remove(const void* owner) {
  absl::MutexLock lock(&mutex_);
  auto it = owners_.find(owner);
  if (it == owners_.end()) return;
  // The ambiguous flag outlives a count that falls back to 1; only erasing the entry clears it.
  if (--it->second.count <= 0) owners_.erase(it);
}

std::string RefTracker::ListOwners(int* total) const {
  *total = 0;
  std::vector<std::pair<const void*, StackTrace>> owners;
  {
    absl::ReaderMutexLock lock(&mutex_);
    owners.assign(owners_.begin(), owners_.end());
  }
  // Formatting (and symbolising) runs without the lock.
  std::string out;
  for (const auto& [owner, trace] : owners) {
    absl::StrAppendFormat(&out, "===== owner %p =====\n", owner);
    if (trace.ambiguous) out += "reported stack trace may be incorrect (ambiguous owner)\n";
    if (trace.count != 1) absl::StrAppendFormat(&out, "currently held %d times by owner\n", trace.count);
    base::DumpPCAndStackTrace(nullptr, trace.frames, trace.depth, base::DebugWriteToString, &out);
    *total += trace.count;
  }
  return out;
}

ReferenceCounted::ReferenceCounted() = default;

ReferenceCounted::ReferenceCounted(ReferenceCountedType type, const void* owner)
    : tracking_(type == kUntrackedReferenceCounted ? nullptr : std::make_unique<Tracking>(type)) {
  if (tracking_ != nullptr) tracking_->tracker.Add(owner);
}

ReferenceCounted::~ReferenceCounted() = default;

// Relaxed is enough because the caller must already hold a reference, which keeps the object
// alive.
void ReferenceCounted::Ref() const { count_.fetch_add(1, std::memory_order_relaxed); }

bool ReferenceCounted::Unref() const {
  // The sole holder needs no atomic decrement: nobody else can reach the
  // object to take a reference.
  if (count_.load(std::memory_order_acquire) == 1 ||
      count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    // The acquire ordering on both paths makes the writes other holders did before their Unref
    // visible to the destructor.
    delete this;
    return true;
  }
  return false;
}

void ReferenceCounted::RefFor(const void* owner) const {
  Ref();
  if (tracking_ != nullptr) tracking_->tracker.Add(owner);
}

bool ReferenceCounted::UnrefFor(const void* owner) const {
  if (tracking_ != nullptr) tracking_->tracker.Remove(owner);
  return Unref();
}

std::string ReferenceCounted::ListOwners() const {
  // The count and the owner record are read at different moments, so references changing in
  // between can skew the difference, even below zero.
  const int count = count_.load(std::memory_order_acquire);
  int tracked = 0;
  std::string out;
  if (tracking_ != nullptr) out = tracking_->tracker.ListOwners(&tracked);
  if (count != tracked) absl::StrAppendFormat(&out, "held %d times by untracked owners", count - tracked);
  return out;
}

bool ReferenceCounted::RefIsUnique() const { return count_.load(std::memory_order_acquire) == 1; }

}  // namespace util
