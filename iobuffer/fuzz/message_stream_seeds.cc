// Seed inputs of message_stream_fuzzer: a shape byte (block size, skipped
// prefix), then the message bytes.
#include <cstdint>
#include <string>

#include "iobuffer/message_stream_test.pb.h"
#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(MessageStreamSeeds) {
  auto seed = [](const std::string& name, uint8_t shape, const std::string& bytes) {
    tolva_fuzz::Seed("iobuffer", "message_stream_fuzzer", name,
                     std::string(1, static_cast<char>(shape)) + bytes);
  };
  iobuffer_test::StreamRecord record;
  record.set_name("record");
  record.set_count(-7);
  record.add_chunks(std::string(300, 'c'));
  record.add_chunks("");
  const std::string wire = record.SerializeAsString();
  seed("record", 0x35, wire);
  seed("truncated", 0x10, wire.substr(0, wire.size() - 9));
  seed("empty", 0x00, "");
}
