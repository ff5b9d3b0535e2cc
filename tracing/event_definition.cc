/*
 * Turns name specs into text, keeps the process-wide lists of definitions and zones, and records
 * the standard events. A spec splits at its first single ':': AppendName takes what precedes it,
 * and AppendArguments hands the rest to the zipper, which calls ZipArgument for each type with a
 * shared cursor. Making an EventIf registers its definition, so a standard event is listed only
 * once its function-local static exists. Both registries only grow and return copies from a given
 * index, so callers can fetch just the new entries.
 */
#include "tracing/event_definition.h"

#include <cstring>

#include "absl/strings/str_cat.h"

namespace pelto {

// Ids 1 and 2 are fixed. This constant initializer takes effect before dynamic initialization, so
// static events in other files can draw ids during startup.
std::atomic<uint32_t> EventDefinition::next_event_id_{3};

namespace {

// Bytes that separate argument names.
bool IsSeparator(char c) { return static_cast<unsigned char>(c) < 0x21 || c == ','; }

constexpr uint32_t kStandardFlags = 40;
constexpr uint32_t kFrameFlags = 8;

}  // namespace

void EventDefinition::AppendName(std::string* out) const {
  const char* start = name_spec;
  for (const char* p = name_spec; *p != '\0'; ++p) {
    if (*p != ':') continue;
    out->append(start, p);
    // Reading p[1] stays within the text because *p is not the terminator. A single ':' ends the
    // name, even as the last character.
    if (p[1] != ':') return;
    out->push_back('#');
    ++p;
    // The next piece starts after the pair: "a::b::c:x" appends "a#", then "b#", then "c" at the
    // single ':'.
    start = p + 1;
  }
  out->append(start);
}

void EventDefinition::AppendArguments(std::string* out) const {
  if (argument_zipper == nullptr || name_spec == nullptr) return;
  // The names follow the first single ':'.
  const char* names = nullptr;
  // Pairs are skipped by the same rule as in AppendName; otherwise "tflite::op:node" would give
  // ":op:node" as the names instead of "node".
  for (const char* p = name_spec; *p != '\0'; ++p) {
    if (*p != ':') continue;
    if (p[1] == ':') {
      ++p;
      continue;
    }
    names = p + 1;
    break;
  }
  // Without a single ':' `names` is still null, and the zipper numbers the arguments a0, a1 and so
  // on.
  argument_zipper(out, names);
}

// Each call continues where the last one left *cursor. With " x ,, y" the first call takes "x" and
// stops at the blank, the second skips " ,, " and takes "y", and a third finds the end and writes
// "a2".
void EventDefinition::ZipArgument(std::string* out, size_t index, const char* type_name,
                                  const char** cursor) {
  if (!out->empty()) out->append(", ");
  out->append(type_name);
  out->push_back(' ');
  const char* p = *cursor;
  if (p == nullptr || *p == '\0') {
    absl::StrAppend(out, "a", index);
    return;
  }
  while (*p != '\0' && IsSeparator(*p)) ++p;
  if (*p == '\0') {
    *cursor = nullptr;
    absl::StrAppend(out, "a", index);
    return;
  }
  const char* start = p;
  while (*p != '\0' && !IsSeparator(*p)) ++p;
  out->append(start, p);
  *cursor = p;
}

EventRegistry& EventRegistry::GetInstance() {
  static EventRegistry registry;
  return registry;
}

void EventRegistry::AddEventDefinition(EventDefinition definition) {
  absl::MutexLock lock(&mutex_);
  definitions_.push_back(definition);
}

std::vector<EventDefinition> EventRegistry::GetEventDefinitions(size_t first) const {
  absl::MutexLock lock(&mutex_);
  // Checked first because an iterator beyond end() would be undefined.
  if (first >= definitions_.size()) return {};
  return std::vector<EventDefinition>(definitions_.begin() + first, definitions_.end());
}

ZoneRegistry& ZoneRegistry::GetInstance() {
  static ZoneRegistry registry;
  return registry;
}

uint32_t ZoneRegistry::CreateZone(const char* name, const char* type, const char* location) {
  absl::MutexLock lock(&mutex_);
  // The id is drawn under the lock so that ids and list positions agree: the zone at index i has
  // id i + 1.
  const uint32_t id = next_zone_id_.fetch_add(1, std::memory_order_relaxed);
  zones_.push_back({id, name != nullptr ? name : "", type != nullptr ? type : "",
                    location != nullptr ? location : ""});
  return id;
}

std::vector<ZoneRegistry::ZoneDefinition> ZoneRegistry::GetZones(size_t first) const {
  absl::MutexLock lock(&mutex_);
  if (first >= zones_.size()) return {};
  return std::vector<ZoneDefinition>(zones_.begin() + first, zones_.end());
}

size_t ZoneRegistry::EmitZones(EventBuffer* buffer, size_t first) const {
  // Held for the whole loop, so the returned count covers exactly the zones seen here. Passed back
  // as `first`, it continues with no zone repeated or left out.
  absl::MutexLock lock(&mutex_);
  for (size_t i = first; i < zones_.size(); ++i) {
    const ZoneDefinition& zone = zones_[i];
    StandardEvents::CreateZone(buffer, static_cast<int>(zone.id), zone.name.c_str(),
                               zone.type.c_str(), zone.location.c_str());
  }
  return zones_.size();
}

void StandardEvents::DefineEvent(EventBuffer* buffer, uint16_t wire_id, uint16_t event_class,
                                 uint32_t flags, const char* name, const char* args) {
  static const EventIf<uint16_t, uint16_t, uint32_t, const char*, const char*> event(
      EventDefinition::kDefineWireId, 0, kStandardFlags,
      "pelto.event#define:wireId,eventClass,flags,name,args");
  event.InvokeSpecific(buffer, wire_id, event_class, flags, name, args);
}

const EventIf<>& StandardEvents::GetScopeLeaveEvent() {
  static const EventIf<> event(EventDefinition::kScopeLeaveWireId, 0, kStandardFlags,
                               "pelto.scope#leave");
  return event;
}

// The wire id is drawn on first use and so depends on which events were made before. Take it from
// definition() rather than assuming a number.
const EventIf<uint16_t, const char*, const char*, const char*>&
StandardEvents::GetCreateZoneEvent() {
  static const EventIf<uint16_t, const char*, const char*, const char*> event(
      EventDefinition::NextWireId(), 0, kStandardFlags,
      "pelto.zone#create:zoneId,name,type,location");
  return event;
}

const EventIf<uint16_t>& StandardEvents::GetSetZoneEvent() {
  static const EventIf<uint16_t> event(EventDefinition::NextWireId(), 0, kStandardFlags,
                                       "pelto.zone#set:zoneId");
  return event;
}

void StandardEvents::CreateZone(EventBuffer* buffer, int zone_id, const char* name,
                                const char* type, const char* location) {
  GetCreateZoneEvent().InvokeSpecific(buffer, static_cast<uint16_t>(zone_id), name, type,
                                      location);
}

void StandardEvents::SetZone(EventBuffer* buffer, int zone_id) {
  GetSetZoneEvent().InvokeSpecific(buffer, static_cast<uint16_t>(zone_id));
}

void StandardEvents::FrameStart(EventBuffer* buffer, uint32_t number) {
  static const EventIf<uint32_t> event(EventDefinition::NextWireId(), 0, kFrameFlags,
                                       "pelto.timing#frameStart:number");
  event.InvokeSpecific(buffer, number);
}

void StandardEvents::FrameEnd(EventBuffer* buffer, uint32_t number) {
  static const EventIf<uint32_t> event(EventDefinition::NextWireId(), 0, kFrameFlags,
                                       "pelto.timing#frameEnd:number");
  event.InvokeSpecific(buffer, number);
}

}  // namespace pelto
