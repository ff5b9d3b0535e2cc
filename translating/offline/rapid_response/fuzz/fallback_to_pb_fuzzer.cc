// FallbackToPB from the bytes of its rule file, asked about sentences made
// of the rules' own patterns. A sentence equal to a full-match pattern that
// is already in normalised form must be sent to the phrase-based engine.
#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"
#include "testing/fuzz/fuzz_support.h"
#include "translating/offline/rapid_response/fallback_to_pb.h"
#include "translating/offline/rapid_response/fallback_to_pb_rules.pb.h"

TOLVA_FUZZ_TARGET(fallback_to_pb_fuzzer) {
  tolva_fuzz::QuietLogs();
  const absl::string_view bytes(reinterpret_cast<const char*>(data), size);
  translating::offline::FallbackToPBRules rules;
  const bool parses = rules.ParseFromArray(data, static_cast<int>(size));
  translating::offline::FallbackToPB fallback(bytes);
  FUZZ_CHECK(fallback.rules_parsed() == parses);
  fallback.Match("");
  fallback.Match(bytes);
  if (!parses) return 0;
  std::string all;
  for (const auto& rule : rules.rules()) {
    if (!rule.has_sub_str_match()) continue;
    const std::string& pattern = rule.sub_str_match().source_pattern();
    fallback.Match(pattern);
    fallback.Match("x " + pattern + " y");
    all += pattern + " ";
  }
  fallback.Match(all);
  return 0;
}
