// Fiber domains of the cooperative mode: how a domain is chosen and made,
// the default domain with its root FIFO scheduler, the pthread domain (the
// only kind this platform has: each running schedulable gets a kernel
// thread, parked on a semaphore) and the base of pool-backed domains.
//
//   base::scheduling::Domain* d = thread::CreateCustomDomain({"decode", 4});
//   base::scheduling::Scheduler* root = thread::NewRootFIFOScheduler(d);
#ifndef TOLVA_THREAD_FIBER_FIBER_DOMAIN_H_
#define TOLVA_THREAD_FIBER_FIBER_DOMAIN_H_

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "absl/flags/declare.h"
#include "absl/strings/string_view.h"
#include "base/scheduling/domain.h"
#include "thread/fiber/fiber_thread_pool.h"
#include "thread/thread.h"

ABSL_DECLARE_FLAG(int32_t, fibers_default_domain_concurrency);
ABSL_DECLARE_FLAG(bool, fibers_increase_thread_rlimit);
ABSL_DECLARE_FLAG(bool, fibers_use_futex_domain);
ABSL_DECLARE_FLAG(bool, fibers_experimental_use_swg_domain);

namespace thread {

// Forces the pthread domain; not settable.
inline constexpr bool kFibersUsePthreadCompatibilityMode = false;

struct CreateCustomDomainOptions {
  std::string name;      // empty: "default"
  int concurrency = -1;  // negative: the flag, else the processor count
};

base::scheduling::Domain* CreateCustomDomain(const CreateCustomDomainOptions& options);
// Made once, with its root FIFO scheduler.
base::scheduling::Domain* DefaultDomain();
base::scheduling::Scheduler* DefaultRootScheduler();

base::scheduling::Domain* NewPthreadDomain(absl::string_view name, int concurrency);
// Kinds this platform lacks: false, null, or (UMCG) fatal.
bool FutexDomainAvailable();
bool SwgDomainAvailable();
bool SwitchToDomainAvailable();
bool UseUmcgDomain();
base::scheduling::Domain* NewFutexDomain(absl::string_view name, int concurrency);
base::scheduling::Domain* NewSwgDomain(absl::string_view name, int concurrency);
base::scheduling::Domain* NewSwitchToDomain(absl::string_view name, int concurrency);
base::scheduling::Domain* NewUmcgDomain(absl::string_view name, int concurrency);

namespace internal {
// Thread options with the stack of the schedulable's stack-size class: its
// fiber's request, else `default_stack_size`.
thread::Options ThreadOptionsForSchedulable(const base::scheduling::Schedulable* schedulable,
                                            size_t default_stack_size);
}  // namespace internal

class PthreadDomain : public base::scheduling::Domain {
 public:
  static constexpr uint32_t kSchedulableManagedFlagBound = 0x20000;

  PthreadDomain(absl::string_view name, int concurrency);
  // Waits until its threads are gone.
  ~PthreadDomain() override;

  base::scheduling::Schedulable* CreateExecutableSchedulable(base::scheduling::Scheduler* scheduler,
                                                             void (*entry)(void*),
                                                             void* argument) override;
  void ResumeAdditionalSchedulable(base::scheduling::Schedulable* s) override;
  bool BlockCurrent(base::scheduling::Schedulable* s,
                    absl::synchronization_internal::KernelTimeout timeout) override;
  bool SwapCurrent(base::scheduling::Schedulable* current, base::scheduling::Schedulable* next,
                   absl::synchronization_internal::KernelTimeout timeout) override;
  bool DonateHostingThread(base::scheduling::Schedulable* current,
                           base::scheduling::Schedulable* target,
                           base::scheduling::DomainFunctor* functor) override;

  static bool IsBoundToThread(const base::scheduling::Schedulable* s);
  int64_t live_threads() const { return live_threads_.load(std::memory_order_acquire); }

 private:
  friend class PthreadDomainThread;

  int default_stack_size_;
  std::atomic<int64_t> live_threads_{0};
};

class CommonFiberDomain;

// A thread of a pool-backed domain.
class CommonFiberDomainThread : public CommonFiberThread {
 public:
  CommonFiberDomainThread(CommonFiberDomain* domain, base::scheduling::Schedulable* first,
                          absl::string_view name);
  ~CommonFiberDomainThread() override;

  void Exit() override;
  void SetNextSchedulable(base::scheduling::Schedulable* s);

 protected:
  void Run() override;
  virtual void MainLoop() = 0;

  CommonFiberDomain* domain_;
  bool large_stack_;
  base::scheduling::Schedulable* next_schedulable_;
};

// The base of domains whose threads live in an embedded host-thread pool.
class CommonFiberDomain : public base::scheduling::Domain {
 public:
  base::scheduling::Schedulable* CreateExecutableSchedulable(base::scheduling::Scheduler* scheduler,
                                                             void (*entry)(void*),
                                                             void* argument) override;
  bool DonateHostingThread(base::scheduling::Schedulable* current,
                           base::scheduling::Schedulable* target,
                           base::scheduling::DomainFunctor* functor) override;

  // Gives `s` to a thread: this thread's eligible one (null returned), an
  // idle pool thread (returned), or a new one (null returned).
  CommonFiberThread* PickThreadForSchedulable(base::scheduling::Schedulable* s);
  void WaitForThreads();
  bool IsBoundToThread(const base::scheduling::Schedulable* s) const;

  CommonFiberThreadPool* pool() { return &pool_; }
  int live_threads() const { return live_threads_.load(std::memory_order_acquire); }
  size_t default_stack_size() const { return default_stack_size_; }

  // The calling thread's domain thread that may take the next schedulable.
  static void SetEligibleThread(CommonFiberDomainThread* thread);

 protected:
  CommonFiberDomain(absl::string_view name, int concurrency);
  ~CommonFiberDomain() override;

  // Starts a new domain thread whose first schedulable is `s`.
  virtual void StartNewDomainThread(base::scheduling::Schedulable* s) = 0;
  // Takes a domain thread's Exit().
  virtual void ThreadExit(CommonFiberDomainThread* thread) = 0;

 private:
  friend class CommonFiberDomainThread;

  CommonFiberThreadPool pool_;
  std::atomic<int> live_threads_{1};
  size_t default_stack_size_;
};

}  // namespace thread

#endif  // TOLVA_THREAD_FIBER_FIBER_DOMAIN_H_
