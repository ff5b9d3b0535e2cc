/*
 * Checks how domains are chosen, named and sized, which stack a pthread-domain thread gets, and
 * how a pool-backed domain finds a thread. The tests that run work share one path: make a domain,
 * put a root FIFO scheduler on it, post a schedulable or start a fiber there, then poll until the
 * body has run and live_threads() is back to 0. Only then is the root released, and the domain
 * goes last, at the end of its scope. Bodies run on domain threads and report to the test through
 * atomics.
 */
#include "thread/fiber/fiber_domain.h"

#include <pthread.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/synchronization/internal/kernel_timeout.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/scheduling/downcalls.h"
#include "base/system/sysinfo.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/threadsafe_death_test.h"
#include "thread/fiber/fiber.h"
#include "thread/fiber/scheduler.h"

namespace thread {
namespace {

using base::scheduling::Schedulable;
using ::testing::Contains;

class FiberDomainTest : public testing::Test {
 protected:
  // Restores all flags after each test, so the futex and concurrency values set below don't reach
  // the next one.
  absl::FlagSaver flags_;
};

TEST_F(FiberDomainTest, CustomDomainIsAPthreadDomainEvenWhenFutexIsAskedFor) {
  for (const bool futex : {false, true}) {
    absl::SetFlag(&FLAGS_fibers_use_futex_domain, futex);
    // Must exist before the domain is made, because the line is logged during creation. A fresh
    // capture for each pass means the second pass can't succeed on the first one's message.
    LogCapture log;
    std::unique_ptr<base::scheduling::Domain> domain(CreateCustomDomain({"x", 3}));
    ASSERT_NE(dynamic_cast<PthreadDomain*>(domain.get()), nullptr) << futex;
    EXPECT_EQ(domain->name(), "pthread-x");
    EXPECT_EQ(domain->num_slots(), 3);
    EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo),
                Contains("Fiber init: default domain = pthread, concurrency = 3, prefix = "
                         "pthread-x"));
  }
}

TEST_F(FiberDomainTest, UnnamedDomainWithoutConcurrencyUsesTheProcessorCount) {
  std::unique_ptr<base::scheduling::Domain> domain(CreateCustomDomain({}));
  EXPECT_EQ(domain->name(), "pthread-default");
  const int cpus = base::AvailableCPUs();
  // A tenth is added on top with integer division: 8 processors give 8 slots, 20 give 22.
  EXPECT_EQ(domain->num_slots(), cpus + cpus / 10);
  // Set only after the first domain was made, which therefore saw the default. The explicit -1
  // below equals the option's default and lets the flag decide.
  absl::SetFlag(&FLAGS_fibers_default_domain_concurrency, 2);
  std::unique_ptr<base::scheduling::Domain> flagged(CreateCustomDomain({"y", -1}));
  EXPECT_EQ(flagged->num_slots(), 2);
}

TEST_F(FiberDomainTest, OtherDomainKindsAreUnavailable) {
  EXPECT_FALSE(FutexDomainAvailable());
  EXPECT_FALSE(SwgDomainAvailable());
  EXPECT_FALSE(SwitchToDomainAvailable());
  EXPECT_FALSE(UseUmcgDomain());
  // These factories report a missing kind with null. NewUmcgDomain() ends the process instead, so
  // it has its own death test.
  EXPECT_EQ(NewFutexDomain("a", 1), nullptr);
  EXPECT_EQ(NewSwgDomain("a", 1), nullptr);
  EXPECT_EQ(NewSwitchToDomain("a", 1), nullptr);
}

TEST_F(FiberDomainTest, DefaultDomainHasARootFifoScheduler) {
  base::scheduling::Domain* domain = DefaultDomain();
  EXPECT_EQ(domain, DefaultDomain());
  EXPECT_EQ(domain->name(), "pthread-default");
  auto* root = dynamic_cast<OrderedScheduler*>(DefaultRootScheduler());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->ordering(), FIFO);
  EXPECT_EQ(domain->root_scheduler(), root);
}

