/*
 * Decodes a binary trace into chunks, parts and events, checking lengths before it reads. ReadFile
 * checks the header and passes the rest to ReadChunks, which hands the string table and event
 * slots of an event chunk to ReadEvents. Event definitions and zones outlive their chunk, so an
 * event may rely on a definition from an earlier one, but never on a later one. An error ends the
 * reading and leaves what was already decoded in place.
 */
#include "testing/trace_reader.h"

#include <cstring>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"

namespace tolva_testing {
namespace {

constexpr uint32_t kDefineWireId = 1;
constexpr uint32_t kScopeLeaveWireId = 2;
constexpr uint32_t kNoString = 0xFFFFFFFF;

// Reads a little-endian word: bytes 78 56 34 12 give 0x12345678. The caller makes sure that four
// bytes lie at `at`.
uint32_t Word(absl::string_view bytes, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The argument types of an argument-list text: the first word of each item.
std::vector<std::string> TypesOf(const std::string& arguments) {
  std::vector<std::string> types;
  if (arguments.empty()) return types;
  for (absl::string_view item : absl::StrSplit(arguments, ", ")) {
    // "uint32 id, ascii name" gives uint32 and ascii; an item without a space is taken whole.
    types.emplace_back(item.substr(0, item.find(' ')));
  }
  return types;
}

}  // namespace

absl::Status TraceReader::ReadFile(absl::string_view bytes) {
  if (bytes.size() < 12) return absl::DataLossError("no file header");
  if (Word(bytes, 0) != 0xDEADBEEF || Word(bytes, 4) != 0xE8214400 || Word(bytes, 8) != 10) {
    return absl::DataLossError("bad file header");
  }
  return ReadChunks(bytes.substr(12));
}

absl::Status TraceReader::ReadChunks(absl::string_view bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 24) return absl::DataLossError(absl::StrCat("short chunk at ", at));
    Chunk chunk;
    chunk.id = Word(bytes, at);
    chunk.type = Word(bytes, at + 4);
    chunk.length = Word(bytes, at + 8);
    chunk.start_time = Word(bytes, at + 12);
    chunk.end_time = Word(bytes, at + 16);
    // Held in 64 bits so that 12 * count cannot wrap around for a huge count.
    const uint64_t count = Word(bytes, at + 20);
    const uint64_t data_start = 24 + 12 * count;
    // With two parts the data starts at 48, after the 24-byte header and two 12-byte entries.
    // Requiring at least that length keeps the entries inside the chunk and makes the loop
    // advance.
    if (chunk.length % 4 != 0 || chunk.length < data_start || chunk.length > bytes.size() - at) {
      return absl::DataLossError(absl::StrCat("bad chunk length ", chunk.length, " at ", at));
    }
    for (uint64_t i = 0; i < count; ++i) {
      Part part;
      part.type = Word(bytes, at + 24 + 12 * i);
      part.offset = Word(bytes, at + 28 + 12 * i);
      part.length = Word(bytes, at + 32 + 12 * i);
      // Offsets count from the end of the part entries. The sum is taken in 64 bits, so a large
      // offset cannot wrap back into range.
      if (part.offset % 4 != 0 ||
          uint64_t{part.offset} + part.length > chunk.length - data_start) {
        return absl::DataLossError(absl::StrCat("part ", i, " outside chunk at ", at));
      }
      part.data = std::string(bytes.substr(at + data_start + part.offset, part.length));
      chunk.parts.push_back(std::move(part));
    }
    // Other chunks are kept with their raw parts but yield no events.
    if (chunk.parts.size() == 2 && chunk.parts[0].type == 0x30000 &&
        chunk.parts[1].type == 0x20002) {
      if (absl::Status status = ReadEvents(chunk.parts[0], chunk.parts[1]); !status.ok()) {
        return status;
      }
    }
    chunks_.push_back(std::move(chunk));
    // `chunk` has been moved from, so the length is taken from the stored copy.
    at += chunks_.back().length;
  }
  return absl::OkStatus();
}

