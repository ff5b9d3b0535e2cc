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
#ifndef TOLVA_TRACING_RUNTIME_H_
#define TOLVA_TRACING_RUNTIME_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/synchronization/mutex.h"
#include "tracing/event_buffer.h"

namespace pelto {

class Runtime {
 public:
  struct TaskDefinition {
    std::deque<EventBuffer*> free_buffers;
    uint32_t instance_count = 0;
  };

  // Made on first use, never destroyed.
  static Runtime* GetInstance();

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

  // Destroys every buffer and task; threads must be disabled before.
  void ResetForTesting();

  // Buffers in creation order.
  std::vector<EventBuffer*> buffers() const;

 private:
  Runtime();

  EventBuffer* CreateThreadEventBuffer() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  // Records the zone as the buffer's prefix.
  static void BindZone(EventBuffer* buffer, const std::string& zone, const char* type,
                       const char* location);

  mutable absl::Mutex mutex_;
  std::vector<std::unique_ptr<EventBuffer>> buffers_ ABSL_GUARDED_BY(mutex_);
  uint32_t thread_count_ ABSL_GUARDED_BY(mutex_) = 0;
  absl::flat_hash_map<std::string, TaskDefinition> tasks_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace pelto

#endif  // TOLVA_TRACING_RUNTIME_H_
