/*
 * Runs schedulables on kernel threads. In the pthread domain a schedulable is bound once to a
 * thread, and from then on waits and wakeups go through that thread's semaphore, while an unbound
 * one gets a new thread when resumed. A thread whose schedulable ends asks the downcalls for the
 * next one and either runs it, wakes the thread that has it, or exits. The common fiber domain
 * instead hands a schedulable to an eligible, idle or new pool thread of the right stack size
 * class. The rest chooses and builds domains, and makes the default domain and its root scheduler
 * once per process.
 */
#include "thread/fiber/fiber_domain.h"

#include <errno.h>
#include <sys/resource.h>
#include <time.h>

#include <cstring>
#include <memory>
#include <string>

#include "absl/base/internal/raw_logging.h"
#include "absl/flags/flag.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "base/sync/call_once.h"
#include "base/scheduling/downcalls.h"
#include "base/system/sysinfo.h"
#include "thread/fiber/fiber.h"
#include "thread/fiber/scheduler.h"

ABSL_FLAG(int32_t, fibers_default_domain_concurrency, -1,
          "Concurrency of a fiber domain made without one; negative: from the processor count.");
ABSL_FLAG(bool, fibers_increase_thread_rlimit, true,
          "Raise the process limit on threads before the default fiber domain is made.");
// This flag and the next are read each time a domain is made. As long as the availability
// functions below return false, they can only affect the error about several flags, not the kind
// of domain chosen.
ABSL_FLAG(bool, fibers_use_futex_domain, false, "Prefer a futex fiber domain (unavailable here).");
ABSL_FLAG(bool, fibers_experimental_use_swg_domain, false,
          "Prefer an swg fiber domain (unavailable here).");

namespace thread {

using base::scheduling::Schedulable;
using absl::synchronization_internal::KernelTimeout;

namespace {

// Set once, when a thread takes the schedulable, and not cleared in this code. It also tells how
// to read the entry field: a function before binding, a semaphore after it.
constexpr uint32_t kBound = PthreadDomain::kSchedulableManagedFlagBound;

// A bound schedulable keeps its thread's semaphore where its entry was.
sem_t* SemaphoreOf(const Schedulable* s) {
  return reinterpret_cast<sem_t*>(reinterpret_cast<uintptr_t>(s->entry));
}

// Overwrites the entry function, so callers must copy entry out first, as Donate and Bind do;
// afterwards the function can't be recovered from the schedulable.
void SetSemaphore(Schedulable* s, sem_t* sem) {
  s->entry = reinterpret_cast<void (*)(void*)>(reinterpret_cast<uintptr_t>(sem));
}

// True when this call set the bound flag.
bool SetBound(Schedulable* s) {
  // The old flags returned by fetch_or decide the winner: if two threads try to bind the same
  // schedulable, exactly one sees the bit clear.
  return (s->flags.fetch_or(kBound, std::memory_order_acq_rel) & kBound) == 0;
}

Schedulable* NewExecutable(base::scheduling::Domain* domain,
                           base::scheduling::Scheduler* scheduler, void (*entry)(void*),
                           void* argument) {
  // A scheduler belongs to one domain, so a schedulable made through another domain's scheduler
  // would end up on the wrong threads; the mismatch is fatal.
  if (scheduler->domain() != domain) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "scheduler->domain() == this",
                 "scheduler from remote domain");
  }
  Schedulable* s = scheduler->NewManagedSchedulable(Schedulable::kExecutable);
  s->entry = entry;
  s->entry_arg = argument;
  // With the fiber flag clear, FiberFromSchedulable gives null for this schedulable, so its
  // argument is not taken for a fiber and its thread gets the domain's default stack size.
  s->flags.fetch_and(~internal::kSchedulableFlagFiber, std::memory_order_acq_rel);
  return s;
}

// `target` runs on the calling thread (which runs `current`) when nobody
// bound it yet.
bool Donate(Schedulable* current, Schedulable* target, base::scheduling::DomainFunctor* functor) {
  // Losing the race leaves functor untouched and returns false, so the caller must then wake the
  // target in another way.
  if (!SetBound(target)) return false;
  functor->function = target->entry;
  functor->arg = target->entry_arg;
  // The target will run on current's thread, so it has to wait on that thread's semaphore. This
  // requires current to be bound already; otherwise its entry would still be a function.
  SetSemaphore(target, SemaphoreOf(current));
  return true;
}

}  // namespace

