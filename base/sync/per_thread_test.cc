/*
 * Tests the per-thread slots from key allocation to thread exit. Keys are process-wide and never
 * released, so tests compare offsets with each other rather than with fixed values, and the test
 * that uses up all slots runs as a death test in a child process. Short-lived threads show
 * isolation, peeking, destructor passes and block reuse; joining them waits for their destructors.
 * The last test drives the slow lookup with a cache set of its own.
 */
#include "base/sync/per_thread.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using ::testing::ElementsAre;

void* Marker(intptr_t n) { return reinterpret_cast<void*>(n); }

// Allocates keys until one lands in the last slot, says so, then asks for
// one more.
void ExhaustPerThreadKeys() {
  for (;;) {
    auto* key = new std::atomic<int>(0);
    PerThread::AllocateInternal(key, nullptr);
    // A key holds a byte offset, so the last slot, index 511, reads 511 * 8 = 4088 with 8-byte
    // pointers.
    if (key->load() == 4088) break;
  }
  std::fprintf(stderr, "last key 4088\n");
  std::atomic<int> one_too_many{0};
  PerThread::AllocateInternal(&one_too_many, nullptr);
}

TEST(PerThreadDeathTest, SlotsRunOutAfterIndex511) {
  // The pattern wants the printed line before the fatal message, which proves that slot 511 was
  // still handed out and only the next request failed.
  EXPECT_DEATH(ExhaustPerThreadKeys(), "last key 4088\n(.|\n)*too many PerThread keys in use");
}

TEST(PerThreadTest, RacingAllocationsOfOneKeyTakeOneSlot) {
  std::atomic<int> key{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      PerThread::AllocateInternal(&key, nullptr);
    });
  }
  go.store(true);
  for (std::thread& t : threads) t.join();
  ASSERT_NE(key.load(), 0);
  EXPECT_EQ(key.load() % 8, 0);
  std::atomic<int> next{0};
  PerThread::AllocateInternal(&next, nullptr);
  // Slots are handed out in order, so a second slot taken by one of the racing threads would make
  // this gap 16 instead of 8.
  EXPECT_EQ(next.load(), key.load() + 8);
  PerThread::AllocateInternal(&key, nullptr);  // already allocated: unchanged
  EXPECT_EQ(next.load(), key.load() + 8);
}

TEST(PerThreadTest, SlotsAreOwnedByTheirThread) {
  static std::atomic<int> key{0};
  *PerThread::Slot(&key, nullptr) = Marker(1);
  // Starts non-null so that the null seen below must have come from the new thread's own slot.
  void* seen_elsewhere = Marker(99);
  std::thread([&] { seen_elsewhere = *PerThread::Slot(&key, nullptr); }).join();
  EXPECT_EQ(seen_elsewhere, nullptr);
  EXPECT_EQ(*PerThread::Slot(&key, nullptr), Marker(1));
  EXPECT_EQ(PerThread::PeekSlot(&key), PerThread::Slot(&key, nullptr));
  *PerThread::Slot(&key, nullptr) = nullptr;
}

TEST(PerThreadTest, FreshThreadWithoutCreateFindsNothing) {
  static std::atomic<int> key{0};
  PerThread::AllocateInternal(&key, nullptr);
  std::atomic<int> never{0};
  // A non-null start value tells a lookup that returned null from one that never ran.
  void** const kUnset = reinterpret_cast<void**>(Marker(1));
  void** block = kUnset;
  void** slot = kUnset;
  void** again = kUnset;
  void** unallocated = kUnset;
  std::thread([&] {
    block = PerThread::Data(false);
    slot = PerThread::PeekSlot(&key);
    unallocated = PerThread::PeekSlot(&never);
    again = PerThread::Data(false);  // the first lookup made nothing
  }).join();
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(unallocated, nullptr);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(never.load(), 0);
}

// A chain of slots whose destructors each fill the slot before them, so
// every destructor's value is found only by the next pass.
std::atomic<int> g_chain_keys[6];
absl::Mutex g_chain_mu;
std::vector<int>* g_chain_destroyed = new std::vector<int>;

