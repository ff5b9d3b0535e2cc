/*
 * Checks where arenas place memory by comparing returned addresses, block counts and remaining
 * bytes. Small block sizes make the quarter-block limit easy to cross, and calling
 * GetMemoryFallback directly avoids the inline path, which would serve an unaligned request from
 * the current block whenever it fits. Most cases use UnsafeArena on one thread; one shares a
 * SafeArena between four. The death tests match the text printed when an arena is misused.
 */
#include "base/memory/arena.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace {

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Exposes the block alignment rule.
class AlignmentProbe : public UnsafeArena {
 public:
  using UnsafeArena::AdjustedBlockAlignment;
};

TEST(ArenaTest, LargeRequestGetsABlockOfItsOwn) {
  UnsafeArena arena(1024);
  char* small = arena.Alloc(10);
  // Requests that leave the inline path (here: aligned ones) and exceed a
  // quarter of the block size get their own block.
  void* large = arena.GetMemory(257, 8);
  EXPECT_EQ(arena.block_count(), 2);
  // The limit is 1024 / 4 = 256, so 257 bytes get a block of exactly that size.
  EXPECT_EQ(arena.SpaceAllocated(), 1024u + 257u);
  char* next = arena.Alloc(10);
  EXPECT_EQ(next, small + 10);  // still from the first block
  // `next` was allocated after `large`, so only `next` can still be resized.
  EXPECT_FALSE(arena.AdjustLastAlloc(large, 300));
  EXPECT_TRUE(arena.AdjustLastAlloc(next, 20));
  // A quarter of the block exactly still comes from the current block.
  arena.GetMemory(256, 8);
  EXPECT_EQ(arena.block_count(), 2);
  // The inline path serves any request the current block has room for.
  char* fits = arena.Alloc(300);
  // About 30 bytes were used, padded to 32, and 256 more make 288, so 300 still fit in the 1024.
  EXPECT_GE(fits, next + 20);
  EXPECT_EQ(arena.block_count(), 2);
}

TEST(ArenaTest, ZeroSizeGivesNull) {
  UnsafeArena arena(1024);
  EXPECT_EQ(arena.GetMemory(0, 1), nullptr);
  EXPECT_EQ(arena.GetMemory(0, 64), nullptr);
}

TEST(ArenaTest, ResetKeepsOnlyTheFirstBlock) {
  std::vector<char> storage(1024 + 3);
  char* first = storage.data() + 3;  // deliberately misaligned
  UnsafeArena arena(first, 1024);
  // Rounds up to a multiple of 8, the default alignment: 1003 becomes 1010 / 8 * 8 = 1008.
  const uintptr_t start = (Address(first) + 7) / 8 * 8;
  EXPECT_EQ(Address(arena.Alloc(1)), start);
  // 300 is above the limit of 256, so each request opens a block: 41 with the first.
  for (int i = 0; i < 40; ++i) arena.GetMemory(300, 8);
  EXPECT_GT(arena.block_count(), 16);  // beyond the inline block records
  arena.Reset();
  EXPECT_EQ(arena.block_count(), 1);
  EXPECT_EQ(arena.SpaceAllocated(), 1024u);
  // Reset returns to the aligned start, not to the raw pointer the caller passed.
  EXPECT_EQ(Address(arena.Alloc(5)), start);
}

TEST(ArenaTest, SeventeenthBlockGoesToTheOverflowList) {
  UnsafeArena arena(64);
  // Each request above a quarter of the block gets its own block.
  for (int i = 1; i < 16; ++i) arena.GetMemoryFallback(17, 1);
  // Fifteen requests plus the first block fill the 16 inline records; the next block needs the
  // overflow list.
  EXPECT_EQ(arena.block_count(), 16);
  arena.GetMemoryFallback(17, 1);
  EXPECT_EQ(arena.block_count(), 17);
  arena.Reset();
  EXPECT_EQ(arena.block_count(), 1);
  arena.GetMemoryFallback(17, 1);  // the overflow list is made again
  EXPECT_EQ(arena.block_count(), 2);
}

TEST(ArenaTest, AlignedRequests) {
  UnsafeArena arena(1024);
  arena.Alloc(3);
  void* p = arena.GetMemory(16, 8);
  EXPECT_EQ(Address(p) % 8, 0u);
  // Served from its own block with aligned allocation.
  void* big = arena.GetMemory(300, 64);
  EXPECT_EQ(Address(big) % 64, 0u);
  void* q = arena.GetMemory(8, 32);
  EXPECT_EQ(Address(q) % 32, 0u);

  // The expected values are the least common multiple of the request and 8, so 3 gives 24 and 4
  // gives 8. Requests of 0 and 1 are the exceptions and give 1.
  EXPECT_EQ(AlignmentProbe::AdjustedBlockAlignment(3, false), 24u);
  EXPECT_EQ(AlignmentProbe::AdjustedBlockAlignment(32, false), 32u);
  EXPECT_EQ(AlignmentProbe::AdjustedBlockAlignment(8, false), 8u);
  EXPECT_EQ(AlignmentProbe::AdjustedBlockAlignment(4, false), 8u);
  EXPECT_EQ(AlignmentProbe::AdjustedBlockAlignment(1, false), 1u);
  EXPECT_EQ(AlignmentProbe::AdjustedBlockAlignment(0, false), 1u);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  EXPECT_EQ(AlignmentProbe::AdjustedBlockAlignment(8, true), page);
}

