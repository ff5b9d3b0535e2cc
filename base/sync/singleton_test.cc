/*
 * Checks that racing first callers share one fully built instance and that each type gets its own.
 * A notification holds the constructor open while eight threads call get(), then the main thread
 * releases it and compares what they saw.
 */
#include "base/sync/singleton.h"

#include <atomic>
#include <thread>
#include <vector>

#include "absl/synchronization/notification.h"
#include "gtest/gtest.h"

namespace {

std::atomic<int> g_singleton_constructions{0};

// The constructor blocks until released, so racing callers are all inside
// get() while the instance is being made.
absl::Notification* g_release_construction = new absl::Notification;

struct SlowToBuild {
  SlowToBuild() {
    g_singleton_constructions.fetch_add(1);
    g_release_construction->WaitForNotification();
    ready = true;
  }
  // Set as the constructor's last step, so a caller given the instance too early would read false.
  bool ready = false;
};

TEST(SingletonTest, RacingFirstCallersShareOneFinishedInstance) {
  constexpr int kThreads = 8;
  std::vector<SlowToBuild*> seen(kThreads);
  std::vector<bool> ready(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      seen[i] = Singleton<SlowToBuild>::get();
      ready[i] = seen[i]->ready;
    });
  }
  while (g_singleton_constructions.load() == 0) std::this_thread::yield();
  // Sent only once a constructor has started. A second construction would pass the already
  // notified wait and show up in the count.
  g_release_construction->Notify();
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(g_singleton_constructions.load(), 1);
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(seen[i], seen[0]);
    EXPECT_TRUE(ready[i]);
  }
  EXPECT_EQ(Singleton<SlowToBuild>::get(), seen[0]);
}

struct OtherType {
  int value = 7;
};

TEST(SingletonTest, EachTypeHasItsOwnInstance) {
  EXPECT_EQ(Singleton<OtherType>::get()->value, 7);
  // Compared as void pointers because the two instances have unrelated types.
  EXPECT_NE(static_cast<void*>(Singleton<OtherType>::get()),
            static_cast<void*>(Singleton<int>::get()));
  EXPECT_EQ(*Singleton<int>::get(), 0);  // value-initialised
}

}  // namespace