template <int kIndex>
void ChainDestructor(void* value) {
  {
    absl::MutexLock lock(&g_chain_mu);
    g_chain_destroyed->push_back(kIndex);
  }
  // The slot filled here lies before the one being destroyed, and the exit scan has already gone
  // past it, so it waits for the next pass.
  if (kIndex > 0) *PerThread::Slot(&g_chain_keys[kIndex - 1], nullptr) = Marker(kIndex);
}

TEST(PerThreadTest, ThreadExitRunsAtMostFourPassesOfDestructors) {
  void (*const chain[6])(void*) = {ChainDestructor<0>, ChainDestructor<1>, ChainDestructor<2>,
                                   ChainDestructor<3>, ChainDestructor<4>, ChainDestructor<5>};
  for (int i = 0; i < 6; ++i) PerThread::AllocateInternal(&g_chain_keys[i], chain[i]);
  // The chain depends on ascending slots: were a lower link stored in a later slot, the same pass
  // would still reach it.
  for (int i = 1; i < 6; ++i) ASSERT_GT(g_chain_keys[i].load(), g_chain_keys[i - 1].load());

  std::thread([] { *PerThread::Slot(&g_chain_keys[5], nullptr) = Marker(5); }).join();
  absl::MutexLock lock(&g_chain_mu);
  // Pass 1 destroys 5, which fills 4; passes 2 to 4 destroy 4, 3 and 2. The
  // value 2 left in slot 1 is never destroyed.
  EXPECT_THAT(*g_chain_destroyed, ElementsAre(5, 4, 3, 2));
}

TEST(PerThreadTest, ThreadsReusingStacksGetFreshBlocks) {
  static std::atomic<int> key{0};
  static std::atomic<int> destroyed{0};
  // The destructor is fixed by this first allocation; the null passed to Slot() in the threads is
  // ignored because the key already has its offset.
  PerThread::AllocateInternal(&key, [](void*) { destroyed.fetch_add(1); });
  // Threads run one after another, so a new one may get the stack pages of the last. A cache entry
  // that outlived its thread would then lead to the freed block and its old marker.
  for (int i = 0; i < 20; ++i) {
    void* found = Marker(1);
    std::thread([&] {
      void** slot = PerThread::Slot(&key, nullptr);
      found = *slot;
      *slot = Marker(7);
    }).join();
    ASSERT_EQ(found, nullptr) << "round " << i;
  }
  EXPECT_EQ(destroyed.load(), 20);
}

TEST(PerThreadTest, FullCacheSetFallsBackToThePthreadKey) {
  void** mine = PerThread::Data(true);
  ASSERT_NE(mine, nullptr);
  PerThread::CacheEntry taken[PerThread::kSetEntries];
  for (int i = 0; i < PerThread::kSetEntries; ++i) {
    // Pages 100 to 103 are neither free (0), being filled (1) nor the page looked up, so the set
    // offers no match and no room.
    taken[i].page.store(100 + i);
    taken[i].block.store(nullptr);
  }
  EXPECT_EQ(PerThread::DataSlowPathNonTLS(true, 0, 12345, taken), mine);
  for (int i = 0; i < PerThread::kSetEntries; ++i) {
    EXPECT_EQ(taken[i].page.load(), static_cast<uintptr_t>(100 + i));
    EXPECT_EQ(taken[i].block.load(), nullptr);
  }
  // With a free entry the block is cached under the page.
  taken[2].page.store(0);
  // `create` is false, yet the block is found through the pthread key, and entry 2 goes from 0
  // through 1 to 12345.
  EXPECT_EQ(PerThread::DataSlowPathNonTLS(false, 0, 12345, taken), mine);
  EXPECT_EQ(taken[2].page.load(), 12345u);
  EXPECT_EQ(taken[2].block.load(), mine);
  // This time the scan itself matches entry 2.
  EXPECT_EQ(PerThread::DataSlowPathNonTLS(false, 0, 12345, taken), mine);
}

}  // namespace