TEST(ArenaTest, PageAlignedArenaHandsOutPageAlignedBlocks) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // A page-aligned arena needs a block size that is a multiple of the page size.
  UnsafeArena arena(nullptr, 2 * page, /*page_aligned=*/true);
  EXPECT_EQ(Address(arena.Alloc(1)) % page, 0u);
  // One page is half the block, above the quarter limit, so this checks the alignment of a
  // separately allocated block.
  char* big = static_cast<char*>(arena.GetMemoryFallback(page, 1));
  EXPECT_EQ(Address(big) % page, 0u);
  std::memset(big, 1, page);
}

TEST(ArenaTest, AdjustLastAllocOnlyMovesTheLastAllocation) {
  UnsafeArena arena(1024);
  char* a = arena.Alloc(10);
  char* b = arena.Alloc(10);
  const size_t remaining = arena.bytes_until_next_allocation();
  EXPECT_FALSE(arena.AdjustLastAlloc(a, 20));
  EXPECT_FALSE(arena.AdjustLastAlloc(nullptr, 20));
  // A refused adjustment must leave the free space as it was.
  EXPECT_EQ(arena.bytes_until_next_allocation(), remaining);

  EXPECT_TRUE(arena.AdjustLastAlloc(b, 30));
  // Growing from 10 to 30 bytes takes only the 20 extra ones.
  EXPECT_EQ(arena.bytes_until_next_allocation(), remaining - 20);
  EXPECT_TRUE(arena.AdjustLastAlloc(b, 5));
  // After shrinking to 5 bytes, the free start sits right behind them.
  EXPECT_EQ(arena.Alloc(1), b + 5);
  // No room in the block for the new size.
  char* c = arena.Alloc(10);
  EXPECT_FALSE(arena.AdjustLastAlloc(c, 2000));
}

TEST(ArenaTest, ReallocGrowsInPlaceOrCopies) {
  UnsafeArena arena(1024);
  char* p = arena.Alloc(4);
  std::memcpy(p, "abcd", 4);
  EXPECT_EQ(arena.Realloc(p, 4, 100), p);  // last allocation, fits
  char* other = arena.Alloc(8);
  EXPECT_EQ(arena.Realloc(p, 100, 50), p);  // shrinking something older
  // Shrinking an older allocation gave nothing back, so 100 is still a valid old size. `other`
  // lies behind `p`, which forces a copy.
  char* moved = arena.Realloc(p, 100, 200);
  EXPECT_NE(moved, p);
  EXPECT_EQ(std::memcmp(moved, "abcd", 4), 0);
  EXPECT_NE(moved, other);
}

TEST(ArenaTest, FreeGivesBackOnlyTheLastAllocation) {
  UnsafeArena arena(1024);
  char* a = arena.Alloc(16);
  char* b = arena.Alloc(16);
  arena.Free(a, 16);  // not the last: stays
  // Had `a` been given back, this byte would not land directly behind `b`.
  EXPECT_EQ(arena.Alloc(1), b + 16);
  char* c = arena.Alloc(24);
  arena.Free(c, 23);  // wrong size: stays
  EXPECT_EQ(arena.Alloc(1), c + 24);
  char* d = arena.Alloc(24);
  arena.Free(d, 24);
  // The same address comes back because the free start moved back by the full 24 bytes.
  EXPECT_EQ(arena.Alloc(24), d);
}

TEST(ArenaTest, SafeArenaAllocatesFromManyThreads) {
  // The threads take 4 * 500 * 24 = 48000 bytes, so blocks are also opened while they compete.
  SafeArena arena(4096);
  std::vector<std::vector<char*>> got(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        char* p = arena.Alloc(24);
        std::memset(p, t, 24);
        // Each thread appends only to its own vector, so `got` needs no lock.
        got[t].push_back(p);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) {
    for (char* p : got[t]) {
      // If two allocations overlapped, another thread's fill value could show up at either end.
      ASSERT_EQ(p[0], t);
      ASSERT_EQ(p[23], t);
    }
  }
  char* p = arena.Alloc(10);
  EXPECT_EQ(arena.Realloc(p, 10, 20), p);
  arena.Reset();
  EXPECT_EQ(arena.block_count(), 1);
}

TEST(ArenaDeathTest, MisuseIsFatal) {
  // The block size must be greater than the default alignment of 8, so 8 itself is refused.
  EXPECT_DEATH(UnsafeArena(8),
               "block_size_ > static_cast<size_t>\\(kDefaultAlignment\\).*"
               "orig_block_size = 8");
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  EXPECT_DEATH(UnsafeArena(nullptr, page + 8, true),
               "block_size is not a multiple of kPageSize");
  UnsafeArena arena(1024);
  // 3 & 2 is 2, not 0, so 3 fails the power-of-two test.
  EXPECT_DEATH(arena.GetMemory(8, 3),
               "alignment > 0 && 0 == \\(alignment & \\(alignment - 1\\)\\)");
  // 1 << 21 is 2 MiB, above the 1 MiB limit.
  EXPECT_DEATH(arena.GetMemory(300, size_t{1} << 21),
               "Alignment on boundaries greater than 1MB not supported.");
}

}  // namespace
