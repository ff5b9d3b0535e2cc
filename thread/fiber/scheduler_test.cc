/*
 * Checks the order in which the two scheduler policies hand out work, with the tests playing the
 * part of the slot's thread themselves on one-slot domains. A test wakes executables, keeps the
 * slot that the first Wake returns, then calls ScheduleManaged repeatedly with whatever just ran
 * to learn what runs next. A null answer means nothing is queued; only then are the executables
 * deleted and the scheduler released. The fixture's tests run once for FIFO and once for LIFO,
 * while the others cover arrival numbers, the admission limit and the fatal check on destruction.
 */
#include "thread/fiber/scheduler.h"

#include <memory>
#include <vector>

#include "absl/synchronization/internal/kernel_timeout.h"
#include "base/scheduling/domain.h"
#include "gtest/gtest.h"
#include "testing/fixtures/threadsafe_death_test.h"

namespace thread {
namespace {

using absl::synchronization_internal::KernelTimeout;
using base::scheduling::Schedulable;
using base::scheduling::Scheduler;
using base::scheduling::Slot;

// Records the schedulables it is asked to run elsewhere.
class RecordingDomain : public base::scheduling::Domain {
 public:
  explicit RecordingDomain(int slots) : Domain("recording", slots) {}
  Schedulable* CreateExecutableSchedulable(Scheduler* scheduler, void (*entry)(void*),
                                           void* argument) override {
    Schedulable* s = scheduler->NewManagedSchedulable(Schedulable::kExecutable);
    s->entry = entry;
    s->entry_arg = argument;
    return s;
  }
  // Reached when work is started by the scheduling core and not by a slot that a Wake returned to
  // the test; the admission test reads the list to see what was started.
  void ResumeAdditionalSchedulable(Schedulable* s) override { resumed.push_back(s); }
  // Blocking, swapping and donating just report false: the tests ask the scheduler for the next
  // schedulable directly, so no thread needs to be parked or switched here.
  bool BlockCurrent(Schedulable*, KernelTimeout) override { return false; }
  bool SwapCurrent(Schedulable*, Schedulable*, KernelTimeout) override { return false; }
  bool DonateHostingThread(Schedulable*, Schedulable*, base::scheduling::DomainFunctor*) override {
    return false;
  }
  std::vector<Schedulable*> resumed;
};

// A one-slot root scheduler and three executables a, b, c.
class OneSlotTest : public testing::TestWithParam<Ordering> {
 protected:
  void SetUp() override {
    // The header offers a FIFO root factory but LIFO only for children, so the LIFO root is
    // constructed directly.
    scheduler_ = GetParam() == FIFO ? NewRootFIFOScheduler(&domain_)
                                    : static_cast<Scheduler*>(new OrderedScheduler(LIFO, &domain_));
    for (auto*& s : abc_) s = scheduler_->NewManagedSchedulable(Schedulable::kExecutable);
  }
  void TearDown() override {
    // The executables came from the scheduler, so they go before it is released. Each test must
    // leave all three idle by this point.
    for (Schedulable* s : abc_) base::scheduling::DeleteSchedulable(s);
    scheduler_->Release();
  }

  // Wakes a (which takes the free slot and starts), then b and c.
  Slot StartAThenWakeBAndC() {
    Schedulable* slot = scheduler_->Wake(a());
    EXPECT_NE(slot, nullptr);
    // A null schedulable means that nothing ran in the slot before, so this only asks for the
    // first piece of work.
    EXPECT_EQ(scheduler_->ScheduleManaged(Slot(slot), nullptr, false), a());
    // The domain's single slot is taken by a, so these wakes merely queue and have no slot to
    // return. EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_EQ(scheduler_->Wake(b()), nullptr);
    EXPECT_EQ(scheduler_->Wake(c()), nullptr);
    return Slot(slot);
  }
  // What the slot runs after `ran` until the scheduler is idle.
  std::vector<Schedulable*> Drain(Slot slot, Schedulable* ran) {
    // Passing `ran` without a requeue says it is finished. The result therefore leaves out the
    // schedulable that was running at the call and ends at the first null.
    std::vector<Schedulable*> order;
    while ((ran = scheduler_->ScheduleManaged(slot, ran, false)) != nullptr) order.push_back(ran);
    return order;
  }

