// Seed inputs of usage_log_files_fuzzer.
#include <cstdint>
#include <string>

#include "platform/usage_log/log_batch.pb.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::DeterministicBytes;
using tolva_fuzz::EncodeField;
using tolva_fuzz::Seed;

}  // namespace

// The flag seeds set the switches byte to 1 and the batch seeds leave it 0 with an empty flag
// name, so both kinds share one input layout.
TOLVA_FUZZ_SEEDS(UsageLogSeeds) {
  // Lays out one seed as a single switches byte, the encoded flag name, then the payload up to the
  // end.
  auto seed = [](const std::string& name, uint8_t switches, const std::string& flag,
                 const std::string& bytes) {
    Seed("platform/usage_log", "usage_log_files_fuzzer", name,
         std::string(1, static_cast<char>(switches)) + EncodeField(flag) + bytes);
  };
  platform::usage_log::LogBatch batch;
  batch.set_log_source(715);
  batch.set_mapping_id("m-1");
  batch.set_write_time_ms(1700000000000);
  auto* event = batch.add_events();
  event->set_event_time_ms(1700000000001);
  event->set_anonymous(true);
  // The explicit length makes the string hold exactly six bytes.
  event->set_extension(std::string("\x08\x01\x12\x02hi", 6));
  batch.add_events()->set_event_uptime_ms(42);
  seed("batch", 0, "", DeterministicBytes(batch));
  seed("batch_empty", 0, "", "");
  seed("batch_truncated", 0, "", DeterministicBytes(batch).substr(0, 9));
  seed("flags_bool", 1, "batching", R"({"batching": false, "size": 12, "host": "a.test"})");
  // The size is 2^64 - 1, beyond the largest int64_t, to exercise integer range handling.
  seed("flags_integer", 1, "size", R"({"size": 18446744073709551615, "x": [1, 2]})");
  seed("flags_string", 1, "host", R"({"host": "h\u00e9.test"})");
  // Valid JSON whose top level is an array, so it has no member to look up.
  seed("flags_not_object", 1, "batching", "[true]");
}
