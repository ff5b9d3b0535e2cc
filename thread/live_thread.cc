/*
 * Keeps a record of each registered thread and lets callers visit them all, including from a
 * signal handler. A record is built on its own thread, and MakeLive pushes it on a lock-free
 * pending stack and stores it in the thread's slot. Whoever next takes the registry mutex drains
 * that stack into the linked list. Visits walk the list up to the generation current at their
 * start, and a record's destructor waits until no visit is using it. Notes attach texts to the
 * current thread's record under a separate lock, with a version that changes whenever the notes
 * do.
 */
#include "thread/live_thread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "absl/base/const_init.h"
#include "absl/base/internal/sysinfo.h"
#include "absl/log/check.h"
#include "absl/synchronization/internal/create_thread_identity.h"
#include "absl/synchronization/internal/per_thread_sem.h"
#include "absl/synchronization/mutex.h"
#include "base/sync/fiber_name.h"
#include "base/sync/per_thread.h"
#include "thread/run_in_thread.h"

namespace thread {
namespace internal {

// The list is circular around a sentinel, so linking and unlinking need no special case for an
// empty list. Each function that takes `mu` drains the pending stack before it looks at the list.
struct LiveThreadRegistry {
  // Moves the threads registered since the last drain to the list's end.
  static void Drain() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu);
  static void Remove(LiveThread* thread);
  static void Visit(void (*visitor)(void* arg, const LiveThread* thread), void* arg);
  static bool VisitSignalSafe(void (*visitor)(void* arg, const LiveThread* thread), void* arg);
  static LiveThread* Of(LiveThreadLinks* links) { return static_cast<LiveThread*>(links); }

  static absl::Mutex mu;
  static LiveThreadLinks list ABSL_GUARDED_BY(mu);  // the sentinel
  static uint64_t generation ABSL_GUARDED_BY(mu);
  // Newest registration first, chained through pending_next_. Threads push here without taking
  // `mu`.
  static std::atomic<LiveThread*> new_live_threads;
};

// The mutex and the sentinel are constant-initialised because the main thread's record is
// registered during static initialisation, possibly before other objects in the program exist.
ABSL_CONST_INIT absl::Mutex LiveThreadRegistry::mu(absl::kConstInit);
ABSL_CONST_INIT LiveThreadLinks LiveThreadRegistry::list{&LiveThreadRegistry::list,
                                                         &LiveThreadRegistry::list};
uint64_t LiveThreadRegistry::generation = 0;
std::atomic<LiveThread*> LiveThreadRegistry::new_live_threads{nullptr};

void LiveThreadRegistry::Drain() {
  // Takes the whole stack in one step. The acquire side pairs with the release in MakeLive, so the
  // fields of each record are visible here.
  LiveThread* pending = new_live_threads.exchange(nullptr, std::memory_order_acq_rel);
  if (pending == nullptr) return;
  // Raised only when something arrived, so all records of one drain share a generation.
  ++generation;
  // The pending stack is newest first: link in registration order.
  LiveThread* reversed = nullptr;
  // Threads registered as A, B, C are stacked as C, B, A; this turns them round to A, B, C.
  while (pending != nullptr) {
    LiveThread* next = pending->pending_next_;
    pending->pending_next_ = reversed;
    reversed = pending;
    pending = next;
  }
  for (LiveThread* t = reversed; t != nullptr; t = t->pending_next_) {
    t->list_generation_ = generation;
    // Linking just before the sentinel appends to the end of the list.
    t->prev = list.prev;
    t->next = &list;
    list.prev->next = t;
    list.prev = t;
  }
}

void LiveThreadRegistry::Remove(LiveThread* thread) {
  absl::MutexLock lock(&mu);
  // Needed before the test below: a record still on the pending stack has no links yet, would pass
  // for one never made live, and would be freed while the stack points to it.
  Drain();
  if (thread->next == nullptr) return;  // never made live
  // The highest generation makes visits skip this record from now on, so the wait below cannot be
  // prolonged by new ones.
  thread->list_generation_ = std::numeric_limits<uint64_t>::max();
  struct Unused {
    const LiveThread* thread;
    bool Eval() const { return thread->visit_count_ == 0; }
  } unused{thread};
  // Await releases `mu` while it waits, so running visits can finish. A visitor that destroys the
  // record it is being shown would wait for itself for ever.
  mu.Await(absl::Condition(&unused, &Unused::Eval));
  thread->prev->next = thread->next;
  thread->next->prev = thread->prev;
  thread->next = thread->prev = nullptr;
}

void LiveThreadRegistry::Visit(void (*visitor)(void* arg, const LiveThread* thread), void* arg) {
  absl::MutexLock lock(&LiveThreadRegistry::mu);
  LiveThreadRegistry::Drain();
  const uint64_t generation = LiveThreadRegistry::generation;
  // A record being visited stays linked, so its link is valid afterwards.
  for (LiveThreadLinks* l = LiveThreadRegistry::list.next; l != &LiveThreadRegistry::list;
       l = l->next) {
    LiveThread* t = LiveThreadRegistry::Of(l);
    // Skips threads drained after this visit began, and those being removed. If the visit starts
    // at generation 5, a thread that arrives meanwhile gets 6 and is passed over, so a steady
    // stream of new threads cannot keep the visit going.
    if (t->list_generation_ > generation) continue;
    // The count pins the record while the mutex is free. The visitor may then be slow, or register
    // and remove other threads, without blocking or deadlocking the registry.
    ++t->visit_count_;
    LiveThreadRegistry::mu.Unlock();
    visitor(arg, t);
    LiveThreadRegistry::mu.Lock();
    --t->visit_count_;
  }
}

bool LiveThreadRegistry::VisitSignalSafe(void (*visitor)(void* arg, const LiveThread* thread),
                                         void* arg) {
  // A signal may have interrupted the very thread that holds `mu`, so waiting for it could
  // deadlock. The caller gets false and no visits.
  if (!LiveThreadRegistry::mu.TryLock()) return false;
  LiveThreadRegistry::Drain();
  const uint64_t generation = LiveThreadRegistry::generation;
  for (LiveThreadLinks* l = LiveThreadRegistry::list.next; l != &LiveThreadRegistry::list;
       l = l->next) {
    LiveThread* t = LiveThreadRegistry::Of(l);
    // Runs with `mu` held, which keeps records alive without the visit count. The visitor must not
    // call anything that locks the registry.
    if (t->list_generation_ <= generation) visitor(arg, t);
  }
  LiveThreadRegistry::mu.Unlock();
  return true;
}

void VisitLiveThreads(void (*visitor)(void* arg, const LiveThread* thread), void* arg) {
  LiveThreadRegistry::Visit(visitor, arg);
}

bool VisitLiveThreadsSignalSafe(void (*visitor)(void* arg, const LiveThread* thread), void* arg) {
  return LiveThreadRegistry::VisitSignalSafe(visitor, arg);
}

void TickLiveThreads() {
  VisitLiveThreads(
      [](void*, const LiveThread* t) {
        absl::synchronization_internal::PerThreadSem::Tick(LiveThread_Identity(t));
      },
      nullptr);
}

}  // namespace internal

