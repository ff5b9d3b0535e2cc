// Block arenas: short-lived objects of one job are cut from large blocks
// and freed all at once.
//
//   UnsafeArena arena(/*first_block=*/nullptr, /*block_size=*/32768,
//                     /*page_aligned=*/false);
//   char* buf = arena.Alloc(100);                 // bump-pointer allocation
//   void* v = arena.GetMemory(sizeof(T), alignof(T));
//   buf = arena.Realloc(buf, 100, 200);           // in place when last
//   arena.Reset();                                // all but block 0 freed
//
// Requests larger than a quarter of the block size get a block of their
// own. Memory stays valid until Reset() or destruction; single allocations
// are never freed, except that the most recent one can be given back or
// resized in place (AdjustLastAlloc). UnsafeArena belongs to one thread at a
// time; SafeArena serialises its operations with a mutex. Misuse (bad block
// size or alignment) ends the process.
#ifndef TOLVA_BASE_MEMORY_ARENA_H_
#define TOLVA_BASE_MEMORY_ARENA_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"

class BaseArena {
 public:
  static constexpr size_t kDefaultAlignment = 8;
  // Alignments above this are served by aligned allocation.
  static constexpr size_t kMaxOrdinaryAlignment = 16;

  virtual ~BaseArena();
  BaseArena(const BaseArena&) = delete;
  BaseArena& operator=(const BaseArena&) = delete;

  // Frees every block but the first and starts again at its beginning.
  virtual void Reset();
  virtual char* SlowAlloc(size_t size) = 0;
  virtual char* SlowRealloc(char* memory, size_t old_size,
                            size_t new_size) = 0;
  virtual BaseArena* arena() { return this; }

  // `size` bytes at `alignment` (a power of two, at most 1 MiB); null for
  // size 0. The common case is a compare and two adds done inline.
  void* GetMemory(size_t size, size_t alignment) {
    if (size > 0 && alignment == 1 && remaining_ >= size) {
      last_alloc_ = freestart_;
      freestart_ += size;
      remaining_ -= size;
      return last_alloc_;
    }
    return GetMemoryFallback(size, alignment);
  }
  void* GetMemoryFallback(size_t size, size_t alignment);

  // Grows or shrinks the most recent allocation in place. False, and nothing
  // changed, when `last_allocation` is not the most recent allocation or its
  // block cannot hold `new_size` bytes from it. A new size of 0 gives the
  // allocation's bytes back.
  bool AdjustLastAlloc(void* last_allocation, size_t new_size);

  // Blocks in use, the first included.
  int block_count() const;
  size_t block_size() const { return block_size_; }
  // Sum of the sizes of the blocks allocated since the last reset.
  size_t SpaceAllocated() const { return total_block_bytes_; }
  // Free bytes left in the current block.
  size_t bytes_until_next_allocation() const { return remaining_; }

 protected:
  // `first_block`, when not null, is the caller's memory of `block_size`
  // bytes; the arena never frees it.
  BaseArena(char* first_block, size_t block_size, bool page_aligned);

  // Alignment a new block is allocated with, for a requested alignment.
  static size_t AdjustedBlockAlignment(size_t alignment, bool page_aligned);

  // Gives back `memory` when it is the most recent allocation and ends
  // exactly `size` bytes later at the free start.
  bool ReturnLastAlloc(void* memory, size_t size);

 private:
  struct AllocatedBlock {
    char* mem = nullptr;
    size_t size = 0;
    size_t alignment = 0;  // above kMaxOrdinaryAlignment: aligned allocation
  };
  static constexpr int kInlineBlocks = 16;

  AllocatedBlock* AllocNewBlock(size_t size, size_t alignment);
  void MakeNewBlock(size_t alignment);
  // Advances the free start to a multiple of `alignment`; false, and
  // nothing changed, when the current block cannot hold the padding.
  bool SatisfyAlignment(size_t alignment);
  void FreeBlocks();
  static void FreeBlock(const AllocatedBlock& block);

  size_t total_block_bytes_;
  size_t remaining_;
  const size_t block_size_;
  char* freestart_;
  char* freestart_when_empty_;
  char* last_alloc_;
  std::vector<AllocatedBlock>* overflow_blocks_;
  const bool first_block_externally_owned_;
  const bool page_aligned_;
  int8_t blocks_alloced_;
  AllocatedBlock first_blocks_[kInlineBlocks];
};

// An arena without synchronisation.
class UnsafeArena : public BaseArena {
 public:
  explicit UnsafeArena(size_t block_size)
      : BaseArena(nullptr, block_size, false) {}
  UnsafeArena(char* first_block, size_t block_size, bool page_aligned = false)
      : BaseArena(first_block, block_size, page_aligned) {}

  char* Alloc(size_t size) { return static_cast<char*>(GetMemory(size, 1)); }
  // Resizes `memory` (of `old_size` bytes): in place when it is the last
  // allocation and its block has room, unchanged when shrinking, else a new
  // allocation holding a copy (the old bytes stay until reset).
  char* Realloc(char* memory, size_t old_size, size_t new_size);
  // Gives `memory` back when it is the most recent allocation and exactly
  // `size` bytes long; otherwise the bytes stay until reset.
  void Free(void* memory, size_t size);

  char* SlowAlloc(size_t size) override { return Alloc(size); }
  char* SlowRealloc(char* memory, size_t old_size, size_t new_size) override {
    return Realloc(memory, old_size, new_size);
  }
};

// The same operations under the arena's mutex.
class SafeArena : public BaseArena {
 public:
  explicit SafeArena(size_t block_size)
      : BaseArena(nullptr, block_size, false) {}
  SafeArena(char* first_block, size_t block_size, bool page_aligned = false)
      : BaseArena(first_block, block_size, page_aligned) {}

  void Reset() override;
  char* Alloc(size_t size);
  void* AllocAligned(size_t size, size_t alignment);
  char* Realloc(char* memory, size_t old_size, size_t new_size);

  char* SlowAlloc(size_t size) override { return Alloc(size); }
  char* SlowRealloc(char* memory, size_t old_size, size_t new_size) override {
    return Realloc(memory, old_size, new_size);
  }

 private:
  absl::Mutex mutex_;
};

#endif  // TOLVA_BASE_MEMORY_ARENA_H_