absl::Status TraceReader::ReadEvents(const Part& strings_part, const Part& events_part) {
  std::vector<std::string> strings;
  if (!strings_part.data.empty()) {
    // The last terminator is dropped before splitting; otherwise "a\0b\0" would give a third,
    // empty string.
    if (strings_part.data.back() != '\0') return absl::DataLossError("unterminated string");
    strings = absl::StrSplit(absl::string_view(strings_part.data).substr(
                                 0, strings_part.data.size() - 1),
                             '\0');
  }
  // Resolves a string id; kNoString succeeds and leaves the text empty.
  auto text = [&strings](uint32_t id, std::string* out) {
    if (id == kNoString) return true;
    if (id >= strings.size()) return false;
    *out = strings[id];
    return true;
  };
  if (events_part.data.size() % 4 != 0) return absl::DataLossError("partial slot");
  const absl::string_view slots = events_part.data;
  const size_t n = slots.size() / 4;
  // Each event chunk starts in zone 0, whatever zone the previous one ended in.
  uint32_t zone = 0;
  for (size_t i = 0; i < n;) {
    if (n - i < 2) return absl::DataLossError("partial event");
    Event event;
    event.wire_id = Word(slots, 4 * i);
    event.time = Word(slots, 4 * i + 4);
    std::vector<std::string> types;
    if (event.wire_id == kDefineWireId) {
      event.name = "pelto.event#define";
      types = {"uint16", "uint16", "uint32", "ascii", "ascii"};
    } else if (event.wire_id == kScopeLeaveWireId) {
      event.name = "pelto.scope#leave";
    } else {
      auto it = definitions_.find(event.wire_id);
      if (it == definitions_.end()) {
        return absl::DataLossError(absl::StrCat("undefined wire id ", event.wire_id));
      }
      event.name = it->second.name;
      types = it->second.types;
    }
    // At least two slots remain here, so the subtraction cannot wrap.
    if (n - i - 2 < types.size()) return absl::DataLossError("event past the part");
    for (size_t k = 0; k < types.size(); ++k) {
      const uint32_t value = Word(slots, 4 * (i + 2 + k));
      event.arguments.push_back(value);
      std::string resolved;
      if (types[k] == "ascii" && !text(value, &resolved)) {
        return absl::DataLossError(absl::StrCat("string id ", value, " outside the table"));
      }
      // An argument that is not ascii gets an empty text, which keeps both lists aligned by index.
      event.texts.push_back(std::move(resolved));
    }
    i += 2 + types.size();

    if (event.wire_id == kDefineWireId) {
      // The fifth argument lists the new event's argument types, which decide how many slots its
      // later occurrences take. A repeated definition replaces the earlier one.
      Definition definition{event.arguments[0], event.arguments[1], event.arguments[2],
                            event.texts[3], event.texts[4], TypesOf(event.texts[4])};
      // The two fixed events keep their built-in layout.
      if (definition.wire_id != kDefineWireId && definition.wire_id != kScopeLeaveWireId) {
        definitions_[definition.wire_id] = definition;
      }
    } else if (event.name == "pelto.zone#create" && event.arguments.size() == 4) {
      zones_[event.arguments[0]] = {event.arguments[0], event.texts[1], event.texts[2],
                                    event.texts[3]};
    } else if (event.name == "pelto.zone#set" && event.arguments.size() == 1) {
      zone = event.arguments[0];
    }
    // Assigned after the zone update, so a zone#set event already carries the zone it selects.
    event.zone = zone;
    events_.push_back(std::move(event));
  }
  return absl::OkStatus();
}

// An unknown id reads as "", just like a zone with an empty name.
std::string TraceReader::ZoneName(uint32_t id) const {
  auto it = zones_.find(id);
  return it == zones_.end() ? "" : it->second.name;
}

}  // namespace tolva_testing
