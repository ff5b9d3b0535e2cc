// Seed inputs of fallback_to_pb_fuzzer, nmt_rapid_response_fuzzer,
// stt_rapid_response_fuzzer.
#include <string>

#include "testing/fuzz/seed_support.h"
#include "translating/offline/rapid_response/fuzz/seed_rules.h"

// Each set is registered under the name of the fuzzer that reads it, since the three rule messages
// have different types and a target parses just its own.
TOLVA_FUZZ_SEEDS(RapidResponseSeeds) {
  const std::string folder = "translating/offline/rapid_response";
  tolva_fuzz::Seed(folder, "nmt_rapid_response_fuzzer", "rules", tolva_fuzz::NmtRules());
  tolva_fuzz::Seed(folder, "fallback_to_pb_fuzzer", "rules", tolva_fuzz::PbmtRules());
  tolva_fuzz::Seed(folder, "stt_rapid_response_fuzzer", "rules", tolva_fuzz::SttRules());
}
