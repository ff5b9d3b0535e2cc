/*
 * Tests blocks through effects visible from outside: dynamic types, destructor counters, the
 * allocator's byte count and whether pages are still mapped. The MLockTest cases swap in
 * FakeLocks, whose static members record each lock call and can make it fail, so they depend on no
 * memory-lock limit. SetUp resets that shared state before each case and TearDown restores the
 * real functions. Tests that need real page locks skip themselves where locking is refused.
 */
#include "strings/pieces/memblock.h"

#include <errno.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "absl/base/config.h"
#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "gtest/gtest.h"

#ifdef ABSL_HAVE_ADDRESS_SANITIZER
// The sanitizer runtime's count; GCC installs no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace TOLVAx_strings {
namespace {

using memblock_internal::SwissMemblock;

const size_t kPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));

TEST(MemBlockTest, NewChoosesSingleAllocationBySize) {
  struct Case {
    size_t size;
    bool single;
  };
  // The sizes sit on both sides of each switch: 2000 gives 1999 % 1024 = 975 and shares the
  // allocation, while 2001 gives 976 and doesn't.
  for (const Case& c : std::vector<Case>{{1, true},
                                         {976, true},
                                         {977, false},
                                         {1024, false},
                                         {1025, true},
                                         {2000, true},
                                         {2001, false}}) {
    std::unique_ptr<MemBlock> b = MemBlock::New(c.size);
    EXPECT_EQ(b->length(), c.size);
    EXPECT_EQ(dynamic_cast<SwissMemblock*>(b.get()) != nullptr, c.single)
        << c.size;
    EXPECT_EQ(dynamic_cast<NewedMemBlock*>(b.get()) != nullptr, !c.single)
        << c.size;
    if (c.single) {
      // The bytes sit right behind the object.
      EXPECT_EQ(b->data(), reinterpret_cast<const char*>(b.get()) +
                               sizeof(SwissMemblock));
    }
    // Writing every byte lets a memory checker notice an allocation that is too short.
    std::memset(b->mutable_data(), 0xAB, c.size);
  }
  std::unique_ptr<MemBlock> empty = MemBlock::New(0);
  EXPECT_NE(dynamic_cast<NoCleanupMemBlock*>(empty.get()), nullptr);
  EXPECT_EQ(empty->data(), nullptr);
}

TEST(MemBlockTest, ViewShrinksFromBothEnds) {
  auto str = std::make_unique<std::string>("0123456789");
  StringDataMemBlock b(std::move(str));
  b.DiscardPrefix(2);
  b.DiscardSuffix(3);
  EXPECT_EQ(std::string(b.data(), b.length()), "23456");
  EXPECT_EQ(b.orig_length(), 10u);
  // Empties the view, so that discarding even one more byte must end the process.
  b.DiscardPrefix(b.length());
  EXPECT_EQ(b.length(), 0u);
  EXPECT_DEATH(b.DiscardSuffix(1), "n <= length\\(\\)");
}

TEST(MemBlockTest, StatsCountMemoryAndObject) {
  NewedMemBlock newed(100);
  EXPECT_EQ(newed.GetStats().unused, -1);
  EXPECT_EQ(newed.GetStats().memory_used, 100 + sizeof(NewedMemBlock));
  std::unique_ptr<MemBlock> tiny = MemBlock::New(3);
  // Three bytes are reported as 8, the minimum a single-allocation block counts.
  EXPECT_EQ(tiny->GetStats().memory_used, 8 + sizeof(SwissMemblock));
}

TEST(MemBlockTest, AlignedBlocks) {
  for (size_t alignment : {1, 2, 8, 64, 4096}) {
    AlignedMemBlock b(100, alignment);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) % alignment, 0u);
  }
  AlignedMemBlock empty(0, 64);
  EXPECT_EQ(empty.data(), nullptr);
  EXPECT_DEATH(AlignedMemBlock(10, 24), "is not a power of 2");
}

TEST(MemBlockTest, CordOwnsTheBlock) {
  // Static because a local class can't use the automatic variables of its enclosing function.
  static int deleted = 0;
  struct Counted : NoCleanupMemBlock {
    using NoCleanupMemBlock::NoCleanupMemBlock;
    ~Counted() override { ++deleted; }
  };
  static const char kText[] = "hello cord";
  {
    // The inner scope ends the cord's life before the second count: nothing is deleted while it
    // exists, and one block once it is gone.
    absl::Cord cord =
        CordFromMemBlock(std::make_unique<Counted>(kText, sizeof(kText) - 1));
    EXPECT_EQ(cord, "hello cord");
    EXPECT_EQ(deleted, 0);
  }
  EXPECT_EQ(deleted, 1);
  // An empty block is deleted during the call itself, so the count rises while the resulting cord
  // is still alive.
  absl::Cord empty = CordFromMemBlock(std::make_unique<Counted>(kText, 0));
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(deleted, 2);
}

