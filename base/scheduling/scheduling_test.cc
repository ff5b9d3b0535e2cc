/*
 * Tests the cooperative scheduling core with a scheduler and a domain simple enough that a test
 * can predict their choices. The scheduler keeps runnable work and idle slots in two queues; the
 * domain records requests to resume, block or swap and returns at once, so the work itself is not
 * run. A test typically builds a tree of idle slots, posts schedulables, then reads the recorded
 * lists, the queue and the managing slots. Outside the death tests, a thread that attaches a
 * schedulable is made for that test and detaches before it ends, because the binding belongs to
 * the thread.
 */
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "absl/base/internal/thread_identity.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "base/memory/ignore_leak.h"
#include "base/scheduling/domain.h"
#include "base/scheduling/downcalls.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace scheduling {
namespace {

using absl::synchronization_internal::KernelTimeout;
using ::testing::ElementsAre;

// A first-in first-out scheduler: runnable schedulables queue for the slots
// that run it; an idle slot is handed to the parent level when work comes.
class FifoScheduler : public Scheduler {
 public:
  using Scheduler::Scheduler;
  ~FifoScheduler() override {
    if (destroyed != nullptr) *destroyed = true;
  }

  // Queues the work before offering a slot, so that the ScheduleManaged call for that slot finds
  // it. Null means that no slot is idle and `s` waits until a running slot schedules again.
  Schedulable* Wake(Schedulable* s) override {
    queue.push_back(s);
    if (idle_slots.empty()) return nullptr;
    Schedulable* slot = idle_slots.front();
    idle_slots.pop_front();
    return slot;
  }

  // Picks the oldest runnable schedulable for the slot. A null result leaves the slot on the idle
  // list, where a later Wake can find it.
  Schedulable* ScheduleManaged(Slot slot, Schedulable* previous, bool requeue) override {
    if (inside_schedule) {
      // One shot: taken out before it runs.
      std::function<void()> hook = std::move(inside_schedule);
      // Moving from a std::function leaves its state unspecified, so it is cleared by hand;
      // otherwise a hook that causes another scheduling pass could run again.
      inside_schedule = nullptr;
      hook();
    }
    // The previous schedulable goes behind those already waiting: with a queued and p requeued, a
    // runs next; with an empty queue p is picked again at once.
    if (previous != nullptr && requeue) queue.push_back(previous);
    if (queue.empty()) {
      idle_slots.push_back(slot.get());
      return nullptr;
    }
    Schedulable* next = queue.front();
    queue.pop_front();
    return next;
  }

  bool StopRunning(Slot slot, Schedulable* s, bool requeue) override {
    if (requeue) queue.push_back(s);
    return true;
  }

  std::deque<Schedulable*> queue;
  std::deque<Schedulable*> idle_slots;
  std::function<void()> inside_schedule;  // runs once, at the next ScheduleManaged
  bool* destroyed = nullptr;
};

// Records what the core asks of it; agrees to donations when told to.
class RecordingDomain : public Domain {
 public:
  explicit RecordingDomain(int num_slots) : Domain("recording", num_slots) {
    MarkFullyConstructed();
  }

  Schedulable* CreateExecutableSchedulable(Scheduler* scheduler, void (*entry)(void*),
                                           void* argument) override {
    Schedulable* s = scheduler->NewManagedSchedulable(Schedulable::kExecutable);
    s->entry = entry;
    s->entry_arg = argument;
    return s;
  }
  void ResumeAdditionalSchedulable(Schedulable* s) override { resumed.push_back(s); }
  // Returns without waiting, so a single thread can go on past the point where its schedulable
  // would have blocked and look at the outcome.
  bool BlockCurrent(Schedulable* current, KernelTimeout) override {
    blocked.push_back(current);
    return true;
  }
  bool SwapCurrent(Schedulable* current, Schedulable* next, KernelTimeout) override {
    swapped.push_back(next);
    return true;
  }
  // With `donate` unset it refuses and leaves `functor` untouched. Otherwise it hands over the
  // work that the donating thread then runs as the target.
  bool DonateHostingThread(Schedulable*, Schedulable*, DomainFunctor* functor) override {
    if (!donate) return false;
    *functor = donated_work;
    return true;
  }

