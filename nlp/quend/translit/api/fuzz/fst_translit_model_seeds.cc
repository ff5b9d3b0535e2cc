// Seed inputs of fst_translit_model_fuzzer: a mapping, a transducer with an
// epsilon arc and weights, one without states, a file cut short, one whose
// header claims 2^40 states, one with a cycle of negative weight, one with
// a cycle whose header claims it is acyclic and one with an arc to a state
// it does not have.
#include <cstdint>
#include <cstring>
#include <string>

#include "testing/translator_data/fst_writer.h"
#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(FstTranslitModelSeeds) {
  const std::string mapping = tolva_testing::MappingFstBytes({{'a', 'b'}, {'b', 'c'}});
  // The state count follows the magic, "vector", "standard", the version,
  // the flags, the properties and the start state.
  std::string huge = mapping;
  const int64_t states = int64_t{1} << 40;
  std::memcpy(&huge[4 + 4 + 6 + 4 + 8 + 4 + 4 + 8 + 8], &states, sizeof(states));
  // The properties follow the magic, "vector", "standard", the version and
  // the flags: OpenFst's acyclic and initial-acyclic bits set, the cyclic
  // ones clear.
  std::string false_acyclic = tolva_testing::MappingFstBytes({{'a', 'b'}});
  uint64_t properties = 0;
  std::memcpy(&properties, &false_acyclic[4 + 4 + 6 + 4 + 8 + 4 + 4], sizeof(properties));
  properties = (properties & ~uint64_t{0x1400000000}) | uint64_t{0x2800000000};
  std::memcpy(&false_acyclic[4 + 4 + 6 + 4 + 8 + 4 + 4], &properties, sizeof(properties));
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
      {"negative_cycle",
       tolva_testing::FstFileBytes(2, {{0, 1, 'a', 'b', 1}, {1, 0, 0, 0, -2}}, {{1, 0}})},
      {"false_acyclic", false_acyclic},
      {"arc_to_missing_state", tolva_testing::FstFileBytes(1, {{0, 7, 'a', 'b', 1}}, {{0, 0}})},
  };
  for (const auto& seed : kSeeds) {
    tolva_fuzz::Seed("nlp/quend/translit/api", "fst_translit_model_fuzzer", seed.name, seed.bytes);
  }
}
