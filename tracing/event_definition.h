// Trace event definitions and the process-wide registries of definitions
// and zones (named timelines), with the typed events that append to a
// buffer and the recorder's standard events.
//
//   static pelto::EventIf<int32_t> op(pelto::EventDefinition::NextWireId(), /*event_class=*/1,
//                                     /*flags=*/0, "tflite.ADD:node");
//   op.InvokeSpecific(buffer, 7);                   // slots: wire id, time, 7
//   pelto::StandardEvents::ScopeLeave(buffer);      // slots: 2, time
//
//   std::string text;
//   pelto::EventDefinition::ArgumentZipper<uint16_t, uint32_t>(&text, "wireId");
//   // "uint16 wireId, uint32 a1"
#ifndef TOLVA_TRACING_EVENT_DEFINITION_H_
#define TOLVA_TRACING_EVENT_DEFINITION_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "tracing/event_buffer.h"

namespace pelto {

namespace types {

// The type name of an argument in argument-list texts and its slot.
template <typename T>
struct ArgTypeDef;

template <>
struct ArgTypeDef<uint16_t> {
  static constexpr const char* kName = "uint16";
  static uint32_t Encode(EventBuffer*, uint16_t value) { return value; }
};
template <>
struct ArgTypeDef<uint32_t> {
  static constexpr const char* kName = "uint32";
  static uint32_t Encode(EventBuffer*, uint32_t value) { return value; }
};
template <>
struct ArgTypeDef<int32_t> {
  static constexpr const char* kName = "int32";
  static uint32_t Encode(EventBuffer*, int32_t value) { return static_cast<uint32_t>(value); }
};
// Text: its id in the buffer's string table; null and "" have no entry.
template <>
struct ArgTypeDef<const char*> {
  static constexpr const char* kName = "ascii";
  static uint32_t Encode(EventBuffer* buffer, const char* text) {
    if (text == nullptr || *text == '\0') return StringTable::kNoString;
    return buffer->string_table().GetStringId(text);
  }
};

}  // namespace types

struct EventDefinition {
  // Appends the argument-list text for `names` (or null).
  using ArgumentZipperFn = void (*)(std::string* out, const char* names);

  // Fixed wire ids of the standard events.
  static constexpr uint32_t kDefineWireId = 1;
  static constexpr uint32_t kScopeLeaveWireId = 2;

  // Wire ids of other definitions; the first is 3.
  static std::atomic<uint32_t> next_event_id_;
  static uint32_t NextWireId() { return next_event_id_.fetch_add(1, std::memory_order_relaxed); }

  // The name part of `name_spec`: "a::b::c:x" gives "a#b#c". Needs the text.
  void AppendName(std::string* out) const;
  // The argument-list text; nothing without a zipper or a name_spec.
  void AppendArguments(std::string* out) const;

  // Appends ", " unless `out` is empty, the type name, a blank and the next
  // name of the comma-separated list at *cursor ("a" and the index once the
  // list is used up).
  static void ZipArgument(std::string* out, size_t index, const char* type_name,
                          const char** cursor);

  template <typename... Types>
  static void ArgumentZipper(std::string* out, const char* names) {
    const char* cursor = names;
    size_t index = 0;
    (ZipArgument(out, index++, types::ArgTypeDef<Types>::kName, &cursor), ...);
  }

  uint32_t wire_id = 0;
  uint32_t event_class = 0;
  uint32_t flags = 0;
  // The name, optionally ':' and the argument names; the name may hold "::".
  const char* name_spec = nullptr;
  ArgumentZipperFn argument_zipper = nullptr;
};

class EventRegistry {
 public:
  static EventRegistry& GetInstance();

  void AddEventDefinition(EventDefinition definition);
  // Copies of the definitions from index `first` on.
  std::vector<EventDefinition> GetEventDefinitions(size_t first) const;

 private:
  mutable absl::Mutex mutex_;
  std::vector<EventDefinition> definitions_ ABSL_GUARDED_BY(mutex_);
};

class ZoneRegistry {
 public:
  struct ZoneDefinition {
    uint32_t id = 0;
    std::string name;
    std::string type;
    std::string location;
  };

  static ZoneRegistry& GetInstance();

  // The new zone's id, from 1; null texts are stored empty.
  uint32_t CreateZone(const char* name, const char* type, const char* location);
  // Copies of the zones from index `first` on.
  std::vector<ZoneDefinition> GetZones(size_t first) const;
  // Records a zone-create event into `buffer` for each zone from index
  // `first` on; returns the number of zones.
  size_t EmitZones(EventBuffer* buffer, size_t first) const;

 private:
  std::atomic<uint32_t> next_zone_id_{1};
  mutable absl::Mutex mutex_;
  std::vector<ZoneDefinition> zones_ ABSL_GUARDED_BY(mutex_);
};

// A typed event: registers its definition when made, appends one event of
// 2 + sizeof...(Args) slots per InvokeSpecific.
template <typename... Args>
class EventIf {
 public:
  static constexpr size_t kSlots = 2 + sizeof...(Args);

  EventIf(uint32_t wire_id, uint32_t event_class, uint32_t flags, const char* name_spec) {
    definition_.wire_id = wire_id;
    definition_.event_class = event_class;
    definition_.flags = flags;
    definition_.name_spec = name_spec;
    if constexpr (sizeof...(Args) > 0) {
      definition_.argument_zipper = &EventDefinition::ArgumentZipper<Args...>;
    }
    EventRegistry::GetInstance().AddEventDefinition(definition_);
  }

  // No lock; allocates only for a new chunk or a new text.
  void InvokeSpecific(EventBuffer* buffer, Args... args) const {
    uint32_t* slots = buffer->AddSlots(kSlots);
    slots[0] = definition_.wire_id;
    slots[1] = NowMicros();
    size_t i = 2;
    ((slots[i++] = types::ArgTypeDef<Args>::Encode(buffer, args)), ...);
    buffer->Publish();
  }

  const EventDefinition& definition() const { return definition_; }

 private:
  EventDefinition definition_;
};

// The recorder's own events, each made (and registered) on first use.
class StandardEvents {
 public:
  static void DefineEvent(EventBuffer* buffer, uint16_t wire_id, uint16_t event_class,
                          uint32_t flags, const char* name, const char* args);
  static void ScopeLeave(EventBuffer* buffer) { GetScopeLeaveEvent().InvokeSpecific(buffer); }
  static void CreateZone(EventBuffer* buffer, int zone_id, const char* name, const char* type,
                         const char* location);
  static void SetZone(EventBuffer* buffer, int zone_id);
  static void FrameStart(EventBuffer* buffer, uint32_t number);
  static void FrameEnd(EventBuffer* buffer, uint32_t number);

  static const EventIf<>& GetScopeLeaveEvent();
  static const EventIf<uint16_t, const char*, const char*, const char*>& GetCreateZoneEvent();
  static const EventIf<uint16_t>& GetSetZoneEvent();
};

}  // namespace pelto

#endif  // TOLVA_TRACING_EVENT_DEFINITION_H_
