/*
 * Creates, hands out and saves the event buffers of threads and tasks. Thread registration and
 * task pops both end in CreateThreadEventBuffer, which gives a buffer its zone and frozen prefix
 * before the shared list sees it. Save first counts what each buffer holds, then writes
 * definitions and zones, then one chunk per buffer through WriteEventChunk; SaveToFile wraps it
 * with a file. mutex_ guards just the list, the thread count and the tasks and is released before
 * a chunk is written, so registration does not wait for output.
 */
#include "tracing/runtime.h"

#include <fstream>

#include "absl/strings/str_cat.h"
#include "tracing/event_definition.h"

namespace pelto {
namespace {

// Bytes of each chunk of the runtime's buffers: 4096 slots.
constexpr size_t kChunkBytes = 16384;

// Written little-endian, so the file starts with the bytes EF BE AD DE.
constexpr uint32_t kFileMagic = 0xDEADBEEF;
constexpr uint32_t kFileMagic2 = 0xE8214400;
constexpr uint32_t kFormatVersion = 10;
constexpr uint32_t kNoTime = 0xFFFFFFFF;
constexpr uint32_t kHeaderChunkId = 1;
constexpr uint32_t kEventChunkId = 2;

// The JSON description of the header chunk, 138 bytes.
constexpr char kFileHeaderJson[] =
    "{"
    "\"type\": \"file_header\","
    "\"timebase\": 0,"
    "\"flags\": [\"has_high_resolution_times\"],"
    "\"contextInfo\": {"
    "\"contextType\": \"script\","
    "\"title\": \"C++ Trace\""
    "}"
    "}";

// Three words (12 bytes), then the header chunk: 24 + 12 bytes of headers and 138 of JSON, which
// Align pads to 140. The next chunk therefore starts at byte 188. The `- 1` keeps the literal's
// terminating NUL out of the part.
void WriteFileHeader(OutputBuffer* out) {
  out->WriteWord(kFileMagic);
  out->WriteWord(kFileMagic2);
  out->WriteWord(kFormatVersion);
  OutputBuffer::PartHeader json{OutputBuffer::kJsonHeaderPart, 0, sizeof(kFileHeaderJson) - 1};
  out->StartChunk({kHeaderChunkId, 1, 0, kNoTime, kNoTime, 0}, &json, 1);
  out->WriteBytes(kFileHeaderJson, json.length);
  out->Align();
}

// Define events for the definitions from index `first` on; the number
// recorded.
size_t RecordDefinitions(EventBuffer* buffer, size_t first) {
  // A local copy, so the count returned matches what was recorded even if DefineEvent or another
  // thread registers more meanwhile; those are left for the next save.
  const std::vector<EventDefinition> definitions =
      EventRegistry::GetInstance().GetEventDefinitions(first);
  for (const EventDefinition& definition : definitions) {
    std::string name, arguments;
    definition.AppendName(&name);
    definition.AppendArguments(&arguments);
    StandardEvents::DefineEvent(buffer, static_cast<uint16_t>(definition.wire_id),
                                static_cast<uint16_t>(definition.event_class), definition.flags,
                                name.c_str(), arguments.c_str());
  }
  return definitions.size();
}

}  // namespace

const Runtime::SaveOptions Runtime::SaveOptions::kDefault;

// A string added between the two calls is counted without its event, which does no harm; the
// reverse order could count an event whose string is left out.
EventSnapshot::EventSnapshot(EventBuffer* buffer) : buffer(buffer) {
  buffer->PopulateHeader(&events);
  buffer->string_table().PopulateHeader(&strings);
}

// StartChunk fills the offsets in these copies, not in the snapshot. The parts must be written in
// the order of the array, since the offsets follow from it. If the strings fail, the events are
// neither written nor consumed.
bool WriteEventChunk(OutputBuffer* out, EventSnapshot* snapshot, bool consume) {
  OutputBuffer::PartHeader parts[2] = {snapshot->strings, snapshot->events};
  out->StartChunk({kEventChunkId, 2, 0, 0, NowMicros(), 0}, parts, 2);
  if (!snapshot->buffer->string_table().WriteTo(&parts[0], out)) return false;
  return snapshot->buffer->WriteTo(&parts[1], out, consume);
}

Runtime* Runtime::GetInstance() {
  static Runtime* const runtime = new Runtime();
  return runtime;
}

// Calling the getters here registers both events up front, so that even a first save without
// buffers defines them.
Runtime::Runtime() {
  PlatformInitializeThreading();
  StandardEvents::GetScopeLeaveEvent();
  StandardEvents::GetCreateZoneEvent();
}

EventBuffer* Runtime::CreateThreadEventBuffer(const std::string& zone, const char* type,
                                              const char* location) {
  auto buffer = std::make_unique<EventBuffer>(kChunkBytes);
  const uint32_t id = ZoneRegistry::GetInstance().CreateZone(zone.c_str(), type, location);
  // Must come before FreezePrefixSlots: the zone event has to be in the prefix to survive
  // consumption and open each later chunk of this buffer.
  StandardEvents::SetZone(buffer.get(), static_cast<int>(id));
  buffer->FreezePrefixSlots();
  absl::MutexLock lock(&mutex_);
  buffers_.push_back(std::move(buffer));
  return buffers_.back().get();
}

void Runtime::EnableCurrentThread(const char* name, const char* type, const char* location) {
  if (PlatformGetThreadLocalEventBuffer() != nullptr) return;
  PlatformSetThreadLocalEventBuffer(RegisterExternalThread(name, type, location));
}

EventBuffer* Runtime::RegisterExternalThread(const char* name, const char* type,
                                             const char* location) {
  uint32_t n;
  {
    // The lock covers the counter only. CreateThreadEventBuffer takes mutex_ itself, and an
    // absl::Mutex cannot be locked twice by one thread.
    absl::MutexLock lock(&mutex_);
    n = thread_count_++;
  }
  return CreateThreadEventBuffer(absl::StrCat(n, ":", name != nullptr ? name : ""), type,
                                 location);
}

void Runtime::DisableCurrentThread() { PlatformSetThreadLocalEventBuffer(nullptr); }

EventBuffer* Runtime::PopTaskEventBuffer(const std::string& task) {
  uint32_t n;
  {
    absl::MutexLock lock(&mutex_);
    // Creates the entry on first use. The reference is good only under the lock, because another
    // insertion may move the map's values.
    TaskDefinition& definition = tasks_[task];
    if (!definition.free_buffers.empty()) {
      EventBuffer* buffer = definition.free_buffers.front();
      definition.free_buffers.pop_front();
      return buffer;
    }
    // Counts buffers made, not runs: a reused buffer keeps the zone it was created with.
    n = definition.instance_count++;
  }
  return CreateThreadEventBuffer(absl::StrCat(task, ":", n), "TASK", "");
}

// `task` must be the name the buffer was popped with, and each pop allows one push; a second would
// hand the same buffer to two users.
void Runtime::PushTaskEventBuffer(const std::string& task, EventBuffer* buffer) {
  if (buffer == nullptr) return;
  absl::MutexLock lock(&mutex_);
  tasks_[task].free_buffers.push_front(buffer);
}

// The tasks go together with the buffers because their free lists point into them. thread_count_
// is kept, so thread numbers go on rising after a reset.
void Runtime::ResetForTesting() {
  absl::MutexLock save(&save_mutex_);
  absl::MutexLock lock(&mutex_);
  while (!buffers_.empty()) buffers_.pop_back();
  tasks_.clear();
}

bool Runtime::Save(std::ostream* out, const SaveOptions& options) {
  absl::MutexLock save(&save_mutex_);
  SaveCheckpoint* checkpoint = options.checkpoint;
  const bool write_header = checkpoint == nullptr || checkpoint->needs_file_header;
  const std::vector<EventBuffer*> owned = buffers();
  OutputBuffer output(out);
  if (write_header) {
    WriteFileHeader(&output);
    // Only a header that reached the stream counts: otherwise the next save
    // writes it again, so a retried file still starts with one.
    if (checkpoint != nullptr && !out->flush().fail()) checkpoint->needs_file_header = false;
  }

  std::vector<EventSnapshot> snapshots;
  snapshots.reserve(owned.size());
  // Counted before the definitions are gathered: a definition or zone registered before a counted
  // event was recorded is then in the definitions chunk, which precedes the buffers' chunks.
  for (EventBuffer* buffer : owned) snapshots.emplace_back(buffer);

  // Definitions and zones go through one temporary buffer of their own.
  EventBuffer definitions(kChunkBytes);
  const size_t first_definition = checkpoint != nullptr ? checkpoint->event_definitions_written : 0;
  const size_t defined = RecordDefinitions(&definitions, first_definition);
  const size_t zones = ZoneRegistry::GetInstance().EmitZones(
      &definitions, checkpoint != nullptr ? checkpoint->zones_written : 0);
  // Taken after both recording steps, since a snapshot covers only what the buffer holds at that
  // moment.
  EventSnapshot definitions_snapshot(&definitions);
  bool ok = WriteEventChunk(&output, &definitions_snapshot, false);
  // Stops at the first failure, so the buffers after it are not consumed and keep their events.
  for (size_t i = 0; ok && i < snapshots.size(); ++i) {
    ok = WriteEventChunk(&output, &snapshots[i], options.clear_thread_data);
  }
  ok = ok && !out->fail();
  // A failed save leaves the counts alone, and the next one repeats the definitions. `defined`
  // covers this save only and is added to the start: 10 before and 3 now make 13.
  if (ok && checkpoint != nullptr) {
    checkpoint->event_definitions_written = first_definition + defined;
    checkpoint->zones_written = zones;
  }
  return ok;
}

bool Runtime::SaveToFile(const std::string& path, const SaveOptions& options) {
  std::ofstream file(path, options.open_mode | std::ios::out | std::ios::binary);
  if (!file.is_open()) return false;
  if ((options.open_mode & std::ios::app) && options.checkpoint != nullptr) {
    // An appending stream reports position 0 until it writes: ask the end.
    file.seekp(0, std::ios::end);
    if (file.tellp() == std::streampos(0)) *options.checkpoint = SaveCheckpoint();
  }
  const bool saved = Save(&file, options);
  // Closing flushes what the stream still buffers, so a late write error shows only in the check
  // after it.
  file.close();
  return saved && !file.fail();
}

void Runtime::ClearThreadData() {
  absl::MutexLock save(&save_mutex_);
  for (EventBuffer* buffer : buffers()) {
    OutputBuffer::PartHeader events;
    // The header bounds what is taken: events published after this call stay. The null output
    // makes WriteTo consume without writing.
    buffer->PopulateHeader(&events);
    buffer->WriteTo(&events, nullptr, true);
  }
}

// Returns a copy so that callers can walk it without mutex_. The pointers hold until
// ResetForTesting, which waits for a running save.
std::vector<EventBuffer*> Runtime::buffers() const {
  absl::MutexLock lock(&mutex_);
  std::vector<EventBuffer*> out;
  for (const auto& buffer : buffers_) out.push_back(buffer.get());
  return out;
}

}  // namespace pelto