// Bytes the allocator has handed out and not yet taken back. Under ASan
// its own allocator serves malloc and the C library's counts stay still.
size_t MemBlockTestBytesInUse() {
#ifdef ABSL_HAVE_ADDRESS_SANITIZER
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  // Large allocations may be served by mmap and are then counted only in hblkhd, so both fields
  // are added.
  return info.uordblks + info.hblkhd;
#endif
}

TEST(MemBlockTest, ReleaseCallbacks) {
  static int destroyed = 0;
  struct Counted : MallocedMemBlock {
    using MallocedMemBlock::MallocedMemBlock;
    ~Counted() override { ++destroyed; }
  };
  DeleteMemBlock(new Counted(16));
  EXPECT_EQ(destroyed, 1);

  // The other callbacks free memory nothing else can observe; large enough
  // allocations show in the allocator's count of bytes in use.
  constexpr size_t kBig = 4 << 20;
  char* array = new char[kBig];
  // The fill gives the last byte a known value, which later shows that NoopReleaser left the array
  // alone.
  std::memset(array, 1, kBig);
  size_t before = MemBlockTestBytesInUse();
  NoopReleaser(array);
  EXPECT_EQ(MemBlockTestBytesInUse(), before);
  EXPECT_EQ(array[kBig - 1], 1);
  DeleteCharArray(array);
  // `before` was taken with the array alive, so the count must now be at least kBig lower. Adding
  // on the left avoids an unsigned subtraction that could wrap.
  EXPECT_LE(MemBlockTestBytesInUse() + kBig, before);

  auto* str = new std::string(kBig, 'x');
  before = MemBlockTestBytesInUse();
  DeleteString(str);
  EXPECT_LE(MemBlockTestBytesInUse() + kBig, before);
}

// Records the lock calls and fails the ones a test asks to fail.
class FakeLocks {
 public:
  struct Call {
    size_t offset;
    size_t length;
  };
  // The state is static because the lock hook is a plain function pointer and can't carry an
  // object.
  static inline std::vector<Call> calls;
  // Start of the block under test, from which Lock computes offsets; Block() sets it.
  static inline const char* base = nullptr;
  static inline int fail_errno = 0;      // every lock fails with this
  static inline size_t unlocked = 0;

  static int Lock(const void* address, size_t length) {
    calls.push_back({static_cast<size_t>(static_cast<const char*>(address) - base),
                     length});
    if (fail_errno != 0) {
      // MLockGeneral reads errno to tell a shortage of memory from other failures, so the fake
      // must set it as mlock would.
      errno = fail_errno;
      return -1;
    }
    return 0;
  }
  static int Unlock(const void*, size_t length) {
    unlocked += length;
    return 0;
  }
};

class MLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeLocks::calls.clear();
    FakeLocks::fail_errno = 0;
    FakeLocks::unlocked = 0;
    memblock_internal::SetLockFunctionsForTesting(FakeLocks::Lock,
                                                  FakeLocks::Unlock);
  }
  // Runs after the test body's blocks are destroyed, so their destructors still unlock through the
  // fake.
  void TearDown() override {
    memblock_internal::SetLockFunctionsForTesting(nullptr, nullptr);
  }
  // Moves the recorded base to the new block, so offsets make sense only for the block created
  // last.
  std::unique_ptr<MemBlock> Block(size_t size) {
    auto b = std::make_unique<NewedMemBlock>(size);
    FakeLocks::base = b->data();
    return b;
  }
};

TEST_F(MLockTest, LimitsAndChunks) {
  std::unique_ptr<MemBlock> b = Block(10 * kPage + 100);
  // A limit below one page leaves nothing to lock, which is success without any call.
  EXPECT_TRUE(b->MLockGeneral(false, 0, kPage - 1));
  EXPECT_TRUE(FakeLocks::calls.empty());
  EXPECT_EQ(b->locked_bytes(), 0u);

  // No chunk size: up to the limit in one call, partial last page included.
  EXPECT_TRUE(b->MLockGeneral(false, 0, MemBlock::kNoLimit));
  ASSERT_EQ(FakeLocks::calls.size(), 1u);
  EXPECT_EQ(FakeLocks::calls[0].length, 10 * kPage + 100);
  b->MUnlock();
  EXPECT_EQ(FakeLocks::unlocked, 10 * kPage + 100);
  EXPECT_EQ(b->locked_bytes(), 0u);

  // Chunks of 4 pages (3 pages + 1 byte rounds up); the 2-page rest is one
  // call; a rest under a page after that stays unlocked.
  FakeLocks::calls.clear();
  EXPECT_TRUE(b->MLockGeneral(false, 3 * kPage + 1, 10 * kPage + 100));
  ASSERT_EQ(FakeLocks::calls.size(), 3u);
  EXPECT_EQ(FakeLocks::calls[1].offset, 4 * kPage);
  EXPECT_EQ(FakeLocks::calls[2].length, 2 * kPage + 100);

  FakeLocks::calls.clear();
  // Unlocking first matters: the next call resumes at locked_bytes() and would otherwise find its
  // smaller limit already met.
  b->MUnlock();
  // Two chunks of 4 pages reach 8 pages; the remaining 100 bytes are less than a page and stay
  // unlocked.
  EXPECT_TRUE(b->MLockGeneral(false, 4 * kPage, 8 * kPage + 100));
  EXPECT_EQ(FakeLocks::calls.size(), 2u);
  EXPECT_EQ(b->locked_bytes(), 8 * kPage);
}