TEST_F(FiberDomainTest, TreeSchedulerIsAnOrphanedLifoChild) {
  std::unique_ptr<base::scheduling::Domain> domain(NewPthreadDomain("tree", 4));
  base::scheduling::Scheduler* root = NewRootFIFOScheduler(domain.get());
  struct Case {
    int slots, max_slots, expected;
  };
  // With neither field set the tree gets 1 slot. A max_slots below slots wins (3 and 2 give 2),
  // and a max_slots alone is cut to what the domain has (9 gives 4).
  for (const Case& c : {Case{0, 0, 1}, Case{3, 0, 3}, Case{3, 2, 2}, Case{0, 9, 4}}) {
    TreeOptions options;
    options.parent_scheduler = root;
    options.slots = c.slots;
    options.max_slots = c.max_slots;
    base::scheduling::Scheduler* tree = internal::NewTreeScheduler(options);
    auto* ordered = dynamic_cast<OrderedScheduler*>(tree);
    ASSERT_NE(ordered, nullptr);
    EXPECT_EQ(ordered->ordering(), LIFO);
    EXPECT_EQ(tree->parent(), root);
    EXPECT_EQ(tree->num_slots(), c.expected) << c.slots << " " << c.max_slots;
    EXPECT_TRUE(tree->orphaned());
    tree->Release();  // the fiber's reference
  }
  root->Release();
}

// The stack a pthread-domain thread got, and that its schedulable ran.
struct StackProbe {
  std::atomic<size_t> stack_size{0};
  std::atomic<bool> ran{false};
};

// The schedulable's argument is its fiber (the thread's stack is chosen
// from it); the probe it reports to is found here.
std::atomic<StackProbe*> current_probe{nullptr};

// Runs on the domain's thread. The size is stored before `ran`, so a waiter that sees `ran` also
// sees the size. If the attributes can't be read the size stays 0 and the caller's comparison
// fails.
void RecordStack(void* /*fiber*/) {
  pthread_attr_t attr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }
  StackProbe* probe = current_probe.load();
  probe->stack_size.store(size);
  probe->ran.store(true);
}

bool WaitUntil(const std::function<bool()>& done) {
  const absl::Time give_up = absl::Now() + absl::Seconds(30);
  while (!done() && absl::Now() < give_up) absl::SleepFor(absl::Milliseconds(1));
  // Asks once more after the loop, so a condition that came true during the last sleep still
  // counts. The time limit turns a hang into a failed assertion.
  return done();
}

TEST_F(FiberDomainTest, ThreadStackFollowsTheFibersRequest) {
  // Fibers made but not started, one asking for 16384 bytes.
  Fiber* small = new Fiber(AsyncFiberType(), Fiber::Current(), [] {},
                           FiberOptions().SetStackSize(16384));
  Fiber* plain = new Fiber(AsyncFiberType(), Fiber::Current(), [] {}, FiberOptions());
  Schedulable s(Schedulable::kExecutable);
  // The stack lookup goes from the schedulable to its fiber: entry_arg holds the fiber and the
  // flag marks it as one.
  s.entry_arg = small;
  s.flags.fetch_or(internal::kSchedulableFlagFiber);
  EXPECT_EQ(internal::ThreadOptionsForSchedulable(&s, 65536).stack_size(), 16384u);
  s.entry_arg = plain;
  EXPECT_EQ(internal::ThreadOptionsForSchedulable(&s, 65536).stack_size(), 65536u);
  Schedulable not_a_fiber(Schedulable::kExecutable);
  EXPECT_EQ(internal::ThreadOptionsForSchedulable(&not_a_fiber, 8192).stack_size(), 8192u);

  // Through a pthread domain: the schedulable runs on a thread of that size.
  struct Case {
    Fiber* fiber;
    size_t stack_size;
  };
  for (const Case& c : {Case{small, 16384}, Case{plain, 65536}}) {
    std::unique_ptr<PthreadDomain> domain(new PthreadDomain("stacks", 1));
    base::scheduling::Scheduler* root = NewRootFIFOScheduler(domain.get());
    StackProbe probe;
    current_probe.store(&probe);
    Schedulable* e = domain->CreateExecutableSchedulable(root, &RecordStack, c.fiber);
    // Has to precede Post(): once posted, the schedulable may get its thread, and the stack size
    // is fixed when that thread is made.
    e->flags.fetch_or(internal::kSchedulableFlagFiber);
    base::scheduling::Downcalls::Post(e);
    // Both conditions are needed. live_threads() can read 0 before the thread starts, and `ran`
    // turns true while the thread is still on its way out.
    ASSERT_TRUE(WaitUntil([&] { return probe.ran.load() && domain->live_threads() == 0; }));
    // The C library may hand out a larger cached stack; a smaller one never.
    EXPECT_GE(probe.stack_size.load(), c.stack_size);
    root->Release();
  }
  // So far the two fibers only carried stack requests. Starting them also disposes of them, since
  // a detached fiber deletes itself; neither pointer may be used afterwards.
  small->AsyncStart();
  plain->AsyncStart();
}