namespace {

// The slot owning each thread's record.
std::atomic<int> live_thread_holder{0};

void DeleteLiveThread(void* thread) { delete static_cast<LiveThread*>(thread); }

}  // namespace
}  // namespace thread

// Must run on the thread it describes, since the ids and the identity are those of the caller.
// With thread id 42, the prefix "io" gives the name "io/42" and an empty prefix gives
// "unnamed/42".
LiveThread::LiveThread(absl::string_view name_prefix)
    : pthread_id_(pthread_self()),
      identity_(absl::synchronization_internal::GetOrCreateCurrentThreadIdentity()),
      os_tid_(static_cast<pid_t>(absl::base_internal::GetTID())) {
  const absl::string_view prefix = name_prefix.empty() ? "unnamed" : name_prefix;
  // A string_view need not end in a null byte, hence the bounded copy. Both names come from malloc
  // and are released with free.
  name_prefix_ = strndup(prefix.data(), prefix.size());
  CHECK(static_cast<char*>(nullptr) != name_prefix_);
  const int length = asprintf(&name_, "%s/%lld", name_prefix_, static_cast<long long>(os_tid_));
  CHECK(length >= 0) << "asprintf of the thread name failed";
}

LiveThread::~LiveThread() {
  // Comes first: after it no visit can reach the record, so the names can be freed.
  thread::internal::LiveThreadRegistry::Remove(this);
  std::free(name_prefix_);
  std::free(name_);
}

void LiveThread::MakeLive() {
  std::atomic<LiveThread*>& pending = thread::internal::LiveThreadRegistry::new_live_threads;
  LiveThread* top = pending.load(std::memory_order_relaxed);
  // A failed exchange reloads `top`, so the link is set again on each attempt. The release order
  // publishes the finished record to the thread that drains it.
  do {
    pending_next_ = top;
  } while (!pending.compare_exchange_weak(top, this, std::memory_order_release,
                                          std::memory_order_relaxed));
  void** holder = PerThread::Slot(&thread::live_thread_holder, thread::DeleteLiveThread);
  // A thread may own only one record; making a second one live is fatal.
  CHECK(static_cast<LiveThread*>(nullptr) == static_cast<LiveThread*>(*holder));
  *holder = this;
}

void LiveThread::SetCreatorStack(const void* const* stack, int depth) {
  // A negative depth counts as empty, and frames beyond the maximum are dropped from the end.
  creator_stack_depth_ =
      depth < 0 ? 0 : (depth > kMaxCreatorStackDepth ? kMaxCreatorStackDepth : depth);
  std::memcpy(creator_stack_, stack, sizeof(void*) * creator_stack_depth_);
}

