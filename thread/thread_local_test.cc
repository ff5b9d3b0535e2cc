/*
 * Exercises per-thread copies through their whole life: isolation between threads, id reuse,
 * listing, and release from either the thread's or the variable's end. Notifications fix the order
 * of the threads, so a copy is known to exist, or its thread to be still running, when the main
 * thread checks.
 */
#include "thread/thread_local.h"

#include <memory>
#include <thread>
#include <vector>

#include "absl/base/config.h"
#include "absl/synchronization/notification.h"
#include "base/logging/stack_trace.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

#ifdef ABSL_HAVE_LEAK_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using thread::local::internal::Instance;

TEST(ThreadLocalTest, EveryThreadHasItsOwnValue) {
  ThreadLocal<bool> flag;
  absl::Notification first_set, second_checked;
  bool first_sees = false, second_sees_before = true, second_sees_after = false;
  std::thread first([&] {
    flag.set(true);
    first_set.Notify();
    // Holds the first thread until the second has stored false, so the read below would expose a
    // shared value.
    second_checked.WaitForNotification();
    first_sees = flag.get();
  });
  std::thread second([&] {
    first_set.WaitForNotification();
    second_sees_before = flag.get();  // never set here
    flag.set(false);
    second_sees_after = flag.get();
    second_checked.Notify();
  });
  first.join();
  second.join();
  EXPECT_TRUE(first_sees);
  EXPECT_FALSE(second_sees_before);
  EXPECT_FALSE(second_sees_after);
  EXPECT_FALSE(flag.get());  // nor on this thread
  EXPECT_EQ(flag.pointer(), flag.pointer());
}

TEST(ThreadLocalTest, ANewVariableOnAFreedIdStartsFresh) {
  auto old_var = std::make_unique<ThreadLocal<int>>();
  old_var->set(41);
  const size_t id = old_var->var().id();
  // Returns the id to the top of the free list, where the next constructor takes it; the old 41
  // must not be visible through it.
  old_var.reset();
  ThreadLocal<int> new_var;
  ASSERT_EQ(new_var.var().id(), id);  // the freed id, last in first out
  EXPECT_EQ(new_var.get(), 0);
}

TEST(ThreadLocalTest, CopiesGoWithTheirThreadUnlessStillListed) {
  ThreadLocal<std::vector<int>> numbers;
  numbers.get().push_back(1);
  absl::Notification filled, listed;
  std::thread other([&] {
    numbers.get() = {2, 3};
    filled.Notify();
    // Keeps the thread alive until its copy is listed, since thread end would unlink it.
    listed.WaitForNotification();
  });
  filled.WaitForNotification();
  std::vector<const Instance*> copies;
  numbers.var().CopyInstances(&copies);
  ASSERT_EQ(copies.size(), 2u);
  listed.Notify();
  other.join();  // its copy leaves the variable, but the listed reference keeps it
  std::vector<std::vector<int>> values;
  for (const Instance* copy : copies) {
    values.push_back(*static_cast<const std::vector<int>*>(copy->value()));
    // For {2, 3} this drops the last reference and deletes the copy; this thread's {1} goes from
    // two references to one.
    copy->Unref();
  }
  EXPECT_THAT(values, testing::UnorderedElementsAre(std::vector<int>{1}, std::vector<int>{2, 3}));
  copies.clear();
  numbers.var().CopyInstances(&copies);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0]->value(), numbers.pointer());
  copies[0]->Unref();
}

// Counts live copies of a value.
struct Counted {
  Counted() { ++live; }
  ~Counted() { --live; }
  static inline std::atomic<int> live{0};
};

TEST(ThreadLocalTest, DestroyingTheVariableReleasesEveryThreadsCopy) {
  auto var = std::make_unique<ThreadLocal<Counted>>();
  absl::Notification made, destroyed;
  std::thread other([&] {
    var->get();
    made.Notify();
    destroyed.WaitForNotification();
  });
  made.WaitForNotification();
  var->get();
  // One copy per thread; the variable's prototype is a DefaultObjectCreator, which holds no
  // Counted.
  EXPECT_EQ(Counted::live, 2);
  var.reset();
  EXPECT_EQ(Counted::live, 0);
  destroyed.Notify();
  other.join();  // its thread end finds nothing left to release
  EXPECT_EQ(Counted::live, 0);
}

// The child exits with 0 only if its one copy survives deleting the variable, which is what the
// early return in ~Var leaves behind.
TEST(ThreadLocalDeathTest, DyingProcessLeavesTheCopiesInPlace) {
  EXPECT_EXIT(
      {
        // A dying process keeps what it made: nothing to report at exit.
#ifdef ABSL_HAVE_LEAK_SANITIZER
        __lsan::ScopedDisabler leaks_made_here;
#endif
        auto* var = new ThreadLocal<Counted>;
        var->get();
        base::SignalThatProcessIsDying();
        delete var;
        std::exit(Counted::live == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
