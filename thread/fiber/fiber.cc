/*
 * Creates, starts, cancels and joins fibers that form trees of parents and children. A constructor
 * records the fiber's kind, Init links it under its parent and sets its deadline, and Start hands
 * Body to a scheduler or a pooled thread. After Body, MarkFinished makes the fiber joinable once
 * it has no children, and MarkJoined unlinks it, which can make a finished parent joinable in
 * turn. A fiber's `mu_` guards its state and child list, and the sibling links of its children.
 * Bundles and scopes are built from the same steps.
 */
#include "thread/fiber/fiber.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "absl/base/const_init.h"
#include "absl/container/flat_hash_set.h"
#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/time/clock.h"
#include "base/memory/arena.h"
#include "base/sync/fiber_name.h"
#include "base/init/ostrand_initializer.h"
#include "base/sync/per_thread.h"
#include "base/scheduling/downcalls.h"
#include "base/time/walltime.h"
#include "perftools/tracing/string.h"
#include "thread/fiber/fiber_domain.h"
#include "thread/fiber/fiber_thread_pool.h"
#include "thread/fiber/scheduler.h"
#include "thread/thread.h"

ABSL_FLAG(int32_t, fiber_scheduler_default_slots, 1,
          "Slots of a fiber tree's scheduler when its options give none.");

