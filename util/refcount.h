// ReferenceCounted: a base for objects shared through an intrusive,
// thread-safe reference count, which delete themselves when the last
// reference goes. A tracked object also records who holds its references
// (RefTracker: per owner, how often and the stack of its first reference)
// and lists them, for finding a leaked or doubled reference.
//
//   class Table : public util::ReferenceCounted { ... };
//   auto* table = new Table;            // one reference, the creator's
//   table->Ref();                       // a second holder
//   table->Unref();                     // false: one left
//   table->Unref();                     // true: deleted
//
//   // Tracked, with the creator `this` as the first owner:
//   Table(util::kTrackedReferenceCounted, owner) ...
//   table->RefFor(cache);  ...  table->UnrefFor(cache);
//   LOG(INFO) << table->ListOwners();
#ifndef TOLVA_UTIL_REFCOUNT_H_
#define TOLVA_UTIL_REFCOUNT_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"

namespace util {

// Given at construction: 0 leaves the object untracked, any other value
// tracks it and is kept with its tracking record.
enum ReferenceCountedType : int32_t {
  kUntrackedReferenceCounted = 0,
  kTrackedReferenceCounted = 1,
};

// Who holds references on one object: per owner pointer, how many and the
// call stack of that owner's first reference.
class RefTracker {
 public:
  static constexpr int kMaxFrames = 30;

  struct StackTrace {
    int32_t count = 0;
    // The owner took a further reference: the stack is only its first one's.
    bool ambiguous = false;
    int32_t depth = 0;
    void* frames[kMaxFrames] = {};
  };

  RefTracker() = default;
  RefTracker(const RefTracker&) = delete;
  RefTracker& operator=(const RefTracker&) = delete;

  // One more reference of `owner`, with the caller's stack when it is the
  // owner's first.
  void Add(const void* owner);
  // One reference fewer; an owner that holds none is ignored.
  void Remove(const void* owner);
  // One block per owner, in ascending order of the owner pointers:
  // "===== owner 0x... =====", the ambiguous line when it applies,
  // "currently held N times by owner" when N is not 1, then the stack. Sets
  // *total to the sum of the owners' counts.
  std::string ListOwners(int* total) const;

 private:
  mutable absl::Mutex mutex_;
  std::map<const void*, StackTrace> owners_ ABSL_GUARDED_BY(mutex_);
};

class ReferenceCounted {
 public:
  // Untracked, with one reference.
  ReferenceCounted();
  // With a non-zero type, tracked, and `owner` holds the first reference.
  ReferenceCounted(ReferenceCountedType type, const void* owner);

  ReferenceCounted(const ReferenceCounted&) = delete;
  ReferenceCounted& operator=(const ReferenceCounted&) = delete;

  void Ref() const;
  // Drops one reference; deletes the object and returns true when it was
  // the last.
  bool Unref() const;
  // Ref, recorded for `owner` when the object is tracked.
  void RefFor(const void* owner) const;
  // Unref, forgetting one reference of `owner` first when tracked. An owner
  // that holds none still drops a reference.
  bool UnrefFor(const void* owner) const;

  // The tracker's owner blocks, then, when the count differs from what the
  // owners hold, "held N times by untracked owners" (no newline). A snapshot.
  std::string ListOwners() const;
  // Whether the count is exactly 1; a snapshot.
  bool RefIsUnique() const;

 protected:
  // Only the last Unref ends an object.
  virtual ~ReferenceCounted();

 private:
  struct Tracking {
    explicit Tracking(ReferenceCountedType type) : type(type) {}
    const ReferenceCountedType type;
    RefTracker tracker;
  };

  const std::unique_ptr<Tracking> tracking_;
  mutable std::atomic<int32_t> count_{1};
};

}  // namespace util

#endif  // TOLVA_UTIL_REFCOUNT_H_
