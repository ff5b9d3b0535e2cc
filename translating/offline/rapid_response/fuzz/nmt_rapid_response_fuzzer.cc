// NMTRapidResponse from the bytes of its rule file, applied to sentences
// made of the rules' own phrases (so that rules do match) with several
// attention matrices. The matrix keeps one row per source token and one
// column per target token whatever the rules do.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "testing/fuzz/fuzz_support.h"
#include "translating/offline/rapid_response/nmt_rapid_response.h"
#include "translating/offline/rapid_response/nmt_rapid_response_rules.pb.h"

namespace {

std::vector<std::string> Words(const std::string& text, bool skip_spaces) {
  if (!skip_spaces) {
    // SentencePiece-like pieces: runs of at most three bytes.
    std::vector<std::string> pieces;
    for (size_t i = 0; i < text.size(); i += 3) pieces.push_back(text.substr(i, 3));
    return pieces;
  }
  return absl::StrSplit(text, ' ', absl::SkipEmpty());
}

void Apply(const translating::offline::NMTRapidResponse& corrector,
           const std::vector<std::string>& source, const std::vector<std::string>& target,
           float attention) {
  std::vector<std::string> out = target;
  std::vector<std::vector<float>> align(source.size(),
                                        std::vector<float>(target.size(), attention));
  corrector.ApplyRules(source, &out, &align);
  FUZZ_CHECK(align.size() == source.size());
  for (const std::vector<float>& row : align) {
    FUZZ_CHECK(row.size() == out.size())
        << row.size() << " columns for " << out.size() << " tokens";
  }
  FUZZ_CHECK(out.size() <= target.size()) << "replacing spans added tokens";
}

}  // namespace

TOLVA_FUZZ_TARGET(nmt_rapid_response_fuzzer) {
  tolva_fuzz::QuietLogs();
  const absl::string_view bytes(reinterpret_cast<const char*>(data), size);
  translating::offline::NMTRapidResponseRules rules;
  const bool parses = rules.ParseFromArray(data, static_cast<int>(size));
  for (bool skip_spaces : {true, false}) {
    translating::offline::NMTRapidResponse corrector(bytes, skip_spaces);
    FUZZ_CHECK(corrector.rules_parsed() == parses);
    FUZZ_CHECK(corrector.rules().size() <= static_cast<size_t>(rules.rules_size()));
    if (!parses) continue;
    std::string source_text;
    std::string target_text;
    for (const auto& rule : rules.rules()) {
      source_text += rule.source() + " ";
      target_text += rule.bad_target() + " " + rule.good_target() + " ";
    }
    const std::vector<std::string> source = Words(source_text, skip_spaces);
    const std::vector<std::string> target = Words(target_text, skip_spaces);
    for (float attention : {0.0f, 0.5f, 1.0f}) Apply(corrector, source, target, attention);
    Apply(corrector, {}, target, 1.0f);
    Apply(corrector, source, {}, 1.0f);
    for (const auto& rule : rules.rules()) {
      translating::offline::FindSpans(target, rule.bad_target(), skip_spaces);
    }
  }
  return 0;
}