TEST_F(FiberDomainTest, CooperativeStartRunsTheFiberOnADomainThread) {
  std::unique_ptr<PthreadDomain> domain(new PthreadDomain("coop", 1));
  base::scheduling::Scheduler* root = NewRootFIFOScheduler(domain.get());
  std::atomic<bool> ran{false};
  std::atomic<bool> bound_to_fiber{false};
  // Declared apart from its initialization because the body compares itself with `f`. The body
  // can't run before StartOnScheduler(), by which time `f` is set.
  Fiber* f = nullptr;
  f = new Fiber(
      AsyncFiberType(), Fiber::Current(),
      [&] {
        Schedulable* s = base::scheduling::CurrentThreadBinding().schedulable;
        bound_to_fiber.store(s != nullptr && internal::FiberHelpers::FiberFromSchedulable(s) == f &&
                             Fiber::Current() == f);
        ran.store(true);
      },
      FiberOptions().SetStackSize(16384));
  // Asked before the start, since afterwards the fiber may already be gone.
  EXPECT_EQ(internal::FiberHelpers::GetFiberType(f), fiber::FIBER_TYPE_ASYNC);
  EXPECT_TRUE(internal::FiberHelpers::IsFiberDetached(f));
  internal::FiberHelpers::StartOnScheduler(f, root);  // the fiber deletes itself
  ASSERT_TRUE(WaitUntil([&] { return ran.load() && domain->live_threads() == 0; }));
  EXPECT_TRUE(bound_to_fiber.load());
  // Joined at once, so the root is released before the domain is destroyed.
  std::thread([root] { root->Release(); }).join();
}

// A pool-backed domain that records the threads it is asked to start.
class RecordingPoolDomain : public CommonFiberDomain {
 public:
  RecordingPoolDomain() : CommonFiberDomain("pooled", 2) {}
  void ResumeAdditionalSchedulable(Schedulable*) override {}
  bool BlockCurrent(Schedulable*, absl::synchronization_internal::KernelTimeout) override {
    return false;
  }
  bool SwapCurrent(Schedulable*, Schedulable*,
                   absl::synchronization_internal::KernelTimeout) override {
    return false;
  }
  std::vector<Schedulable*> started;

 protected:
  // No thread is really started, so a schedulable handed over here never runs.
  void StartNewDomainThread(Schedulable* s) override { started.push_back(s); }
  void ThreadExit(CommonFiberDomainThread*) override {}
};

TEST_F(FiberDomainTest, PoolBackedDomainStartsAThreadWhenNoneIsIdle) {
  RecordingPoolDomain domain;
  EXPECT_EQ(domain.pool()->name(), "pooled-thread_pool");
  EXPECT_EQ(domain.live_threads(), 1);
  base::scheduling::Scheduler* root = NewRootFIFOScheduler(&domain);
  Schedulable* s = domain.CreateExecutableSchedulable(root, [](void*) {}, nullptr);
  // Null alone is ambiguous, as it also stands for this thread's eligible one; the `started` list
  // shows that a new thread was asked for.
  EXPECT_EQ(domain.PickThreadForSchedulable(s), nullptr);
  ASSERT_EQ(domain.started.size(), 1u);
  EXPECT_EQ(domain.started[0], s);
  // Donating binds the target to the donor's thread once.
  Schedulable* donor = domain.CreateExecutableSchedulable(root, [](void*) {}, nullptr);
  base::scheduling::DomainFunctor functor;
  EXPECT_TRUE(domain.DonateHostingThread(donor, s, &functor));
  EXPECT_TRUE(domain.IsBoundToThread(s));
  EXPECT_FALSE(domain.DonateHostingThread(donor, s, &functor));
  domain.WaitForThreads();
  // Neither schedulable ran, so the test deletes both itself, while their scheduler still exists.
  base::scheduling::DeleteSchedulable(s);
  base::scheduling::DeleteSchedulable(donor);
  root->Release();
}

class FiberDomainDeathTest : public tolva_testing::ThreadsafeDeathTest {};

TEST_F(FiberDomainDeathTest, UmcgDomainIsFatal) {
  EXPECT_DEATH(NewUmcgDomain("u", 1), "UMCG domain unavailable\\.");
}

}  // namespace
}  // namespace thread