namespace thread {
namespace fiber {
namespace {

// Indexed by the FiberType value, so the order must follow the enum. The empty string at the end
// is what FiberType_Name returns for a value out of range. The array is not deleted, so returned
// references stay valid.
const std::string* const kFiberTypeNames = new std::string[kNumFiberTypes + 1]{
    "FIBER_TYPE_UNKNOWN",     "FIBER_TYPE_NORMAL", "FIBER_TYPE_DYNAMIC",
    "FIBER_TYPE_ROOT",        "FIBER_TYPE_BUNDLE_ROOT", "FIBER_TYPE_BUNDLE",
    "FIBER_TYPE_BUNDLE_PROXY", "FIBER_TYPE_ASYNC", ""};

}  // namespace

bool FiberType_IsValid(int value) { return value >= 0 && value < kNumFiberTypes; }

const std::string& FiberType_Name(int value) {
  return kFiberTypeNames[FiberType_IsValid(value) ? value : kNumFiberTypes];
}

// Needs an exact match and leaves `*value` untouched on failure. The loop stops before the empty
// last entry, so an empty text does not parse.
bool FiberType_Parse(absl::string_view text, FiberType* value) {
  for (int i = 0; i < kNumFiberTypes; ++i) {
    if (kFiberTypeNames[i] == text) {
      *value = static_cast<FiberType>(i);
      return true;
    }
  }
  return false;
}

}  // namespace fiber

namespace internal {

void CheckActiveCancellationColor() {}

namespace {

// Interned names: the characters preceded by their length, one byte when at
// most 127, else four bytes holding its complement (so the byte just before
// the characters has its top bit set).
absl::string_view DecodeName(const char* p) {
  if (p == nullptr) return absl::string_view();
  const uint8_t last = static_cast<uint8_t>(p[-1]);
  if ((last & 0x80) == 0) return absl::string_view(p, last);
  // A name of 200 characters is stored as ~200 = 0xFFFFFF37. In little-endian order its last byte,
  // just before the characters, is 0xFF, whose top bit selects this branch. The copy avoids an
  // unaligned read, as blocks are allocated with alignment 1.
  uint32_t complement;
  std::memcpy(&complement, p - 4, 4);
  return absl::string_view(p, ~complement);
}

// Hashes a stored pointer by the text it decodes to, so that a lookup by string_view finds it
// without first building an interned copy.
struct NameHash {
  using is_transparent = void;
  size_t operator()(absl::string_view s) const { return absl::Hash<absl::string_view>()(s); }
  size_t operator()(const char* p) const { return (*this)(DecodeName(p)); }
};
struct NameEq {
  using is_transparent = void;
  static absl::string_view View(absl::string_view s) { return s; }
  static absl::string_view View(const char* p) { return DecodeName(p); }
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const {
    return View(a) == View(b);
  }
};

// The arena holds the characters and the set holds pointers into it. Names are only ever added, so
// a pointer handed out remains usable.
struct InternTable {
  absl::Mutex mu;
  UnsafeArena arena ABSL_GUARDED_BY(mu){4096};
  absl::flat_hash_set<const char*, NameHash, NameEq> names ABSL_GUARDED_BY(mu);
};

// The table is created on first use and not destroyed, so interned names outlive static
// destruction.
InternTable& Interned() {
  static InternTable* const table = new InternTable;
  return *table;
}

// Equal texts give the same pointer. Names already known are found under the shared lock; only a
// new one needs the exclusive lock.
const char* Intern(absl::string_view text) {
  InternTable& table = Interned();
  {
    absl::ReaderMutexLock lock(&table.mu);
    auto it = table.names.find(text);
    if (it != table.names.end()) return *it;
  }
  absl::MutexLock lock(&table.mu);
  // Looked up again because another thread may have added the same text between the two locks.
  auto it = table.names.find(text);
  if (it != table.names.end()) return *it;
  // 127 characters take a one-byte prefix, 128 take four; DecodeName relies on the same limit.
  const size_t prefix = text.size() <= 127 ? 1 : 4;
  char* block = static_cast<char*>(table.arena.GetMemory(prefix + text.size(), 1));
  if (prefix == 1) {
    block[0] = static_cast<char>(text.size());
  } else {
    const uint32_t complement = ~static_cast<uint32_t>(text.size());
    std::memcpy(block, &complement, 4);
  }
  std::memcpy(block + prefix, text.data(), text.size());
  const char* name = block + prefix;
  table.names.insert(name);
  return name;
}

// The thread's current fiber, in a per-thread slot; a fiber still there
// when the thread ends is deleted with it.
struct CurrentFiber {
  Fiber* fiber = nullptr;
  ~CurrentFiber() { delete fiber; }
};

std::atomic<int> current_fiber_key{0};

void DeleteCurrentFiber(void* holder) { delete static_cast<CurrentFiber*>(holder); }

// With `create` false this returns null for a thread that has no holder yet, so merely asking for
// the current fiber allocates nothing.
CurrentFiber* Holder(bool create) {
  if (!create) {
    void** slot = PerThread::PeekSlot(&current_fiber_key);
    return slot == nullptr ? nullptr : static_cast<CurrentFiber*>(*slot);
  }
  void** slot = PerThread::Slot(&current_fiber_key, DeleteCurrentFiber);
  if (*slot == nullptr) *slot = new CurrentFiber;
  return static_cast<CurrentFiber*>(*slot);
}

Fiber* CurrentFiberPointer() {
  CurrentFiber* holder = Holder(false);
  return holder == nullptr ? nullptr : holder->fiber;
}

void SetCurrentFiberPointer(Fiber* fiber) {
  // Clearing the pointer does not create a holder. The fiber that was there before is not deleted;
  // the caller remains responsible for it.
  CurrentFiber* holder = Holder(fiber != nullptr);
  if (holder != nullptr) holder->fiber = fiber;
}

base::Context ThreadStartContext(const FiberOptions& options) {
  const absl::string_view name = options.name();
  if (name.empty()) return base::Context(base::Context::kThread);
  return base::Context(base::Context::kThread, perftools::tracing::StringImpl<true>::Immortal(name));
}

}  // namespace

// The flag says that `entry_arg` is a fiber. StartCooperatively sets it and Body clears it before
// the fiber is marked finished, since the fiber may be deleted after that.
Fiber* FiberHelpers::FiberFromSchedulable(const base::scheduling::Schedulable* s) {
  if ((s->flags.load(std::memory_order_acquire) & kSchedulableFlagFiber) == 0) return nullptr;
  return static_cast<Fiber*>(s->entry_arg);
}

bool FiberHelpers::IsFiberDetached(const Fiber* f) { return f->detached_; }

fiber::FiberType FiberHelpers::GetFiberType(const Fiber* f) { return f->type_; }

base::scheduling::Domain* FiberHelpers::GetFiberDomain(const Fiber* f) {
  return f->tree_scheduler_ == nullptr ? nullptr : f->tree_scheduler_->domain();
}

// A null `f` stands for the calling thread's own dynamic fiber, if it has one. The slot is emptied
// before the delete, so neither a lookup nor the end of the thread reaches the dead fiber.
void FiberHelpers::ReleaseDynamicallyCreatedFiber(Fiber* f) {
  if (f != nullptr) {
    delete f;
    return;
  }
  Fiber* current = CurrentFiberPointer();
  if (current != nullptr && current->type_ == fiber::FIBER_TYPE_DYNAMIC) {
    SetCurrentFiberPointer(nullptr);
    delete current;
  }
}

void FiberHelpers::StartOnScheduler(Fiber* f, base::scheduling::Scheduler* tree) {
  if (f->tree_scheduler_ == nullptr) f->tree_scheduler_ = tree;
  f->StartCooperatively();
}

// Returns a scheduler that carries one reference for the fiber. With a parent of 8 slots,
// `max_slots` = 12 is cut to 8, while `slots` = 12 is taken as given; with neither set, the flag's
// default of 1 gives 1 slot.
base::scheduling::Scheduler* NewTreeScheduler(const TreeOptions& options) {
  if (options.scheduler != nullptr) {
    options.scheduler->Ref();
    return options.scheduler;
  }
  base::scheduling::Scheduler* parent =
      options.parent_scheduler != nullptr ? options.parent_scheduler : DefaultRootScheduler();
  int slots;
  if (options.max_slots >= 1) {
    slots = std::min(parent->num_slots(), options.max_slots);
  } else if (options.slots >= 1) {
    slots = options.slots;
  } else {
    slots = std::min(parent->num_slots(), absl::GetFlag(FLAGS_fiber_scheduler_default_slots));
  }
  base::scheduling::Scheduler* tree = NewChildLIFOScheduler(parent, slots);
  // One reference for the fiber; the creator's goes with the orphaning.
  tree->Ref();
  tree->Orphan();
  return tree;
}

}  // namespace internal

using internal::CurrentFiberPointer;
using internal::PerDomainCounters;
using internal::SetCurrentFiberPointer;

absl::string_view FiberOptions::name() const { return internal::DecodeName(name_); }

FiberOptions& FiberOptions::SetInternedName(absl::string_view name) {
  name_ = name.empty() ? nullptr : internal::Intern(name);
  return *this;
}

// A nonzero size below the smallest class is raised to that class and zero is kept as it is. A
// size above the limit ends the process, while one exactly at the limit is accepted.
FiberOptions& FiberOptions::SetStackSize(size_t stack_size) {
  if (stack_size != 0 && stack_size < internal::StackSizeClassToStackSize(0)) {
    stack_size = internal::StackSizeClassToStackSize(0);
  }
  CHECK(stack_size <= (1u << internal::kMaxStackSizeLog2))
      << "Stack size must be less than or equal to 2^" << internal::kMaxStackSizeLog2
      << " bytes";
  stack_size_ = stack_size;
  return *this;
}

namespace {
// Default contexts pass through here unchanged.
base::Context AdjustDefaultTreeContext(base::Context context, int /*tag*/) { return context; }
}  // namespace

base::Context TreeOptions::copy_context() const {
  return context_.has_value() ? *context_ : AdjustDefaultTreeContext(base::Context(), 0);
}

base::Context TreeOptions::consume_context() {
  if (!context_.has_value()) return AdjustDefaultTreeContext(base::Context(), 1);
  base::Context context = std::move(*context_);
  // A moved-from optional still counts as having a value, so it is reset; a second call then gets
  // a default context.
  context_.reset();
  return context;
}

// Only fills in the fields. The public constructors then call Init before Start, because once
// started the fiber may run on another thread and must already be linked, with its scheduler and
// deadline in place.
Fiber::Fiber(const Parts& parts, absl::AnyInvocable<void() &&> body, const FiberOptions& options,
             base::Context context)
    : type_(parts.type),
      detached_(parts.detached),
      state_(CREATED),
      parent_(parts.parent),
      body_(std::move(body)),
      context_(std::move(context)),
      options_(options) {}

// Current() makes a dynamic fiber for a plain thread, so the parent here is never null. The owner
// has to join the fiber before destroying it.
Fiber::Fiber(NormalFiberType, absl::AnyInvocable<void() &&> body, const FiberOptions& options)
    : Fiber(Parts{fiber::FIBER_TYPE_NORMAL, false, Current()}, std::move(body), options,
            internal::ThreadStartContext(options)) {
  Init(true, context_);
  Start();
}

Fiber::Fiber(const FiberOptions& options,
             absl::FunctionRef<base::scheduling::Scheduler*(base::scheduling::Scheduler*)>
                 scheduler_factory,
             absl::AnyInvocable<void() &&> body)
    : Fiber(Parts{fiber::FIBER_TYPE_NORMAL, false, Current()}, std::move(body), options,
            internal::ThreadStartContext(options)) {
  base::scheduling::Scheduler* factory_made = nullptr;
  if (kFibersUseCooperativeScheduling) {
    factory_made = scheduler_factory(parent_->tree_scheduler_);
    // Set before Init, which would otherwise take over the parent's scheduler. The extra reference
    // keeps the scheduler alive across Orphan until the fiber has been started, and is dropped
    // last.
    tree_scheduler_ = factory_made;
    factory_made->Ref();
    factory_made->Orphan();
  }
  Init(true, context_);
  Start();
  if (factory_made != nullptr) factory_made->Unref();
}

Fiber::Fiber(RootFiberType, TreeOptions&& tree_options, absl::AnyInvocable<void() &&> body,
             bool detached)
    : Fiber(Parts{fiber::FIBER_TYPE_ROOT, detached, nullptr}, std::move(body),
            tree_options.fiber_options, tree_options.consume_context()) {
  // A root has no parent to take a scheduler from, so it must get one before Init and Start.
  // Nothing may follow Start here: a detached root can already have finished and deleted itself.
  InitTreeScheduler(tree_options);
  Init(!tree_options.no_deadline_timer, context_);
  Start();
}

Fiber::Fiber(RootFiberType, const TreeOptions& tree_options, absl::AnyInvocable<void() &&> body,
             bool detached)
    : Fiber(Parts{fiber::FIBER_TYPE_ROOT, detached, nullptr}, std::move(body),
            tree_options.fiber_options, tree_options.copy_context()) {
  InitTreeScheduler(tree_options);
  Init(!tree_options.no_deadline_timer, context_);
  Start();
}

// Stands for a thread that was not started as a fiber. It has no body and no parent, so it is
// RUNNING from the start, and Init gives it no deadline of its own.
Fiber::Fiber(DynamicFiberType, const FiberOptions& options)
    : Fiber(Parts{fiber::FIBER_TYPE_DYNAMIC, true, nullptr}, nullptr, options, base::Context()) {
  state_ = RUNNING;
  Init(false, context_);
}

// Has no body to run; it exists to be the parent of the bundle's fibers. Its deadline comes from
// the caller's current context, and it remains RUNNING until the bundle marks it finished.
Fiber::Fiber(BundleRootFiberType, const FiberOptions& options)
    : Fiber(Parts{fiber::FIBER_TYPE_BUNDLE_ROOT, false, Current()}, nullptr, options,
            base::Context()) {
  state_ = RUNNING;
  Init(true, base::CurrentContext());
}

Fiber::Fiber(BundleFiberType, Fiber* bundle_root, absl::AnyInvocable<void() &&> body,
             const FiberOptions& options)
    : Fiber(Parts{fiber::FIBER_TYPE_BUNDLE, true, bundle_root}, std::move(body), options,
            internal::ThreadStartContext(options)) {
  Init(true, context_);
  Start();
}

// A child of the bundle root without a body. While it is unfinished the root cannot become
// joinable, which allows fibers to be added below it later. It joins and deletes itself after its
// last child has gone.
Fiber::Fiber(BundleProxyFiberType, Fiber* bundle_root, const FiberOptions& options)
    : Fiber(Parts{fiber::FIBER_TYPE_BUNDLE_PROXY, true, bundle_root}, nullptr, options,
            internal::ThreadStartContext(options)) {
  state_ = RUNNING;
  Init(true, context_);
}

Fiber::Fiber(AsyncFiberType, Fiber* parent, absl::AnyInvocable<void() &&> body,
             const FiberOptions& options)
    : Fiber(Parts{fiber::FIBER_TYPE_ASYNC, true, parent}, std::move(body), options,
            internal::ThreadStartContext(options)) {
  Init(true, context_);
  // Kept until AsyncStart.
  if (tree_scheduler_ != nullptr) tree_scheduler_->Ref();
}

// A dynamic fiber finishes and joins itself here, which blocks until its children are joined. Any
// other kind must already be JOINED, or the check ends the process.
Fiber::~Fiber() {
  if (type_ == fiber::FIBER_TYPE_DYNAMIC) {
    MarkFinished();
    if (!joinable_.HasBeenNotified()) {
      LOG(ERROR) << "Destroying a dynamic fiber with unfinished children.";
    }
    InternalJoin();
  }
  State state;
  {
    absl::MutexLock lock(&mu_);
    state = state_;
  }
  CHECK(JOINED == state) << "F " << static_cast<const void*>(this)
                         << " attempting to destroy an unjoined Fiber.  (Did you forget to "
                            "Join() on a child?)";
}

// Never returns null: a thread without a fiber gets a dynamic one, which stays in its slot, so
// IsFiber is true from then on.
Fiber* Fiber::Current() {
  Fiber* current = CurrentFiberPointer();
  if (current == nullptr) {
    current = new Fiber(DynamicFiberType(), FiberOptions());
    SetCurrentFiberPointer(current);
  }
  return current;
}

bool Fiber::IsFiber() { return CurrentFiberPointer() != nullptr; }

absl::Time Fiber::deadline() const {
  absl::MutexLock lock(&mu_);
  return deadline_;
}

Fiber::State Fiber::state() const {
  absl::MutexLock lock(&mu_);
  return state_;
}

// Returns null when there is nothing to count into. The counters are cached on first use, so they
// can still be reached after MarkFinished has cleared `tree_scheduler_`.
internal::PerDomainCounters* Fiber::MyPerDomainCounters() {
  if (!kFibersUseCooperativeScheduling) return nullptr;
  if (counters_ != nullptr) return counters_.get();
  if (tree_scheduler_ == nullptr) {
    LOG(ERROR) << "A fiber's tree_scheduler_ is unexpectedly missing";
    return nullptr;
  }
  if (tree_scheduler_->domain() == nullptr) {
    LOG(ERROR) << "A fiber's tree_scheduler_->domain() is unexpectedly missing";
    return nullptr;
  }
  counters_ = tree_scheduler_->domain()->MutableCounters();
  return counters_.get();
}

void Fiber::Count(PerDomainCounters::Group group, fiber::FiberType type, int64_t delta) {
  if (PerDomainCounters* counters = MyPerDomainCounters()) counters->Add(group, type, delta);
}

void Fiber::InitTreeScheduler(const TreeOptions& tree_options) {
  if (!kFibersUseCooperativeScheduling) return;
  tree_scheduler_ = internal::NewTreeScheduler(tree_options);
}

// The caller holds this fiber's `mu_`. Children form a ring with `children_` as the oldest, so its
// `prev_sibling_` is the newest: after adding A and then B, A and B point at each other both ways.
// The check refuses children once the fiber has finished.
void Fiber::AppendChildLocked(Fiber* child) {
  CHECK(state_ == RUNNING);
  if (children_ == nullptr) {
    children_ = child;
    child->next_sibling_ = child->prev_sibling_ = child;
    return;
  }
  Fiber* last = children_->prev_sibling_;
  child->next_sibling_ = children_;
  child->prev_sibling_ = last;
  last->next_sibling_ = child;
  children_->prev_sibling_ = child;
}

void Fiber::Init(bool arm_deadline, const base::Context& context) {
  bool parent_cancelled = false;
  if (parent_ != nullptr) {
    if (tree_scheduler_ == nullptr) tree_scheduler_ = parent_->tree_scheduler_;
    // Linking and reading `cancelled_` happen under one lock, and Cancel holds that lock too. So
    // either Cancel finds the new child in the list or the child sees here that its parent is
    // cancelled; it cannot slip between the two.
    absl::MutexLock lock(&parent_->mu_);
    parent_->AppendChildLocked(this);
    if (parent_->cancelled_.HasBeenNotified()) {
      cancelled_.Notify();
      Count(PerDomainCounters::kCancelled, type_, 1);
      parent_cancelled = true;
    }
    deadline_ = parent_->deadline_;
  } else {
    deadline_ = absl::InfiniteFuture();
  }
  Count(PerDomainCounters::kCreated, type_, 1);
  Count(PerDomainCounters::kLive, type_, 1);
  if (type_ == fiber::FIBER_TYPE_DYNAMIC) return;

  const absl::Time deadline = context.deadline();
  if (deadline == absl::InfiniteFuture()) return;
  if (deadline == absl::InfinitePast()) {
    Cancel();
    return;
  }
  // A child can only shorten the inherited deadline. If the parent's is 12:00 and the context says
  // 12:05, 12:00 stands and no timer is set here, since cancelling the parent also cancels this
  // fiber.
  if (deadline >= deadline_) return;
  // The fiber is already linked, so a Cancel from above can reach it while these fields change.
  absl::MutexLock lock(&mu_);
  deadline_ = deadline;
  if (arm_deadline && !parent_cancelled) {
    deadline_timer_armed_ = true;
    deadline_timer_.Set(base::ToWallTime(deadline), [this] { HandleDeadlineExpiry(); });
  }
}

void Fiber::HandleDeadlineExpiry() {
  Count(PerDomainCounters::kDeadlineExpired, type_, 1);
  Cancel();
}

void Fiber::Cancel() {
  // Post-order over the subtree, holding the locks of the path from here.
  Fiber* node = this;
  // For a fiber with children A and B, where A has a child A1, the order is A1, A, B and then the
  // fiber itself. Locks are taken from parent to child, so code that holds a child's lock must not
  // wait for the parent's.
  node->mu_.Lock();
  while (true) {
    // A fiber that is already cancelled is not entered: its children were cancelled before it, and
    // later ones copy the state in Init.
    while (!node->cancelled_.HasBeenNotified() && node->children_ != nullptr) {
      node = node->children_;
      node->mu_.Lock();
    }
    while (true) {
      if (!node->cancelled_.HasBeenNotified()) {
        if (node->deadline_timer_armed_) {
          node->deadline_timer_.Set(-2.0, absl::AnyInvocable<void() &&>(), 1);
        }
        Count(PerDomainCounters::kCancelled, node->type_, 1);
        node->cancelled_.Notify();
      }
      if (node == this) {
        node->mu_.Unlock();
        return;
      }
      // Read before unlocking. The parent's lock is still held, so MarkJoined cannot unlink this
      // fiber yet and `next` stays valid.
      Fiber* parent = node->parent_;
      Fiber* next = node->next_sibling_;
      node->mu_.Unlock();
      // Back at the first child means that all siblings are done, so the walk climbs to the
      // parent, whose lock it already holds. Otherwise it goes down into the next sibling.
      if (next != parent->children_) {
        node = next;
        node->mu_.Lock();
        break;
      }
      node = parent;
    }
  }
}

// Without cooperative scheduling the body runs on a pooled thread of the matching stack class, and
// a new thread is made only when none is idle. The fiber may already be gone when this returns.
void Fiber::Start() {
  if (kFibersUseCooperativeScheduling) {
    StartCooperatively();
    return;
  }
  CommonFiberThreadPool* pool = GetPreemptiveThreadPool();
  const int size_class = internal::InternalRequestedStackSizeToStackSizeClass(
      options_.GetStackSize(), absl::GetFlag(FLAGS_fibers_default_thread_stack_size));
  auto* host = static_cast<CommonFiberNoncooperativeThread*>(pool->TryGetIdleThread(size_class));
  if (host == nullptr) {
    thread::Options options;
    options.set_stack_size(internal::StackSizeClassToStackSize(size_class));
    host = new CommonFiberNoncooperativeThread(options, "noncooperative-fiber", pool);
    pool->AddNewActiveThread(host);
    host->Start();
  }
  host->PostWork([this] { Body(); });
}

void Fiber::InvokeFiberBody(void* fiber) { static_cast<Fiber*>(fiber)->Body(); }

void Fiber::StartCooperatively() {
  base::scheduling::Domain* domain = tree_scheduler_->domain();
  base::scheduling::Schedulable* s =
      domain->CreateExecutableSchedulable(tree_scheduler_, &Fiber::InvokeFiberBody, this);
  s->flags.fetch_or(internal::kSchedulableFlagFiber, std::memory_order_acq_rel);
  // A fiber without a parent may get the calling thread donated to it; only if that is declined is
  // it posted to the scheduler.
  if (parent_ == nullptr && base::scheduling::DomainThreadDonator::ConsiderDonatingTo(s)) return;
  base::scheduling::Downcalls::Post(s);
}

void Fiber::AsyncStart() {
  // Copied first, because the fiber is detached and may delete itself as soon as it has started.
  // The reference dropped below is the one the constructor took.
  base::scheduling::Scheduler* kept = tree_scheduler_;
  Start();
  if (kept != nullptr) kept->Unref();
}

// Makes this fiber current for the length of its body and then restores the previous one, so a
// pooled or donated thread is left as it was found.
void Fiber::Body() {
  Fiber* saved = CurrentFiberPointer();
  SetCurrentFiberPointer(this);
  base::InternalSetCurrentFiberName(options_.name());
  Count(PerDomainCounters::kRunning, type_, 1);
  {
    absl::MutexLock lock(&mu_);
    state_ = RUNNING;
  }
  base::WithContext scope(std::move(context_));
  std::move(body_)();
  // Destroys what the body captured before the fiber is marked finished, so a joiner never runs
  // ahead of those destructors.
  body_ = nullptr;
  SetCurrentFiberPointer(saved);
  Count(PerDomainCounters::kRunning, type_, -1);
  if (base::scheduling::Schedulable* s = base::scheduling::CurrentThreadBinding().schedulable) {
    s->flags.fetch_and(~internal::kSchedulableFlagFiber, std::memory_order_acq_rel);
  }
  base::InternalSetCurrentFiberName("");
  // A non-detached fiber may be joined and deleted by its owner as soon as
  // it is marked finished.
  if (detached_) {
    MarkFinished();
    InternalJoin();
  } else {
    MarkFinished();
  }
}

// A second call does nothing, so JoinAll may follow OnJoinable. If children remain, the fiber is
// not joinable yet, and the last of them signals that in MarkJoined.
void Fiber::MarkFinished() {
  bool join_self = false;
  base::scheduling::Scheduler* release = nullptr;
  {
    absl::MutexLock lock(&mu_);
    if (state_ != CREATED && state_ != RUNNING) return;
    Count(PerDomainCounters::kFinished, type_, 1);
    Count(PerDomainCounters::kLive, type_, -1);
    // Only a fiber without a parent gives back a scheduler reference here; a child merely borrows
    // the pointer. Both results are kept in locals because the joiner may delete the fiber once
    // `mu_` is released.
    if (parent_ == nullptr) release = std::exchange(tree_scheduler_, nullptr);
    state_ = FINISHED;
    if (children_ == nullptr) {
      context_ = base::Context();
      joinable_.Notify();
      join_self = type_ == fiber::FIBER_TYPE_BUNDLE_PROXY;
    }
  }
  if (release != nullptr) release->Release();
  if (join_self) InternalJoin();
}

// Waits for the joinable event alone, so cancellation does not cut a join short. A dynamic fiber
// is not deleted here, since its own destructor makes this call.
void Fiber::InternalJoin() {
  SelectUntil(util::Clock::RealClock(), absl::InfiniteFuture(), {joinable_.OnEvent()});
  MarkJoined();
  if (detached_ && type_ != fiber::FIBER_TYPE_DYNAMIC) delete this;
}

// Takes its own lock and the parent's one after the other, never together, because Cancel locks
// the parent first and the opposite order could deadlock.
void Fiber::MarkJoined() {
  Fiber* parent;
  {
    absl::MutexLock lock(&mu_);
    if (state_ == JOINED) return;
    state_ = JOINED;
    parent = parent_;
  }
  if (parent == nullptr) return;
  bool parent_joins_itself = false;
  {
    absl::MutexLock lock(&parent->mu_);
    // A ring of one: this was the only child, so the parent's list becomes empty.
    if (next_sibling_ == this) {
      parent->children_ = nullptr;
    } else {
      prev_sibling_->next_sibling_ = next_sibling_;
      next_sibling_->prev_sibling_ = prev_sibling_;
      if (parent->children_ == this) parent->children_ = next_sibling_;
    }
    next_sibling_ = prev_sibling_ = nullptr;
    // A parent that is still running is not signalled here; its own MarkFinished will find the
    // empty list. The type is read under the lock because the signalled parent may be deleted by
    // its joiner right after.
    if (parent->children_ == nullptr && parent->state_ == FINISHED) {
      parent->joinable_.Notify();
      parent_joins_itself = parent->type_ == fiber::FIBER_TYPE_BUNDLE_PROXY;
    }
  }
  if (parent_joins_itself) parent->InternalJoin();
}

// A fiber with a parent may be joined by that parent alone; one without a parent may be joined by
// any fiber but itself.
void Fiber::Join() {
  Fiber* current_fiber = Current();
  CHECK(this != current_fiber) << "Fiber trying to join itself!";
  if (parent_ != nullptr) CHECK(parent_ == current_fiber) << "Join() called from non-parent fiber";
  InternalJoin();
}

// Does not create a fiber: a thread without one is simply not cancelled. OnCancel, in contrast,
// makes a dynamic fiber if needed.
bool Cancelled() {
  internal::CheckActiveCancellationColor();
  Fiber* current = CurrentFiberPointer();
  return current != nullptr && current->cancelled_.HasBeenNotified();
}

Case OnCancel() { return Fiber::Current()->cancelled_.OnEvent(); }

bool CancellableSleepFor(absl::Duration duration) {
  return CancellableSleepUntil(absl::Now() + duration);
}

bool CancellableSleepFor(util::Clock* clock, absl::Duration duration) {
  return CancellableSleepUntil(clock, clock->TimeNow() + duration);
}

bool CancellableSleepUntil(absl::Time deadline) {
  return CancellableSleepUntil(util::Clock::RealClock(), deadline);
}

bool CancellableSleepUntil(util::Clock* clock, absl::Time deadline) {
  // The cancel event is case 0, so a result of 0 means the sleep was cut short and gives false;
  // true means the deadline was reached.
  return SelectUntil(clock, deadline, {OnCancel()}) != 0;
}

// The child is linked under the current fiber at once but starts only when the returned callable
// runs. That must happen exactly once: until the child has joined, the parent cannot become
// joinable, and after the start the captured pointer may be dead.
absl::AnyInvocable<void() &&> ChildFiberScoped(const FiberOptions& options,
                                               absl::AnyInvocable<void() &&> body) {
  Fiber* current_fiber = CurrentFiberPointer();
  CHECK(current_fiber != nullptr) << "The current context must be Fiber::IsFiber()";
  Fiber* child = new Fiber(AsyncFiberType(), current_fiber, std::move(body), options);
  return [child]() { child->AsyncStart(); };
}

absl::AnyInvocable<void() &&> ChildFiberScoped(absl::AnyInvocable<void() &&> body) {
  Fiber* current_fiber = CurrentFiberPointer();
  CHECK(current_fiber != nullptr) << "The current context must be Fiber::IsFiber()";
  return ChildFiberScoped(current_fiber->options(), std::move(body));
}

// The scope's fiber has no parent, so cancelling the surrounding fiber does not reach code inside
// the scope.
DistinctFiberScope::DistinctFiberScope(const FiberOptions& options)
    : saved_(CurrentFiberPointer()), fiber_(DynamicFiberType(), options) {
  SetCurrentFiberPointer(&fiber_);
}

// The old fiber is made current first; then the member `fiber_` is destroyed, which waits for
// children started in the scope.
DistinctFiberScope::~DistinctFiberScope() { SetCurrentFiberPointer(saved_); }

Bundle::Bundle() : Bundle(Fiber::Current()->options()) {}

Bundle::Bundle(const FiberOptions& options)
    : root_(new Fiber(BundleRootFiberType(), options)) {}

// The root must have been joined through JoinAll, or its destructor ends the process.
Bundle::~Bundle() { delete root_; }

void Bundle::Add(absl::AnyInvocable<void() &&> body) {
  // The fiber is detached and deletes itself after joining, so no pointer is kept. Adding fails
  // the check in AppendChildLocked once JoinAll or OnJoinable has marked the root finished.
  new Fiber(BundleFiberType(), root_, std::move(body), root_->options());
}

void Bundle::JoinAll() {
  // The root has no body that would finish it, so without this step its joinable event would never
  // fire and Join would hang.
  root_->MarkFinished();
  root_->Join();
}

void Bundle::CancelAll() { root_->Cancel(); }

bool Bundle::Cancelled() const { return root_->cancelled(); }

Case Bundle::OnCancel() { return root_->cancelled_.OnEvent(); }

Case Bundle::OnJoinable() {
  root_->MarkFinished();
  return root_->OnJoinable();
}

// Walks from the current fiber up through its parents and is true when the fiber that made the
// bundle is the current one or an ancestor of it.
bool Bundle::IsDescendantAdd() const {
  Fiber* maker = root_->parent_;
  for (Fiber* f = CurrentFiberPointer(); f != nullptr; f = f->parent_) {
    if (f == maker) return true;
  }
  return false;
}

BundleProxy::BundleProxy(Bundle* bundle)
    : bundle_(bundle),
      proxy_(new Fiber(BundleProxyFiberType(), bundle->root_, bundle->root_->options())) {}

// The child hangs below the proxy, not directly below the bundle root, so the bundle waits for it
// through the proxy.
void BundleProxy::Add(absl::AnyInvocable<void() &&> body) {
  Fiber* child = new Fiber(AsyncFiberType(), proxy_, std::move(body), proxy_->options());
  child->AsyncStart();
}

void BundleProxy::Finished() {
  finished_ = true;
  // The proxy may delete itself during this call or when its last child joins, so `proxy_` must
  // not be used afterwards. Until this call the bundle cannot be joined.
  proxy_->MarkFinished();
}

}  // namespace thread

// Threads that end through the exit handlers leave their fiber alone.
REGISTER_MODULE_INITIALIZER(fiber_thread_exit_handler, {
  Thread::RegisterExitHandler([] { thread::internal::SetCurrentFiberPointer(nullptr); });
});
