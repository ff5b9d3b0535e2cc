// Fibers: units of concurrent work that form trees. Every fiber but a root
// has a parent that must join it; cancelling a fiber cancels its subtree,
// and a child inherits its parent's deadline. A Bundle is a group of
// detached fibers under one placeholder root, joined or cancelled as a
// whole.
//
//   thread::Fiber* child = new thread::Fiber(thread::NormalFiberType(), [] { Work(); },
//                                            thread::FiberOptions());
//   child->Join();
//   delete child;
//
//   thread::Bundle bundle;
//   for (const std::string& name : names) bundle.Add([name] { Stat(name); });
//   bundle.JoinAll();
//
// Bodies run on the preemptive host-thread pool (fiber_thread_pool.h); the
// cooperative mode, where fibers are schedulables of a fiber domain, is
// compiled out (kFibersUseCooperativeScheduling).
#ifndef TOLVA_THREAD_FIBER_FIBER_H_
#define TOLVA_THREAD_FIBER_FIBER_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/flags/declare.h"
#include "absl/functional/any_invocable.h"
#include "absl/functional/function_ref.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "base/context/context.h"
#include "base/scheduling/domain.h"
#include "thread/fiber/channel.h"
#include "thread/fiber/select.h"
#include "thread/timed_call.h"
#include "util/time/clock.h"

ABSL_DECLARE_FLAG(int32_t, fiber_scheduler_default_slots);

namespace thread {

// Fibers run preemptively on host threads; no configuration changes it.
inline constexpr bool kFibersUseCooperativeScheduling = false;

namespace fiber {

enum FiberType : int32_t {
  FIBER_TYPE_UNKNOWN = 0,
  FIBER_TYPE_NORMAL = 1,
  FIBER_TYPE_DYNAMIC = 2,
  FIBER_TYPE_ROOT = 3,
  FIBER_TYPE_BUNDLE_ROOT = 4,
  FIBER_TYPE_BUNDLE = 5,
  FIBER_TYPE_BUNDLE_PROXY = 6,
  FIBER_TYPE_ASYNC = 7,
};
inline constexpr int kNumFiberTypes = 8;

// "" outside 0 to 7.
const std::string& FiberType_Name(int value);
// Accepts exactly the eight names.
bool FiberType_Parse(absl::string_view text, FiberType* value);
bool FiberType_IsValid(int value);

}  // namespace fiber

namespace internal {

// Per-domain fiber counts by fiber type (cooperative mode).
class PerDomainCounters {
 public:
  enum Group { kCreated, kCancelled, kDeadlineExpired, kFinished, kLive, kRunning, kNumGroups };

  void Add(Group group, fiber::FiberType type, int64_t delta) {
    counts_[group][type].fetch_add(delta, std::memory_order_relaxed);
  }
  int64_t Get(Group group, fiber::FiberType type) const {
    return counts_[group][type].load(std::memory_order_relaxed);
  }

 private:
  std::atomic<int64_t> counts_[kNumGroups][fiber::kNumFiberTypes] = {};
};

// Does nothing: a hook of cancellation checks.
void CheckActiveCancellationColor();

}  // namespace internal

class FiberOptions {
 public:
  // Empty when no name was set.
  absl::string_view name() const;
  // Interned once per process; equal names share one pointer.
  FiberOptions& SetInternedName(absl::string_view name);
  const char* interned_name() const { return name_; }

  // 0: the default; below 4096: 4096; above 65536: fatal.
  FiberOptions& SetStackSize(size_t stack_size);
  size_t GetStackSize() const { return stack_size_; }

 private:
  const char* name_ = nullptr;
  size_t stack_size_ = 0;
};

// Options of a root fiber and of its scheduler tree (cooperative mode).
class TreeOptions {
 public:
  FiberOptions fiber_options;
  int slots = 0;
  int max_slots = 0;
  base::scheduling::Scheduler* parent_scheduler = nullptr;
  base::scheduling::Scheduler* scheduler = nullptr;
  bool no_deadline_timer = false;

