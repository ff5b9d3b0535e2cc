/*
 * Implements blocks that differ in how memory is obtained and released but share the view, locking
 * and statistics code of MemBlock. The base keeps the original pointer and length beside the
 * shrinking view, because locking, statistics and release concern the whole range. Classes that
 * free heap memory unlock it first, while a mapping loses its locks when it is unmapped.
 * CordFromMemBlock hands a block's ownership to a cord. The lock function pointers and the mapped
 * byte count are process-wide, and a mutex guards the count.
 */
#include "strings/pieces/memblock.h"

#include <errno.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "absl/base/thread_annotations.h"
#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/synchronization/mutex.h"

ABSL_FLAG(uint64_t, mmappedmemblock_madvdontneed_pages_per_call, 0,
          "Pages per madvise(MADV_DONTNEED) call when an MMappedMemBlock is "
          "released; 0 advises the whole mapping at once.");
ABSL_FLAG(uint64_t, mmappedmemblock_munmap_pages_per_call, 0,
          "Pages per munmap call when releasing an MMappedMemBlock whose "
          "advice failed; 0 unmaps the whole mapping at once.");

namespace TOLVAx_strings {
namespace {

int DefaultLock(const void* address, size_t length) {
  return mlock(address, length);
}
int DefaultUnlock(const void* address, size_t length) {
  return munlock(address, length);
}

// Plain globals without synchronisation: swap them only while no other thread locks or unlocks a
// block.
memblock_internal::LockFunction lock_function = DefaultLock;
memblock_internal::LockFunction unlock_function = DefaultUnlock;

size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// Rounds 4097 up to 8192 for a unit of 4096. Zero stays zero, which MLockGeneral relies on to mean
// "no chunking".
size_t RoundUp(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

// Makes a char pointer print as an address; streamed directly it would be read as a C string.
const void* Hex(const void* p) { return p; }

absl::Mutex mapped_mu(absl::kConstInit);
size_t mapped_bytes ABSL_GUARDED_BY(mapped_mu) = 0;

// madvise(MADV_DONTNEED) over the mapping, optionally a few pages per call
// with a yield in between so that releasing a huge mapping does not hold
// the kernel's mm lock for long. Returns false when any advice failed.
bool AdviseDontNeed(char* start, size_t size) {
  const uint64_t per_call =
      absl::GetFlag(FLAGS_mmappedmemblock_madvdontneed_pages_per_call);
  size_t page_size = PageSize();
  bool ok = true;
  if (per_call != 0) {
    // The mapping may use larger pages: probe the second page until an
    // advice of that size succeeds.
    while (size >= 2 * page_size &&
           madvise(start + page_size, page_size, MADV_DONTNEED) != 0) {
      page_size *= 2;
    }
    if (size >= 2 * page_size) {
      if (madvise(start, page_size, MADV_DONTNEED) != 0) {
        LOG(ERROR) << "madvise(MADV_DONT_NEED): " << std::strerror(errno);
        ok = false;
      }
      start += page_size;
      size -= page_size;
      // With 16 pages and per_call 3, the first page is advised above and 15 remain. The loop
      // takes 3 at a time while more than 3 are left, so the last 3 fall to the call after it.
      const size_t chunk_size = per_call * page_size;
      while (size > chunk_size) {
        if (madvise(start, chunk_size, MADV_DONTNEED) != 0) {
          LOG(ERROR) << "madvise(): " << std::strerror(errno);
          ok = false;
        }
        start += chunk_size;
        size -= chunk_size;
        if (sched_yield() != 0) {
          LOG(ERROR) << "sched_yield(): " << std::strerror(errno);
        }
      }
    }
  }
  // Covers the remainder after chunking, or the whole mapping when chunking is off or no probe
  // succeeded.
  if (madvise(start, size, MADV_DONTNEED) != 0) {
    const int err = errno;
    // EINVAL, which locked pages cause, goes unlogged but still returns false, so the caller
    // selects the page-by-page unmap.
    if (err != EINVAL) {
      LOG(ERROR) << "madvise(MADV_DONTNEED): " << std::strerror(err);
    }
    ok = false;
  }
  return ok;
}

void Unmap(char* start, size_t size, bool page_by_page) {
  const uint64_t per_call =
      absl::GetFlag(FLAGS_mmappedmemblock_munmap_pages_per_call);
  if (page_by_page && per_call != 0) {
    size_t page_size = PageSize();
    while (size >= 2 * page_size) {
      // EINVAL suggests that the mapping uses larger pages, so the size is doubled and tried
      // again; any other error ends the process.
      if (munmap(start + page_size, page_size) == 0) break;
      CHECK(errno == EINVAL);
      page_size *= 2;
    }
    if (size >= 2 * page_size) {
      // The second page is gone already.
      CHECK(munmap(start, page_size) == 0);
      start += 2 * page_size;
      size -= 2 * page_size;
      const size_t chunk_size = per_call * page_size;
      while (size > chunk_size) {
        CHECK(munmap(start, chunk_size) == 0);
        start += chunk_size;
        size -= chunk_size;
        sched_yield();
      }
    }
  }
  // A mapping of exactly two pages is gone by now, and munmap rejects a zero length, which would
  // trip the check below.
  if (size == 0) return;
  CHECK(munmap(start, size) == 0);
}

}  // namespace

MemBlock::MemBlock(char* data, size_t length)
    : data_(data), length_(length), orig_data_(data), orig_length_(length) {}

// Doesn't unlock: a derived class has released its memory by the time this runs, so unlocking
// belongs in the derived destructors.
MemBlock::~MemBlock() = default;

std::unique_ptr<MemBlock> MemBlock::New(size_t size) {
  if (size == 0) return std::make_unique<NoCleanupMemBlock>(nullptr, 0);
  // Sizes just below a multiple of 1 KiB go to a separate array, so that
  // the object's header does not push the allocation into the next size
  // class of the allocator.
  if ((size - 1) % 1024 < 976) {
    return std::unique_ptr<MemBlock>(memblock_internal::SwissMemblock::Create(size));
  }
  return std::make_unique<NewedMemBlock>(size);
}

void MemBlock::DiscardPrefix(size_t n) {
  CHECK(n <= length());
  data_ += n;
  length_ -= n;
}

void MemBlock::DiscardSuffix(size_t n) {
  CHECK(n <= length());
  length_ -= n;
}

MemBlock::Stats MemBlock::StatsFor(size_t object_size) const {
  Stats stats;
  // Uses the original length, so discarding from the view doesn't lower the reported memory.
  stats.memory_used = orig_length_ + object_size;
  return stats;
}

bool MemBlock::MLockGeneral(bool may_shrink, size_t chunk_size,
                            size_t max_bytes) {
  const size_t page = PageSize();
  size_t chunk = RoundUp(chunk_size, page);
  size_t limit = orig_length_;
  if (max_bytes != kNoLimit && max_bytes < limit) limit = max_bytes;
  int reductions = 0;
  // Resumes at locked_, so a repeated call extends the locked range. A rest smaller than a page is
  // left unlocked and still counts as success.
  while (locked_ < limit && limit - locked_ >= page) {
    const size_t rest = limit - locked_;
    const size_t len = (chunk == 0 || rest <= chunk) ? rest : chunk;
    const int r = lock_function(orig_data_ + locked_, len);
    // Saved at once, because the logging below may change errno.
    const int err = errno;
    VLOG(1) << "mlock: " << len << " " << r;
    if (r == 0) {
      locked_ += len;
      continue;
    }
    if (!may_shrink || err != ENOMEM) {
      VLOG(1) << "mlock error: " << std::strerror(err);
      // Also gives up the chunks that were locked before the failure.
      MUnlock();
      return false;
    }
    // The reductions are counted over the whole call, not per chunk. Chunks locked so far stay
    // locked when this gives up.
    if (reductions >= 9 || len < 10 * page) return locked_ > 0;
    chunk = RoundUp(len / 10 * 9, page);
    ++reductions;
    VLOG(3) << "Reducing mlock amount to " << chunk;
  }
  VLOG(3) << "Mlocked " << locked_;
  return true;
}

void MemBlock::MUnlock() {
  if (locked_ == 0) return;
  // Locking always proceeds from the start without gaps, so one call covers all chunks.
  const int r = unlock_function(orig_data_, locked_);
  VLOG(1) << "munlock: " << r;
  CHECK(r == 0) << " Could not unlock memory " << Hex(orig_data_) << " "
                << locked_ << ": " << std::strerror(errno);
  VLOG(3) << "Unlocked memory at " << Hex(orig_data_) << " " << locked_;
  locked_ = 0;
}

MallocedMemBlock::MallocedMemBlock(size_t size)
    : MemBlock(static_cast<char*>(std::malloc(size)), size) {}

MallocedMemBlock::MallocedMemBlock(void* data, size_t size)
    : MemBlock(static_cast<char*>(data), size) {}

MallocedMemBlock::~MallocedMemBlock() {
  // Must precede the free: afterwards the range may already belong to another allocation.
  MUnlock();
  // Needs the original pointer, since DiscardPrefix moves data() away from the address malloc
  // returned.
  std::free(const_cast<char*>(orig_data()));
}

NewedMemBlock::NewedMemBlock(size_t size) : MemBlock(new char[size], size) {}

NewedMemBlock::NewedMemBlock(char* data, size_t size) : MemBlock(data, size) {}

NewedMemBlock::~NewedMemBlock() {
  MUnlock();
  delete[] orig_data();
}

// The base is initialised before str_, so the string is read before the pointer is moved from. The
// string object itself stays where it is, which keeps the bytes valid even when they are stored
// inside it. `str` must not be null.
StringDataMemBlock::StringDataMemBlock(std::unique_ptr<std::string> str)
    : MemBlock(str->data(), str->size()), str_(std::move(str)) {}

StringDataMemBlock::~StringDataMemBlock() { MUnlock(); }

MMappedMemBlock::MMappedMemBlock(void* address, size_t size)
    : MemBlock(static_cast<char*>(address), size) {
  VLOG(3) << "Created MMappedMemBlock: address=" << Hex(address)
          << ", length=" << size;
  absl::MutexLock lock(&mapped_mu);
  mapped_bytes += size;
}

MMappedMemBlock::~MMappedMemBlock() {
  char* start = const_cast<char*>(orig_data());
  const size_t size = orig_length();
  if (size != 0) {
    // munmap drops any page locks with the pages.
    const bool advised = AdviseDontNeed(start, size);
    Unmap(start, size, /*page_by_page=*/!advised);
  }
  // Taken only after unmapping, so a slow release doesn't block other users of the count.
  absl::MutexLock lock(&mapped_mu);
  mapped_bytes -= size;
}

size_t MMappedMemBlock::TotalMappedBytes() {
  absl::MutexLock lock(&mapped_mu);
  return mapped_bytes;
}

// The const is dropped only to fit the base class; writing through mutable_data() is valid only if
// the borrowed memory is writable.
NoCleanupMemBlock::NoCleanupMemBlock(const void* data, size_t size)
    : MemBlock(static_cast<char*>(const_cast<void*>(data)), size) {}

namespace {

char* AllocateAligned(size_t size, size_t alignment) {
  // A power of two shares no bit with its predecessor: 64 & 63 is 0, but 24 & 23 is 16.
  CHECK(0u == (alignment & (alignment - 1)))
      << " alignment (" << alignment << ") is not a power of 2.";
  if (size == 0) return nullptr;
  if (alignment < 8) return static_cast<char*>(std::malloc(size));
  void* p = nullptr;
  if (posix_memalign(&p, alignment, size) != 0) return nullptr;
  return static_cast<char*>(p);
}

}  // namespace

AlignedMemBlock::AlignedMemBlock(size_t size, size_t alignment)
    : MemBlock(AllocateAligned(size, alignment), size) {
  // Size 0 has a null pointer by design, which the check below would report as out of memory.
  if (size == 0) return;
  CHECK(orig_data() != nullptr) << "out of memory";
  CHECK(0u == (reinterpret_cast<uintptr_t>(data()) & (alignment - 1)));
}

AlignedMemBlock::~AlignedMemBlock() {
  MUnlock();
  std::free(const_cast<char*>(orig_data()));
}

namespace memblock_internal {

// Places the object first and its bytes right behind it. If the object takes 48 bytes, size 3
// needs 51 and is raised to 64, while size 100 needs 148 and is rounded to 160.
SwissMemblock* SwissMemblock::Create(size_t size) {
  size_t total = sizeof(SwissMemblock) + size;
  if (total < 64) total = 64;
  total = RoundUp(total, 16);
  void* raw = ::operator new(total);
  char* bytes = static_cast<char*>(raw) + sizeof(SwissMemblock);
  return new (raw) SwissMemblock(bytes, size);
}

// Only unlocks; the bytes are freed together with the object by operator delete.
SwissMemblock::~SwissMemblock() { MUnlock(); }

MemBlock::Stats SwissMemblock::GetStats() const {
  Stats stats;
  // Counts at least 8 data bytes, but not the padding that Create adds.
  stats.memory_used = std::max<size_t>(orig_length(), 8) + sizeof(*this);
  return stats;
}

// The allocation is larger than the object, so it must be freed without passing the class's size.
// The virtual destructor makes deletion through a MemBlock pointer arrive here too.
void SwissMemblock::operator delete(void* p) { ::operator delete(p); }

void SetLockFunctionsForTesting(LockFunction lock, LockFunction unlock) {
  lock_function = lock != nullptr ? lock : DefaultLock;
  unlock_function = unlock != nullptr ? unlock : DefaultUnlock;
}

}  // namespace memblock_internal

absl::Cord CordFromMemBlock(std::unique_ptr<const MemBlock> block) {
  if (block->length() == 0) return absl::Cord();
  // Ownership moves into the releaser, which deletes the block when the last cord sharing these
  // bytes lets go.
  const MemBlock* owned = block.release();
  return absl::MakeCordFromExternal(
      absl::string_view(owned->data(), owned->length()),
      [owned](absl::string_view) { delete owned; });
}

void NoopReleaser(void*) {}

void DeleteMemBlock(void* block) { delete static_cast<MemBlock*>(block); }

void DeleteString(void* str) { delete static_cast<std::string*>(str); }

// The array must come from new char[], to match the array delete.
void DeleteCharArray(void* array) { delete[] static_cast<char*>(array); }

}  // namespace TOLVAx_strings
