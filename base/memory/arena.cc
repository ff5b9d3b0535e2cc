/*
 * Hands out memory by moving a pointer through large blocks and releases it in bulk on Reset() or
 * destruction. GetMemoryFallback carves a request from the current block, starts a new block, or
 * gives a big request one of its own. freestart_ and remaining_ describe the unused tail of the
 * current block, and last_alloc_ is the one allocation that can still be resized or returned.
 * UnsafeArena works on this state directly, while SafeArena holds mutex_ around its calls into the
 * base.
 */
#include "base/memory/arena.h"

#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>

#include "absl/log/check.h"

namespace {

size_t PageSize() {
  static const size_t page_size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page_size;
}

bool IsPowerOfTwo(size_t n) { return n > 0 && (n & (n - 1)) == 0; }

// Division rather than a bit mask, so multiple need not be a power of two. 5000 rounded to 4096
// gives 8192.
size_t RoundUp(size_t n, size_t multiple) {
  return (n + multiple - 1) / multiple * multiple;
}

}  // namespace

BaseArena::BaseArena(char* first_block, size_t block_size, bool page_aligned)
    : total_block_bytes_(block_size),
      remaining_(0),
      block_size_(block_size),
      freestart_(nullptr),
      freestart_when_empty_(nullptr),
      last_alloc_(nullptr),
      overflow_blocks_(nullptr),
      first_block_externally_owned_(first_block != nullptr),
      page_aligned_(page_aligned),
      blocks_alloced_(1) {
  // Reset() aligns the start of the block and may spend up to kDefaultAlignment - 1 bytes on it; a
  // larger block is sure to have something left.
  CHECK_GT(block_size_, static_cast<size_t>(kDefaultAlignment))
      << "orig_block_size = " << block_size;
  const size_t kPageSize = PageSize();
  if (page_aligned_) {
    CHECK(IsPowerOfTwo(kPageSize))
        << "kPageSize[ " << kPageSize << "] is not "
        << "correctly initialized: not a power of 2.";
  }
  if (first_block != nullptr) {
    if (page_aligned_) {
      CHECK_EQ(reinterpret_cast<uintptr_t>(first_block) & (kPageSize - 1), 0U);
    }
    first_blocks_[0].mem = first_block;
    first_blocks_[0].size = block_size_;
    // For a caller's block this value is not used: FreeBlocks() starts at index 1 and the
    // destructor leaves block 0 to its owner.
    first_blocks_[0].alignment = 0;
  } else if (page_aligned_) {
    CHECK_EQ(block_size_ & (kPageSize - 1), 0U)
        << "block_size is not a multiple of kPageSize";
    first_blocks_[0].mem = static_cast<char*>(
        ::operator new(block_size_, std::align_val_t(kPageSize)));
    first_blocks_[0].size = block_size_;
    first_blocks_[0].alignment = kPageSize;
  } else {
    first_blocks_[0].mem = static_cast<char*>(std::malloc(block_size_));
    CHECK(first_blocks_[0].mem != nullptr) << "out of memory";
    first_blocks_[0].size = block_size_;
    first_blocks_[0].alignment = 0;
  }
  // Nothing is there to free yet; the call points freestart_ and remaining_ at block 0.
  Reset();
}

BaseArena::~BaseArena() {
  FreeBlocks();
  if (!first_block_externally_owned_) FreeBlock(first_blocks_[0]);
}

// The recorded alignment tells how the block was obtained: above kMaxOrdinaryAlignment it came
// from aligned operator new and needs the matching delete, otherwise it came from malloc.
void BaseArena::FreeBlock(const AllocatedBlock& block) {
  if (block.alignment > kMaxOrdinaryAlignment) {
    ::operator delete(block.mem, std::align_val_t(block.alignment));
  } else {
    std::free(block.mem);
  }
}

void BaseArena::FreeBlocks() {
  for (int i = 1; i < blocks_alloced_; ++i) FreeBlock(first_blocks_[i]);
  blocks_alloced_ = 1;
  if (overflow_blocks_ != nullptr) {
    for (const AllocatedBlock& block : *overflow_blocks_) FreeBlock(block);
    delete overflow_blocks_;
    overflow_blocks_ = nullptr;
  }
}