// One kernel thread running schedulables of a pthread domain, one after
// another, parked on its semaphore while they wait.
class PthreadDomainThread : public Thread {
 public:
  PthreadDomainThread(PthreadDomain* domain, Schedulable* s)
      : Thread(internal::ThreadOptionsForSchedulable(s, domain->default_stack_size_),
               domain->name() + "-PDomainT"),
        domain_(domain),
        schedulable_(s) {
    // Starts at zero, so the first wait blocks until someone posts.
    if (sem_init(&sem_, 0, 0) != 0) errno = EINVAL;
  }
  ~PthreadDomainThread() override {
    if (sem_destroy(&sem_) != 0) errno = EINVAL;
  }

 protected:
  void Run() override {
    Schedulable* s = schedulable_;
    Bind(s);
    while (true) {
      base::scheduling::Domain::SetCurrentThreadSchedulable(s);
      entry_(entry_arg_);
      base::scheduling::Domain::SetCurrentThreadSchedulable(nullptr);
      // Has to come before the deletion, since the call still takes the finished schedulable. The
      // current schedulable was cleared above so that the thread doesn't keep a pointer to a
      // deleted object.
      Schedulable* next = base::scheduling::Downcalls::DomainObservedBlocking(s);
      base::scheduling::DeleteSchedulable(s);
      if (next == nullptr) break;
      // A bound successor already has a thread of its own: post its semaphore and let this thread
      // end. An unbound one is run here, which saves starting a thread.
      if (PthreadDomain::IsBoundToThread(next)) {
        domain_->ResumeAdditionalSchedulable(next);
        break;
      }
      s = next;
      Bind(s);
    }
    // The domain pointer is copied because the member is gone after the deletion. The count drops
    // last, since at zero the domain's destructor may return and the domain vanish.
    PthreadDomain* domain = domain_;
    delete this;
    domain->live_threads_.fetch_sub(1, std::memory_order_acq_rel);
  }

 private:
  void Bind(Schedulable* schedulable) {
    // Binding twice would run one schedulable on two threads, so it is fatal.
    if (!SetBound(schedulable)) {
      ABSL_RAW_LOG(FATAL, "Check %s failed: %s",
                   "schedulable->set_managed_flag( PthreadDomain::kSchedulableManagedFlagBound)",
                   "schedulable already bound");
    }
    // Entry and argument are saved before SetSemaphore reuses the entry field.
    entry_ = schedulable->entry;
    entry_arg_ = schedulable->entry_arg;
    SetSemaphore(schedulable, &sem_);
  }

  PthreadDomain* domain_;
  Schedulable* schedulable_;
  void (*entry_)(void*) = nullptr;
  void* entry_arg_ = nullptr;
  sem_t sem_;
};

namespace internal {

thread::Options ThreadOptionsForSchedulable(const Schedulable* schedulable,
                                            size_t default_stack_size) {
  size_t requested = default_stack_size;
  if (const Fiber* fiber = FiberHelpers::FiberFromSchedulable(schedulable)) {
    // A fiber's own setting replaces the default, even when it is 0; the size class function gets
    // both values and the result is the size of that class, not the raw request.
    requested = fiber->options().GetStackSize();
  }
  const int size_class = InternalRequestedStackSizeToStackSizeClass(requested, default_stack_size);
  thread::Options options;
  options.set_stack_size(StackSizeClassToStackSize(size_class));
  return options;
}

}  // namespace internal

PthreadDomain::PthreadDomain(absl::string_view name, int concurrency)
    : Domain(name, concurrency),
      default_stack_size_(absl::GetFlag(FLAGS_fibers_default_thread_stack_size)) {
  set_counters(std::make_shared<internal::PerDomainCounters>());
  MarkFullyConstructed();
}

PthreadDomain::~PthreadDomain() {
  // Polls every 100 microseconds until the last thread has deleted itself and lowered the count,
  // because threads use the domain until then.
  while (live_threads_.load(std::memory_order_acquire) != 0) {
    struct timespec pause = {0, 100000};
    nanosleep(&pause, nullptr);
  }
}

