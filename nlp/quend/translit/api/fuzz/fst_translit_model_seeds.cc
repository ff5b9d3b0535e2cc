// Seed inputs of fst_translit_model_fuzzer: a mapping, a transducer with an
// epsilon arc and weights, one without states, a file cut short and one
// whose header claims 2^40 states.
#include <cstdint>
#include <cstring>
#include <string>

#include "testing/fst_writer.h"
#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(FstTranslitModelSeeds) {
  const std::string mapping = tolva_testing::MappingFstBytes({{'a', 'b'}, {'b', 'c'}});
  // The state count follows the magic, "vector", "standard", the version,
  // the flags, the properties and the start state.
  std::string huge = mapping;
  const int64_t states = int64_t{1} << 40;
  std::memcpy(&huge[4 + 4 + 6 + 4 + 8 + 4 + 4 + 8 + 8], &states, sizeof(states));
  const struct {
    const char* name;
    std::string bytes;
  } kSeeds[] = {
      {"mapping", mapping},
      {"weighted_epsilon",
       tolva_testing::FstFileBytes(3, {{0, 1, 'a', 'x', 1.5f}, {1, 2, 0, '#', 0}, {0, 2, 'b', 0, 3}},
                                   {{2, 0.25f}})},
      {"no_states", tolva_testing::FstFileBytes(0, {}, {})},
      {"truncated", mapping.substr(0, mapping.size() / 2)},
      {"huge_state_count", huge},
  };
  for (const auto& seed : kSeeds) {
    tolva_fuzz::Seed("nlp/quend/translit/api", "fst_translit_model_fuzzer", seed.name, seed.bytes);
  }
}