// Every pointer handed out before becomes invalid. Block 0 is kept and reused, and last_alloc_ is
// cleared so that an old pointer can no longer be resized or returned.
void BaseArena::Reset() {
  FreeBlocks();
  freestart_ = first_blocks_[0].mem;
  remaining_ = first_blocks_[0].size;
  last_alloc_ = nullptr;
  total_block_bytes_ = block_size_;
  CHECK(SatisfyAlignment(kDefaultAlignment));
  // Taken after the alignment step, so it equals freestart_ in an arena that has handed out
  // nothing.
  freestart_when_empty_ = freestart_;
}

int BaseArena::block_count() const {
  return blocks_alloced_ +
         (overflow_blocks_ != nullptr ? static_cast<int>(overflow_blocks_->size())
                                      : 0);
}

// Skips bytes until freestart_ is a multiple of alignment: from 0x1003 with alignment 8, overage
// is 3 and 5 bytes are skipped to reach 0x1008. When the padding would use up the rest of the
// block it returns false and changes nothing. alignment must not be 0.
bool BaseArena::SatisfyAlignment(size_t alignment) {
  const size_t overage = reinterpret_cast<uintptr_t>(freestart_) % alignment;
  if (overage == 0) return true;
  const size_t waste = alignment - overage;
  if (waste >= remaining_) return false;
  freestart_ += waste;
  remaining_ -= waste;
  return true;
}

// The least common multiple satisfies both demands at once; for two powers of two it is the larger
// one, so 64 on 4096-byte pages gives 4096.
size_t BaseArena::AdjustedBlockAlignment(size_t alignment, bool page_aligned) {
  if (page_aligned) return std::lcm(PageSize(), alignment < 1 ? 1 : alignment);
  if (alignment < 2) return 1;
  if (alignment == kDefaultAlignment) return kDefaultAlignment;
  return std::lcm(alignment, kDefaultAlignment);
}

// The result may point into overflow_blocks_, whose elements move when the vector grows, so
// callers must read it before another block is added.
BaseArena::AllocatedBlock* BaseArena::AllocNewBlock(size_t size,
                                                    size_t alignment) {
  AllocatedBlock* block;
  if (blocks_alloced_ < kInlineBlocks) {
    block = &first_blocks_[blocks_alloced_++];
  } else {
    if (overflow_blocks_ == nullptr) {
      overflow_blocks_ = new std::vector<AllocatedBlock>;
    }
    overflow_blocks_->emplace_back();
    block = &overflow_blocks_->back();
  }

  const size_t adjusted_alignment =
      AdjustedBlockAlignment(alignment, page_aligned_);
  CHECK_LE(adjusted_alignment, 1U << 20)
      << "Alignment on boundaries greater than 1MB not supported.";

  if (adjusted_alignment <= kMaxOrdinaryAlignment) {
    block->mem = static_cast<char*>(std::malloc(size));
    CHECK(block->mem != nullptr) << "out of memory";
  } else {
    if (adjusted_alignment < size) size = RoundUp(size, adjusted_alignment);
    // Covers sizes below the alignment, which the line above leaves alone: with 4096-byte pages,
    // 100 becomes 4096. The rounded size is what the block records and what total_block_bytes_
    // counts.
    if (page_aligned_) size = RoundUp(size, PageSize());
    // Allocation functions take power-of-two alignments only; callers of a
    // block align within it to the exact alignment.
    size_t allocation_alignment = adjusted_alignment;
    if (!IsPowerOfTwo(allocation_alignment)) {
      allocation_alignment = std::bit_ceil(allocation_alignment);
    }
    block->mem = static_cast<char*>(
        ::operator new(size, std::align_val_t(allocation_alignment)));
    block->alignment = allocation_alignment;
  }
  block->size = size;
  if (adjusted_alignment <= kMaxOrdinaryAlignment) {
    block->alignment = adjusted_alignment;
  }
  total_block_bytes_ += size;
  return block;
}

