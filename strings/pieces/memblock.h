// MemBlock: a read-only view of a byte range that owns the memory behind it.
// Destroying a block releases the memory the way its class knows (free,
// array delete, string delete, munmap or nothing). Blocks can lock their
// pages in RAM, shrink their view from either end, report memory use and
// become an absl::Cord without a copy.
//
//   std::unique_ptr<MemBlock> b = MemBlock::New(4096);
//   std::memcpy(b->mutable_data(), src, 4096);
//   absl::Cord cord = CordFromMemBlock(std::move(b));
#ifndef STRINGS_MEMBLOCK_H_
#define STRINGS_MEMBLOCK_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "absl/flags/declare.h"
#include "absl/strings/cord.h"

// Pages handed to one madvise / munmap call when an MMappedMemBlock is
// released; 0 releases the whole mapping in one call.
ABSL_DECLARE_FLAG(uint64_t, mmappedmemblock_madvdontneed_pages_per_call);
ABSL_DECLARE_FLAG(uint64_t, mmappedmemblock_munmap_pages_per_call);

namespace TOLVAx_strings {

class MemBlock {
 public:
  // What GetStats() reports: `unused` is always -1; `memory_used` counts the
  // memory behind the block plus the block object itself.
  struct Stats {
    int32_t unused = -1;
    size_t memory_used = 0;
  };

  // No byte limit for MLockGeneral.
  static constexpr size_t kNoLimit = static_cast<size_t>(-1);

  MemBlock(const MemBlock&) = delete;
  MemBlock& operator=(const MemBlock&) = delete;
  virtual ~MemBlock();

  // A new block of `size` uninitialised bytes. Small sizes (and sizes just
  // past a multiple of 1 KiB) share one allocation with the block object.
  static std::unique_ptr<MemBlock> New(size_t size);

  const char* data() const { return data_; }
  char* mutable_data() { return data_; }
  size_t length() const { return length_; }
  const char* orig_data() const { return orig_data_; }
  size_t orig_length() const { return orig_length_; }
  size_t locked_bytes() const { return locked_; }

  // Shrink the view by n bytes; n > length() ends the process.
  void DiscardPrefix(size_t n);
  void DiscardSuffix(size_t n);

  // Locks the memory's pages from its start, in chunks of chunk_size bytes
  // (rounded up to pages; 0 locks at once), up to max_bytes. On failure
  // everything is unlocked and false returned, except that with may_shrink
  // an out-of-memory failure retries with smaller chunks and finally
  // answers whether anything was locked.
  virtual bool MLockGeneral(bool may_shrink, size_t chunk_size,
                            size_t max_bytes);
  // Unlocks what is locked; a failing munlock ends the process.
  virtual void MUnlock();
  virtual Stats GetStats() const = 0;

 protected:
  MemBlock(char* data, size_t length);
  Stats StatsFor(size_t object_size) const;

 private:
  char* data_;
  size_t length_;
  char* orig_data_;
  size_t orig_length_;
  size_t locked_ = 0;
};

// Memory from the C allocator, allocated here or taken over; freed.
class MallocedMemBlock : public MemBlock {
 public:
  explicit MallocedMemBlock(size_t size);
  MallocedMemBlock(void* data, size_t size);
  ~MallocedMemBlock() override;
  Stats GetStats() const override { return StatsFor(sizeof(*this)); }
};

// Memory from array new, allocated here or taken over; array-deleted.
class NewedMemBlock : public MemBlock {
 public:
  explicit NewedMemBlock(size_t size);
  NewedMemBlock(char* data, size_t size);
  ~NewedMemBlock() override;
  Stats GetStats() const override { return StatsFor(sizeof(*this)); }
};

// The bytes of a string that the block owns.
class StringDataMemBlock : public MemBlock {
 public:
  explicit StringDataMemBlock(std::unique_ptr<std::string> str);
  ~StringDataMemBlock() override;
  Stats GetStats() const override { return StatsFor(sizeof(*this)); }

 private:
  std::unique_ptr<std::string> str_;
};

// An existing memory mapping, taken over and unmapped on release (after
// advising the kernel that its pages are no longer needed).
class MMappedMemBlock : public MemBlock {
 public:
  MMappedMemBlock(void* address, size_t size);
  ~MMappedMemBlock() override;
  Stats GetStats() const override { return StatsFor(sizeof(*this)); }

  // Bytes held by all live MMappedMemBlock objects of the process.
  static size_t TotalMappedBytes();
};

// Borrowed memory; nothing is released.
class NoCleanupMemBlock : public MemBlock {
 public:
  NoCleanupMemBlock(const void* data, size_t size);
  Stats GetStats() const override { return StatsFor(sizeof(*this)); }
};

// `size` bytes aligned to `alignment` (a power of two, else the process
// ends); no memory for size 0.
class AlignedMemBlock : public MemBlock {
 public:
  AlignedMemBlock(size_t size, size_t alignment);
  ~AlignedMemBlock() override;
  Stats GetStats() const override { return StatsFor(sizeof(*this)); }
};

namespace memblock_internal {

// The block made by MemBlock::New for small sizes: one allocation holds
// the object and, right behind it, its bytes.
class SwissMemblock : public MemBlock {
 public:
  static SwissMemblock* Create(size_t size);
  ~SwissMemblock() override;
  Stats GetStats() const override;
  void operator delete(void* p);

 private:
  SwissMemblock(char* data, size_t size) : MemBlock(data, size) {}
};

// Test seam: the calls that lock and unlock pages (mlock / munlock by
// default; nullptr restores them).
using LockFunction = int (*)(const void* address, size_t length);
void SetLockFunctionsForTesting(LockFunction lock, LockFunction unlock);

}  // namespace memblock_internal

// A cord whose one external piece is the block's view; the cord owns the
// block. An empty block is deleted at once and an empty cord returned.
absl::Cord CordFromMemBlock(std::unique_ptr<const MemBlock> block);

// Release callbacks for code that frees through a void* argument.
void NoopReleaser(void* arg);
void DeleteMemBlock(void* block);
void DeleteString(void* str);
void DeleteCharArray(void* array);

}  // namespace TOLVAx_strings

#endif  // STRINGS_MEMBLOCK_H_
