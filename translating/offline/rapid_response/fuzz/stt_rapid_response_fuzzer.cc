// STTRapidResponse from the bytes of its rule file: every source of a file
// that parses gets the target of its first rule, exactly as written.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "absl/strings/string_view.h"
#include "testing/fuzz/fuzz_support.h"
#include "translating/offline/rapid_response/stt_rapid_response.h"
#include "translating/offline/rapid_response/stt_rapid_response_rules.pb.h"

TOLVA_FUZZ_TARGET(stt_rapid_response_fuzzer) {
  tolva_fuzz::QuietLogs();
  const absl::string_view bytes(reinterpret_cast<const char*>(data), size);
  translating::offline::STTRapidResponseRules rules;
  const bool parses = rules.ParseFromArray(data, static_cast<int>(size));
  translating::offline::STTRapidResponse table(bytes);
  FUZZ_CHECK(table.rules_parsed() == parses);
  std::string target = "unchanged";
  if (!parses) {
    FUZZ_CHECK(!table.ApplyRules(bytes, &target) && target == "unchanged");
    return 0;
  }
  std::map<std::string, std::string> first;
  for (const auto& rule : rules.rules()) first.emplace(rule.source(), rule.target());
  for (const auto& [source, expected] : first) {
    FUZZ_CHECK(table.ApplyRules(source, &target)) << "no rule for " << source;
    FUZZ_CHECK(target == expected);
  }
  return 0;
}