  void set_context(base::Context context) { context_ = std::move(context); }
  // The stored context, or a default one (no deadline).
  base::Context copy_context() const;
  base::Context consume_context();

 private:
  std::optional<base::Context> context_;
};

struct NormalFiberType {};
struct RootFiberType {};
struct DynamicFiberType {};
struct BundleRootFiberType {};
struct BundleFiberType {};
struct BundleProxyFiberType {};
struct AsyncFiberType {};

class Fiber;

namespace internal {

class FiberHelpers {
 public:
  // The fiber behind a schedulable whose fiber flag is set, else null.
  static Fiber* FiberFromSchedulable(const base::scheduling::Schedulable* s);
  static bool IsFiberDetached(const Fiber* f);
  static fiber::FiberType GetFiberType(const Fiber* f);
  static base::scheduling::Domain* GetFiberDomain(const Fiber* f);
  // Deletes `f`; with null, the thread's current fiber when it is dynamic.
  static void ReleaseDynamicallyCreatedFiber(Fiber* f);
  // Starts `f` as a schedulable of `tree` (the cooperative start); `tree`
  // must outlive the fiber.
  static void StartOnScheduler(Fiber* f, base::scheduling::Scheduler* tree);
};

// The scheduler a root fiber's tree runs under: the given one, or a new
// orphaned LIFO child of the parent (or of the default domain's root).
base::scheduling::Scheduler* NewTreeScheduler(const TreeOptions& options);

// The schedulable flag that marks a fiber's schedulable.
inline constexpr uint32_t kSchedulableFlagFiber = 0x1000000;

}  // namespace internal

class Fiber {
 public:
  enum State : uint8_t { CREATED = 0, RUNNING = 1, FINISHED = 2, JOINED = 3 };

  Fiber(NormalFiberType, absl::AnyInvocable<void() &&> body, const FiberOptions& options);
  Fiber(const FiberOptions& options,
        absl::FunctionRef<base::scheduling::Scheduler*(base::scheduling::Scheduler*)>
            scheduler_factory,
        absl::AnyInvocable<void() &&> body);
  Fiber(RootFiberType, TreeOptions&& tree_options, absl::AnyInvocable<void() &&> body,
        bool detached);
  Fiber(RootFiberType, const TreeOptions& tree_options, absl::AnyInvocable<void() &&> body,
        bool detached);
  Fiber(DynamicFiberType, const FiberOptions& options);
  Fiber(BundleRootFiberType, const FiberOptions& options);
  Fiber(BundleFiberType, Fiber* bundle_root, absl::AnyInvocable<void() &&> body,
        const FiberOptions& options);
  Fiber(BundleProxyFiberType, Fiber* bundle_root, const FiberOptions& options);
  Fiber(AsyncFiberType, Fiber* parent, absl::AnyInvocable<void() &&> body,
        const FiberOptions& options);
  // Fatal unless joined.
  ~Fiber();
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  // The thread's fiber, made (dynamic) when it has none.
  static Fiber* Current();
  static bool IsFiber();

  // Waits until the body has run and every child was joined. Only the
  // parent may join (anyone may join a root).
  void Join();
  void Cancel();
  Case OnJoinable() { return joinable_.OnEvent(); }
  // Starts an asynchronous fiber made not started.
  void AsyncStart();

  bool cancelled() const { return cancelled_.HasBeenNotified(); }
  const FiberOptions& options() const { return options_; }
  absl::Time deadline() const;
  State state() const;

 private:
  friend class Bundle;
  friend class BundleProxy;
  friend class DistinctFiberScope;
  friend class internal::FiberHelpers;
  friend bool Cancelled();
  friend Case OnCancel();

  struct Parts {
    fiber::FiberType type;
    bool detached;
    Fiber* parent;
  };
  Fiber(const Parts& parts, absl::AnyInvocable<void() &&> body, const FiberOptions& options,
        base::Context context);