  std::vector<Schedulable*> resumed, blocked, swapped;
  bool donate = false;
  DomainFunctor donated_work;
};

// A domain with a root scheduler and its root-level slots.
struct Tree {
  // Members are initialised in declaration order, so `domain` must stay ahead of `root`, whose
  // constructor takes its address.
  explicit Tree(int num_slots)
      : domain(num_slots), root(base::IgnoreLeak(new FifoScheduler(&domain))) {
    for (int i = 0; i < num_slots; ++i) {
      slots.push_back(root->NewManagingSlot().get());
      // Slots start idle in index order, so the first wake-up gets slots[0] and the next slots[1].
      root->idle_slots.push_back(slots.back());
    }
  }
  Schedulable* NewExecutable() {
    return domain.CreateExecutableSchedulable(root, nullptr, nullptr);
  }

  RecordingDomain domain;
  FifoScheduler* root;  // lives as long as the process: tests end inside it
  std::vector<Schedulable*> slots;
};

// Gives the calling thread its synchronisation identity, which its
// scheduling state lives with.
void MakeIdentity() {
  absl::Mutex mu;
  mu.Lock();
  mu.Unlock();
}

TEST(SchedulingTest, PostRunsTheSchedulableInAnIdleSlot) {
  Tree tree(1);
  Schedulable* e = tree.NewExecutable();
  // The wake-up takes the idle slot, and scheduling that slot picks e. The test thread is not
  // attached to e, so the domain is asked to resume it.
  Downcalls::Post(e);
  EXPECT_THAT(tree.domain.resumed, ElementsAre(e));
  EXPECT_EQ(e->managing_slot.get(), tree.slots[0]);
  EXPECT_EQ(e->runnable_count.load(), 0);

  // Posting what is already runnable only counts.
  Downcalls::Post(e);
  EXPECT_EQ(e->runnable_count.load(), 1);
  EXPECT_EQ(tree.domain.resumed.size(), 1u);
  EXPECT_TRUE(tree.root->queue.empty());

  // With the only slot busy, new work waits in the queue.
  Schedulable* f = tree.NewExecutable();
  Downcalls::Post(f);
  EXPECT_THAT(tree.root->queue, ElementsAre(f));
  EXPECT_EQ(tree.domain.resumed.size(), 1u);
}

TEST(SchedulingTest, ABlockAndItsWakeupNetOnePost) {
  Tree tree(1);
  Schedulable* e = tree.NewExecutable();
  Downcalls::Post(e);
  EXPECT_EQ(Downcalls::DomainObservedBlocking(e), nullptr);  // nothing else to run
  // Blocking drives the count far below zero, beyond what a few single posts would make up; the
  // matching wake-up brings it back to exactly zero.
  EXPECT_LT(e->runnable_count.load(), -0x40000000);
  EXPECT_EQ(Downcalls::DomainObservedWakeup(e), e);
  EXPECT_EQ(e->runnable_count.load(), 0);
  EXPECT_EQ(e->managing_slot.get(), tree.slots[0]);
}

// EXPECT_DEATH runs its statement in a child process, so whatever that changes, such as an
// attached thread or an open region, is gone when the next check starts.
TEST(SchedulingDeathTest, MisuseIsFatal) {
  Tree tree(2);
  Schedulable* e = tree.NewExecutable();
  EXPECT_DEATH(Downcalls::DomainObservedWakeup(e), "unmatched DomainObservedWakeup\\(\\)");
  EXPECT_DEATH(new FifoScheduler(&tree.domain), "domain already has a root scheduler");
  // The root has two slots, so a child asking for three fails 2 >= 3, while the child below asks
  // for one and passes.
  EXPECT_DEATH(new FifoScheduler(tree.root, 3), "parent->num_slots\\(\\) >= num_slots_");
  FifoScheduler* child = new FifoScheduler(tree.root, 1);
  EXPECT_DEATH(tree.root->ScheduleAdditionalSlot(child->NewManagingSlot()),
               "slot does not manage \\*this");
  EXPECT_DEATH(
      {
        MakeIdentity();
        Domain::SetCurrentThreadSchedulable(e);  // attached, but not in a slot
        Downcalls::UserSchedule(false, KernelTimeout::Never());
      },
      "Attempt to reschedule without a slot \\(inside PBR\\?\\)\\.");
  EXPECT_DEATH(
      {
        DomainThreadDonator::StartRegion();
        DomainThreadDonator::StartRegion();
      },
      "donation_candidate.get\\(\\) == nullptr");
  // What this process made for the dying children is its own to give back.
  DeleteSchedulable(e);
  child->Release();
}

TEST(SchedulingTest, WorkDeferredInsideTheSchedulerRunsBeforeItReturns) {
  Tree tree(1);
  std::vector<std::string> events;
  bool child_destroyed = false;
  auto* child = new FifoScheduler(tree.root, 1);
  child->destroyed = &child_destroyed;
  tree.root->inside_schedule = [&] {
    Downcalls::RunWhenSchedulingAllowed(
        [](void* arg) { static_cast<std::vector<std::string>*>(arg)->push_back("deferred"); },
        &events);
    // Dropping the last reference would delete the child in the middle of a scheduling pass, so
    // its destructor must not have run by the next line.
    child->Release();  // its deletion waits too
    events.push_back(child_destroyed ? "deleted inside" : "scheduled");
  };
  Downcalls::Post(tree.NewExecutable());
  // The hook's own entry comes first: the deferred call is held back until the scheduler has been
  // left, yet has run by the time Post returns.
  EXPECT_THAT(events, ElementsAre("scheduled", "deferred"));
  EXPECT_TRUE(child_destroyed);

  // Outside the scheduler it runs at once.
  Downcalls::RunWhenSchedulingAllowed(
      [](void* arg) { static_cast<std::vector<std::string>*>(arg)->push_back("at once"); },
      &events);
  EXPECT_THAT(events, ElementsAre("scheduled", "deferred", "at once"));
}

TEST(SchedulingTest, OwnSchedulablePickedWhileDrainingIsReturnedAndTheOtherResumed) {
  std::thread([] {
    MakeIdentity();
    Tree tree(2);
    Schedulable* own = tree.NewExecutable();
    Schedulable* other = tree.NewExecutable();
    Domain::SetCurrentThreadSchedulable(own);
    // The pass that puts `other` in slots[0] runs this hook, and the deferred post then puts `own`
    // in slots[1]. Both now have a slot, but only `own` belongs to this thread, so it is returned
    // and `other` is resumed through the domain.
    tree.root->inside_schedule = [&] {
      Downcalls::RunWhenSchedulingAllowed(
          [](void* s) { Downcalls::Post(static_cast<Schedulable*>(s)); }, own);
    };
    EXPECT_EQ(Downcalls::HierarchicalPostAndSchedule(other, 1), own);
    EXPECT_THAT(tree.domain.resumed, ElementsAre(other));
    EXPECT_EQ(own->managing_slot.get(), tree.slots[1]);
    Domain::SetCurrentThreadSchedulable(nullptr);
  }).join();
}

TEST(SchedulingTest, UnattachedThreadsOnlyCountAndSleep) {
  std::thread([] {
    // Without an identity the thread has no scheduling state.
    EXPECT_EQ(absl::base_internal::CurrentThreadIdentityIfPresent(), nullptr);
    EXPECT_EQ(__ostrand_disable_rescheduling(), 0);
    EXPECT_EQ(CurrentThreadBinding().rescheduling_disable_count, 0);
    __ostrand_enable_rescheduling(0);

    MakeIdentity();
    const int taken = __ostrand_disable_rescheduling();
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(CurrentThreadBinding().rescheduling_disable_count, 1);
    __ostrand_enable_rescheduling(taken);
    EXPECT_EQ(CurrentThreadBinding().rescheduling_disable_count, 0);

    __ostrand_cxa_guard_acquire_begin();
    EXPECT_EQ(internal::CurrentStaticGuardDepth(), 1);
    __ostrand_cxa_guard_acquire_end();
    __ostrand_cxa_guard_release_end();
    EXPECT_EQ(internal::CurrentStaticGuardDepth(), 0);
    { ConditionalPotentiallyBlockingRegion region(true); }

    TOLVAx_AbslInternalSleepFor(absl::Microseconds(100));
    TOLVAx_AbslInternalSleepFor(absl::Seconds(-1));
    EXPECT_EQ(CurrentThreadBinding().schedulable, nullptr);
    EXPECT_EQ(CurrentThreadBinding().rescheduling_disable_count, 0);

    // The semaphore waits on the thread's operating-system waiter.
    absl::base_internal::ThreadIdentity* me = absl::base_internal::CurrentThreadIdentityIfPresent();
    // The post comes first and is kept, so the wait without a deadline returns at once. That uses
    // up the post, so the second wait, whose deadline has already come, times out and returns
    // false.
    TOLVAx_AbslInternalPerThreadSemPost(me);
    EXPECT_TRUE(TOLVAx_AbslInternalPerThreadSemWait(KernelTimeout::Never()));
    EXPECT_FALSE(TOLVAx_AbslInternalPerThreadSemWait(KernelTimeout(absl::Now())));
    EXPECT_FALSE(me->is_idle.load());
  }).join();
}

TEST(SchedulingTest, SleepOnAnAttachedThreadLetsTheSlotGoMeanwhile) {
  std::thread([] {
    MakeIdentity();
    Tree tree(1);
    Schedulable* e = tree.NewExecutable();
    Downcalls::Post(e);  // runs in the only slot
    Schedulable* f = tree.NewExecutable();
    Downcalls::Post(f);  // waits for the slot
    Domain::SetCurrentThreadSchedulable(e);
    TOLVAx_AbslInternalSleepFor(absl::Microseconds(20));
    // While e slept, f took the slot; back from the sleep e had to wait.
    EXPECT_THAT(tree.domain.resumed, ElementsAre(e, f));
    // After the sleep e is runnable but the slot is taken, so it queues and the thread asks the
    // domain to block. BlockCurrent returns at once here, which is why the test goes on while e is
    // still queued.
    EXPECT_THAT(tree.domain.blocked, ElementsAre(e));
    EXPECT_EQ(CurrentThreadBinding().rescheduling_disable_count, 0);
    EXPECT_THAT(tree.root->queue, ElementsAre(e));
    Domain::SetCurrentThreadSchedulable(nullptr);
  }).join();
}

TEST(SchedulingTest, SemaphorePostToAnAttachedThreadPostsItsSchedulable) {
  Tree tree(1);
  Schedulable* e = tree.NewExecutable();
  absl::base_internal::ThreadIdentity* identity = nullptr;
  absl::Mutex mu;
  bool attached = false, may_leave = false;
  std::thread attached_thread([&] {
    MakeIdentity();
    identity = absl::base_internal::CurrentThreadIdentityIfPresent();
    Domain::SetCurrentThreadSchedulable(e);
    absl::MutexLock lock(&mu);
    attached = true;
    // Keeps the thread alive and attached until the post has been checked, since the post reaches
    // e through this thread's identity.
    mu.Await(absl::Condition(&may_leave));
    Domain::SetCurrentThreadSchedulable(nullptr);
  });
  {
    absl::MutexLock lock(&mu);
    mu.Await(absl::Condition(&attached));
  }
  // The post goes to e rather than to the thread's own waiter, so e takes the idle slot and is
  // resumed while its thread still waits in Await.
  TOLVAx_AbslInternalPerThreadSemPost(identity);
  EXPECT_THAT(tree.domain.resumed, ElementsAre(e));
  {
    absl::MutexLock lock(&mu);
    may_leave = true;
  }
  attached_thread.join();
}

TEST(SchedulingTest, DonationRunsTheTargetOnTheDonatingThread) {
  std::thread([] {
    MakeIdentity();
    Tree tree(1);
    Schedulable* c = tree.NewExecutable();
    Downcalls::Post(c);
    Domain::SetCurrentThreadSchedulable(c);
    Schedulable* t = tree.NewExecutable();
    struct Seen {
      Schedulable* target;
      bool ran_as_target = false;
    } seen{t};
    tree.domain.donate = true;
    tree.domain.donated_work = {[](void* arg) {
                                  auto* s = static_cast<Seen*>(arg);
                                  s->ran_as_target =
                                      CurrentThreadBinding().schedulable == s->target;
                                },
                                &seen};
    DomainThreadDonator::StartRegion();
    EXPECT_TRUE(DomainThreadDonator::ConsiderDonatingTo(t));
    EXPECT_TRUE(DomainThreadDonator::HaveCandidate());
    DomainThreadDonator::FinishRegion();
    EXPECT_TRUE(seen.ran_as_target);
    // The binding to t lasts only for the donated work: c is bound again, with its slot kept and
    // without the domain having been asked to block.
    EXPECT_EQ(CurrentThreadBinding().schedulable, c);
    EXPECT_EQ(CurrentThreadBinding().rescheduling_disable_count, 0);
    EXPECT_EQ(c->managing_slot.get(), tree.slots[0]);  // c carries on in its slot
    EXPECT_TRUE(tree.domain.blocked.empty());
    EXPECT_FALSE(DomainThreadDonator::HaveCandidate());
    Domain::SetCurrentThreadSchedulable(nullptr);
  }).join();
}

TEST(SchedulingTest, DomainsAreListedWhileTheyLive) {
  std::vector<std::string> names;
  const auto collect = [&](const Domain* d) { names.push_back(d->name()); };
  {
    RecordingDomain domain(1);
    Domain::Iterate(collect);
    EXPECT_THAT(names, testing::Contains("recording"));
  }
  names.clear();
  Domain::Iterate(collect);
  EXPECT_THAT(names, testing::Not(testing::Contains("recording")));
  // Comparing with the domains already listed shows that a short-lived one leaves no entry behind,
  // whatever else is alive in the process.
  const size_t before = names.size();
  { RecordingDomain another(1); }
  names.clear();
  Domain::Iterate(collect);
  EXPECT_EQ(names.size(), before);
}

}  // namespace
}  // namespace scheduling
}  // namespace base
