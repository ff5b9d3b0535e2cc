// Rapid-response rule bytes: a rule set loads exactly when the bytes parse
// and no source repeats, and a loaded set answers every source with its
// own target.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "absl/container/flat_hash_set.h"
#include "nlp/quend/translit/api/translit_model.h"
#include "nlp/quend/translit/api/translit_rapid_response.pb.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(translit_rapid_response_fuzzer) {
  tolva_fuzz::QuietLogs();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  translit::api::TransliterateRapidResponseRules rules;
  bool parses = rules.ParseFromString(bytes);
  absl::flat_hash_set<std::string> sources;
  bool unique = true;
  for (const auto& rule : rules.rules()) unique &= sources.insert(rule.source()).second;

  auto loaded = translit::api::CreateRapidResponse(bytes);
  if (loaded.ok() != (parses && unique)) std::abort();
  if (!loaded.ok()) return 0;
  for (const auto& rule : rules.rules()) {
    std::string out;
    if (!(*loaded)->ApplyRules(rule.source(), &out) || out != rule.target()) std::abort();
  }
  return 0;
}