// Whatever was left of the previous block is given up until Reset().
void BaseArena::MakeNewBlock(size_t alignment) {
  AllocatedBlock* block = AllocNewBlock(block_size_, alignment);
  freestart_ = block->mem;
  remaining_ = block->size;
  CHECK(SatisfyAlignment(alignment));
}

void* BaseArena::GetMemoryFallback(size_t size, size_t alignment) {
  if (size == 0) return nullptr;
  CHECK(alignment > 0 && 0 == (alignment & (alignment - 1)));
  // With 4096-byte blocks, 1024 bytes still come from the current block, but 1025 get a block of
  // their own. That leaves the current block's tail for small requests. last_alloc_ is not
  // updated, so such an allocation cannot be resized in place.
  if (block_size_ == 0 || size > block_size_ / 4) {
    return AllocNewBlock(size, alignment)->mem;
  }
  // Alignment goes first because its padding lowers remaining_, which the size check then has to
  // judge.
  if (!SatisfyAlignment(alignment)) MakeNewBlock(alignment);
  if (size > remaining_) MakeNewBlock(alignment);
  CHECK_LE(size, remaining_);
  last_alloc_ = freestart_;
  freestart_ += size;
  remaining_ -= size;
  return last_alloc_;
}

// Resizes in place by moving freestart_; the block's end stays where it is. If the last allocation
// is 20 bytes with 80 free behind it, growing to 50 leaves 50 free, and anything above 100 is
// refused.
bool BaseArena::AdjustLastAlloc(void* last_allocation, size_t new_size) {
  if (last_allocation == nullptr || last_allocation != last_alloc_) {
    return false;
  }
  char* const block_end = freestart_ + remaining_;
  if (new_size > static_cast<size_t>(block_end - last_alloc_)) return false;
  freestart_ = last_alloc_ + new_size;
  remaining_ = block_end - freestart_;
  return true;
}

// size must be exactly what was allocated, or the end does not meet freestart_. Clearing
// last_alloc_ makes this a single step back: the allocation before it cannot be returned next.
bool BaseArena::ReturnLastAlloc(void* memory, size_t size) {
  if (memory == nullptr || memory != last_alloc_ ||
      last_alloc_ + size != freestart_) {
    return false;
  }
  remaining_ += size;
  freestart_ = last_alloc_;
  last_alloc_ = nullptr;
  return true;
}

char* UnsafeArena::Realloc(char* memory, size_t old_size, size_t new_size) {
  if (AdjustLastAlloc(memory, new_size)) return memory;
  // A block that is not the last allocation keeps its place when it shrinks; the bytes saved are
  // not reused before Reset().
  if (new_size <= old_size) return memory;
  char* copy = Alloc(new_size);
  // The check keeps a null memory with old_size 0 away from memcpy.
  if (old_size > 0) std::memcpy(copy, memory, old_size);
  return copy;
}

void UnsafeArena::Free(void* memory, size_t size) {
  // Memory that is not the last allocation simply stays in use until Reset().
  ReturnLastAlloc(memory, size);
}

void SafeArena::Reset() {
  absl::MutexLock lock(&mutex_);
  BaseArena::Reset();
}

char* SafeArena::Alloc(size_t size) {
  absl::MutexLock lock(&mutex_);
  return static_cast<char*>(GetMemory(size, 1));
}

void* SafeArena::AllocAligned(size_t size, size_t alignment) {
  absl::MutexLock lock(&mutex_);
  return GetMemory(size, alignment);
}

char* SafeArena::Realloc(char* memory, size_t old_size, size_t new_size) {
  {
    // The lock ends with this scope because Alloc() takes mutex_ again and absl::Mutex is not
    // reentrant; holding it would deadlock.
    absl::MutexLock lock(&mutex_);
    if (AdjustLastAlloc(memory, new_size)) return memory;
  }
  if (new_size <= old_size) return memory;
  char* copy = Alloc(new_size);
  if (old_size > 0) std::memcpy(copy, memory, old_size);
  return copy;
}