bool PthreadDomain::IsBoundToThread(const Schedulable* s) {
  return (s->flags.load(std::memory_order_acquire) & kBound) != 0;
}

Schedulable* PthreadDomain::CreateExecutableSchedulable(base::scheduling::Scheduler* scheduler,
                                                        void (*entry)(void*), void* argument) {
  return NewExecutable(this, scheduler, entry, argument);
}

void PthreadDomain::ResumeAdditionalSchedulable(Schedulable* s) {
  if (IsBoundToThread(s)) {
    // The semaphore counts, so a post that comes before the thread starts to wait is kept and the
    // next wait returns at once.
    if (sem_post(SemaphoreOf(s)) != 0) errno = EINVAL;
    return;
  }
  auto* t = new PthreadDomainThread(this, s);
  // Counted before the start: a short-lived thread could otherwise lower the count first. After
  // Start the thread object may delete itself at any moment, so it must not be touched again.
  live_threads_.fetch_add(1, std::memory_order_acq_rel);
  t->Start();
}

// Blocks the calling thread until its schedulable is woken (true) or the timeout is accepted
// (false). The schedulable must be bound, as its entry is read as a semaphore.
bool PthreadDomain::BlockCurrent(Schedulable* s, KernelTimeout timeout) {
  sem_t* sem = SemaphoreOf(s);
  while (true) {
    int result;
    if (!timeout.has_timeout()) {
      do {
        result = sem_wait(sem);
      } while (result != 0 && errno == EINTR);
      if (result == 0) return true;
    } else {
      // An absolute time, so retrying after a signal doesn't lengthen the wait.
      const struct timespec until = timeout.MakeAbsTimespec();
      do {
        result = sem_timedwait(sem, &until);
      } while (result != 0 && errno == EINTR);
      if (result == 0) return true;
    }
    if (errno != ETIMEDOUT) errno = EINVAL;
    if (errno != ETIMEDOUT) {
      ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "errno == ETIMEDOUT", "unexpected wait exit");
    }
    // The downcall decides what the timeout means. Null voids it: the loop waits again without a
    // limit and then returns true on the wakeup.
    Schedulable* next = base::scheduling::Downcalls::DomainObservedTimeout(s);
    if (next == nullptr) {
      timeout = KernelTimeout::Never();
      continue;
    }
    // Another schedulable goes first: it is resumed and this one sleeps until it is woken. The
    // result is still false, since the timeout did happen.
    if (next != s) SwapCurrent(s, next, KernelTimeout::Never());
    return false;
  }
}

bool PthreadDomain::SwapCurrent(Schedulable* current, Schedulable* next, KernelTimeout timeout) {
  // Resuming before blocking loses nothing: if next wakes current right away, the post waits in
  // the semaphore.
  ResumeAdditionalSchedulable(next);
  return BlockCurrent(current, timeout);
}

bool PthreadDomain::DonateHostingThread(Schedulable* current, Schedulable* target,
                                        base::scheduling::DomainFunctor* functor) {
  return Donate(current, target, functor);
}

base::scheduling::Domain* NewPthreadDomain(absl::string_view name, int concurrency) {
  return new PthreadDomain(name, concurrency);
}

bool FutexDomainAvailable() { return false; }
bool SwgDomainAvailable() { return false; }
bool SwitchToDomainAvailable() { return false; }
bool UseUmcgDomain() { return false; }
base::scheduling::Domain* NewFutexDomain(absl::string_view, int) { return nullptr; }
base::scheduling::Domain* NewSwgDomain(absl::string_view, int) { return nullptr; }
base::scheduling::Domain* NewSwitchToDomain(absl::string_view, int) { return nullptr; }
base::scheduling::Domain* NewUmcgDomain(absl::string_view, int) {
  ABSL_RAW_LOG(FATAL, "UMCG domain unavailable.");
  return nullptr;
}

