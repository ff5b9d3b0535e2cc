#include "tracing/runtime.h"

#include "absl/strings/str_cat.h"
#include "tracing/event_definition.h"

namespace pelto {
namespace {

// Bytes of each chunk of the runtime's buffers: 4096 slots.
constexpr size_t kChunkBytes = 16384;

}  // namespace

Runtime* Runtime::GetInstance() {
  static Runtime* const runtime = new Runtime();
  return runtime;
}

Runtime::Runtime() {
  PlatformInitializeThreading();
  StandardEvents::GetScopeLeaveEvent();
  StandardEvents::GetCreateZoneEvent();
}

EventBuffer* Runtime::CreateThreadEventBuffer() {
  buffers_.push_back(std::make_unique<EventBuffer>(kChunkBytes));
  return buffers_.back().get();
}

void Runtime::BindZone(EventBuffer* buffer, const std::string& zone, const char* type,
                       const char* location) {
  const uint32_t id = ZoneRegistry::GetInstance().CreateZone(zone.c_str(), type, location);
  StandardEvents::SetZone(buffer, static_cast<int>(id));
  buffer->FreezePrefixSlots();
}

void Runtime::EnableCurrentThread(const char* name, const char* type, const char* location) {
  if (PlatformGetThreadLocalEventBuffer() != nullptr) return;
  PlatformSetThreadLocalEventBuffer(RegisterExternalThread(name, type, location));
}

EventBuffer* Runtime::RegisterExternalThread(const char* name, const char* type,
                                             const char* location) {
  EventBuffer* buffer;
  uint32_t n;
  {
    absl::MutexLock lock(&mutex_);
    buffer = CreateThreadEventBuffer();
    n = thread_count_++;
  }
  BindZone(buffer, absl::StrCat(n, ":", name != nullptr ? name : ""), type, location);
  return buffer;
}

void Runtime::DisableCurrentThread() { PlatformSetThreadLocalEventBuffer(nullptr); }

EventBuffer* Runtime::PopTaskEventBuffer(const std::string& task) {
  EventBuffer* buffer;
  uint32_t n;
  {
    absl::MutexLock lock(&mutex_);
    TaskDefinition& definition = tasks_[task];
    if (!definition.free_buffers.empty()) {
      buffer = definition.free_buffers.front();
      definition.free_buffers.pop_front();
      return buffer;
    }
    n = definition.instance_count++;
    buffer = CreateThreadEventBuffer();
  }
  BindZone(buffer, absl::StrCat(task, ":", n), "TASK", "");
  return buffer;
}

void Runtime::PushTaskEventBuffer(const std::string& task, EventBuffer* buffer) {
  if (buffer == nullptr) return;
  absl::MutexLock lock(&mutex_);
  tasks_[task].free_buffers.push_front(buffer);
}

void Runtime::ResetForTesting() {
  absl::MutexLock lock(&mutex_);
  while (!buffers_.empty()) buffers_.pop_back();
  tasks_.clear();
}

std::vector<EventBuffer*> Runtime::buffers() const {
  absl::MutexLock lock(&mutex_);
  std::vector<EventBuffer*> out;
  for (const auto& buffer : buffers_) out.push_back(buffer.get());
  return out;
}

}  // namespace pelto