  Schedulable* a() const { return abc_[0]; }
  Schedulable* b() const { return abc_[1]; }
  Schedulable* c() const { return abc_[2]; }

  RecordingDomain domain_{1};
  Scheduler* scheduler_ = nullptr;
  Schedulable* abc_[3] = {};
};

TEST_P(OneSlotTest, RunsInItsOrder) {
  const Slot slot = StartAThenWakeBAndC();
  // With b and c queued in that order behind a, FIFO gives b, c and LIFO gives c, b.
  const std::vector<Schedulable*> expected =
      GetParam() == FIFO ? std::vector<Schedulable*>{b(), c()} : std::vector<Schedulable*>{c(), b()};
  EXPECT_EQ(Drain(slot, a()), expected);
}

TEST_P(OneSlotTest, RequeuedGoesBehindEverythingQueued) {
  const Slot slot = StartAThenWakeBAndC();
  // A requeue goes to the far end under both orderings. FIFO then runs b, c, a and LIFO runs c, b,
  // a, so a LIFO scheduler does not hand the yielding schedulable straight back.
  Schedulable* next = scheduler_->ScheduleManaged(slot, a(), /*requeue=*/true);
  EXPECT_EQ(next, GetParam() == FIFO ? b() : c());
  const std::vector<Schedulable*> rest = Drain(slot, next);
  // Two remain after `next`: the one not yet run and a. ASSERT stops the test before back() could
  // be called on an empty vector.
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest.back(), a());
}

TEST_P(OneSlotTest, RequeueOnAnEmptyQueueKeepsRunningIt) {
  Schedulable* slot = scheduler_->Wake(a());
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(scheduler_->ScheduleManaged(Slot(slot), nullptr, false), a());
  // With no competitor, the requeued schedulable is its own successor and the slot stays busy; the
  // following call without a requeue ends it.
  EXPECT_EQ(scheduler_->ScheduleManaged(Slot(slot), a(), true), a());
  EXPECT_EQ(scheduler_->ScheduleManaged(Slot(slot), a(), false), nullptr);
}

TEST_P(OneSlotTest, StopRunningFreesTheSlotOnlyWhenNothingElseWaits) {
  Schedulable* slot = scheduler_->Wake(a());
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(scheduler_->ScheduleManaged(Slot(slot), nullptr, false), a());
  EXPECT_EQ(scheduler_->Wake(b()), nullptr);
  // Two wanted to run and one slot was in use. With a gone, b still needs that slot, so true tells
  // the caller to keep it and ask again with a null schedulable.
  EXPECT_TRUE(scheduler_->StopRunning(Slot(slot), a(), false));   // b still wants it
  EXPECT_EQ(scheduler_->ScheduleManaged(Slot(slot), nullptr, false), b());
  EXPECT_FALSE(scheduler_->StopRunning(Slot(slot), b(), false));  // idle again
  // The slot is free: the next wake hands it out again.
  EXPECT_EQ(scheduler_->Wake(c()), slot);
  EXPECT_EQ(scheduler_->ScheduleManaged(Slot(slot), nullptr, false), c());
  EXPECT_EQ(scheduler_->ScheduleManaged(Slot(slot), c(), false), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Orderings, OneSlotTest, testing::Values(FIFO, LIFO),
                         [](const testing::TestParamInfo<Ordering>& info) {
                           return info.param == FIFO ? "FIFO" : "LIFO";
                         });

TEST(ArrivalOrderSchedulerTest, AdmissionLimitHoldsTheSecondUntilTheFirstIsDeleted) {
  RecordingDomain domain(1);
  Scheduler* scheduler =
      NewRootArrivalOrderScheduler(&domain, ArrivalOrderSchedulerOptions().set_admission_limit(1));
  Schedulable* a = scheduler->NewManagedSchedulable(Schedulable::kExecutable);
  Schedulable* b = scheduler->NewManagedSchedulable(Schedulable::kExecutable);
  Schedulable* slot = scheduler->Wake(a);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(scheduler->Wake(b), nullptr);
  EXPECT_EQ(ArrivalOrderScheduler::ArrivalOf(a), 1u);
  // Arrival numbers are given at admission, not at the wake, so a held schedulable still reads 0.
  EXPECT_EQ(ArrivalOrderScheduler::ArrivalOf(b), 0u);  // held
  EXPECT_EQ(scheduler->ScheduleManaged(Slot(slot), nullptr, false), a);
  // Null although b has been woken: held work is not in the run queue, and finishing a does not
  // give up its admission. Only deleting a does.
  EXPECT_EQ(scheduler->ScheduleManaged(Slot(slot), a, false), nullptr);
  base::scheduling::DeleteSchedulable(a);
  // Admitted with the next number; its slot was started through the core,
  // which had the domain run b.
  EXPECT_EQ(ArrivalOrderScheduler::ArrivalOf(b), 2u);
  ASSERT_EQ(domain.resumed.size(), 1u);
  EXPECT_EQ(domain.resumed[0], b);
  // The domain has one slot, so b was started in the same slot that a used, and the test can
  // finish it there.
  EXPECT_EQ(scheduler->ScheduleManaged(Slot(slot), b, false), nullptr);
  base::scheduling::DeleteSchedulable(b);
  scheduler->Release();
}

TEST(ArrivalOrderSchedulerTest, OlderWorkRunsFirstAcrossRequeues) {
  RecordingDomain domain(1);
  Scheduler* scheduler = NewRootArrivalOrderScheduler(&domain, ArrivalOrderSchedulerOptions());
  Schedulable* s[3];
  // No limit is set, so all three are admitted as they are woken and get the numbers 1, 2 and 3.
  for (auto*& x : s) x = scheduler->NewManagedSchedulable(Schedulable::kExecutable);
  Schedulable* slot = scheduler->Wake(s[0]);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(scheduler->Wake(s[1]), nullptr);
  EXPECT_EQ(scheduler->Wake(s[2]), nullptr);
  EXPECT_EQ(scheduler->ScheduleManaged(Slot(slot), nullptr, false), s[0]);
  // Requeued with its old number, s[0] is still the oldest.
  EXPECT_EQ(scheduler->ScheduleManaged(Slot(slot), s[0], true), s[0]);
  EXPECT_EQ(scheduler->ScheduleManaged(Slot(slot), s[0], false), s[1]);
  EXPECT_EQ(scheduler->ScheduleManaged(Slot(slot), s[1], false), s[2]);
  EXPECT_EQ(scheduler->ScheduleManaged(Slot(slot), s[2], false), nullptr);
  for (Schedulable* x : s) base::scheduling::DeleteSchedulable(x);
  scheduler->Release();
}

class SchedulerDeathTest : public tolva_testing::ThreadsafeDeathTest {};

// The whole statement runs in the death test's child process, so the domain and scheduler are
// built there too. The wake leaves the slot in use, which is what makes the delete fatal.
TEST_F(SchedulerDeathTest, DestroyingABusyArrivalOrderSchedulerDies) {
  EXPECT_DEATH(
      {
        RecordingDomain domain(1);
        Scheduler* scheduler =
            NewRootArrivalOrderScheduler(&domain, ArrivalOrderSchedulerOptions());
        Schedulable* a = scheduler->NewManagedSchedulable(Schedulable::kExecutable);
        scheduler->Wake(a);  // takes the slot
        delete scheduler;
      },
      "scheduler not idle");
}

}  // namespace
}  // namespace thread