  void Init(bool arm_deadline, const base::Context& context);
  void Start();
  void StartCooperatively();
  void Body();
  static void InvokeFiberBody(void* fiber);
  void MarkFinished();
  void MarkJoined();
  void InternalJoin();
  void HandleDeadlineExpiry();
  void AppendChildLocked(Fiber* child) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_);
  void Count(internal::PerDomainCounters::Group group, fiber::FiberType type, int64_t delta);
  internal::PerDomainCounters* MyPerDomainCounters();
  void InitTreeScheduler(const TreeOptions& tree_options);

  std::shared_ptr<internal::PerDomainCounters> counters_;
  mutable absl::Mutex mu_;
  fiber::FiberType type_;
  bool detached_;
  bool deadline_timer_armed_ ABSL_GUARDED_BY(mu_) = false;
  State state_ ABSL_GUARDED_BY(mu_);
  Fiber* parent_;
  Fiber* children_ = nullptr;
  Fiber* next_sibling_ = nullptr;
  Fiber* prev_sibling_ = nullptr;
  PermanentEvent cancelled_;
  PermanentEvent joinable_;
  absl::AnyInvocable<void() &&> body_;
  base::scheduling::Scheduler* tree_scheduler_ = nullptr;
  base::Context context_;
  FiberOptions options_;
  absl::Time deadline_ = absl::InfiniteFuture();
  TimedCall deadline_timer_;
};

// Whether the calling thread's fiber is cancelled; false (and nothing made)
// on a thread without one.
bool Cancelled();
// A case on the calling fiber's cancellation (makes a dynamic fiber).
Case OnCancel();

// Sleeps that end early when the calling fiber is cancelled: true when the
// time passed, false when cancelled (at once if already).
bool CancellableSleepFor(absl::Duration duration);
bool CancellableSleepFor(util::Clock* clock, absl::Duration duration);
bool CancellableSleepUntil(absl::Time deadline);
bool CancellableSleepUntil(util::Clock* clock, absl::Time deadline);

// A not yet started child of the current fiber; the closure starts it.
// Fatal without a current fiber.
absl::AnyInvocable<void() &&> ChildFiberScoped(const FiberOptions& options,
                                               absl::AnyInvocable<void() &&> body);
absl::AnyInvocable<void() &&> ChildFiberScoped(absl::AnyInvocable<void() &&> body);

// Its own dynamic fiber as the thread's current one for the scope.
class DistinctFiberScope {
 public:
  explicit DistinctFiberScope(const FiberOptions& options);
  ~DistinctFiberScope();
  DistinctFiberScope(const DistinctFiberScope&) = delete;
  DistinctFiberScope& operator=(const DistinctFiberScope&) = delete;

 private:
  Fiber* saved_;
  Fiber fiber_;
};

class Bundle {
 public:
  // Child of the current fiber, with its options.
  Bundle();
  explicit Bundle(const FiberOptions& options);
  // JoinAll (or a completed OnJoinable and its join) must have happened.
  ~Bundle();
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  // Starts a detached fiber in the bundle; fatal once the bundle was
  // marked finished.
  void Add(absl::AnyInvocable<void() &&> body);
  // Returns once every fiber of the bundle has finished; from the fiber
  // that made the bundle.
  void JoinAll();
  void CancelAll();
  bool Cancelled() const;
  Case OnCancel();
  // Marks the bundle finished; the case fires once its fibers are done.
  Case OnJoinable();
  // Whether the current fiber made the bundle or descends from it.
  bool IsDescendantAdd() const;

 private:
  friend class BundleProxy;
  Fiber* root_;
};

// Adds asynchronous work to a bundle from elsewhere; the proxy fiber joins
// and deletes itself once Finished() was called and its work is done.
class BundleProxy {
 public:
  explicit BundleProxy(Bundle* bundle);
  ~BundleProxy() = default;
  void Add(absl::AnyInvocable<void() &&> body);
  void Finished();

  Bundle* bundle() const { return bundle_; }
  bool finished() const { return finished_; }

 private:
  Bundle* bundle_;
  Fiber* proxy_;
  bool finished_ = false;
};

}  // namespace thread

#endif  // TOLVA_THREAD_FIBER_FIBER_H_
