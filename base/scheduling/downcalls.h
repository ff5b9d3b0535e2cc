// How waits, wake-ups and potentially blocking operations reach the
// cooperative scheduling tree of base/scheduling/domain.h, and the hooks the
// runtime offers the synchronisation library and static-initialisation
// guards. On a thread with no schedulable attached every hook reduces to the
// plain behaviour: waits use the operating system and sleeps sleep.
//
//   base::scheduling::Downcalls::Post(fiber);        // make it runnable
//   {
//     base::scheduling::ConditionalPotentiallyBlockingRegion region(true);
//     read(fd, buf, n);        // another thread may take over the slot
//   }
#ifndef TOLVA_BASE_SCHEDULING_DOWNCALLS_H_
#define TOLVA_BASE_SCHEDULING_DOWNCALLS_H_

#include <cstdint>

#include "absl/base/internal/thread_identity.h"
#include "absl/synchronization/internal/kernel_timeout.h"
#include "absl/time/time.h"
#include "base/scheduling/domain.h"

namespace base {
namespace scheduling {

class Downcalls {
 public:
  // Makes `s` runnable (one post); a schedulable that must now run on
  // another thread is resumed there.
  static void Post(Schedulable* s);
  // Gives up the processor from the calling thread's schedulable.
  static bool UserSchedule(bool keep_runnable,
                           absl::synchronization_internal::KernelTimeout timeout);
  // What the calling thread runs next after `s`.
  static Schedulable* ScheduleNext(Schedulable* s, bool keep_runnable);
  static Slot HierarchicalStopRunning(Schedulable* s, bool keep_runnable, int depth);
  static Schedulable* HierarchicalPostAndSchedule(Schedulable* s, int delta);
  // What a domain reports when a thread blocks in the operating system,
  // wakes from it, or times out. A wake-up needs a preceding block.
  static Schedulable* DomainObservedBlocking(Schedulable* s);
  static Schedulable* DomainObservedWakeup(Schedulable* s);
  static Schedulable* DomainObservedTimeout(Schedulable* s);
  // Runs `f(arg)` now, or after the scheduler is left when called inside it.
  static void RunWhenSchedulingAllowed(void (*f)(void*), void* arg);
};

// A fiber started on an attached thread may run on that very thread at
// once: Start a region, consider candidates, and Finish it.
class DomainThreadDonator {
 public:
  static void StartRegion();
  static bool ConsiderDonatingTo(Schedulable* target);
  static bool HaveCandidate();
  static void FinishRegion();
  static void AbortPendingDonations();
  static bool AttemptDonation(Schedulable* target);
};

// Enters a potentially blocking region for its scope when `condition`.
class ConditionalPotentiallyBlockingRegion {
 public:
  explicit ConditionalPotentiallyBlockingRegion(bool condition);
  ~ConditionalPotentiallyBlockingRegion();
  ConditionalPotentiallyBlockingRegion(const ConditionalPotentiallyBlockingRegion&) = delete;
  ConditionalPotentiallyBlockingRegion& operator=(const ConditionalPotentiallyBlockingRegion&) =
      delete;

 private:
  bool entered_;
};

// The calling thread's binding, as the library integration hooks read it.
struct ThreadBinding {
  Schedulable* schedulable;        // null when not attached
  int rescheduling_disable_count;  // 0 when rescheduling is allowed
};
ThreadBinding CurrentThreadBinding();

namespace internal {

// Nesting of static-initialisation guards on the calling thread.
int CurrentStaticGuardDepth();

}  // namespace internal
}  // namespace scheduling
}  // namespace base

// Around the waiting part of a static-initialisation guard.
extern "C" void __ostrand_cxa_guard_acquire_begin();
extern "C" void __ostrand_cxa_guard_acquire_end();
extern "C" void __ostrand_cxa_guard_release_end();
// Returns whether the count was taken (the thread has scheduling state);
// pass it back to enable.
extern "C" int __ostrand_disable_rescheduling();
extern "C" void __ostrand_enable_rescheduling(int disabled);

// The runtime's variants of the synchronisation library's sleep and
// per-thread semaphore; not installed into the library.
void TOLVAx_AbslInternalSleepFor(absl::Duration duration);
void TOLVAx_AbslInternalPerThreadSemInit(absl::base_internal::ThreadIdentity* identity);
void TOLVAx_AbslInternalPerThreadSemPoke(absl::base_internal::ThreadIdentity* identity);
void TOLVAx_AbslInternalPerThreadSemPost(absl::base_internal::ThreadIdentity* identity);
bool TOLVAx_AbslInternalPerThreadSemWait(absl::synchronization_internal::KernelTimeout timeout);

#endif  // TOLVA_BASE_SCHEDULING_DOWNCALLS_H_