base::scheduling::Domain* CreateCustomDomain(const CreateCustomDomainOptions& options) {
  int concurrency = options.concurrency;
  // Negative means unset, first in the options and then in the flag; 0 is kept as given.
  if (concurrency < 0) concurrency = absl::GetFlag(FLAGS_fibers_default_domain_concurrency);
  if (concurrency < 0) {
    const int cpus = base::AvailableCPUs();
    // Adds a tenth, rounded down: 40 processors give 44, but 8 give 8.
    concurrency = cpus + cpus / 10;
  }
  const bool use_futex = absl::GetFlag(FLAGS_fibers_use_futex_domain);
  const bool use_swg = absl::GetFlag(FLAGS_fibers_experimental_use_swg_domain);
  if (int{use_futex} + int{use_swg} + int{kFibersUsePthreadCompatibilityMode} > 1) {
    ABSL_RAW_LOG(ERROR, "More than one fiber domain flag set.");
  }
  absl::string_view kind;
  base::scheduling::Domain* (*factory)(absl::string_view, int);
  // With every availability function false, the checks fall through to the pthread branch,
  // whatever the flags say.
  if (UseUmcgDomain()) {
    kind = "umcg";
    factory = NewUmcgDomain;
  } else if (FutexDomainAvailable() && use_futex) {
    kind = "futex";
    factory = NewFutexDomain;
  } else if (SwgDomainAvailable() && use_swg) {
    kind = "swg";
    factory = NewSwgDomain;
  } else if (SwitchToDomainAvailable() && !kFibersUsePthreadCompatibilityMode) {
    kind = "switchto";
    factory = NewSwitchToDomain;
  } else if (!FutexDomainAvailable() || kFibersUsePthreadCompatibilityMode) {
    kind = "pthread";
    factory = NewPthreadDomain;
  } else {
    kind = "futex";
    factory = NewFutexDomain;
  }
  // A pthread domain named "io" becomes "pthread-io"; an empty name gives "pthread-default".
  const std::string prefix =
      absl::StrCat(kind, "-", options.name.empty() ? "default" : options.name);
  LOG(INFO) << "Fiber init: default domain = " << kind << ", concurrency = " << concurrency
            << ", prefix = " << prefix;
  return factory(prefix, concurrency);
}

namespace {

std::atomic<uint32_t> init_domain_once{0};
base::scheduling::Domain* default_domain = nullptr;
base::scheduling::Scheduler* root_scheduler = nullptr;

void RaiseThreadLimit() {
  constexpr rlim_t kWanted = 0x20000;
  struct rlimit limit;
  if (getrlimit(RLIMIT_NPROC, &limit) != 0) {
    LOG(ERROR) << "Unexpected getrlimit() failure: " << std::strerror(errno);
    return;
  }
  if (limit.rlim_cur < kWanted && limit.rlim_cur != limit.rlim_max) {
    // Raises only the soft limit, to 131072 or the hard limit if that is lower: soft 4096 with
    // hard 63000 becomes 63000. Failures are logged and startup goes on.
    limit.rlim_cur = std::min(limit.rlim_max, kWanted);
    if (setrlimit(RLIMIT_NPROC, &limit) != 0) {
      LOG(ERROR) << "Unexpected setrlimit() failure: " << std::strerror(errno);
    }
  }
}

void InitDefaultDomain() {
  if (absl::GetFlag(FLAGS_fibers_increase_thread_rlimit)) RaiseThreadLimit();
  default_domain = CreateCustomDomain(CreateCustomDomainOptions());
  root_scheduler = NewRootFIFOScheduler(default_domain);
}

}  // namespace

base::scheduling::Domain* DefaultDomain() {
  ::OstrandOnceInternalInitSchedCoopAndKernel(&init_domain_once, InitDefaultDomain);
  return default_domain;
}

base::scheduling::Scheduler* DefaultRootScheduler() {
  // Called for its effect: root_scheduler is null until the one-time setup has run.
  DefaultDomain();
  return root_scheduler;
}

namespace {
// The domain thread the calling thread may hand its next schedulable to.
thread_local CommonFiberDomainThread* eligible_local = nullptr;
}  // namespace

void CommonFiberDomain::SetEligibleThread(CommonFiberDomainThread* thread) {
  eligible_local = thread;
}

