// Seed inputs of lm_rescoring_fuzzer: a unigram model of the pieces with
// "<UNK>", one without, one with a negative epsilon loop, one without
// symbols, one without states and one cut short, each with a few candidates.
#include <string>

#include "testing/translator_data/fst_writer.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(LmRescoringSeeds) {
  const std::string unigram = tolva_testing::WordLoopFstBytes(
      {{"ab", 1}, {"a", 2}, {"b", 3}, {"c", 4}, {"\xE2\x96\x81", 0.5f}, {"<UNK>", 10}});
  const struct {
    const char* name;
    std::string lm;
  } kSeeds[] = {
      {"unigram", unigram},
      {"no_unk", tolva_testing::WordLoopFstBytes({{"ab", 1}, {"c", 4}}, {"a"})},
      {"negative_epsilon_loop", tolva_testing::WordLoopFstBytes({{"ab", 1}, {"c", 4}}, {}, -1)},
      {"no_symbols", tolva_testing::MappingFstBytes({{'a', 'a'}})},
      {"no_states", tolva_testing::FstFileBytes(0, {}, {})},
      {"truncated", unigram.substr(0, unigram.size() - 7)},
  };
  for (const auto& seed : kSeeds) {
    tolva_fuzz::Seed("nlp/quend/translit/api", "lm_rescoring_fuzzer", seed.name,
                     tolva_fuzz::EncodeField(seed.lm) + "abc\nba\nx\n\nab c");
  }
}
