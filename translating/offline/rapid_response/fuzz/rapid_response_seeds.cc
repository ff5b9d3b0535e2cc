// Seed inputs of fallback_to_pb_fuzzer, nmt_rapid_response_fuzzer,
// stt_rapid_response_fuzzer.
#include <string>

#include "testing/fuzz/seed_support.h"
#include "translating/offline/rapid_response/fuzz/seed_rules.h"

namespace {

using tolva_fuzz::NmtRules;
using tolva_fuzz::PbmtRules;
using tolva_fuzz::Seed;
using tolva_fuzz::SttRules;

}  // namespace

TOLVA_FUZZ_SEEDS(RapidResponseSeeds) {
  const std::string folder = "translating/offline/rapid_response";
  Seed(folder, "nmt_rapid_response_fuzzer", "rules", NmtRules());
  Seed(folder, "fallback_to_pb_fuzzer", "rules", PbmtRules());
  Seed(folder, "stt_rapid_response_fuzzer", "rules", SttRules());
}
