/*
 * Sums identical stacks in a small hash table and moves what leaves it into a chunked log, from
 * which a profile file can be written. StartCollecting creates both; Add finds or claims an entry
 * and passes a displaced one through Evict to Append; StopCollecting flushes the table and
 * detaches the log. Stop, Reset and the destructor all end through StopCollecting. A non-null
 * profile_ is the one sign that collecting is on. Nothing here takes a lock, so calls that touch
 * the table must not overlap.
 */
#include "base/profiling/profiledata.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "absl/base/internal/raw_logging.h"
#include "absl/log/check.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/system/proc_maps_iterator.h"

namespace base {

namespace {

constexpr int kBuckets = 1024;
constexpr int kAssociativity = 4;
// Counted in 64-bit words, so a chunk holds 1 MiB of records. The largest record, 2 + 64 words,
// fits easily in an empty chunk, which Append relies on.
constexpr size_t kChunkWords = 131072;

using absl::base_internal::LowLevelAlloc;

// Writes all of `n` bytes; false on a failed write.
bool WriteAll(int fd, const void* data, size_t n) {
  const char* at = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t wrote = write(fd, at, n);
    // An interrupted write transferred nothing, so the same range is tried again. A result of zero
    // counts as failure below, which keeps the loop from spinning.
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    at += wrote;
    n -= static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace

// A count of 0 marks a free slot. Its depth is 0 as well, so it cannot match a real stack, whose
// depth is at least 1.
struct ProfileData::Entry {
  uint64_t count;
  uint64_t depth;
  uint64_t stack[kMaxStackDepth];
};

struct ProfileData::Bucket {
  Entry entry[kAssociativity];
};

struct ProfileData::CpuProfile::Chunk {
  Chunk* next;
  uint64_t used;
  uint64_t words[kChunkWords];
};

ProfileData::CpuProfile::CpuProfile(int64_t period_micros)
    : arena_(LowLevelAlloc::NewArena(LowLevelAlloc::kAsyncSignalSafe)), period_(period_micros) {}

// The chunks go first because DeleteArena does not destroy an arena that still has allocated
// blocks.
ProfileData::CpuProfile::~CpuProfile() {
  while (newest_ != nullptr) {
    Chunk* next = newest_->next;
    LowLevelAlloc::Free(newest_);
    newest_ = next;
  }
  LowLevelAlloc::DeleteArena(arena_);
}

bool ProfileData::CpuProfile::Append(uint64_t count, uint64_t depth, const uint64_t* stack) {
  const uint64_t words = 2 + depth;
  // A record never spans two chunks. After 1985 stacks of 64 frames, used is 131010; another 66
  // words would pass 131072, so a new chunk starts and the last 62 words stay unused.
  if (newest_ == nullptr || newest_->used + words > kChunkWords) {
    auto* chunk = static_cast<Chunk*>(LowLevelAlloc::AllocWithArena(sizeof(Chunk), arena_));
    if (chunk == nullptr) return false;
    chunk->next = newest_;
    chunk->used = 0;
    newest_ = chunk;
  }
  uint64_t* at = newest_->words + newest_->used;
  at[0] = count;
  at[1] = depth;
  memcpy(at + 2, stack, depth * sizeof(uint64_t));
  newest_->used += words;
  return true;
}

// Chunks are visited newest first, but records within a chunk in the order they were appended. The
// stack given to the callback points into the chunk, so it is valid only while this profile lives.
void ProfileData::CpuProfile::Iterate(void* arg, void (*callback)(void*, const Entry&)) const {
  for (const Chunk* chunk = newest_; chunk != nullptr; chunk = chunk->next) {
    for (uint64_t at = 0; at < chunk->used;) {
      const uint64_t* sample = chunk->words + at;
      Entry entry;
      entry.count = static_cast<int64_t>(sample[0]);
      entry.weight = entry.count * period_;
      entry.depth = static_cast<int64_t>(sample[1]);
      entry.stack = reinterpret_cast<void* const*>(sample + 2);
      callback(arg, entry);
      at += 2 + sample[1];
    }
  }
}

ProfileData::ProfileData() = default;

ProfileData::~ProfileData() { Stop(); }

bool ProfileData::Start(const char* fname, const Options& options) {
  if (enabled()) return false;
  if (!StartCollecting(options)) return false;
  // The name is copied, so the caller's string need not outlive the call. An existing file is
  // removed only once collecting has begun; a refused Start leaves it alone.
  fname_ = strdup(fname);
  unlink(fname);
  return true;
}

bool ProfileData::StartCollecting(const Options& options) {
  if (enabled()) return false;
  start_time_ = absl::ToDoubleSeconds(absl::Now() - absl::UnixEpoch());
  // The counters are cleared here and not when collecting ends, so evictions() and total_bytes()
  // can still be read afterwards.
  num_samples_ = 0;
  evictions_ = 0;
  total_bytes_ = 0;
  hash_ = new Bucket[kBuckets];
  memset(static_cast<void*>(hash_), 0, sizeof(Bucket) * kBuckets);
  CHECK(0 != options.frequency()) << "Frequency cannot be zero.";
  period_ = 1000000 / options.frequency();
  // Set last, since enabled() tests it and Add uses the table as soon as that holds.
  profile_ = new CpuProfile(period_);
  return true;
}

void ProfileData::Add(int depth, const void* const* stack, int count) {
  if (!enabled()) return;
  if (depth <= 0) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "depth > 0", "ProfileData::Add depth <= 0");
    return;
  }
  const int d = depth < kMaxStackDepth ? depth : kMaxStackDepth;
  uint64_t h = 0;
  for (int i = 0; i < d; ++i) {
    const uint64_t pc = reinterpret_cast<uintptr_t>(stack[i]);
    // Rotating by 8 bits before adding makes the order of frames matter. For a single frame of
    // 2048 the sum is 2048 * 41, a multiple of 1024, so it lands in bucket 0.
    h = ((h << 8) | (h >> 56)) + pc * 41;
  }
  num_samples_ += count;
  Bucket& bucket = hash_[h % kBuckets];
  for (Entry& entry : bucket.entry) {
    if (entry.depth != static_cast<uint64_t>(d)) continue;
    bool same = true;
    for (int i = 0; i < d && same; ++i) {
      same = entry.stack[i] == reinterpret_cast<uintptr_t>(stack[i]);
    }
    if (same) {
      entry.count += static_cast<uint64_t>(count);
      return;
    }
  }
  // The smallest count loses, and a tie goes to the earlier slot. A free slot has count 0 and so
  // is taken before a used one: counts 7, 3, 1, 4 give up the third slot, while 7, 3, 0, 0 take
  // the third without evicting.
  Entry* victim = &bucket.entry[0];
  for (Entry& entry : bucket.entry) {
    if (entry.count < victim->count) victim = &entry;
  }
  if (victim->count > 0) {
    ++evictions_;
    Evict(*victim);
  }
  victim->count = static_cast<uint64_t>(count);
  victim->depth = static_cast<uint64_t>(d);
  for (int i = 0; i < d; ++i) victim->stack[i] = reinterpret_cast<uintptr_t>(stack[i]);
}

void ProfileData::Evict(const Entry& entry) {
  if (profile_->Append(entry.count, entry.depth, entry.stack)) {
    total_bytes_ += static_cast<int64_t>((2 + entry.depth) * sizeof(uint64_t));
  }
}

void ProfileData::FlushTable() {
  if (!enabled()) return;
  for (int b = 0; b < kBuckets; ++b) {
    for (Entry& entry : hash_[b].entry) {
      if (entry.count == 0) continue;
      Evict(entry);
      // Emptying the slot keeps a second flush from logging the same samples twice. If the stack
      // comes back later it gets a record of its own.
      entry.count = 0;
      entry.depth = 0;
    }
  }
}

ProfileData::CpuProfile* ProfileData::StopCollecting() {
  if (!enabled()) return nullptr;
  FlushTable();
  // The pointer is saved before ResetCollection clears it without deleting it; ownership passes to
  // the caller.
  CpuProfile* profile = profile_;
  ResetCollection();
  return profile;
}

void ProfileData::ResetCollection() {
  delete[] hash_;
  hash_ = nullptr;
  free(fname_);
  fname_ = nullptr;
  start_time_ = 0;
  period_ = 0;
  profile_ = nullptr;
}

void ProfileData::Stop() {
  if (!enabled()) return;
  // Copied because StopCollecting frees fname_. It is null after a plain StartCollecting, and then
  // the profile is dropped without a file.
  char* fname = fname_ != nullptr ? strdup(fname_) : nullptr;
  CpuProfile* profile = StopCollecting();
  const int fd =
      fname == nullptr ? -1 : open(fname, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    bool ok = true;
    const uint64_t header[5] = {0, 3, 0, static_cast<uint64_t>(profile->period()), 0};
    ok = WriteAll(fd, header, sizeof(header));
    struct Writer {
      int fd;
      bool* ok;
    } writer{fd, &ok};
    profile->Iterate(&writer, [](void* arg, const Profile::Entry& entry) {
      auto* w = static_cast<Writer*>(arg);
      // Iterate cannot be stopped early, so after a failed write the remaining records are skipped
      // one by one.
      if (!*w->ok) return;
      const uint64_t head[2] = {static_cast<uint64_t>(entry.count),
                                static_cast<uint64_t>(entry.depth)};
      *w->ok = WriteAll(w->fd, head, sizeof(head)) &&
               WriteAll(w->fd, entry.stack, static_cast<size_t>(entry.depth) * sizeof(uint64_t));
    });
    const uint64_t trailer[3] = {0, 1, 0};
    ok = ok && WriteAll(fd, trailer, sizeof(trailer));
    if (ok) {
      ProcMapsIterator::Buffer buffer;
      ProcMapsIterator maps(0, &buffer);
      uint64_t start, end, offset;
      int64_t inode;
      char *flags, *filename;
      char line[ProcMapsIterator::Buffer::kBufSize];
      while (ok && maps.Next(&start, &end, &flags, &offset, &inode, &filename)) {
        const int length = ProcMapsIterator::FormatLine(line, sizeof(line), start, end, flags,
                                                        offset, inode, filename, 0);
        ok = WriteAll(fd, line, static_cast<size_t>(length));
      }
    }
    // Some write errors surface only at close, so its result also decides whether the file is
    // kept.
    if (close(fd) != 0) ok = false;
    if (!ok) unlink(fname);
  }
  free(fname);
  delete profile;
}

void ProfileData::Reset() {
  if (!enabled()) return;
  delete StopCollecting();
}

void ProfileData::GetCurrentState(State* state) const {
  if (!enabled()) {
    state->enabled = false;
    state->start_time = 0;
    state->samples_gathered = 0;
    state->profile_name[0] = '\0';
    return;
  }
  state->enabled = true;
  state->start_time = static_cast<time_t>(start_time_);
  state->samples_gathered = num_samples_;
  const char* name = fname_ != nullptr ? fname_ : "";
  // Names longer than 1023 bytes are cut, leaving room for the terminator.
  const size_t n = strnlen(name, sizeof(state->profile_name) - 1);
  memcpy(state->profile_name, name, n);
  state->profile_name[n] = '\0';
}

int ProfileData::CompactStackTrace(void** stack, int depth) {
  if (depth <= kMaxStackDepth) return depth;
  constexpr int kHead = kMaxStackDepth / 2;
  constexpr int kTail = kMaxStackDepth - kHead - 1;
  stack[kHead] = RemovedMarker();
  // With depth 100, slots 69 to 99 move to 33 to 63. The ranges can overlap, as at depth 65 where
  // 34 moves to 33, hence memmove. The source starts at 34 or later, so the marker in slot 32 is
  // not picked up.
  memmove(stack + kHead + 1, stack + depth - kTail, kTail * sizeof(void*));
  return kMaxStackDepth;
}

void ProfileData::Removed() { ABSL_RAW_LOG(ERROR, "ProfileData::Removed should not be called"); }

void* ProfileData::RemovedMarker() {
  // One byte past the function's start, like a return address: a reader that steps back by one
  // still lands inside Removed.
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(&ProfileData::Removed) + 1);
}

}  // namespace base
