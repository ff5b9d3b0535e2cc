/*
 * Keeps kernel threads in per-class idle and active rings so that a finished thread can be reused
 * for the next closure. A caller takes an idle thread or adds a new one, then posts a closure; the
 * thread runs it, offers itself back as idle, and deletes itself when the pool refuses it or tells
 * it to exit. Ring links and counts change under lock_, while mu_ and cv_ serve the reaper's
 * pauses and its shutdown. A thread must be in the active ring before it gets work and when it is
 * destroyed.
 */
#include "thread/fiber/fiber_thread_pool.h"

#include <algorithm>
#include <utility>

#include "absl/base/const_init.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/time/clock.h"
#include "thread/wait_state.h"

ABSL_FLAG(int32_t, fibers_default_thread_stack_size, 65536,
          "Stack size of fibers that ask for none; the default of fiber domains.");
ABSL_FLAG(int32_t, switchto_domain_min_idle_threads, 5,
          "Idle fiber host threads per stack class that are never released.");
ABSL_FLAG(int64_t, switchto_domain_idle_thread_timeout_ms, 60000,
          "How long a fiber host thread must be idle before it may be released.");
ABSL_FLAG(int64_t, switchto_domain_idle_thread_death_interval_ms, 5000,
          "Pause of the fiber thread reaper after it released a thread.");
ABSL_FLAG(int64_t, fiber_thread_reaper_cooldown_ms, 30000,
          "Pause of the fiber thread reaper after a pass with nothing to release.");

