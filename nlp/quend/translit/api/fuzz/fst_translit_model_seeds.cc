// Seed inputs of fst_translit_model_fuzzer: a mapping, a transducer with an
// epsilon arc and weights, one without states, and a file cut short.
#include <string>

#include "testing/fst_writer.h"
#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(FstTranslitModelSeeds) {
  const std::string mapping = tolva_testing::MappingFstBytes({{'a', 'b'}, {'b', 'c'}});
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
  };
  for (const auto& seed : kSeeds) {
    tolva_fuzz::Seed("nlp/quend/translit/api", "fst_translit_model_fuzzer", seed.name, seed.bytes);
  }
}