TEST_F(MLockTest, FailureUnlocksUnlessShrinkingHelps) {
  std::unique_ptr<MemBlock> b = Block(200 * kPage);
  FakeLocks::fail_errno = EPERM;
  // Only ENOMEM is retried, so EPERM ends after one call even though shrinking is allowed.
  EXPECT_FALSE(b->MLockGeneral(true, 0, MemBlock::kNoLimit));
  EXPECT_EQ(FakeLocks::calls.size(), 1u);

  // Repeated ENOMEM with may_shrink: 10 attempts, each chunk 9/10 of the
  // last rounded up to pages, then give up with nothing locked.
  FakeLocks::calls.clear();
  FakeLocks::fail_errno = ENOMEM;
  // With 4096-byte pages the attempts are 200, 180, 162, 146, 132, 119, 108, 98, 89 and 81 pages.
  // All are above the ten-page floor, so the limit of nine reductions is what stops them.
  EXPECT_FALSE(b->MLockGeneral(true, 0, MemBlock::kNoLimit));
  ASSERT_EQ(FakeLocks::calls.size(), 10u);
  EXPECT_EQ(FakeLocks::calls[0].length, 200 * kPage);
  EXPECT_EQ(FakeLocks::calls[1].length, 180 * kPage);
  EXPECT_EQ(FakeLocks::calls[2].length, 162 * kPage);

  // Without may_shrink ENOMEM is a plain failure.
  FakeLocks::calls.clear();
  EXPECT_FALSE(b->MLockGeneral(false, 0, MemBlock::kNoLimit));
  EXPECT_EQ(FakeLocks::calls.size(), 1u);
  EXPECT_EQ(b->locked_bytes(), 0u);
}

TEST(MLockRealTest, LocksAndUnlocksOnePage) {
  // Aligned to a page, so the lock covers exactly one page and touches no neighbouring allocation.
  AlignedMemBlock b(kPage, kPage);
  if (!b.MLockGeneral(false, 0, MemBlock::kNoLimit)) {
    GTEST_SKIP() << "mlock not permitted here";
  }
  EXPECT_EQ(b.locked_bytes(), kPage);
  b.MUnlock();
  EXPECT_EQ(b.locked_bytes(), 0u);
}

// mincore fails if part of the range is unmapped, so true means the whole range is mapped. It
// writes one byte per page, which limits `size` to 64 pages.
bool IsMapped(void* p, size_t size) {
  unsigned char vec[64];
  return mincore(p, size, vec) == 0;
}

TEST(MMappedMemBlockTest, ReleaseUnmapsAndCounts) {
  // 0 advises the mapping in one call, while 1 and 3 go through the chunked loop. The munmap flag
  // matters only if the advice fails.
  for (uint64_t per_call : {0, 1, 3}) {
    // Restores both flags at the end of each round.
    absl::FlagSaver saver;
    absl::SetFlag(&FLAGS_mmappedmemblock_madvdontneed_pages_per_call, per_call);
    absl::SetFlag(&FLAGS_mmappedmemblock_munmap_pages_per_call, per_call);
    const size_t size = 16 * kPage;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    std::memset(p, 1, size);
    // The count covers the whole process, so the test compares against a starting value instead of
    // zero.
    const size_t before = MMappedMemBlock::TotalMappedBytes();
    {
      MMappedMemBlock b(p, size);
      EXPECT_EQ(MMappedMemBlock::TotalMappedBytes(), before + size);
    }
    EXPECT_EQ(MMappedMemBlock::TotalMappedBytes(), before);
    EXPECT_FALSE(IsMapped(p, size)) << per_call;
  }
}

TEST(MMappedMemBlockTest, FailedAdviceUnmapsPageByPage) {
  // Advice on locked pages fails, which sends the release down the
  // page-by-page munmap path.
  absl::FlagSaver saver;
  // With 8 pages and 2 per call, the probe unmaps the second page, then the first goes, and the
  // other 6 follow in steps of 2.
  absl::SetFlag(&FLAGS_mmappedmemblock_munmap_pages_per_call, 2);
  const size_t size = 8 * kPage;
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  {
    MMappedMemBlock b(p, size);
    // Nothing unlocks the pages before the block is destroyed, so the advice in its destructor
    // meets locked pages.
    if (!b.MLockGeneral(false, 0, MemBlock::kNoLimit)) {
      GTEST_SKIP() << "mlock not permitted here";
    }
  }
  EXPECT_FALSE(IsMapped(p, size));
}

}  // namespace
}  // namespace TOLVAx_strings