pid_t LiveThread_OS_TID(const LiveThread* thread) { return thread->os_tid_; }
pthread_t LiveThread_Pthread_TID(const LiveThread* thread) { return thread->pthread_id_; }
const char* LiveThread_NamePrefix(const LiveThread* thread) { return thread->name_prefix_; }
const char* LiveThread_Name(const LiveThread* thread) { return thread->name_; }

absl::base_internal::ThreadIdentity* LiveThread_Identity(const LiveThread* thread) {
  return thread->identity_;
}

int LiveThread_CreatorStack(const LiveThread* thread, int max, const void** out) {
  // With 10 frames stored and `max` 4, the first 4 are copied and 4 is returned. A negative `max`
  // copies nothing and returns 0.
  const int count = thread->creator_stack_depth_ < max ? thread->creator_stack_depth_ : max;
  for (int i = 0; i < count; ++i) out[i] = thread->creator_stack_[i];
  return count < 0 ? 0 : count;
}

LiveThread* Thread_GetMyLiveThread() {
  void** holder = PerThread::PeekSlot(&thread::live_thread_holder);
  return holder == nullptr ? nullptr : static_cast<LiveThread*>(*holder);
}

LiveThread* Thread_RegisterExternalThread(absl::string_view name) {
  // Repeated calls return the existing record and ignore the new name.
  if (LiveThread* mine = Thread_GetMyLiveThread()) return mine;
  auto* thread = new LiveThread(name);
  thread->MakeLive();
  return thread;
}

std::vector<std::string> LiveThread_GetNotes(const LiveThread* thread, uint64_t* version) {
  std::vector<std::string> texts;
  absl::base_internal::SpinLockHolder lock(&thread->notes_lock_);
  for (const thread::Note* note : thread->notes_) texts.push_back(note->text());
  // Read under the same lock as the texts, and notes change both under it, so the version belongs
  // to exactly these texts.
  if (version != nullptr) *version = thread->notes_version_.load(std::memory_order_relaxed);
  return texts;
}

uint64_t LiveThread_NotesVersion(const LiveThread* thread) {
  return thread->notes_version_.load(std::memory_order_relaxed);
}

bool LiveThread_ForEachNoteAsyncSignalSafe(const LiveThread* thread,
                                           void (*callback)(void* arg, const char* text),
                                           void* arg) {
  // The interrupted thread may be in the middle of changing its notes, so this gives up and does
  // not spin. The callback runs with the lock held and must not add or remove notes on that
  // thread.
  if (!thread->notes_lock_.TryLock()) return false;
  for (const thread::Note* note : thread->notes_) callback(arg, note->text().c_str());
  thread->notes_lock_.Unlock();
  return true;
}

int Thread_ForEach(ThreadPicker picker, void* picker_arg, ThreadVisitor visitor, void* visitor_arg,
                   int ms) {
  struct Request {
    ThreadPicker picker;
    void* picker_arg;
    ThreadVisitor visitor;
    void* visitor_arg;
    int ms;
    int failed = 0;
  } request{picker, picker_arg, visitor, visitor_arg, ms};
  thread::internal::VisitLiveThreads(
      [](void* arg, const LiveThread* t) {
        auto* r = static_cast<Request*>(arg);
        // A null picker selects every thread. Those not picked are left out of the failure count
        // that is returned.
        if (r->picker != nullptr && !r->picker(r->picker_arg, t)) return;
        if (!RunInThread::Instance()->Run(t, r->visitor, r->visitor_arg, r->ms)) ++r->failed;
      },
      &request);
  return request.failed;
}

namespace thread {

std::string DebugName() {
  const LiveThread* mine = Thread_GetMyLiveThread();
  if (mine == nullptr) return "undefined";
  // A fiber "worker" on thread "io/42" gives "worker (io/42)"; outside a named fiber the result is
  // just "io/42".
  const absl::string_view fiber = base::InternalGetCurrentFiberName();
  if (fiber.empty()) return LiveThread_Name(mine);
  std::string name(fiber);
  name.append(" (").append(LiveThread_Name(mine)).append(")");
  return name;
}

Note::Note(absl::string_view text) : text_(text), owner_(Thread_GetMyLiveThread()) {
  // On a thread without a record the note keeps its text but is attached to nothing, and its
  // destructor does nothing either.
  if (owner_ == nullptr) return;
  absl::base_internal::SpinLockHolder lock(&owner_->notes_lock_);
  owner_->notes_.push_back(this);
  owner_->notes_version_.fetch_add(1, std::memory_order_relaxed);
}

Note::~Note() {
  if (owner_ == nullptr) return;
  absl::base_internal::SpinLockHolder lock(&owner_->notes_lock_);
  // Removes the newest note without looking for this one, so a thread's notes must be destroyed in
  // the reverse order of their creation, as nested scopes do.
  owner_->notes_.pop_back();
  owner_->notes_version_.fetch_add(1, std::memory_order_relaxed);
}

namespace {

// The thread that runs static initialisation, before main().
LiveThread* const main_thread = [] {
  auto* thread = new LiveThread("main");
  thread->MakeLive();
  return thread;
}();

}  // namespace
}  // namespace thread