CommonFiberDomain::CommonFiberDomain(absl::string_view name, int concurrency)
    : Domain(name, concurrency),
      pool_(absl::StrCat(name, "-thread_pool")),
      default_stack_size_(absl::GetFlag(FLAGS_fibers_default_thread_stack_size)) {
  set_counters(std::make_shared<internal::PerDomainCounters>());
}

CommonFiberDomain::~CommonFiberDomain() { live_threads_.fetch_sub(1, std::memory_order_acq_rel); }

Schedulable* CommonFiberDomain::CreateExecutableSchedulable(base::scheduling::Scheduler* scheduler,
                                                            void (*entry)(void*), void* argument) {
  return NewExecutable(this, scheduler, entry, argument);
}

bool CommonFiberDomain::DonateHostingThread(Schedulable* current, Schedulable* target,
                                            base::scheduling::DomainFunctor* functor) {
  return Donate(current, target, functor);
}

bool CommonFiberDomain::IsBoundToThread(const Schedulable* s) const {
  return PthreadDomain::IsBoundToThread(s);
}

// Null is not a failure: it means the eligible thread took the schedulable or a new thread was
// started for it. A non-null result is an idle thread that already holds it as its next one.
CommonFiberThread* CommonFiberDomain::PickThreadForSchedulable(Schedulable* s) {
  const int size_class = internal::InternalRequestedStackSizeToStackSizeClass(
      internal::ThreadOptionsForSchedulable(s, default_stack_size_).stack_size(),
      default_stack_size_);
  CommonFiberDomainThread* eligible = eligible_local;
  if (eligible != nullptr && eligible->stack_size_class() == size_class) {
    // The offer is good for one schedulable. Left in place, a second pick could reach the same
    // thread while its slot is full, which is fatal.
    eligible_local = nullptr;
    eligible->SetNextSchedulable(s);
    return nullptr;
  }
  CommonFiberThread* idle = pool_.TryGetIdleThread(size_class);
  if (idle != nullptr) {
    static_cast<CommonFiberDomainThread*>(idle)->SetNextSchedulable(s);
  } else {
    StartNewDomainThread(s);
  }
  return idle;
}

void CommonFiberDomain::WaitForThreads() {
  pool_.WaitForThreads();
  // Waits for 1, not 0, because one count is the domain's own and is dropped only in its
  // destructor.
  while (live_threads_.load(std::memory_order_acquire) != 1) {
    struct timespec pause = {0, 100000};
    nanosleep(&pause, nullptr);
  }
}

CommonFiberDomainThread::CommonFiberDomainThread(CommonFiberDomain* domain, Schedulable* first,
                                                 absl::string_view name)
    : CommonFiberThread(internal::ThreadOptionsForSchedulable(first, domain->default_stack_size()),
                        name),
      domain_(domain),
      large_stack_(options().stack_size() > 65536),
      next_schedulable_(first) {
  // Counted from construction, before the thread runs, so WaitForThreads also sees threads that
  // have not started yet.
  domain_->live_threads_.fetch_add(1, std::memory_order_acq_rel);
}

CommonFiberDomainThread::~CommonFiberDomainThread() {
  // Leaves the pool before lowering the count, as the pool is part of the domain and a waiter may
  // go on once the count is down.
  domain_->pool()->RemoveActiveThread(this);
  domain_->live_threads_.fetch_sub(1, std::memory_order_acq_rel);
}

void CommonFiberDomainThread::Run() {
  domain_->pool()->AddNewActiveThread(this);
  MainLoop();
  // The thread owns itself, so it must be created with new and not be used by others once its main
  // loop ends.
  delete this;
}

void CommonFiberDomainThread::Exit() { domain_->ThreadExit(this); }

void CommonFiberDomainThread::SetNextSchedulable(Schedulable* s) {
  if (domain_->IsBoundToThread(s)) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "!domain_->IsBoundToThread(schedulable)",
                 "already bound");
  }
  // There is a single slot and no queue: the previous schedulable must have been taken before
  // another is handed over, or it would be lost.
  if (next_schedulable_ != nullptr) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "next_schedulable_ == nullptr",
                 "next_schedulable_ != nullptr");
  }
  next_schedulable_ = s;
}

}  // namespace thread