namespace thread {
namespace internal {

// Rounds up to the next power of two by counting the bits of size - 1. For 16384, 16383 has 14
// bits, so 50 leading zeros give class 2; 16385 has 49 leading zeros and gives class 3. The
// subtraction also makes size 1 invalid, since __builtin_clzll(0) is undefined.
int StackSizeToStackSizeClass(size_t size) {
  return 52 - __builtin_clzll(static_cast<uint64_t>(size) - 1);
}

int InternalRequestedStackSizeToStackSizeClass(size_t requested, size_t default_size) {
  constexpr size_t kBuiltInStackSize = 0x1E8000;
  if (requested == 0) requested = default_size != 0 ? default_size : kBuiltInStackSize;
  // Clamping keeps the result a valid index into thread_lists_: a request of 100000 becomes 65536
  // and class 4, and a request of 1 becomes 4096 and class 0.
  requested = std::clamp(requested, StackSizeClassToStackSize(0),
                         StackSizeClassToStackSize(kNumStackSizeClasses - 1));
  return StackSizeToStackSizeClass(requested);
}

}  // namespace internal

namespace {

// Constant initialization lets pools with static storage register themselves whatever the order of
// static constructors.
ABSL_CONST_INIT absl::Mutex thread_pool_list_mu(absl::kConstInit);
std::vector<CommonFiberThreadPool*>* thread_pool_list ABSL_GUARDED_BY(thread_pool_list_mu) =
    nullptr;

}  // namespace

// Ring helpers over the threads' links; *head null when empty.
void CommonFiberThreadPool::RingPushFront(CommonFiberThread** head, CommonFiberThread* t) {
  if (*head == nullptr) {
    t->next_ = t->prev_ = t;
  } else {
    t->next_ = *head;
    // The head's prev_ is the tail, so both ends of the ring are reached from one pointer.
    t->prev_ = (*head)->prev_;
    t->prev_->next_ = t;
    (*head)->prev_ = t;
  }
  *head = t;
}

void CommonFiberThreadPool::RingPushBack(CommonFiberThread** head, CommonFiberThread* t) {
  // In a ring, the place before the head is also the place after the tail. Stepping the head back
  // to the old one therefore turns the pushed thread into the tail; a lone thread points to itself
  // and stays head.
  RingPushFront(head, t);
  *head = t->next_;
}

// The thread must be in the ring that this head leads; a wrong head would be left pointing at a
// stale or foreign thread.
void CommonFiberThreadPool::RingUnlink(CommonFiberThread** head, CommonFiberThread* t) {
  if (t->next_ == t) {
    *head = nullptr;
  } else {
    t->prev_->next_ = t->next_;
    t->next_->prev_ = t->prev_;
    if (*head == t) *head = t->next_;
  }
  t->next_ = t->prev_ = nullptr;
}

namespace {

absl::Time IdleDeadline() {
  return absl::Now() + absl::Milliseconds(absl::GetFlag(FLAGS_switchto_domain_idle_thread_timeout_ms));
}

}  // namespace

CommonFiberThread::CommonFiberThread(const thread::Options& options, absl::string_view name)
    : Thread(options, name),
      stack_size_class_(internal::StackSizeToStackSizeClass(options.stack_size())) {}

CommonFiberThread::~CommonFiberThread() = default;

CommonFiberThreadPool::CommonFiberThreadPool(absl::string_view name) : name_(name) {
  absl::MutexLock lock(&thread_pool_list_mu);
  if (thread_pool_list == nullptr) thread_pool_list = new std::vector<CommonFiberThreadPool*>;
  thread_pool_list->push_back(this);
}

// Blocks until every attached thread has left, so a thread taken from the pool but given neither
// work nor an exit keeps this waiting forever.
CommonFiberThreadPool::~CommonFiberThreadPool() {
  {
    // Leaving the list first keeps GetStats from reaching a pool that is being torn down.
    absl::MutexLock lock(&thread_pool_list_mu);
    thread_pool_list->erase(
        std::find(thread_pool_list->begin(), thread_pool_list->end(), this));
  }
  WaitForThreads();
  // Exiting threads, and threads finishing their fibers, still use the
  // pool's lock to leave it (a thread may be serving others' requests after
  // its own count changed): the pool outlives their last touch.
  while (attached_threads_.load(std::memory_order_acquire) != 0) {
    absl::SleepFor(absl::Microseconds(100));
  }
  absl::MutexLock lock(&mu_);
  if (reaper_running_.load(std::memory_order_acquire)) {
    // The flag is set with mu_ held because the reaper tests it under mu_ before it waits;
    // otherwise the signal could fall between test and wait and be lost.
    stop_reaper_.store(true, std::memory_order_release);
    cv_.SignalAll();
    while (reaper_running_.load(std::memory_order_acquire)) cv_.Wait(&mu_);
  }
}

// Idle threads enter at the front, so the head is the most recently idled and the tail the longest
// idle. TryGetIdleThread reuses from the head while the reaper releases from the tail. The thread
// must currently be in the opposite ring.
void CommonFiberThreadPool::UpdateThreadActiveLocked(CommonFiberThread* thread, bool active) {
  ThreadList* list = &thread_lists_[thread->stack_size_class()];
  if (active) {
    RingUnlink(&list->idle, thread);
    RingPushBack(&list->active, thread);
    --list->num_idle;
    ++list->num_active;
    // This total is atomic because MaybeSpawnPeriodicReleaseThread reads it without lock_;
    // num_active_ is a plain int touched under the lock.
    num_idle_.fetch_sub(1, std::memory_order_relaxed);
    ++num_active_;
  } else {
    RingUnlink(&list->active, thread);
    RingPushFront(&list->idle, thread);
    --list->num_active;
    ++list->num_idle;
    num_idle_.fetch_add(1, std::memory_order_relaxed);
    --num_active_;
  }
  ABSL_RAW_CHECK(list->num_idle >= 0, "corrupt thread_list");
  ABSL_RAW_CHECK(list->num_active >= 0, "corrupt thread_list");
}

CommonFiberThread* CommonFiberThreadPool::TryGetIdleThread(int stack_size_class) {
  return lock_.Execute([&]() -> CommonFiberThread* {
    CommonFiberThread* t = thread_lists_[stack_size_class].idle;
    // Moving the thread to the active ring in the same critical section prevents two callers from
    // getting the same one. The caller then owes it a closure or an exit.
    if (t != nullptr) UpdateThreadActiveLocked(t, true);
    return t;
  });
}

// Called by the thread itself after a closure. On false it remains in the active ring, which is
// where its destructor expects to find it.
bool CommonFiberThreadPool::TryAddIdleThread(CommonFiberThread* thread) {
  const absl::Time deadline = IdleDeadline();
  const bool added = lock_.Execute([&]() -> bool {
    if (shutting_down_) return false;
    thread->idle_deadline_ = deadline;
    UpdateThreadActiveLocked(thread, false);
    return true;
  });
  MaybeSpawnPeriodicReleaseThread();
  return added;
}

// Must precede the end of the thread's first closure, because going idle unlinks it from the
// active ring.
void CommonFiberThreadPool::AddNewActiveThread(CommonFiberThread* thread) {
  attached_threads_.fetch_add(1, std::memory_order_acq_rel);
  lock_.Execute([&] {
    ThreadList* list = &thread_lists_[thread->stack_size_class()];
    RingPushBack(&list->active, thread);
    ++list->num_active;
    ++num_active_;
  });
}

void CommonFiberThreadPool::RemoveActiveThread(CommonFiberThread* thread) {
  lock_.Execute([&] {
    ThreadList* list = &thread_lists_[thread->stack_size_class()];
    RingUnlink(&list->active, thread);
    --list->num_active;
    --num_active_;
    ABSL_RAW_CHECK(list->num_active >= 0, "corrupt thread_list_");
  });
  // The thread's last touch of the pool.
  attached_threads_.fetch_sub(1, std::memory_order_acq_rel);
}

void CommonFiberThreadPool::MaybeSpawnPeriodicReleaseThread() {
  // The total over all stack classes is compared here, while the release floor applies per class.
  // Three idle threads in one class and two in another start a reaper at the default of 5, though
  // neither class has anything to release.
  if (num_idle_.load(std::memory_order_relaxed) <
      absl::GetFlag(FLAGS_switchto_domain_min_idle_threads)) {
    return;
  }
  // The exchange lets one caller win, so at most one reaper runs per pool.
  if (reaper_running_.exchange(true, std::memory_order_acq_rel)) return;
  StartDetachedThread(name_ + "-fiber_thread_reaper", [this] { ReaperLoop(); });
}

absl::Duration CommonFiberThreadPool::PeriodicReleaseIdleThreads() {
  release_passes_.fetch_add(1, std::memory_order_relaxed);
  const int min_idle = absl::GetFlag(FLAGS_switchto_domain_min_idle_threads);
  const absl::Duration death_interval =
      absl::Milliseconds(absl::GetFlag(FLAGS_switchto_domain_idle_thread_death_interval_ms));
  return lock_.Execute([&]() -> absl::Duration {
    bool above_floor = false;
    bool released = false;
    const absl::Time now = absl::Now();
    for (ThreadList& list : thread_lists_) {
      const int floor =
          std::max(min_idle, static_cast<int>(static_cast<float>(list.num_idle) * 0.999f));
      while (list.num_idle > floor) {
        above_floor = true;
        CommonFiberThread* oldest = list.idle->prev_;
        if (now < oldest->idle_deadline_) break;
        // Made active before the exit message, so nobody can reuse it and its destructor finds it
        // in the active ring.
        UpdateThreadActiveLocked(oldest, true);
        // The idle thread waits in its select, so this completes.
        oldest->Exit();
        released = true;
      }
    }
    if (!above_floor) return absl::InfiniteDuration();
    // Threads above the floor that are all too young give a one-second retry rather than the
    // longer pause.
    return released ? death_interval : absl::Seconds(1);
  });
}

void CommonFiberThreadPool::ReaperLoop() {
  ABSL_RAW_CHECK(reaper_running_.load(std::memory_order_acquire), "reaper not marked running");
  bool idle_before = false;
  while (!stop_reaper_.load(std::memory_order_acquire)) {
    absl::Duration pause = PeriodicReleaseIdleThreads();
    if (pause == absl::InfiniteDuration()) {
      // Two passes in a row with no class above its floor end the reaper, with one cooldown
      // between them. A later TryAddIdleThread can start a new one.
      if (idle_before) break;
      idle_before = true;
      pause = absl::Milliseconds(absl::GetFlag(FLAGS_fiber_thread_reaper_cooldown_ms));
    } else {
      idle_before = false;
    }
    WaitStateScope waiting(WaitState::kWaitingForWork);
    absl::MutexLock lock(&mu_);
    // A fixed deadline keeps spurious wakeups from lengthening the pause.
    const absl::Time until = absl::Now() + pause;
    while (!stop_reaper_.load(std::memory_order_acquire)) {
      if (cv_.WaitWithDeadline(&mu_, until)) break;
    }
  }
  absl::MutexLock lock(&mu_);
  // Cleared under mu_, the mutex the destructor holds when testing this flag, so its wait cannot
  // miss the signal below.
  ABSL_RAW_CHECK(reaper_running_.exchange(false, std::memory_order_acq_rel),
                 "reaper was not running");
  if (stop_reaper_.load(std::memory_order_acquire)) cv_.SignalAll();
}

// Returns without waiting for running closures: their threads are refused by TryAddIdleThread
// afterwards and delete themselves. Calling it again is harmless, as the destructor does after an
// explicit call.
void CommonFiberThreadPool::WaitForThreads() {
  lock_.Execute([&] {
    shutting_down_ = true;
    for (ThreadList& list : thread_lists_) {
      while (CommonFiberThread* t = list.idle) {
        UpdateThreadActiveLocked(t, true);
        t->Exit();
      }
    }
  });
}

CommonFiberThreadPool::Stats CommonFiberThreadPool::GetPoolStats() const {
  auto* self = const_cast<CommonFiberThreadPool*>(this);
  // Both counts come from one critical section and so agree with each other. The name is a view
  // into the pool and must not be used after the pool is gone.
  Stats stats = self->lock_.Execute([&]() -> Stats {
    return Stats{this, name_, num_active_, num_idle_.load(std::memory_order_relaxed), 0};
  });
  stats.release_passes = release_passes_.load(std::memory_order_relaxed);
  return stats;
}

std::vector<CommonFiberThreadPool::Stats> CommonFiberThreadPool::GetStats() {
  std::vector<Stats> all;
  // Held over the whole walk, so no listed pool can get past the first step of its destructor
  // meanwhile.
  absl::MutexLock lock(&thread_pool_list_mu);
  if (thread_pool_list == nullptr) return all;
  for (const CommonFiberThreadPool* pool : *thread_pool_list) all.push_back(pool->GetPoolStats());
  return all;
}

CommonFiberNoncooperativeThread::CommonFiberNoncooperativeThread(const thread::Options& options,
                                                                 absl::string_view name,
                                                                 CommonFiberThreadPool* pool)
    : CommonFiberThread(options, name), pool_(pool) {}

CommonFiberNoncooperativeThread::~CommonFiberNoncooperativeThread() {
  exit_.Close();
  work_.Close();
  // Last, because the pool may be destroyed as soon as this thread is no longer attached.
  pool_->RemoveActiveThread(this);
}

void CommonFiberNoncooperativeThread::PostWork(std::function<void()> closure) {
  work_writer_.Write(std::move(closure));
}

// Pool code moves the thread to the active ring before calling this.
void CommonFiberNoncooperativeThread::Exit() { exit_writer_.Write(true); }

void CommonFiberNoncooperativeThread::Run() {
  while (true) {
    std::function<void()> work;
    bool exit = false;
    bool ok = false;
    // One case fires per call, so both can share ok; index 0 is work and 1 is exit.
    const int fired = Select({work_.ReadCase(&work, &ok), exit_.ReadCase(&exit, &ok)});
    CHECK(ok) << "thread::Select() failed to read message.";
    if (fired == 0) {
      work();
      // Destroys the closure's captures before the thread is offered as idle, so they don't live
      // on through the wait for the next closure.
      work = nullptr;
      if (pool_->TryAddIdleThread(this)) continue;
    }
    // The thread owns itself and must come from new; no member may be touched after this.
    delete this;
    return;
  }
}

CommonFiberThreadPool* GetPreemptiveThreadPool() {
  // Created on the first call, so GetStats doesn't list this pool until someone has asked for it.
  static CommonFiberThreadPool* const instance =
      new CommonFiberThreadPool("default-preemptive-thread-pool");
  return instance;
}

}  // namespace thread
