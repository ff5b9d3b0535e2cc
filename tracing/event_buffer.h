// EventBuffer: the timed trace events of one recording thread (or task
// instance), as runs of 32-bit slots in a chain of chunks. The owning thread
// appends without a lock; savers on another thread read what the writer has
// published (`committed`, `next`) with acquire loads.
//
//   pelto::EventBuffer* buffer = pelto::PlatformGetThreadLocalEventBuffer();
//   if (buffer != nullptr) {
//     uint32_t* slots = buffer->AddSlots(3);      // room in the tail chunk, or a new chunk
//     slots[0] = wire_id; slots[1] = pelto::NowMicros(); slots[2] = argument;
//     buffer->Publish();
//   }
//
// Also the string table of a buffer's text arguments and the thread-local
// buffer pointer with the process's time base.
#ifndef TOLVA_TRACING_EVENT_BUFFER_H_
#define TOLVA_TRACING_EVENT_BUFFER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/synchronization/mutex.h"
#include "tracing/output_buffer.h"

namespace pelto {

// Strings used as arguments by one buffer's events; an id is the index in
// insertion order. The empty string has no entry: its id is kNoString.
class StringTable {
 public:
  static constexpr uint32_t kNoString = 0xFFFFFFFF;

  uint32_t GetStringId(const std::string& text);
  void Clear();
  // Copies of the strings in id order.
  std::vector<std::string> strings() const;

  // The string-table part (type 0x30000) of the strings so far, each with
  // its zero byte.
  void PopulateHeader(OutputBuffer::PartHeader* part) const;
  // Writes the strings that `part` counted, then pads. False when they no
  // longer add up to its length (the output then ends inside the part).
  bool WriteTo(const OutputBuffer::PartHeader* part, OutputBuffer* out) const;

 private:
  mutable absl::Mutex mutex_;
  std::vector<std::string> strings_ ABSL_GUARDED_BY(mutex_);
  absl::flat_hash_map<std::string, uint32_t> ids_ ABSL_GUARDED_BY(mutex_);
};

class EventBuffer {
 public:
  struct Chunk {
    explicit Chunk(uint64_t capacity);
    ~Chunk();
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;

    const uint64_t capacity;
    // Reserved by the writer; the writer's alone.
    uint64_t used = 0;
    uint32_t* const data;
    // Published to readers: stored with release, read with acquire.
    std::atomic<uint64_t> committed{0};
    std::atomic<Chunk*> next{nullptr};
    // Taken by consuming saves; the reader's alone.
    uint64_t consumed = 0;
  };

  // At least 1024 bytes; a chunk holds bytes / 4 slots.
  explicit EventBuffer(size_t bytes);
  ~EventBuffer();
  EventBuffer(const EventBuffer&) = delete;
  EventBuffer& operator=(const EventBuffer&) = delete;

  // `n` slots at the end of the tail chunk, or at the start of a new one
  // when the tail lacks room (see ExpandAndAddSlots). Visible to readers
  // only after Publish(). n <= slots_per_chunk().
  uint32_t* AddSlots(size_t n) {
    Chunk* t = tail_;
    if (t->used + n <= t->capacity) {
      uint32_t* slots = t->data + t->used;
      t->used += n;
      return slots;
    }
    return ExpandAndAddSlots(n);
  }
  // Publishes every slot reserved so far.
  void Publish() { tail_->committed.store(tail_->used, std::memory_order_release); }

  // Publishes the tail chunk as it is, links a new chunk of
  // slots_per_chunk() slots after it and returns its first `n` slots.
  uint32_t* ExpandAndAddSlots(size_t n);
  // Moves the tail chunk's reserved slots into the prefix that starts every
  // save of this buffer, and empties that chunk.
  void FreezePrefixSlots();

  // The event part (type 0x20002) of the prefix and the published slots not
  // yet consumed. Read by one saver at a time, beside the writer.
  void PopulateHeader(OutputBuffer::PartHeader* part) const;
  // Writes (when `out` is not null) the prefix and the slots that `part`
  // counted; with `consume` they are taken and chunks passed are freed.
  // False when the part is shorter than the prefix or the chunks end first.
  bool WriteTo(const OutputBuffer::PartHeader* part, OutputBuffer* out, bool consume);

  StringTable& string_table() { return string_table_; }
  uint64_t slots_per_chunk() const { return slots_per_chunk_; }
  const std::vector<uint32_t>& prefix_slots() const { return prefix_slots_; }
  // Oldest chunk that may hold unconsumed slots; follow `next` with acquire.
  Chunk* head() const { return head_; }
  Chunk* tail() const { return tail_; }

 private:
  StringTable string_table_;
  const uint64_t slots_per_chunk_;
  std::vector<uint32_t> prefix_slots_;
  Chunk* head_;
  Chunk* tail_;
};

namespace internal {
// Steady-clock nanoseconds at the time base; set once per process.
extern int64_t base_timestamp_nanos;
}  // namespace internal

// Microseconds since the time base, truncated to 32 bits.
uint32_t NowMicros();

// Sets the time base to now.
void PlatformInitialize();
// PlatformInitialize once per process.
void PlatformInitializeThreading();
// The calling thread's buffer; null when the thread does not record.
EventBuffer* PlatformGetThreadLocalEventBuffer();
// Makes sure the time base is set, then sets the calling thread's buffer.
void PlatformSetThreadLocalEventBuffer(EventBuffer* buffer);
// A 64-bit hash of the calling thread's identifier, in decimal.
std::string PlatformGetThreadName();

}  // namespace pelto

#endif  // TOLVA_TRACING_EVENT_BUFFER_H_
