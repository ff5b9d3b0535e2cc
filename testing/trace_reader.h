// TraceReader: reads trace files back for tests, independently of the
// writer: the file header, every chunk with its parts, and the events of
// event-data chunks decoded with the definitions and zones met so far
// (kept across chunks and saves, as incremental saves write each once).
//
//   tolva_testing::TraceReader reader;
//   ASSERT_TRUE(reader.ReadFile(bytes).ok());
//   for (const auto& event : reader.events()) ...   // event.name, event.zone, event.texts
#ifndef TESTING_TRACE_READER_H_
#define TESTING_TRACE_READER_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"

namespace tolva_testing {

class TraceReader {
 public:
  struct Part {
    uint32_t type = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
    std::string data;  // without padding
  };
  struct Chunk {
    uint32_t id = 0;
    uint32_t type = 0;
    uint32_t length = 0;
    uint32_t start_time = 0;
    uint32_t end_time = 0;
    std::vector<Part> parts;
  };
  struct Definition {
    uint32_t wire_id = 0;
    uint32_t event_class = 0;
    uint32_t flags = 0;
    std::string name;
    std::string arguments;             // "uint16 zoneId, ascii name"
    std::vector<std::string> types;    // "uint16", "ascii"
  };
  struct Zone {
    uint32_t id = 0;
    std::string name, type, location;
  };
  struct Event {
    uint32_t wire_id = 0;
    uint32_t time = 0;
    std::string name;                  // of its definition
    uint32_t zone = 0;                 // set by the chunk's set-zone events; 0 for none
    std::vector<uint32_t> arguments;
    std::vector<std::string> texts;    // per argument: its text for "ascii", else empty
  };

  // A whole file: the file header, then chunks to the end.
  absl::Status ReadFile(absl::string_view bytes);
  // Chunks only (the output of a save without a file header), continuing
  // with the definitions and zones read before.
  absl::Status ReadChunks(absl::string_view bytes);

  const std::vector<Chunk>& chunks() const { return chunks_; }
  const std::map<uint32_t, Definition>& definitions() const { return definitions_; }
  const std::map<uint32_t, Zone>& zones() const { return zones_; }
  const std::vector<Event>& events() const { return events_; }
  // The name of a zone id, "" when unknown.
  std::string ZoneName(uint32_t id) const;

 private:
  absl::Status ReadEvents(const Part& strings, const Part& events);

  std::vector<Chunk> chunks_;
  std::map<uint32_t, Definition> definitions_;
  std::map<uint32_t, Zone> zones_;
  std::vector<Event> events_;
};

}  // namespace tolva_testing

#endif  // TESTING_TRACE_READER_H_
