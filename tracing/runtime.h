// pelto::Runtime: the process's trace buffers. It owns every buffer it
// makes: one per registered thread, and per named task as many as run at
// once, handed out and taken back.
//
//   pelto::Runtime::GetInstance()->EnableCurrentThread("decoder", "THREAD", "");
//   ...   // events of this thread now record
//   pelto::Runtime::GetInstance()->DisableCurrentThread();
//
//   pelto::EventBuffer* buffer = runtime->PopTaskEventBuffer("decode");   // zone "decode:0"
//   ...
//   runtime->PushTaskEventBuffer("decode", buffer);
//
// Saving writes a trace file: the file header, a header chunk, a chunk of
// event definitions and zones, then one chunk per buffer. With a checkpoint
// and consumption, repeated saves append only what is new:
//
//   pelto::Runtime::SaveCheckpoint checkpoint;
//   pelto::Runtime::SaveOptions options;
//   options.checkpoint = &checkpoint;
//   options.clear_thread_data = true;
//   options.open_mode = std::ios::app | std::ios::binary;
//   runtime->SaveToFile("/tmp/trace.bin", options);   // every few seconds
//
// Saves and clears run one at a time (they wait for each other) on any
// thread while threads go on recording without a lock.
#ifndef TOLVA_TRACING_RUNTIME_H_
#define TOLVA_TRACING_RUNTIME_H_

#include <cstdint>
#include <deque>
#include <ios>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/synchronization/mutex.h"
#include "tracing/event_buffer.h"
#include "tracing/output_buffer.h"

namespace pelto {

// A buffer with the part headers of one save: events counted first, so that
// every string a counted event uses is among the counted strings.
struct EventSnapshot {
  explicit EventSnapshot(EventBuffer* buffer);

  EventBuffer* buffer;
  OutputBuffer::PartHeader strings;
  OutputBuffer::PartHeader events;
};

// One event-data chunk (id 2, type 2) of the snapshot's strings and events;
// false when a part could not be written whole.
bool WriteEventChunk(OutputBuffer* out, EventSnapshot* snapshot, bool consume);

class Runtime {
 public:
  struct TaskDefinition {
    std::deque<EventBuffer*> free_buffers;
    uint32_t instance_count = 0;
  };

  // What incremental saves into one file have written; owned by the caller.
  struct SaveCheckpoint {
    bool needs_file_header = true;
    uint64_t event_definitions_written = 0;
    uint64_t zones_written = 0;
  };

  struct SaveOptions {
    // No checkpoint, no consumption, the file truncated.
    static const SaveOptions kDefault;

    SaveCheckpoint* checkpoint = nullptr;
    // The events written are taken from the buffers.
    bool clear_thread_data = false;
    // SaveToFile adds out and binary.
    std::ios_base::openmode open_mode = std::ios::trunc | std::ios::binary;
  };

  // Made on first use, never destroyed.
  static Runtime* GetInstance();

  // True when every chunk was written whole and `out` did not fail. Without
  // a checkpoint the file header is always written.
  bool Save(std::ostream* out, const SaveOptions& options);
  // Save into the file at `path`, opened with options.open_mode; appending
  // to an empty file starts the checkpoint over.
  bool SaveToFile(const std::string& path, const SaveOptions& options);
  // Takes every buffer's published events without writing them; prefixes
  // stay.
  void ClearThreadData();

  // Registers a buffer for the calling thread unless it has one.
  void EnableCurrentThread(const char* name, const char* type, const char* location);
  // A new buffer whose zone is "<n>:<name>", n counting registrations from
  // 0; bound to no thread.
  EventBuffer* RegisterExternalThread(const char* name, const char* type, const char* location);
  // The thread stops recording; its buffer stays registered.
  void DisableCurrentThread();

  // A free buffer of the task, else a new one with the zone "<task>:<n>".
  EventBuffer* PopTaskEventBuffer(const std::string& task);
  // The buffer pushed last is popped first; null is ignored.
  void PushTaskEventBuffer(const std::string& task, EventBuffer* buffer);

  // Destroys every buffer and task (after a save under way); threads must be
  // disabled before.
  void ResetForTesting();

  // Buffers in creation order.
  std::vector<EventBuffer*> buffers() const;

 private:
  Runtime();

  // A new buffer with the zone in its prefix, then owned and seen by saves:
  // a save never meets a buffer whose prefix is still being frozen.
  EventBuffer* CreateThreadEventBuffer(const std::string& zone, const char* type,
                                       const char* location) ABSL_LOCKS_EXCLUDED(mutex_);

  // Held by a whole save or clear: they move `head` and `consumed` without
  // other locks. Taken before mutex_.
  absl::Mutex save_mutex_;
  mutable absl::Mutex mutex_;
  std::vector<std::unique_ptr<EventBuffer>> buffers_ ABSL_GUARDED_BY(mutex_);
  uint32_t thread_count_ ABSL_GUARDED_BY(mutex_) = 0;
  absl::flat_hash_map<std::string, TaskDefinition> tasks_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace pelto

#endif  // TOLVA_TRACING_RUNTIME_H_
