/*
 * Stores trace events for saving: each buffer is a chain of word chunks that one thread appends to
 * while another may drain it, and a mutex-guarded table turns text into ids. Saving takes two
 * steps: PopulateHeader records a length, then WriteTo emits exactly that much, so later arrivals
 * wait for the next save. Appends are published by release stores to `committed` and `next`, which
 * the draining side reads with acquire loads.
 */
#include "tracing/event_buffer.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace pelto {
namespace internal {

int64_t base_timestamp_nanos = 0;

}  // namespace internal

namespace {

struct ThreadLocalStorage {
  EventBuffer* buffer = nullptr;
};

// Holds a plain pointer, so a thread's exit does not delete its buffer.
thread_local ThreadLocalStorage storage_;

int64_t SteadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

uint32_t StringTable::GetStringId(const std::string& text) {
  if (text.empty()) return kNoString;
  absl::MutexLock lock(&mutex_);
  // The id is the string's index in strings_. After Clear, "a", "b", "a" yield 0, 1, 0, so ids
  // handed out earlier no longer hold.
  auto [it, added] = ids_.try_emplace(text, static_cast<uint32_t>(strings_.size()));
  if (added) strings_.push_back(text);
  return it->second;
}

void StringTable::Clear() {
  absl::MutexLock lock(&mutex_);
  strings_.clear();
  ids_.clear();
}

std::vector<std::string> StringTable::strings() const {
  absl::MutexLock lock(&mutex_);
  return strings_;
}

void StringTable::PopulateHeader(OutputBuffer::PartHeader* part) const {
  absl::MutexLock lock(&mutex_);
  uint32_t length = 0;
  for (const std::string& text : strings_) length += static_cast<uint32_t>(text.size() + 1);
  *part = {OutputBuffer::kStringTablePart, 0, length};
}

bool StringTable::WriteTo(const OutputBuffer::PartHeader* part, OutputBuffer* out) const {
  absl::MutexLock lock(&mutex_);
  uint64_t total = 0;
  for (const std::string& text : strings_) {
    // Strings added after the header was filled lie past this point and are left out.
    if (total == part->length) break;
    if (total + text.size() + 1 > part->length) return false;
    out->WriteBytes(text.c_str(), text.size() + 1);
    total += text.size() + 1;
  }
  // A table emptied since the snapshot would leave the part short.
  if (total != part->length) return false;
  out->Align();
  return true;
}

EventBuffer::Chunk::Chunk(uint64_t capacity)
    : capacity(capacity), data(new uint32_t[capacity]()) {}

EventBuffer::Chunk::~Chunk() { delete[] data; }

EventBuffer::EventBuffer(size_t bytes)
    : slots_per_chunk_(std::max<size_t>(bytes, 1024) / 4),
      head_(new Chunk(slots_per_chunk_)),
      tail_(head_) {}

EventBuffer::~EventBuffer() {
  for (Chunk* chunk = head_; chunk != nullptr;) {
    Chunk* next = chunk->next.load(std::memory_order_acquire);
    delete chunk;
    chunk = next;
  }
}

// The caller must keep n within slots_per_chunk_, since the n slots are contiguous in one new
// chunk.
uint32_t* EventBuffer::ExpandAndAddSlots(size_t n) {
  Chunk* full = tail_;
  full->committed.store(full->used, std::memory_order_release);
  Chunk* chunk = new Chunk(slots_per_chunk_);
  chunk->used = n;
  full->next.store(chunk, std::memory_order_release);
  tail_ = chunk;
  return chunk->data;
}

// Copies only the tail chunk, so it must run before the buffer first expands. The reset keeps
// these words from also being sent as events; WriteTo repeats them at the start of every part.
void EventBuffer::FreezePrefixSlots() {
  Chunk* t = tail_;
  prefix_slots_.assign(t->data, t->data + t->used);
  t->used = 0;
  t->committed.store(0, std::memory_order_release);
}

// With 3 prefix words and one chunk of 256 committed, 200 consumed, the length is (3 + 56) * 4 =
// 236 bytes.
void EventBuffer::PopulateHeader(OutputBuffer::PartHeader* part) const {
  uint32_t slots = static_cast<uint32_t>(prefix_slots_.size());
  for (const Chunk* chunk = head_; chunk != nullptr;
       chunk = chunk->next.load(std::memory_order_acquire)) {
    slots += static_cast<uint32_t>(chunk->committed.load(std::memory_order_acquire) -
                                   chunk->consumed);
  }
  *part = {OutputBuffer::kEventDataPart, 0, slots * 4};
}

// A null `out` with `consume` set discards events. On false, words may already have been written
// or consumed.
bool EventBuffer::WriteTo(const OutputBuffer::PartHeader* part, OutputBuffer* out,
                          bool consume) {
  const uint64_t n = part->length / 4;
  if (n < prefix_slots_.size()) return false;
  if (out != nullptr) out->WriteWords(prefix_slots_.data(), prefix_slots_.size());
  uint64_t left = n - prefix_slots_.size();
  if (left == 0) return true;
  for (Chunk* chunk = head_; chunk != nullptr;) {
    // `next` first: once it is set, `committed` is final.
    Chunk* next = chunk->next.load(std::memory_order_acquire);
    const uint64_t committed = chunk->committed.load(std::memory_order_acquire);
    const uint64_t k = std::min(committed - chunk->consumed, left);
    if (out != nullptr) out->WriteWords(chunk->data + chunk->consumed, k);
    left -= k;
    if (consume) {
      chunk->consumed += k;
      // Words still owed mean this chunk was fully drained, and a set `next` means the writer has
      // moved on, so it can be freed.
      if (next != nullptr && left > 0 && chunk == head_) {
        delete chunk;
        head_ = next;
      }
    }
    if (left == 0) return true;
    chunk = next;
  }
  return false;
}

uint32_t NowMicros() {
  // Wraps after 2^32 microseconds, about 71.6 minutes.
  return static_cast<uint32_t>((SteadyNanos() - internal::base_timestamp_nanos) / 1000);
}

void PlatformInitialize() { internal::base_timestamp_nanos = SteadyNanos(); }

void PlatformInitializeThreading() {
  static std::once_flag once;
  // Later buffer registrations must not move the time origin under timestamps already taken.
  std::call_once(once, &PlatformInitialize);
}

EventBuffer* PlatformGetThreadLocalEventBuffer() { return storage_.buffer; }

void PlatformSetThreadLocalEventBuffer(EventBuffer* buffer) {
  PlatformInitializeThreading();
  storage_.buffer = buffer;
}

std::string PlatformGetThreadName() {
  return std::to_string(static_cast<uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id())));
}

}  // namespace pelto
