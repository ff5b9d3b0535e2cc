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

uint32_t* EventBuffer::ExpandAndAddSlots(size_t n) {
  Chunk* full = tail_;
  full->committed.store(full->used, std::memory_order_release);
  Chunk* chunk = new Chunk(slots_per_chunk_);
  chunk->used = n;
  full->next.store(chunk, std::memory_order_release);
  tail_ = chunk;
  return chunk->data;
}

void EventBuffer::FreezePrefixSlots() {
  Chunk* t = tail_;
  prefix_slots_.assign(t->data, t->data + t->used);
  t->used = 0;
  t->committed.store(0, std::memory_order_release);
}

uint32_t NowMicros() {
  return static_cast<uint32_t>((SteadyNanos() - internal::base_timestamp_nanos) / 1000);
}

void PlatformInitialize() { internal::base_timestamp_nanos = SteadyNanos(); }

void PlatformInitializeThreading() {
  static std::once_flag once;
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
