// Seed inputs of token_expander_fuzzer: a direct-mapping table with runs, a
// secondary index and pass-through, and in-memory tables with an empty run
// and a repeated key.
#include <string>

#include "i18n/input/schemas/engine_hmm_dictionary.pb.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/input_method_dictionaries/token_expander_writer.h"

TOLVA_FUZZ_SEEDS(TokenExpanderSeeds) {
  namespace proto = i18n_input::engine::hmm::proto;
  // Puts the mode byte in front of the body, as the fuzzer reads it: 0 selects the direct-mapping
  // format and 1 the in-memory one.
  auto seed = [](const std::string& name, char mode, const std::string& body) {
    tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "token_expander_fuzzer", name,
                     std::string(1, mode) + body);
  };
  tolva_testing::DirectMappingImage direct;
  direct.meta.set_type(proto::INITIAL);
  direct.meta.set_category(-1);
  direct.meta.set_language(26);
  direct.meta.set_pass_through(true);
  direct.key_ids = {10, 20, 40};
  // Ids 10-14 map to positions 0-4, 20 to position 5 and 40 to position 6.
  direct.start_positions = {0, 5, 6};
  // Position 2 is flagged below, so its target 7 is a start and its score byte 3 a length: id 12
  // expands to positions 7-9, the targets 107, 108 and 109.
  direct.target_ids = {100, 101, 7, 103, 104, 105, 106, 107, 108, 109};
  direct.scores = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A", 10);
  direct.flags = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  seed("direct_mapping", 0, tolva_testing::DirectMappingBody(direct));

  tolva_testing::InMemoryImage in_memory;
  in_memory.meta.set_type(proto::FUZZY);
  in_memory.meta.set_category(2);
  in_memory.meta.set_language(11);
  in_memory.keys = {0x40000007, 0x40000008, 0x4000001E};
  // The counts add up to the three targets; the middle key gets an empty run between its
  // neighbours.
  in_memory.counts = {2, 0, 1};
  in_memory.target_ids = {70, 71, 300};
  in_memory.scores = {-0.5f, -1.5f, -3.0f};
  seed("in_memory", 1, tolva_testing::InMemoryBody(in_memory));
  in_memory.meta.set_pass_through(true);
  // The second 7 owns target 71, which no key reaches after loading. Persisting then writes 7 with
  // 70 and 9 with 300. Targets and scores are reused from the seed above.
  in_memory.keys = {7, 7, 9};
  in_memory.counts = {1, 1, 1};
  seed("in_memory_repeated_key", 1, tolva_testing::InMemoryBody(in_memory));
}
